// The settings of the settings window, kept in the program's settings between runs.
#pragma once

#include "runtime/download_settings.h"

namespace tavrimo {

// The kept settings (keys under "download/", and "browser/window"). A value that is missing, out of range or not
// understood reads as its default, each on its own.
DownloadSettings LoadDownloadSettings();

// Keeps settings for the next run's LoadDownloadSettings.
void SaveDownloadSettings(const DownloadSettings& settings);

}  // namespace tavrimo

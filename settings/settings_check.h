// Checking the download settings before they are kept.
#pragma once

#include "settings/download_settings.h"
#include "util/types.h"

namespace tavrimo {

// "" when a run can start with settings; else the first reason it cannot, for the settings window: a bad name
// template (NameTemplateProblem's words), a number of simultaneous downloads outside 1 to kMostSimultaneousDownloads,
// or a chosen folder that cannot be written ("无法写入下载文件夹: <folder>"). A chosen folder that is missing is
// created, so that a run finds it; "" as the folder keeps the program's own and is not checked.
Text DownloadSettingsProblem(const DownloadSettings& settings);

}  // namespace tavrimo

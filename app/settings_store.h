// The program's settings file as the store of the kept settings.
#pragma once

#include "app/program_settings.h"
#include "settings/download_settings.h"
#include "settings/kept_settings.h"

namespace tavrimo {

// The settings file (ProgramSettings) as a KeyValueStore: a value Qt holds as another type (a number, a bool) reads
// as its text. Made where it is used, on one thread at a time, like the QSettings it holds.
class ProgramKeyValues : public KeyValueStore {
 public:
  std::optional<Text> Read(std::string_view key) const override;
  void Write(std::string_view key, const Text& value) override;

 private:
  ProgramSettings settings_;
};

// ReadDownloadSettings of the settings file.
DownloadSettings LoadDownloadSettings();

// WriteDownloadSettings into the settings file, for the next run's LoadDownloadSettings.
void SaveDownloadSettings(const DownloadSettings& settings);

}  // namespace tavrimo

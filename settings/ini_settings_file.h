// The program's settings file read without Qt: a program with no window (the command line) reads the same
// ~/.config/tavrimo/tavrimo.conf the window keeps through QSettings.
#pragma once

#include <map>
#include <optional>
#include <string_view>

#include "settings/kept_settings.h"
#include "util/types.h"

namespace tavrimo {

// The settings file's path: $XDG_CONFIG_HOME (when absolute), else $HOME/.config, then "/tavrimo/tavrimo.conf", as
// QSettings names the window's; "" when neither variable gives a folder.
Text ProgramSettingsFilePath();

// The keys and texts of an INI text as QSettings writes it: "[group]" lines make "group/key" (the "General" group
// makes top-level keys), %XX and %UXXXX in names decoded, values unquoted and unescaped (\n, \t, \", \\, \xHHHH, ...),
// "@@" read back as "@". A value of several comma-separated parts (a list) reads as its parts joined by ", ". Lines
// that are none of these (comments, garbage) are passed over.
std::map<Text, Text> ParseQtIniText(std::string_view text);

// A snapshot of the settings file, taken when made: a missing or unreadable file holds no value, so every setting
// reads as its default. Write changes the snapshot only: the command line keeps no setting of its own, the window does.
class IniSettingsFile final : public KeyValueStore {
 public:
  explicit IniSettingsFile(const Text& path);
  std::optional<Text> Read(std::string_view key) const override;
  void Write(std::string_view key, const Text& value) override;

 private:
  std::map<Text, Text, std::less<>> values_;
};

}  // namespace tavrimo

// The file the program keeps its settings in between runs.
#pragma once

#include <QSettings>

namespace tavrimo {

// The program's settings, in the user's standard config folder (~/.config/tavrimo/tavrimo.conf). The names are given
// here rather than to the application object: an organisation name there would also move the data folder
// (~/.local/share/tavrimo), and with it the browser's profile and the signed-in session.
inline constexpr char kSettingsOrganization[] = "tavrimo";
inline constexpr char kSettingsApplication[] = "tavrimo";

class ProgramSettings : public QSettings {
 public:
  ProgramSettings()
      : QSettings(QString::fromLatin1(kSettingsOrganization), QString::fromLatin1(kSettingsApplication)) {}
};

}  // namespace tavrimo

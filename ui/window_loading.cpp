// Window loading.
#include "ui/window_loading.h"

#include <QPointer>

#include "ui/about_window.h"
#include "ui/main_window.h"
#include "ui/player_window.h"
#include "settings/settings_check.h"
#include "ui/settings_window.h"
#include "ui/tray.h"
#include "ui/user_folders.h"

namespace tavrimo {

// Builds the program's windows and shows them; the modal ones block in exec() until closed and are
// destroyed afterwards. Where a created callback is taken, it runs before the window becomes
// visible, so what it sets up is in place at the first showing. EditKeptSettingsModal reads the
// kept settings, passes them through LoadSettingsWindowModal and writes the outcome back, so a
// cancelled window leaves the store untouched.
MainWindow* LoadMainWindow(VideoListStore& store, const std::function<void(MainWindow&)>& created) {
  auto* window = new MainWindow(store);
  if (created) created(*window);
  window->show();
  return window;
}

// Held by a guarded pointer: should the parent go while the window is open, it takes the window with it.
void LoadAboutWindowModal(QWidget* parent) {
  QPointer<AboutWindow> window = new AboutWindow(parent);  // created: no action
  window->exec();
  delete window.data();
}

std::optional<DownloadSettings> LoadSettingsWindowModal(QWidget* parent, const DownloadSettings& settings,
                                                        const QString& defaultFolder,
                                                        const std::function<Text(const DownloadSettings&)>& validator,
                                                        ScheduleSettings* schedule) {
  QPointer<SettingsWindow> window = new SettingsWindow(settings, defaultFolder, validator, parent);
  if (schedule != nullptr) window->ShowSchedule(*schedule, ProgramTray::Available());
  // exec() must run first: it spins its own event loop, in which the parent can go and take the
  // window along. Testing the pointer afterwards keeps Settings() and Schedule() from being called
  // on a deleted window.
  const bool kept = window->exec() == QDialog::Accepted && window;
  std::optional<DownloadSettings> chosen;
  if (kept) chosen = window->Settings();
  if (kept && schedule != nullptr) *schedule = window->Schedule();
  delete window.data();
  return chosen;
}

bool EditKeptSettingsModal(QWidget* parent, KeyValueStore& store) {
  const QString defaultFolder = QString::fromStdString(ProgramUserFolders().downloadBase);
  // Serves as input and output: it is overwritten only on acceptance.
  ScheduleSettings schedule = ReadScheduleSettings(store);
  const std::optional<DownloadSettings> chosen =
      LoadSettingsWindowModal(parent, ReadDownloadSettings(store), defaultFolder, &DownloadSettingsProblem, &schedule);
  if (chosen) WriteDownloadSettings(*chosen, store);
  if (chosen) WriteScheduleSettings(schedule, store);
  return chosen.has_value();
}

void LoadPlayerWindowModal(QWidget* parent, const std::function<void(PlayerWindow&)>& created) {
  QPointer<PlayerWindow> window = new PlayerWindow(parent);
  if (created) created(*window);
  // The callback may have caused the window's deletion, so the pointer is tested again.
  if (window) window->exec();
  delete window.data();
}

}  // namespace tavrimo

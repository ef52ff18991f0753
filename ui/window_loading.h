// Loading the windows from their designs: the created event runs before the window is shown.
#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "settings/download_settings.h"
#include "settings/kept_settings.h"
#include "settings/schedule_settings.h"
#include "runtime/video_list_store.h"

class QWidget;

namespace tavrimo {

class MainWindow;
class PlayerWindow;

// Builds the main window over store, runs created (the created event) and shows the window. The caller owns it.
MainWindow* LoadMainWindow(VideoListStore& store, const std::function<void(MainWindow&)>& created);

// Builds the About window over parent, shows it modally and returns when it has been closed; it is destroyed then.
void LoadAboutWindowModal(QWidget* parent);

// Builds the settings window over parent showing settings, shows it modally and returns the settings it was closed
// with by "确定" (which validator let through), or nothing when it was cancelled; it is destroyed then. A schedule,
// when given, is shown too and, on "确定", set to what the window was closed with.
std::optional<DownloadSettings> LoadSettingsWindowModal(QWidget* parent, const DownloadSettings& settings,
                                                        const QString& defaultFolder,
                                                        const std::function<Text(const DownloadSettings&)>& validator,
                                                        ScheduleSettings* schedule = nullptr);

// The program's "设置": the settings window over parent showing the settings kept in store, with the place downloads
// go without a choice in grey and DownloadSettingsProblem as its check; what it is closed with by "确定" is written
// back to store, to apply from the next run (the schedule's settings with it). True when something was kept.
bool EditKeptSettingsModal(QWidget* parent, KeyValueStore& store);

// Builds the player window over parent, runs created, shows it modally and returns when it has been closed; it is
// destroyed then, which ends its playback.
void LoadPlayerWindowModal(QWidget* parent, const std::function<void(PlayerWindow&)>& created);

}  // namespace tavrimo

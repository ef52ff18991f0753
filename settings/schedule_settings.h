// The settings of following that live beside the program rather than in a run: the automatic sync and closing to the
// tray; and when the next automatic sync is due.
#pragma once

#include <cstdint>

#include "settings/kept_settings.h"

namespace tavrimo {

// Keys in the settings file (never rename one). The last automatic sync's time is kept so that a restart does not sync
// at once again unless it is due.
inline constexpr char kAutoSyncKey[] = "follow/autoSync";
inline constexpr char kAutoSyncHoursKey[] = "follow/autoSyncHours";
inline constexpr char kLastAutoSyncKey[] = "follow/lastAutoSyncAt";
inline constexpr char kCloseToTrayKey[] = "window/closeToTray";

inline constexpr int kDefaultAutoSyncHours = 24;
inline constexpr int kMostAutoSyncHours = 24 * 30;

struct ScheduleSettings {
  bool autoSync = false;                     // "每隔N小时自动同步"
  int autoSyncHours = kDefaultAutoSyncHours;  // N, 1 to kMostAutoSyncHours
  bool closeToTray = false;                  // "关闭窗口时最小化到托盘"
  bool operator==(const ScheduleSettings&) const = default;
};

// A value missing or not understood reads as its default, each on its own.
ScheduleSettings ReadScheduleSettings(const KeyValueStore& store);
void WriteScheduleSettings(const ScheduleSettings& settings, KeyValueStore& store);

// The Unix seconds the last automatic sync started at; 0 when none did (or the value is damaged).
std::int64_t ReadLastAutoSync(const KeyValueStore& store);
void WriteLastAutoSync(std::int64_t at, KeyValueStore& store);

// Milliseconds from now until the next automatic sync: 0 when it is due (never synced, or hours have passed since
// lastAt), the rest of the period otherwise. A last time in the future (the clock was set back) counts from now.
std::int64_t AutoSyncDelayMs(std::int64_t lastAt, std::int64_t now, int hours);

}  // namespace tavrimo

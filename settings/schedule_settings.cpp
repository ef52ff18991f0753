// Reading and writing the schedule's settings, and its due time.
#include "settings/schedule_settings.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>

namespace tavrimo {
namespace {

// Reads and writes the schedule's values as texts in a KeyValueStore and works out the wait until
// the next sync. ReadLastAutoSync gives 0 for no usable time, which AutoSyncDelayMs takes as due
// at once.
constexpr char kTrue[] = "true";
constexpr char kFalse[] = "false";

// The whole text must be a number that fits: "24" gives 24, while "24h", " 24" and an overflowing
// number give nothing.
std::optional<std::int64_t> NumberOf(const std::optional<Text>& text) {
  if (!text || text->empty()) return std::nullopt;
  std::int64_t value = 0;
  const char* end = text->data() + text->size();
  const auto [at, error] = std::from_chars(text->data(), end, value);
  if (error != std::errc() || at != end) return std::nullopt;
  return value;
}

// Leaves flag untouched for a missing or other text, so the caller must have set the default in
// it.
void ReadFlag(const KeyValueStore& store, std::string_view key, bool& flag) {
  const std::optional<Text> text = store.Read(key);
  if (text == kTrue) flag = true;
  if (text == kFalse) flag = false;
}

}  // namespace

ScheduleSettings ReadScheduleSettings(const KeyValueStore& store) {
  ScheduleSettings settings;
  ReadFlag(store, kAutoSyncKey, settings.autoSync);
  ReadFlag(store, kCloseToTrayKey, settings.closeToTray);
  // The range is tested on the 64-bit value, before the cast, so a huge number cannot wrap into
  // range.
  if (const std::optional<std::int64_t> hours = NumberOf(store.Read(kAutoSyncHoursKey));
      hours && *hours >= 1 && *hours <= kMostAutoSyncHours) {
    settings.autoSyncHours = static_cast<int>(*hours);
  }
  return settings;
}

void WriteScheduleSettings(const ScheduleSettings& settings, KeyValueStore& store) {
  store.Write(kAutoSyncKey, settings.autoSync ? kTrue : kFalse);
  store.Write(kAutoSyncHoursKey, std::to_string(settings.autoSyncHours));
  store.Write(kCloseToTrayKey, settings.closeToTray ? kTrue : kFalse);
}

std::int64_t ReadLastAutoSync(const KeyValueStore& store) {
  const std::optional<std::int64_t> at = NumberOf(store.Read(kLastAutoSyncKey));
  return at && *at > 0 ? *at : 0;
}

void WriteLastAutoSync(std::int64_t at, KeyValueStore& store) { store.Write(kLastAutoSyncKey, std::to_string(at)); }

std::int64_t AutoSyncDelayMs(std::int64_t lastAt, std::int64_t now, int hours) {
  if (lastAt <= 0) return 0;
  // At least one hour, so that 0 or less does not make every moment due.
  const std::int64_t period = static_cast<std::int64_t>(std::max(1, hours)) * 3600;
  const std::int64_t since = std::max<std::int64_t>(0, now - lastAt);
  // With 24 hours and a sync 3600 seconds ago, (86400 - 3600) * 1000 = 82800000. The longest
  // period, 720 hours, is 2592000000 ms, too large for a 32-bit int.
  return since >= period ? 0 : (period - since) * 1000;
}

}  // namespace tavrimo

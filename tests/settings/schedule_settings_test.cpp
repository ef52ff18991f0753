// The automatic sync's and the tray's settings: their texts, damaged values, and when the next sync is due.
#include "settings/schedule_settings.h"

#include <gtest/gtest.h>

#include <map>

#include "fixtures/map_store.h"

namespace tavrimo {
namespace {

using fixtures::MapStore;

TEST(ScheduleSettings, NothingKeptIsOffWithADayBetweenSyncs) {
  const ScheduleSettings read = ReadScheduleSettings(MapStore{});
  EXPECT_FALSE(read.autoSync);
  EXPECT_FALSE(read.closeToTray);
  EXPECT_EQ(read.autoSyncHours, 24);
  EXPECT_EQ(ReadLastAutoSync(MapStore{}), 0);
}

TEST(ScheduleSettings, WrittenTextsReadBackTheSame) {
  MapStore store;
  const ScheduleSettings kept{true, 6, true};
  WriteScheduleSettings(kept, store);
  EXPECT_EQ(store.values, (std::map<Text, Text>{{"follow/autoSync", "true"},
                                               {"follow/autoSyncHours", "6"},
                                               {"window/closeToTray", "true"}}));
  EXPECT_EQ(ReadScheduleSettings(store), kept);
  WriteLastAutoSync(1767225600, store);
  EXPECT_EQ(store.values.at("follow/lastAutoSyncAt"), "1767225600");
  EXPECT_EQ(ReadLastAutoSync(store), 1767225600);
}

TEST(ScheduleSettings, ADamagedValueReadsAsItsDefaultAlone) {
  const struct {
    Text key;
    Text text;
  } cases[] = {
      {"follow/autoSyncHours", "0"},   {"follow/autoSyncHours", "721"}, {"follow/autoSyncHours", "6h"},
      {"follow/autoSyncHours", ""},    {"follow/autoSync", "yes"},      {"window/closeToTray", "1"},
      {"follow/lastAutoSyncAt", "-5"}, {"follow/lastAutoSyncAt", "x"},
  };
  for (const auto& c : cases) {
    MapStore store;
    WriteScheduleSettings({true, 12, true}, store);
    WriteLastAutoSync(1000, store);
    store.values[c.key] = c.text;
    const ScheduleSettings read = ReadScheduleSettings(store);
    EXPECT_EQ(read.autoSyncHours, c.key == "follow/autoSyncHours" ? 24 : 12) << c.key << "=" << c.text;
    EXPECT_EQ(read.autoSync, c.key != "follow/autoSync") << c.key << "=" << c.text;
    EXPECT_EQ(read.closeToTray, c.key != "window/closeToTray") << c.key << "=" << c.text;
    EXPECT_EQ(ReadLastAutoSync(store), c.key == "follow/lastAutoSyncAt" ? 0 : 1000) << c.key << "=" << c.text;
  }
}

TEST(ScheduleSettings, TheNextSyncIsDueWhenThePeriodHasPassedSinceTheLast) {
  constexpr std::int64_t kNow = 1'800'000'000;
  const struct {
    std::int64_t lastAt;
    int hours;
    std::int64_t delayMs;
  } cases[] = {
      {0, 6, 0},                             // never synced: at once
      {kNow - 6 * 3600, 6, 0},               // exactly due
      {kNow - 7 * 3600, 6, 0},               // overdue (the program was not running)
      {kNow - 3600, 6, 5 * 3600 * 1000LL},   // a restart an hour after a sync waits the rest
      {kNow - 1, 1, 3599 * 1000LL},
      {kNow + 500, 2, 2 * 3600 * 1000LL},    // a last time ahead of the clock counts from now
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AutoSyncDelayMs(c.lastAt, kNow, c.hours), c.delayMs) << c.lastAt << " " << c.hours;
  }
}

}  // namespace
}  // namespace tavrimo

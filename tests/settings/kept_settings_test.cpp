// Keeping the settings as texts by key: the texts written, what is read back, and what a damaged text reads as.
#include "settings/kept_settings.h"

#include <gtest/gtest.h>

#include <map>
#include <tuple>

#include "fixtures/map_store.h"

namespace tavrimo {
namespace {

using fixtures::MapStore;

// Pins the key and text WriteDownloadSettings stores for each setting, and what
// ReadDownloadSettings makes of kept, absent and damaged texts. A MapStore sits between the two,
// so a test can compare or overwrite the raw texts in its values map. Fields turns the settings
// into a tuple, so that one comparison covers them together and a failure prints the enums as
// numbers. A setting added to DownloadSettings must be added to Fields too, or these comparisons
// pass without looking at it.
auto Fields(const DownloadSettings& settings) {
  return std::make_tuple(settings.folder, settings.nameTemplate, settings.dayFolder, settings.simultaneousDownloads,
                         static_cast<int>(settings.quality), static_cast<int>(settings.browserWindow),
                         settings.extras.sidecar, settings.extras.cover, settings.extras.music,
                         settings.redownloadDeletedOnSync, settings.syncPauseSeconds);
}

// Keys and texts are spelled out here instead of taken from the constants, so renaming one fails
// the test. Settings already kept under the old spelling would otherwise silently read as
// defaults.
TEST(KeptSettings, TheTextsWrittenAreTheOnesEarlierVersionsWrote) {
  // The second and third cases also sit on the ends of the accepted ranges: 8 and 1 simultaneous
  // downloads, 0 and 3600 seconds of pause.
  const struct {
    DownloadSettings settings;
    std::map<Text, Text> texts;
  } cases[] = {
      {DownloadSettings{},
       {{"download/folder", ""},
        {"download/nameTemplate", "{title}"},
        {"download/dayFolder", "true"},
        {"download/simultaneous", "3"},
        {"download/quality", "bestH264"},
        {"browser/window", "hidden"},
        {"download/sidecar", "false"},
        {"download/cover", "false"},
        {"download/music", "false"},
        {"follow/redownloadDeleted", "false"},
        {"follow/pauseSeconds", "10"}}},
      {{"/srv/视频", "{date}/{author}/{title}_{n}", false, 8, VideoQuality::kBestAny, BrowserWindow::kShown, {true, false, true}, true, 0},
       {{"download/folder", "/srv/视频"},
        {"download/nameTemplate", "{date}/{author}/{title}_{n}"},
        {"download/dayFolder", "false"},
        {"download/simultaneous", "8"},
        {"download/quality", "bestAny"},
        {"browser/window", "shown"},
        {"download/sidecar", "true"},
        {"download/cover", "false"},
        {"download/music", "true"},
        {"follow/redownloadDeleted", "true"},
        {"follow/pauseSeconds", "0"}}},
      {{"/tmp/a b", "{id}", true, 1, VideoQuality::kStandard, BrowserWindow::kHidden, {false, true, false}, false, 3600},
       {{"download/folder", "/tmp/a b"},
        {"download/nameTemplate", "{id}"},
        {"download/dayFolder", "true"},
        {"download/simultaneous", "1"},
        {"download/quality", "standard"},
        {"browser/window", "hidden"},
        {"download/sidecar", "false"},
        {"download/cover", "true"},
        {"download/music", "false"},
        {"follow/redownloadDeleted", "false"},
        {"follow/pauseSeconds", "3600"}}},
  };
  for (const auto& c : cases) {
    MapStore store;
    WriteDownloadSettings(c.settings, store);
    // The whole map is compared, so an extra key fails as well as a missing one.
    EXPECT_EQ(store.values, c.texts) << c.settings.folder;
    EXPECT_EQ(Fields(ReadDownloadSettings(store)), Fields(c.settings)) << c.settings.folder;
  }
}

TEST(KeptSettings, NothingKeptReadsAsTheDefaults) {
  const DownloadSettings read = ReadDownloadSettings(MapStore());
  EXPECT_EQ(Fields(read), Fields(DownloadSettings{}));
  // Literal values from here on: the comparison above would still pass if a default changed in
  // DownloadSettings itself.
  EXPECT_EQ(read.nameTemplate, "{title}");
  EXPECT_TRUE(read.dayFolder);
  EXPECT_EQ(read.simultaneousDownloads, 3);
  EXPECT_EQ(read.quality, VideoQuality::kBestH264);
  EXPECT_EQ(read.browserWindow, BrowserWindow::kHidden);
  EXPECT_FALSE(read.extras.sidecar || read.extras.cover || read.extras.music);
  EXPECT_FALSE(read.redownloadDeletedOnSync);
  EXPECT_EQ(read.syncPauseSeconds, 10);
}

// Each damaged text falls back to its own default; the values beside it are still read.
TEST(KeptSettings, UnusableTextsFallBackToTheirDefaults) {
  // Each value differs from its default, such as 6 downloads against 3 and a pause of 25 against
  // 10. A fallback is therefore visible, and so is a neighbour wrongly reset along with the
  // damaged one.
  const DownloadSettings kept{"/srv/downloads", "{id}", false, 6, VideoQuality::kStandard, BrowserWindow::kShown,
                              {true, true, true}, true, 25};
  // Numbers must be in range and fill the whole text: 0 and 9 lie just outside 1 to 8, "5x" and "
  // 5" have a stray character, and 99999999999 does not fit a 32-bit int. Words must match
  // exactly, including case, and a number does not stand for a bool or an enum value.
  const struct {
    const char* key;
    const char* text;
  } damaged[] = {
      {"download/simultaneous", "0"},    {"download/simultaneous", "9"},     {"download/simultaneous", "-3"},
      {"download/simultaneous", "many"}, {"download/simultaneous", "5x"},    {"download/simultaneous", " 5"},
      {"download/simultaneous", ""},     {"download/simultaneous", "99999999999"},
      {"download/quality", "ultra"},     {"download/quality", "2"},          {"download/quality", "BestAny"},
      {"download/dayFolder", "maybe"},   {"download/dayFolder", "1"},        {"download/dayFolder", "False"},
      {"download/nameTemplate", ""},     {"browser/window", "visible"},      {"browser/window", "1"},
      {"browser/window", "true"},        {"browser/window", "Shown"},
      {"download/sidecar", "1"},         {"download/cover", "True"},         {"download/music", "yes"},
      {"download/music", ""},
      {"follow/redownloadDeleted", "1"}, {"follow/redownloadDeleted", "True"}, {"follow/redownloadDeleted", ""},
      {"follow/pauseSeconds", "-1"},     {"follow/pauseSeconds", "3601"},     {"follow/pauseSeconds", "10s"},
      {"follow/pauseSeconds", ""},
  };
  for (const auto& entry : damaged) {
    MapStore store;
    WriteDownloadSettings(kept, store);
    // Overwrites one text in an otherwise complete store, so a single setting is damaged per
    // round.
    store.values[entry.key] = entry.text;
    DownloadSettings expected = kept;
    // As a Text the key is compared by content; two plain char pointers would be compared by
    // address.
    const Text key = entry.key;
    // Only the setting whose key was damaged goes back to its default. With
    // "download/simultaneous" set to "9", the expected count goes from 6 to 3 and the rest stays
    // as in kept. A damaged entry for a new key needs its own line here, or the test expects the
    // kept value.
    if (key == kSimultaneousKey) expected.simultaneousDownloads = kDefaultSimultaneousDownloads;
    if (key == kQualityKey) expected.quality = VideoQuality::kBestH264;
    if (key == kDayFolderKey) expected.dayFolder = true;
    if (key == kNameTemplateKey) expected.nameTemplate = kDefaultNameTemplate;
    if (key == kBrowserWindowKey) expected.browserWindow = BrowserWindow::kHidden;
    if (key == kSidecarKey) expected.extras.sidecar = false;
    if (key == kCoverKey) expected.extras.cover = false;
    if (key == kMusicKey) expected.extras.music = false;
    if (key == kRedownloadDeletedKey) expected.redownloadDeletedOnSync = false;
    if (key == kSyncPauseKey) expected.syncPauseSeconds = kDefaultSyncPauseSeconds;
    EXPECT_EQ(Fields(ReadDownloadSettings(store)), Fields(expected)) << entry.key << " " << entry.text;
  }
  MapStore leadingZero;
  // A leading zero is no damage: "05" reads as decimal 5, unlike " 5" above.
  leadingZero.values[kSimultaneousKey] = "05";
  EXPECT_EQ(ReadDownloadSettings(leadingZero).simultaneousDownloads, 5);
}

}  // namespace
}  // namespace tavrimo

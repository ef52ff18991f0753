// Reading and writing the settings as texts by key.
#include "settings/kept_settings.h"

#include <charconv>
#include <string>

namespace tavrimo {
namespace {

constexpr char kBrowserShown[] = "shown";
constexpr char kBrowserHidden[] = "hidden";
constexpr char kTrue[] = "true";
constexpr char kFalse[] = "false";

// Kept by name, so that the values stay readable and a new quality never shifts the old ones.
struct QualityName {
  VideoQuality quality;
  const char* name;
};
constexpr QualityName kQualityNames[] = {
    {VideoQuality::kBestH264, "bestH264"},
    {VideoQuality::kBestAny, "bestAny"},
    {VideoQuality::kStandard, "standard"},
};

std::optional<VideoQuality> QualityNamed(const Text& name) {
  for (const QualityName& entry : kQualityNames) {
    if (name == entry.name) return entry.quality;
  }
  return std::nullopt;
}

const char* NameOf(VideoQuality quality) {
  for (const QualityName& entry : kQualityNames) {
    if (entry.quality == quality) return entry.name;
  }
  return kQualityNames[0].name;
}

// A whole decimal number, sign allowed; nothing for any other text.
std::optional<int> NumberIn(const Text& text) {
  int number = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, number);
  if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
  return number;
}

}  // namespace

DownloadSettings ReadDownloadSettings(const KeyValueStore& store) {
  DownloadSettings settings;
  const auto read = [&store](const char* key) { return store.Read(key).value_or(Text()); };
  settings.folder = read(kFolderKey);
  if (Text nameTemplate = read(kNameTemplateKey); !nameTemplate.empty()) settings.nameTemplate = nameTemplate;
  // Only the two texts written here are taken: any other reads as the default, not as one of them.
  if (const Text dayFolder = read(kDayFolderKey); dayFolder == kTrue || dayFolder == kFalse) {
    settings.dayFolder = dayFolder == kTrue;
  }
  if (const std::optional<int> simultaneous = NumberIn(read(kSimultaneousKey));
      simultaneous && *simultaneous >= 1 && *simultaneous <= kMostSimultaneousDownloads) {
    settings.simultaneousDownloads = *simultaneous;
  }
  if (const std::optional<VideoQuality> quality = QualityNamed(read(kQualityKey))) settings.quality = *quality;
  if (read(kBrowserWindowKey) == kBrowserShown) settings.browserWindow = BrowserWindow::kShown;
  // Only "true" turns an extra file on: anything else keeps it off, as it is by default.
  settings.extras.sidecar = read(kSidecarKey) == kTrue;
  settings.extras.cover = read(kCoverKey) == kTrue;
  settings.extras.music = read(kMusicKey) == kTrue;
  if (const Text redownload = read(kRedownloadDeletedKey); redownload == kTrue || redownload == kFalse) {
    settings.redownloadDeletedOnSync = redownload == kTrue;
  }
  if (const std::optional<int> pause = NumberIn(read(kSyncPauseKey));
      pause && *pause >= 0 && *pause <= kMostSyncPauseSeconds) {
    settings.syncPauseSeconds = *pause;
  }
  return settings;
}

void WriteDownloadSettings(const DownloadSettings& settings, KeyValueStore& store) {
  store.Write(kFolderKey, settings.folder);
  store.Write(kNameTemplateKey, settings.nameTemplate);
  store.Write(kDayFolderKey, settings.dayFolder ? kTrue : kFalse);
  store.Write(kSimultaneousKey, std::to_string(settings.simultaneousDownloads));
  store.Write(kQualityKey, NameOf(settings.quality));
  store.Write(kBrowserWindowKey, settings.browserWindow == BrowserWindow::kShown ? kBrowserShown : kBrowserHidden);
  store.Write(kSidecarKey, settings.extras.sidecar ? kTrue : kFalse);
  store.Write(kCoverKey, settings.extras.cover ? kTrue : kFalse);
  store.Write(kMusicKey, settings.extras.music ? kTrue : kFalse);
  store.Write(kRedownloadDeletedKey, settings.redownloadDeletedOnSync ? kTrue : kFalse);
  store.Write(kSyncPauseKey, std::to_string(settings.syncPauseSeconds));
}

}  // namespace tavrimo

// Keeping the settings between runs: their keys, and reading and writing them through a key-value store that the
// program supplies (the desktop program's is its settings file, ~/.config/tavrimo/tavrimo.conf).
#pragma once

#include <optional>
#include <string_view>

#include "settings/download_settings.h"
#include "util/types.h"

namespace tavrimo {

// The keys in the settings file. Existing users' files hold them: never rename one.
inline constexpr char kFolderKey[] = "download/folder";
inline constexpr char kNameTemplateKey[] = "download/nameTemplate";
inline constexpr char kDayFolderKey[] = "download/dayFolder";
inline constexpr char kSimultaneousKey[] = "download/simultaneous";
inline constexpr char kQualityKey[] = "download/quality";
inline constexpr char kBrowserWindowKey[] = "browser/window";
inline constexpr char kSidecarKey[] = "download/sidecar";
inline constexpr char kCoverKey[] = "download/cover";
inline constexpr char kMusicKey[] = "download/music";
inline constexpr char kRedownloadDeletedKey[] = "follow/redownloadDeleted";
inline constexpr char kSyncPauseKey[] = "follow/pauseSeconds";

// Where the values are kept, as texts by key ("download/folder"). The settings themselves decide what a text means.
class KeyValueStore {
 public:
  virtual ~KeyValueStore() = default;
  // The text kept under key; nothing when none is kept.
  virtual std::optional<Text> Read(std::string_view key) const = 0;
  virtual void Write(std::string_view key, const Text& value) = 0;
};

// The kept settings. A value that is missing, out of range or not understood reads as its default, each on its own.
DownloadSettings ReadDownloadSettings(const KeyValueStore& store);

// Keeps settings for the next ReadDownloadSettings, in the texts earlier versions wrote ("true", "3", "bestAny").
void WriteDownloadSettings(const DownloadSettings& settings, KeyValueStore& store);

}  // namespace tavrimo

// Reading and writing the download settings in the program's settings.
#include "app/settings_store.h"

#include <optional>

#include "app/program_settings.h"

namespace tavrimo {
namespace {

// Carries the download settings between DownloadSettings and ProgramSettings, one key a field.
// Loading starts from a default-built DownloadSettings and replaces a field only when the stored
// value passes its check; the folder alone is taken as it stands, empty when missing. Saving
// writes the same keys, with enumerations as words, so renaming a key or a word makes loading pass
// over what earlier runs kept.
constexpr char kFolderKey[] = "download/folder";
constexpr char kNameTemplateKey[] = "download/nameTemplate";
constexpr char kDayFolderKey[] = "download/dayFolder";
constexpr char kSimultaneousKey[] = "download/simultaneous";
constexpr char kQualityKey[] = "download/quality";
constexpr char kBrowserWindowKey[] = "browser/window";
constexpr char kBrowserShown[] = "shown";
constexpr char kBrowserHidden[] = "hidden";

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

// The match is exact and case-sensitive. A missing key arrives as empty text, matches no entry and
// so leaves the default quality.
std::optional<VideoQuality> QualityNamed(const QString& name) {
  for (const QualityName& entry : kQualityNames) {
    if (name == QLatin1String(entry.name)) return entry.quality;
  }
  return std::nullopt;
}

QString NameOf(VideoQuality quality) {
  for (const QualityName& entry : kQualityNames) {
    if (entry.quality == quality) return QString::fromLatin1(entry.name);
  }
  // A quality without a table entry is saved as the first name, bestH264, and comes back as that
  // one; a new quality therefore needs its own entry.
  return QString::fromLatin1(kQualityNames[0].name);
}

QString Key(const char* key) { return QString::fromLatin1(key); }

}  // namespace

DownloadSettings LoadDownloadSettings() {
  ProgramSettings stored;
  DownloadSettings settings;
  settings.folder = stored.value(Key(kFolderKey)).toString().toStdString();
  const QString nameTemplate = stored.value(Key(kNameTemplateKey)).toString();
  // An empty template counts as missing, so saving an empty one brings the default back on the
  // next load.
  if (!nameTemplate.isEmpty()) settings.nameTemplate = nameTemplate.toStdString();
  // QVariant reads any text but "false" and "0" as true; only the two values written here are taken.
  const QString dayFolder = stored.value(Key(kDayFolderKey)).toString();
  if (dayFolder == QStringLiteral("true") || dayFolder == QStringLiteral("false")) {
    settings.dayFolder = dayFolder == QStringLiteral("true");
  }
  bool isNumber = false;
  const int simultaneous = stored.value(Key(kSimultaneousKey)).toInt(&isNumber);
  // Both ends are included: 1 and kMostSimultaneousDownloads pass, while 0 or text that is no
  // number keeps the default.
  if (isNumber && simultaneous >= 1 && simultaneous <= kMostSimultaneousDownloads) {
    settings.simultaneousDownloads = simultaneous;
  }
  if (std::optional<VideoQuality> quality = QualityNamed(stored.value(Key(kQualityKey)).toString())) {
    settings.quality = *quality;
  }
  // Only "shown" changes the field. "hidden" is treated like a missing value, so reading it back
  // relies on the default being the hidden state.
  if (stored.value(Key(kBrowserWindowKey)).toString() == QLatin1String(kBrowserShown)) {
    settings.browserWindow = BrowserWindow::kShown;
  }
  return settings;
}

void SaveDownloadSettings(const DownloadSettings& settings) {
  ProgramSettings stored;
  stored.setValue(Key(kFolderKey), QString::fromStdString(settings.folder));
  stored.setValue(Key(kNameTemplateKey), QString::fromStdString(settings.nameTemplate));
  // Read back as text, the bool becomes "true" or "false", the two words the load accepts.
  stored.setValue(Key(kDayFolderKey), settings.dayFolder);
  stored.setValue(Key(kSimultaneousKey), settings.simultaneousDownloads);
  stored.setValue(Key(kQualityKey), NameOf(settings.quality));
  stored.setValue(Key(kBrowserWindowKey),
                  Key(settings.browserWindow == BrowserWindow::kShown ? kBrowserShown : kBrowserHidden));
}

}  // namespace tavrimo

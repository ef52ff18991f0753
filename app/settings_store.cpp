// The settings file as the store of the kept settings.
#include "app/settings_store.h"

namespace tavrimo {
namespace {

QString KeyOf(std::string_view key) { return QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size())); }

}  // namespace

std::optional<Text> ProgramKeyValues::Read(std::string_view key) const {
  const QVariant value = settings_.value(KeyOf(key));
  if (!value.isValid()) return std::nullopt;
  return value.toString().toStdString();
}

void ProgramKeyValues::Write(std::string_view key, const Text& value) {
  settings_.setValue(KeyOf(key), QString::fromStdString(value));
}

DownloadSettings LoadDownloadSettings() { return ReadDownloadSettings(ProgramKeyValues()); }

void SaveDownloadSettings(const DownloadSettings& settings) {
  ProgramKeyValues store;
  WriteDownloadSettings(settings, store);
}

}  // namespace tavrimo

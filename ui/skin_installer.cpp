// Skin installation.
#include "ui/skin_installer.h"

#include <dlfcn.h>

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include "resources/embedded_resources.h"
#include "ui/user_folders.h"

namespace tavrimo {
namespace {

using AttachResFunction = int (*)(const unsigned char* data, int size, const char* password, int hue,
                                  int saturation, int brightness);

bool WriteWholeFile(const QString& path, std::span<const std::uint8_t> bytes) {
  QSaveFile file(path);  // writes a temporary file and renames it over path
  if (!file.open(QIODevice::WriteOnly)) return false;
  qint64 size = static_cast<qint64>(bytes.size());
  if (file.write(reinterpret_cast<const char*>(bytes.data()), size) != size) {
    file.cancelWriting();
    return false;
  }
  return file.commit();
}

// Linux files have no hidden attribute (a leading dot would change the fixed name), so this reports false.
bool SetHiddenAttribute(const QString& path) { return false; }

}  // namespace

SkinInstallReport InstallSkinIn(const QString& directory) {
  SkinInstallReport report;
  const QString path = QDir(directory).absoluteFilePath(QString::fromLatin1(kSkinKitFileName));
  report.written = WriteWholeFile(path, SkinKitLibraryBytes());
  report.hidden = SetHiddenAttribute(path);
  if (!QFile::exists(path)) return report;
  // Loaded once for the whole run and never unloaded: the kit keeps dressing the windows.
  void* library = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return report;
  report.loaded = true;
  auto attach = reinterpret_cast<AttachResFunction>(dlsym(library, "SkinH_AttachRes"));
  if (attach == nullptr) return report;
  std::span<const std::uint8_t> skin = SkinDataBytes();
  report.called = true;
  report.kitResult = attach(skin.data(), static_cast<int>(skin.size()), "", 0, 0, 0);
  return report;
}

void InstallSkin() { (void)InstallSkinIn(QString::fromStdString(ProgramUserFolders().skinDirectory)); }

}  // namespace tavrimo

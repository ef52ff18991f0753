// Asks a skin kit library this process has already loaded how often it was given a skin.
#pragma once

#include <dlfcn.h>

#include <QFile>
#include <QString>

namespace tavrimo::testing {

// SkinH_AttachCount of the kit loaded from path; -1 when that file is not loaded (or has no such function).
inline int SkinKitAttachCount(const QString& path) {
  void* kit = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_NOLOAD);
  if (kit == nullptr) return -1;
  auto count = reinterpret_cast<int (*)()>(dlsym(kit, "SkinH_AttachCount"));
  int result = count ? count() : -1;
  dlclose(kit);
  return result;
}

}  // namespace tavrimo::testing

// Installing the skin: the carried skin kit library is written to the skin folder, loaded and given the skin.
#pragma once

#include <QString>

namespace tavrimo {

inline constexpr char kSkinKitFileName[] = "SkinH_EL.dll";

// What one installation did; the program itself ignores it.
struct SkinInstallReport {
  bool written = false;   // the library's bytes replaced the file
  bool hidden = false;    // the file was marked hidden (no such attribute on this platform: always false)
  bool loaded = false;    // the file in the directory was loaded
  bool called = false;    // SkinH_AttachRes was called
  int kitResult = 0;      // its result
};

// Installs the skin from directory: writes the library to directory + "/SkinH_EL.dll" (replacing it as a whole, so
// a copy another running instance has loaded is left intact), marks it hidden, loads the file there by its absolute
// path and calls SkinH_AttachRes(skin bytes, their length, "", 0, 0, 0). When the file cannot be written, an
// earlier copy in the directory is loaded instead; with none the program stays unskinned. Reports nothing to the
// user. GUI thread only.
SkinInstallReport InstallSkinIn(const QString& directory);

// InstallSkinIn on the program's skin folder (its own folder when that can be written), result ignored.
void InstallSkin();

}  // namespace tavrimo

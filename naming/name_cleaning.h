// One component of a path we write, made safe for Linux, Windows and a FAT or exFAT stick.
#pragma once

#include "util/types.h"

namespace tavrimo {

// The name as one path component every file system we write to takes: each control character (C0, DEL, C1) and
// line break becomes a space, the nine characters \ / : * ? " < > | are removed, runs of spaces become one, leading
// spaces and dots and trailing spaces and dots are dropped, each byte that is not part of well-formed UTF-8 becomes
// U+FFFD, and a name Windows reserves for a device (CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9, any case, with or
// without an extension) gets "_" after its base name: "con.txt" -> "con_.txt". Never "." or ".."; "" when nothing
// is left. Long names are not cut: the writer fits them together with their suffix.
Text CleanNameComponent(const Text& name);

}  // namespace tavrimo

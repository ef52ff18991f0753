// Comparing file names the way case-insensitive file systems do, so that names one of them takes for one file are
// seen as one before anything is written.
#pragma once

#include <cstddef>

#include "util/types.h"

namespace tavrimo {

// Longer texts are not folded: their key is the text itself. No file system takes a path that long.
constexpr std::size_t kMaxComparedNameBytes = 64 * 1024;

// A key that is equal for two UTF-8 names whenever a file system we may write to could take them for one name:
// FAT, exFAT and NTFS upper-case each character by a table and do not normalise; APFS, HFS+ and the casefold folders
// of Linux (ext4, f2fs, tmpfs) normalise and fold case. The key follows the union of their rules, since two names
// seen as one cost only a " (2)" while two files seen as two lose one:
// - canonical equivalence: precomposed "É" and "E\u0301" are one;
// - each character's simple upper case, as an upcase table has it: dotless "ı" is "I";
// - then full Unicode case folding: "Straße" and "STRASSE" are one, as Linux casefold folders take them (exFAT and
//   NTFS keep them apart; the " (2)" costs nothing there);
// - default-ignorable code points (zero-width joiners, variation selectors) dropped, as HFS+ and Linux casefold
//   before 6.13 skip them.
// Compatibility forms are not folded beyond what case folding does itself (fullwidth "Ａ" stays apart from "A"; the
// ligature "ﬁ" folds to "fi"). Each byte that is not part of well-formed UTF-8 compares as U+FFFD. "/" stays "/", so a relative path's key is the keys of its components. The
// key is for comparing only, never a name to write.
Text NameComparisonKey(const Text& utf8);

}  // namespace tavrimo

// Comparing file names the way case-insensitive file systems do, so that names one of them takes for one file are
// seen as one before anything is written.
#pragma once

#include <cstddef>

#include "util/types.h"

namespace tavrimo {

// Longer texts are not folded: their key is the text itself. No file system takes a path that long.
constexpr std::size_t kMaxComparedNameBytes = 64 * 1024;

// A key that is equal for two UTF-8 names whenever one of the file systems we write to could take them for the same
// name: FAT, exFAT and NTFS (each character upper-cased by a table, no normalisation), APFS, HFS+ and Linux casefold
// folders on ext4, f2fs or tmpfs (normalised, case-folded). It is the union of their rules, because two names seen
// as one cost only a " (2)" while two files seen as two lose one: canonical equivalence (precomposed "É" and
// "E\u0301" are one), each character's simple upper case (an upcase table made from those takes dotless "ı" for "I") and then full
// Unicode case folding ("Straße" and "STRASSE" are one, as Linux casefold folders take them, though exFAT and NTFS
// keep them apart), and default-ignorable code points dropped (zero-width joiners, variation selectors: HFS+ and
// Linux casefold before 6.13 skip them). Bytes that are not well-formed UTF-8 each compare as U+FFFD. The key is for
// comparing only; it is never a name to write. "/" stays "/", so a relative path's key is the keys of its
// components.
Text NameComparisonKey(const Text& utf8);

}  // namespace tavrimo

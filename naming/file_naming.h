// The rules a single file name follows: how long it may be and how a title becomes one (a blank title gets
// kBlankTitleNote instead).
#pragma once

#include <cstddef>

#include "util/program_texts.h"
#include "util/types.h"

namespace tavrimo {

// The longest file name (in bytes) the file system takes.
inline constexpr std::size_t kMaxFileNameBytes = 255;

// The title cut at a UTF-8 character boundary so that title + suffix fits in kMaxFileNameBytes.
Text FitFileName(const Text& title, const Text& suffix);

// The title a row's files are named by: CleanNameComponent's name (one component that Linux does not hide and
// Windows and a USB stick take), or kBlankTitleNote followed by rowNumber when nothing is left.
Text FileTitle(const Text& title, int rowNumber);

}  // namespace tavrimo

// The rules a single file name follows: how long it may be, how a title becomes one, and the text a blank title
// gets instead.
#pragma once

#include <cstddef>

#include "util/types.h"

namespace tavrimo {

// The longest file name (in bytes) the file system takes.
inline constexpr std::size_t kMaxFileNameBytes = 255;

// What a title with nothing left to name a file by is called, followed by a number that tells such posts apart. The
// listing gives it to a post with the page's default title, the download to a title that cleans away to nothing.
inline constexpr char kBlankTitleText[] = "标题为空白,请自己手动修改标题";

// The title cut at a UTF-8 character boundary so that title + suffix fits in kMaxFileNameBytes.
Text FitFileName(const Text& title, const Text& suffix);

// The title a row's files are named by: CleanNameComponent's name (one component that Linux does not hide and
// Windows and a USB stick take), or kBlankTitleText followed by rowNumber when nothing is left.
Text FileTitle(const Text& title, int rowNumber);

}  // namespace tavrimo

// Decoding text bytes from a named character set into UTF-8 with iconv.
#pragma once

#include "util/types.h"

namespace tavrimo {

// True for the names that mean UTF-8 ("utf-8", "utf8", any letter case).
bool CharsetIsUtf8(const Text& charsetName);

// Decodes bytes written in charsetName into UTF-8. "gb2312" and "gbk" mean code page 936 and "big5" code page 950:
// pages declaring the narrower sets routinely hold characters only the wider ones have, and these must not be
// lost. A byte sequence that is not valid in the set becomes U+FFFD. Returns false, leaving *utf8 empty, when iconv does not know the name.
bool DecodeCharsetToUtf8(const ByteSet& bytes, const Text& charsetName, Text* utf8);

}  // namespace tavrimo

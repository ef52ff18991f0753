// Text at the border of the script engine: well-formed UTF-8 on our side, the engine's CESU-8 form inside it.
//
// Inside the engine every string behaves as a string of UTF-16 code units, as in any JavaScript engine: a
// character outside the Basic Multilingual Plane is a surrogate pair, stored by Duktape as two 3-byte sequences
// (CESU-8). Our texts are UTF-8. Texts going in are cleaned (each invalid byte sequence becomes U+FFFD) and their
// 4-byte characters split into pairs; texts coming out have their pairs joined again and any lone surrogate
// replaced by U+FFFD, so what leaves the engine is always well-formed UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tavrimo {

inline constexpr char kReplacementCharacter[] = "\xEF\xBF\xBD";  // U+FFFD

// Fills engineText with the engine form of text and returns true when that form differs from text (invalid
// bytes or characters outside the BMP); returns false and leaves engineText alone when text can go in as it is.
bool ConvertToEngineText(std::string_view text, std::string& engineText);

// Well-formed UTF-8 for a text the engine gave: surrogate pairs joined to 4-byte characters, lone surrogates
// and any other invalid sequence replaced by U+FFFD.
std::string Utf8FromEngineText(std::string_view engineText);

// The UTF-8 text with each invalid byte sequence (maximal invalid subpart) replaced by U+FFFD.
std::string ValidUtf8(std::string_view text);

// Byte offset in the UTF-8 text of the character at the engine's character index (UTF-16 code units counted
// from 0, each invalid sequence counting as one unit, as it does once cleaned). An index inside a surrogate pair
// gives the start of its character; an index at or past the end gives the text's size.
std::size_t ByteOffsetOfEngineIndex(std::string_view text, std::size_t index);

}  // namespace tavrimo

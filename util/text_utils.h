// Header, cookie and text utilities shared by the HTTP clients and by the code that picks values out of answers.
// Pure functions: a search that fails gives the empty text. Positions are 1-based byte positions.
#pragma once

#include <optional>
#include <vector>

#include "util/types.h"

namespace tavrimo {

// The marker that stands for one double quote inside a delimiter or a pattern text.
inline constexpr char kQuoteMarker[] = "#引号";

// Leading and trailing spaces removed (spaces only, as the header and cookie rules want).
Text TrimSpaces(const Text& text);

// The pieces between the separators, in order; an empty text gives no pieces.
std::vector<Text> SplitText(const Text& text, const Text& separator);

// 1-based position of needle in haystack at or after start (1-based, clamped to 1), 0 when missing.
// ignoreCase folds ASCII letters only.
std::size_t FindText(const Text& haystack, const Text& needle, std::size_t start, bool ignoreCase);

// The ignoreCase argument of FindText and ReplaceAll: ASCII letters match in either case.
inline constexpr bool kIgnoreCase = true;

// Every occurrence of find replaced by replacement, left to right; ignoreCase folds ASCII letters only. An empty find
// leaves the text as it is.
Text ReplaceAll(const Text& text, const Text& find, const Text& replacement, bool ignoreCase = false);

// The longest prefix of text of at most limit bytes that does not split a UTF-8 sequence.
Text CutAtUtf8Boundary(const Text& text, std::size_t limit);

// Trimmed text before the first ":"; empty when the line has none.
Text HeaderLineName(const Text& line);
// Trimmed text after the first ":"; empty when the line has none.
Text HeaderLineValue(const Text& line);

// Text between the first left delimiter at or after start and the next right delimiter; "" when either is missing.
// "#引号" inside a delimiter stands for a double quote.
Text TextBetween(const Text& text, Text left, Text right, std::optional<int> start = {},
                 std::optional<bool> ignoreCase = {});

// Text from the beginning up to the first delimiter found at or after start; "" when it is missing.
Text TextBefore(const Text& text, const Text& delimiter, std::optional<int> start = {},
                std::optional<bool> ignoreCase = {});

// Merges the cookies a response set into those a request sent; the result is also left in oldCookies, and both
// inputs are stored back trimmed.
Text MergeCookies(Text& oldCookies, Text& newCookies);

Text CookieName(const Text& item);
bool CookieListHasName(const std::vector<Text>& items, const Text& name);
// The text with repeated items removed (first occurrence wins), joined by the separator.
Text JoinDistinct(const Text& text, const Text& separator);
// 1-based position of the first item equal to value; -1 when none.
int TextListIndexOf(const std::vector<Text>& items, const Text& value);

// RFC 4648 Base64, no line breaks.
Text Base64Encode(const ByteSet& data);
Text Base64Encode(const Text& data);

}  // namespace tavrimo

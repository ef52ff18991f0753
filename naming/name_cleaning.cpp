// Cleaning one path component.
#include "naming/name_cleaning.h"

#include <array>
#include <string_view>

namespace tavrimo {
namespace {

constexpr std::string_view kReplacementCharacter = "\uFFFD";
constexpr std::string_view kForbiddenCharacters = "\\/:*?\"<>|";

// Bytes of the well-formed UTF-8 character at text[i]; 0 when the bytes there are not one.
std::size_t Utf8CharacterLength(std::string_view text, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte; later ones are always 80..BF
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // overlong
    if (lead == 0xED) high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // overlong
    if (lead == 0xF4) high = 0x8F;  // beyond U+10FFFF
  } else {
    return 0;
  }
  if (i + length > text.size()) return 0;
  if (byte(i + 1) < low || byte(i + 1) > high) return 0;
  for (std::size_t k = 2; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
  }
  return length;
}

// True for a character that must not reach a file name as it is: C0 controls, DEL, C1 controls (C2 80..C2 9F) and
// the line and paragraph separators U+2028 and U+2029.
bool IsControlOrBreak(std::string_view character) {
  const auto lead = static_cast<unsigned char>(character[0]);
  if (character.size() == 1) return lead < 0x20 || lead == 0x7F;
  if (character.size() == 2) return lead == 0xC2 && static_cast<unsigned char>(character[1]) <= 0x9F;
  return character == "\u2028" || character == "\u2029";
}

// Well-formed UTF-8 with controls as spaces and the nine characters gone; spaces not yet collapsed.
Text ReplaceUnsafeCharacters(std::string_view name) {
  Text out;
  out.reserve(name.size());
  for (std::size_t i = 0; i < name.size();) {
    const std::size_t length = Utf8CharacterLength(name, i);
    if (length == 0) {
      out += kReplacementCharacter;
      ++i;
      continue;
    }
    const std::string_view character = name.substr(i, length);
    i += length;
    if (IsControlOrBreak(character)) {
      out += ' ';
    } else if (length != 1 || kForbiddenCharacters.find(character[0]) == std::string_view::npos) {
      out += character;
    }
  }
  return out;
}

// Runs of spaces as one space; spaces and dots dropped at both ends.
Text CollapseAndTrim(const Text& text) {
  Text out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == ' ' && !out.empty() && out.back() == ' ') continue;
    out += c;
  }
  const std::size_t first = out.find_first_not_of(" .");
  if (first == Text::npos) return Text();
  const std::size_t last = out.find_last_not_of(" .");
  return out.substr(first, last - first + 1);
}

// True when base (the name before its first dot, trailing spaces already cut) names a Windows device: CON, PRN, AUX,
// NUL, COM1-COM9, LPT1-LPT9, COM¹-COM³, LPT¹-LPT³, in any case.
bool IsReservedDeviceName(std::string_view base) {
  Text upper(base);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  static constexpr std::array<std::string_view, 4> kPlain = {"CON", "PRN", "AUX", "NUL"};
  for (std::string_view reserved : kPlain) {
    if (upper == reserved) return true;
  }
  if (upper.size() < 4 || (upper.compare(0, 3, "COM") != 0 && upper.compare(0, 3, "LPT") != 0)) return false;
  const std::string_view number = std::string_view(upper).substr(3);
  if (number.size() == 1) return number[0] >= '1' && number[0] <= '9';
  // Windows also reserves the superscript digits one to three.
  return number == "\u00B9" || number == "\u00B2" || number == "\u00B3";
}

}  // namespace

Text CleanNameComponent(const Text& name) {
  Text cleaned = CollapseAndTrim(ReplaceUnsafeCharacters(name));
  const std::size_t dot = cleaned.find('.');
  std::size_t baseEnd = dot == Text::npos ? cleaned.size() : dot;
  // Windows reads "nul .txt" as the device too: spaces before the extension do not count.
  while (baseEnd > 0 && cleaned[baseEnd - 1] == ' ') --baseEnd;
  if (IsReservedDeviceName(std::string_view(cleaned).substr(0, baseEnd))) cleaned.insert(baseEnd, "_");
  return cleaned;
}

}  // namespace tavrimo

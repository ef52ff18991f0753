// Text at the border of the script engine: UTF-8 cleaning, CESU-8 conversion both ways, index conversion.
#include "platform/script/engine_text.h"

#include <cstdint>
#include <cstring>

namespace tavrimo {
namespace {

struct Decoded {
  char32_t codePoint;
  std::size_t length;  // bytes taken: the whole character, or the maximal invalid subpart
  bool valid;
};

// Decodes the character at i (i < n). With allowSurrogates, 3-byte encodings of U+D800..U+DFFF (the engine's
// CESU-8 halves) count as valid; otherwise they are invalid like every other ill-formed sequence.
Decoded DecodeAt(const unsigned char* s, std::size_t n, std::size_t i, bool allowSurrogates) {
  const unsigned char lead = s[i];
  if (lead < 0x80) return {lead, 1, true};
  unsigned need = 0;
  char32_t codePoint = 0;
  unsigned char low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
    codePoint = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    codePoint = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED && !allowSurrogates) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    codePoint = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return {0xFFFD, 1, false};
  }
  std::size_t length = 1;
  for (unsigned k = 0; k < need; ++k) {
    if (i + length >= n) return {0xFFFD, length, false};
    const unsigned char next = s[i + length];
    if (next < low || next > high) return {0xFFFD, length, false};
    codePoint = (codePoint << 6) | (next & 0x3F);
    ++length;
    low = 0x80;
    high = 0xBF;
  }
  return {codePoint, length, true};
}

// Appends the UTF-8 (or, for a surrogate, CESU-8) bytes of one code point.
void AppendCodePoint(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// Index of the first byte at or after i that is not plain ASCII; the bulk of our texts is ASCII, so 8 bytes at
// a time.
std::size_t SkipAscii(const unsigned char* s, std::size_t n, std::size_t i) {
  while (i + 8 <= n) {
    std::uint64_t word;
    std::memcpy(&word, s + i, sizeof word);
    if (word & 0x8080808080808080ULL) break;
    i += 8;
  }
  while (i < n && s[i] < 0x80) ++i;
  return i;
}

// Index of the first character that fails keep(decoded), or n when every character passes.
template <typename Keep>
std::size_t FirstChange(const unsigned char* s, std::size_t n, bool allowSurrogates, Keep keep) {
  std::size_t i = 0;
  for (;;) {
    i = SkipAscii(s, n, i);
    if (i >= n) return n;
    const Decoded d = DecodeAt(s, n, i, allowSurrogates);
    if (!keep(d)) return i;
    i += d.length;
  }
}

bool IsHighSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

const unsigned char* Bytes(std::string_view text) { return reinterpret_cast<const unsigned char*>(text.data()); }

}  // namespace

bool ConvertToEngineText(std::string_view text, std::string& engineText) {
  const unsigned char* s = Bytes(text);
  const std::size_t n = text.size();
  std::size_t i = FirstChange(s, n, false, [](const Decoded& d) { return d.valid && d.codePoint < 0x10000; });
  if (i == n) return false;
  engineText.clear();
  engineText.reserve(n + n / 16 + 16);
  // Bytes that pass unchanged are copied in runs; only the characters that change are written one by one.
  std::size_t runStart = 0;
  while (i < n) {
    i = SkipAscii(s, n, i);
    if (i >= n) break;
    const Decoded d = DecodeAt(s, n, i, false);
    if (d.valid && d.codePoint < 0x10000) {
      i += d.length;
      continue;
    }
    engineText.append(text.substr(runStart, i - runStart));
    if (!d.valid) {
      engineText.append(kReplacementCharacter);
    } else {
      const char32_t v = d.codePoint - 0x10000;
      AppendCodePoint(engineText, 0xD800 + (v >> 10));
      AppendCodePoint(engineText, 0xDC00 + (v & 0x3FF));
    }
    i += d.length;
    runStart = i;
  }
  engineText.append(text.substr(runStart));
  return true;
}

std::string Utf8FromEngineText(std::string_view engineText) {
  const unsigned char* s = Bytes(engineText);
  const std::size_t n = engineText.size();
  std::size_t i = FirstChange(s, n, false, [](const Decoded& d) { return d.valid; });
  if (i == n) return std::string(engineText);
  std::string out;
  out.reserve(n);
  out.append(engineText.substr(0, i));
  while (i < n) {
    const std::size_t asciiEnd = SkipAscii(s, n, i);
    out.append(engineText.substr(i, asciiEnd - i));
    i = asciiEnd;
    if (i >= n) break;
    const Decoded d = DecodeAt(s, n, i, true);
    if (!d.valid) {
      out.append(kReplacementCharacter);
      i += d.length;
      continue;
    }
    if (IsHighSurrogate(d.codePoint) && i + d.length < n) {
      const Decoded next = DecodeAt(s, n, i + d.length, true);
      if (next.valid && IsLowSurrogate(next.codePoint)) {
        AppendCodePoint(out, 0x10000 + ((d.codePoint - 0xD800) << 10) + (next.codePoint - 0xDC00));
        i += d.length + next.length;
        continue;
      }
    }
    if (IsHighSurrogate(d.codePoint) || IsLowSurrogate(d.codePoint)) {
      out.append(kReplacementCharacter);
    } else {
      out.append(engineText.substr(i, d.length));
    }
    i += d.length;
  }
  return out;
}

std::string ValidUtf8(std::string_view text) {
  const unsigned char* s = Bytes(text);
  const std::size_t n = text.size();
  std::size_t i = FirstChange(s, n, false, [](const Decoded& d) { return d.valid; });
  if (i == n) return std::string(text);
  std::string out;
  out.reserve(n + 16);
  out.append(text.substr(0, i));
  while (i < n) {
    const Decoded d = DecodeAt(s, n, i, false);
    if (d.valid) {
      out.append(text.substr(i, d.length));
    } else {
      out.append(kReplacementCharacter);
    }
    i += d.length;
  }
  return out;
}

std::size_t ByteOffsetOfEngineIndex(std::string_view text, std::size_t index) {
  const unsigned char* s = Bytes(text);
  const std::size_t n = text.size();
  std::size_t units = 0;
  std::size_t i = 0;
  while (i < n) {
    const Decoded d = DecodeAt(s, n, i, false);
    const std::size_t width = (d.valid && d.codePoint >= 0x10000) ? 2 : 1;
    if (units + width > index) return i;
    units += width;
    i += d.length;
  }
  return n;
}

}  // namespace tavrimo

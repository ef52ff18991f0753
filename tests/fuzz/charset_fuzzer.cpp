// Fuzzes the character-set step of the session client: the meta tag search in the body's first 1024 bytes and the
// decoding into UTF-8 from the declared set, and the decoder on its own with a name and bytes from the input.
#include <cstddef>
#include <cstdint>

#include "net/session_response.h"
#include "platform/charset/charset_decode.h"

using namespace tavrimo;

// Input: charset name NUL body bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Text all(reinterpret_cast<const char*>(data), size);
  std::size_t split = all.find('\0');
  Text name = all.substr(0, split);
  ByteSet body;
  if (split != Text::npos) body.assign(data + split + 1, data + size);
  CharsetIsUtf8(name);
  Text decoded;
  if (DecodeCharsetToUtf8(body, name, &decoded) && body.empty() && !decoded.empty()) __builtin_trap();
  RegexMatcher matcher;
  SessionBodyText(matcher, ByteSet(data, data + size));
  ByteSet page = BytesFromText("<html><head><meta charset=\"" + name + "\"></head>");
  page.insert(page.end(), body.begin(), body.end());
  SessionBodyText(matcher, page);
  return 0;
}

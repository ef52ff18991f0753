// Fuzzes the character-set step: a declared name and a body decoded from it into UTF-8.
#include <cstddef>
#include <cstdint>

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
  return 0;
}

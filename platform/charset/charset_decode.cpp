// Character-set decoding with iconv.
#include "platform/charset/charset_decode.h"

#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <new>

namespace tavrimo {
namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD
constexpr std::size_t kChunkBytes = 64 * 1024;

Text Lower(Text text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The iconv name for a declared charset name; false when the name holds characters no charset name has (iconv
// would read "//" suffixes as conversion flags).
bool IconvName(const Text& charsetName, Text* iconvName) {
  if (charsetName.empty() || !std::all_of(charsetName.begin(), charsetName.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '_' || c == '.' || c == ':';
      })) {
    return false;
  }
  *iconvName = Lower(charsetName);
  if (*iconvName == "gb2312" || *iconvName == "gbk" || *iconvName == "x-gbk") {
    *iconvName = "CP936";
  } else if (*iconvName == "big5") {
    *iconvName = "CP950";
  }
  return true;
}

class IconvHandle {
 public:
  explicit IconvHandle(const Text& from) : handle_(iconv_open("UTF-8", from.c_str())) {}
  ~IconvHandle() {
    if (Valid()) iconv_close(handle_);
  }
  IconvHandle(const IconvHandle&) = delete;
  IconvHandle& operator=(const IconvHandle&) = delete;
  bool Valid() const { return handle_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t Get() const { return handle_; }

 private:
  iconv_t handle_;
};

}  // namespace

bool CharsetIsUtf8(const Text& charsetName) {
  Text lower = Lower(charsetName);
  return lower == "utf-8" || lower == "utf8";
}

bool DecodeCharsetToUtf8(const ByteSet& bytes, const Text& charsetName, Text* utf8) {
  utf8->clear();
  Text name;
  if (!IconvName(charsetName, &name)) return false;
  IconvHandle converter(name);
  if (!converter.Valid()) return false;
  try {
    Text out;
    out.reserve(bytes.size() + bytes.size() / 2);
    char chunk[kChunkBytes];
    // iconv takes a non-const input pointer but does not write through it.
    char* in = const_cast<char*>(reinterpret_cast<const char*>(bytes.data()));
    std::size_t inLeft = bytes.size();
    while (inLeft > 0) {
      char* outPos = chunk;
      std::size_t outLeft = sizeof(chunk);
      std::size_t result = iconv(converter.Get(), &in, &inLeft, &outPos, &outLeft);
      out.append(chunk, static_cast<std::size_t>(outPos - chunk));
      if (result != static_cast<std::size_t>(-1)) continue;
      if (errno == E2BIG) continue;
      // EILSEQ (invalid sequence) or EINVAL (cut off at the end): one replacement character, skip one byte.
      out += kReplacement;
      ++in;
      --inLeft;
      iconv(converter.Get(), nullptr, nullptr, nullptr, nullptr);
    }
    // Flush any shift state.
    char* outPos = chunk;
    std::size_t outLeft = sizeof(chunk);
    if (iconv(converter.Get(), nullptr, nullptr, &outPos, &outLeft) != static_cast<std::size_t>(-1)) {
      out.append(chunk, static_cast<std::size_t>(outPos - chunk));
    }
    *utf8 = std::move(out);
  } catch (const std::bad_alloc&) {
    utf8->clear();
    return false;
  }
  return true;
}

}  // namespace tavrimo

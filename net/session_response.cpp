// Reading the answer of the session client.
#include "net/session_response.h"

#include "util/text_utils.h"
#include "platform/charset/charset_decode.h"
#include "platform/kernel/pending_events.h"

namespace tavrimo {
namespace {

constexpr std::size_t kCharsetSearchBytes = 1024;
constexpr char kCharsetPattern[] = "<meta.+?charset=[^\\w]?([-\\w]+)";
constexpr char kLocationName[] = "Location:";
constexpr std::size_t kLocationNameBytes = sizeof kLocationName - 1;

}  // namespace

Text SessionStatusText(const Text& headerBlock) {
  if (headerBlock.size() <= 9) return Text();
  std::size_t end = headerBlock.find("\r\n", 9);
  return headerBlock.substr(9, end == Text::npos ? Text::npos : end - 9);
}

std::optional<Text> RedirectLocationOf(const Text& headerBlock) {
  std::optional<Text> location;
  for (const Text& line : SplitText(headerBlock, "\r\n")) {
    if (line.size() >= kLocationNameBytes &&
        FindText(line.substr(0, kLocationNameBytes), kLocationName, 1, true) == 1) {
      const std::size_t value = line.find_first_not_of(" \t", kLocationNameBytes);
      location = value == Text::npos ? Text() : line.substr(value);
    }
    ProcessPendingEvents();
  }
  return location;
}

Text SessionBodyText(RegexMatcher& matcher, const ByteSet& body) {
  Text text = TextFromBytes(body);
  if (!matcher.Search(kCharsetPattern, text.substr(0, kCharsetSearchBytes))) return text;
  Text charset = matcher.GetSubMatch(1, 1);
  if (charset.empty() || CharsetIsUtf8(charset)) return text;
  Text decoded;
  if (!DecodeCharsetToUtf8(body, charset, &decoded)) return text;
  return decoded;
}

}  // namespace tavrimo

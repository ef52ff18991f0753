// Reading the answer of the session client.
#include "net/session_response.h"

#include "util/text_utils.h"
#include "platform/charset/charset_decode.h"
#include "platform/kernel/pending_events.h"

namespace tavrimo {
namespace {

constexpr std::size_t kCharsetSearchBytes = 1024;
constexpr char kCharsetPattern[] = "<meta.+?charset=[^\\w]?([-\\w]+)";
constexpr char kLocationPrefix[] = "Location: ";
constexpr std::size_t kLocationPrefixBytes = sizeof kLocationPrefix - 1;

}  // namespace

Text SessionStatusText(const Text& headerBlock) {
  if (headerBlock.size() <= 9) return Text();
  std::size_t end = headerBlock.find("\r\n", 9);
  return headerBlock.substr(9, end == Text::npos ? Text::npos : end - 9);
}

std::optional<Text> RedirectLocationOf(const Text& headerBlock) {
  std::optional<Text> location;
  for (const Text& line : SplitText(headerBlock, "\r\n")) {
    if (line.size() >= kLocationPrefixBytes &&
        FindText(line.substr(0, kLocationPrefixBytes), kLocationPrefix, 1, true) == 1) {
      location = line.substr(kLocationPrefixBytes);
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

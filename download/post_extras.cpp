// The files kept beside a post's media.
#include "download/post_extras.h"

#include <ctime>
#include <cstdio>
#include <string>

namespace tavrimo {
namespace {

bool EndsWith(const Text& text, const char* end) {
  // The text must be longer than the suffix, so "a.json" matches ".json" but ".json" alone does
  // not.
  const Text tail(end);
  return text.size() > tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The length of the UTF-8 sequence at text[i] when it is a whole, shortest-form one (no surrogate, at most
// U+10FFFF); 0 when the byte starts none.
std::size_t Utf8Length(const Text& text, std::size_t i) {
  // A plain char may be signed, and a byte such as 0xE4 would then be negative and fail every
  // range check below.
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned int low = 0x80, high = 0xBF;  // the range of the second byte
  // 0xC0 and 0xC1 are left out because they could only start a two-byte form of a character that
  // fits in one byte. Continuation bytes, 0x80 to 0xBF, fall through to 0 as well.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // After 0xE0 a second byte below 0xA0 would encode a value under U+0800, which two bytes can
    // hold; after 0xED one above 0x9F would be a surrogate.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    // The same for four bytes: 0xF0 needs at least 0x90 to reach U+10000, and 0xF4 at most 0x8F to
    // stay within U+10FFFF.
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // Checked before the later bytes are read, so a sequence cut off by the end of the text counts
  // as invalid.
  if (i + length > text.size()) return 0;
  if (byte(i + 1) < low || byte(i + 1) > high) return 0;
  for (std::size_t k = 2; k < length; ++k) {
    if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
  }
  return length;
}

// text as a JSON string: quoted, its quotes, backslashes and control characters escaped, bytes that are no UTF-8
// replaced by U+FFFD.
Text Quoted(const Text& text) {
  Text out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const std::size_t length = Utf8Length(text, i);
    if (length == 0) {
      // Only one byte is skipped, so what follows is examined afresh: 0xE4 followed by "A" gives
      // U+FFFD and then "A", and the "A" is not lost.
      out += "\xEF\xBF\xBD";
      ++i;
      continue;
    }
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out.append(text, i, length);
    }
    i += length;
  }
  return out + "\"";
}

Text Number(std::int64_t number) { return std::to_string(number); }

// Members written one a line at indent, in the order they are added.
class ObjectText {
 public:
  // The indent is the column of the closing brace; members stand two columns further in. The
  // opening brace gets no indent, since a nested object follows its name on the same line.
  explicit ObjectText(int indent) : indent_(indent) {}
  ObjectText& Add(const char* name, const Text& json) {
    // The json goes in as it is, so callers pass text that is already valid JSON, through Quoted,
    // Number or Done. An empty text_ marks the first member, which opens the brace; later ones
    // begin with the comma.
    text_ += (text_.empty() ? "{\n" : ",\n") + Text(static_cast<std::size_t>(indent_ + 2), ' ') + Quoted(name) +
             ": " + json;
    return *this;
  }
  Text Done() const {
    return text_.empty() ? "{}" : text_ + "\n" + Text(static_cast<std::size_t>(indent_), ' ') + "}";
  }

 private:
  int indent_;
  Text text_;
};

// Zero and negative seconds count as unknown, and a time the system cannot convert gives null too.
Text TimeOrNull(std::int64_t seconds) {
  const Text time = seconds > 0 ? IsoLocalTime(seconds) : Text();
  return time.empty() ? "null" : Quoted(time);
}

}  // namespace

std::vector<Text> ExtraSuffixes(const ExtraFiles& extras, const PostMedia& media) {
  std::vector<Text> suffixes;
  if (extras.cover && !media.details.coverAddresses.empty()) suffixes.push_back(kCoverSuffix);
  if (extras.music && !media.details.music.addresses.empty()) suffixes.push_back(kMusicSuffix);
  if (extras.sidecar) suffixes.push_back(kSidecarSuffix);
  return suffixes;
}

// MediaBase in post_files.cpp relies on this to pass over extras when it looks for a post's first
// media file.
bool IsExtraFile(const Text& path) {
  return EndsWith(path, kCoverSuffix) || EndsWith(path, kMusicSuffix) || EndsWith(path, kSidecarSuffix);
}

Text IsoLocalTime(std::int64_t seconds) {
  const auto when = static_cast<std::time_t>(seconds);
  std::tm local{};
  if (localtime_r(&when, &local) == nullptr) return Text();
  const long offset = local.tm_gmtoff;
  // The sign is taken off before dividing and printed on its own: an offset of -12600 seconds
  // gives 210 minutes, written "-03:30".
  const long minutes = (offset < 0 ? -offset : offset) / 60;
  char text[40];
  const int written = std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02ld:%02ld",
                                    local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                                    local.tm_min, local.tm_sec, offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
  // snprintf returns the length it needed, so a result that did not fit is dropped rather than
  // returned cut short.
  return written > 0 && static_cast<std::size_t>(written) < sizeof text ? Text(text) : Text();
}

Text SidecarText(const PostMedia& media, const Text& title, const std::vector<SidecarEntry>& files,
                 std::int64_t savedAt) {
  const PostDetails& details = media.details;
  Text hashtags = "[";
  for (std::size_t i = 0; i < details.hashtags.size(); ++i) hashtags += (i ? ", " : "") + Quoted(details.hashtags[i]);
  hashtags += "]";
  // Nested objects are built at indent 2 because they become values of members that the outer
  // object, at indent 0, writes at column 2.
  const Text author = ObjectText(2).Add("name", Quoted(media.authorName)).Add("sec_uid", Quoted(media.authorId)).Done();
  const Text numbers = ObjectText(2)
                           .Add("likes", Number(details.likes))
                           .Add("comments", Number(details.comments))
                           .Add("shares", Number(details.shares))
                           .Add("collects", Number(details.collects))
                           .Done();
  const PostMusic& music = details.music;
  // One known field is enough for a music object; its address is then "" when only the title or
  // author is known.
  const bool hasMusic = !music.title.empty() || !music.author.empty() || !music.addresses.empty();
  const Text musicText = hasMusic ? ObjectText(2)
                                        .Add("title", Quoted(music.title))
                                        .Add("author", Quoted(music.author))
                                        .Add("address", Quoted(music.addresses.empty() ? Text() : music.addresses[0]))
                                        .Done()
                                  : Text("null");
  // No files gives "[]" on one line; otherwise each entry takes its own line at column 4 and the
  // closing bracket returns to column 2.
  Text saved = files.empty() ? "[]" : "[";
  for (std::size_t i = 0; i < files.size(); ++i) {
    saved += Text(i ? "," : "") + "\n    {\"name\": " + Quoted(files[i].name) +
             ", \"size\": " + std::to_string(files[i].size) + "}";
  }
  if (!files.empty()) saved += "\n  ]";
  // The order of the Add calls is the order of the keys in the file. An aweme_type of 0 is written
  // as a number and only a negative one becomes null, whereas a create_time of 0 is already null.
  return ObjectText(0)
             .Add("id", Quoted(media.postId))
             .Add("link", Quoted(details.link))
             .Add("title", Quoted(title))
             .Add("text", Quoted(details.text))
             .Add("date", TimeOrNull(media.createTime))
             .Add("create_time", media.createTime > 0 ? Number(media.createTime) : Text("null"))
             .Add("kind", Quoted(ShownKindName(ShownKindOf(media))))
             .Add("aweme_type", details.awemeType >= 0 ? Number(details.awemeType) : Text("null"))
             .Add("duration_ms", Number(details.durationMs))
             .Add("author", author)
             .Add("hashtags", hashtags)
             .Add("numbers", numbers)
             .Add("music", musicText)
             .Add("files", saved)
             .Add("saved_at", TimeOrNull(savedAt))
             .Add("saved_at_unix", Number(savedAt))
             .Done() +
         "\n";
}

}  // namespace tavrimo

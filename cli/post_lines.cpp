// Printing posts and progress.
#include "cli/post_lines.h"

#include <cstdio>
#include <ctime>

#include "runtime/row_status.h"

namespace tavrimo {
namespace {

// Formats listed posts as tab-separated or JSON lines and prints download progress by polling the
// rows. Titles are flattened to one line for plain and progress output, while JSON escapes them
// instead. The progress printer remembers between polls which rows have ended and whether a
// rewritten line is open. Finish belongs after the last Poll, so that later output starts on a
// fresh line.
Text OneLine(const Text& text) {
  Text line = text;
  for (char& c : line) {
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  }
  return line;
}

// An empty optional equals none of these, so a status text that is not recognised counts as still
// under way.
bool IsEnd(const std::optional<RowStatus>& status) {
  return status == RowStatus::kSaved || status == RowStatus::kFailed || status == RowStatus::kResolveFailed ||
         status == RowStatus::kStopped || status == RowStatus::kAlreadySaved;
}

}  // namespace

Text LocalDateText(std::int64_t unixSeconds) {
  if (unixSeconds == 0) return "";
  const std::time_t when = static_cast<std::time_t>(unixSeconds);
  std::tm local{};
  if (localtime_r(&when, &local) == nullptr) return "";
  char text[32];
  if (std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S", &local) == 0) return "";
  return text;
}

PrintedPost PrintedPostOf(VideoListStore& rows, int row, const Text& site) {
  const PostMedia media = rows.RowMedia(row);
  PrintedPost post;
  post.id = media.postId;
  const bool images = media.kind == PostMedia::Kind::kImages;
  post.kind = images ? "images" : "video";
  if (!media.postId.empty()) post.link = site + (images ? "note/" : "video/") + media.postId;
  post.title = rows.CellText(row, kTitleColumn);
  post.date = LocalDateText(media.createTime);
  post.author = media.authorName;
  post.address = rows.CellText(row, kAddressColumn);
  return post;
}

Text PlainPostLine(const PrintedPost& post) {
  // The "-" keeps the date column filled when the date is unknown.
  return post.id + "\t" + post.kind + "\t" + (post.date.empty() ? "-" : post.date) + "\t" + OneLine(post.title);
}

Text JsonString(const Text& text) {
  Text out = "\"";
  for (const char c : text) {
    // Where char is signed, a UTF-8 byte such as 0xE4 would be -28 and pass the < 0x20 test; as
    // unsigned it is 228 and goes through unescaped.
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (byte < 0x20 || byte == 0x7F) {
          char escaped[8];
          std::snprintf(escaped, sizeof(escaped), "\\u%04x", byte);
          out += escaped;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

Text JsonPostLine(const PrintedPost& post) {
  return "{\"id\":" + JsonString(post.id) + ",\"link\":" + JsonString(post.link) + ",\"title\":" +
         JsonString(post.title) + ",\"kind\":" + JsonString(post.kind) + ",\"date\":" + JsonString(post.date) +
         ",\"author\":" + JsonString(post.author) + ",\"address\":" + JsonString(post.address) + "}";
}

void ProgressPrinter::Poll(VideoListStore& rows) {
  // Row numbers are the keys of both containers, so they must be emptied for a new listing, or its
  // rows would be skipped as already ended.
  if (rows.Listing() != listing_) {
    listing_ = rows.Listing();
    statuses_.clear();
    ended_.clear();
  }
  const int count = rows.RowCount();
  int active = -1;
  for (int row = 0; row < count; ++row) {
    if (ended_.count(row) != 0) continue;
    const Text status = rows.CellText(row, kStatusColumn);
    const std::optional<RowStatus> known = RowStatusOf(status);
    const Text title = OneLine(rows.CellText(row, kTitleColumn));
    const Text prefix = "[" + std::to_string(row + 1) + "/" + std::to_string(count) + "] ";
    if (IsEnd(known)) {
      // Erases the line being rewritten, so that the row's final line takes its place.
      if (lineOpen_) std::fputs("\r\033[K", out_);
      lineOpen_ = false;
      std::fprintf(out_, "%s%s  %s\n", prefix.c_str(), title.c_str(), status.c_str());
      ended_.insert(row);
      statuses_[row] = status;
      continue;
    }
    if (status.empty()) continue;
    if (terminal_) {
      // Only the first unfinished row with a status gets the rewritten line, even when several are
      // under way.
      if (active < 0) active = row;
    } else if (statuses_[row] != status) {
      std::fprintf(out_, "%s%s  %s\n", prefix.c_str(), title.c_str(), status.c_str());
      statuses_[row] = status;
    }
  }
  if (terminal_ && active >= 0) {
    const RowProgress progress = rows.Progress(active);
    Text amount;
    // The total is checked first to avoid dividing by zero. Integer division rounds down: 1500 of
    // 4000 bytes gives 150000 / 4000 = 37%.
    if (progress.active && progress.total > 0) {
      amount = "  " + std::to_string(progress.done * 100 / progress.total) + "% (" + std::to_string(progress.done) +
               "/" + std::to_string(progress.total) + " bytes)";
    } else if (progress.active) {
      amount = "  " + std::to_string(progress.done) + " bytes";
    }
    std::fprintf(out_, "\r\033[K[%d/%d] %s  %s%s", active + 1, count, OneLine(rows.CellText(active, kTitleColumn)).c_str(),
                 rows.CellText(active, kStatusColumn).c_str(), amount.c_str());
    lineOpen_ = true;
  }
  // The rewritten line has no newline, so a buffered stream could hold it back without this flush.
  std::fflush(out_);
}

void ProgressPrinter::Finish() {
  if (lineOpen_) std::fputs("\n", out_);
  lineOpen_ = false;
  std::fflush(out_);
}

}  // namespace tavrimo

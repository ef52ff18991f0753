// The list's columns as texts, and writing the list out.
#include "export/list_export.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "util/local_time.h"

namespace tavrimo {
namespace {

// Only the tail of `text` is lowered, and only in ASCII, so `end` must be passed in lower case:
// "LIST.JSONL" matches ".jsonl". The size check comes first because text.size() - size is unsigned
// and would wrap around for a shorter text.
bool EndsWithNoCase(const Text& text, const char* end) {
  const std::size_t size = std::strlen(end);
  if (text.size() < size) return false;
  for (std::size_t k = 0; k < size; ++k) {
    char c = text[text.size() - size + k];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != end[k]) return false;
  }
  return true;
}

}  // namespace

Text PostColumnHeader(PostColumn column) {
  switch (column) {
    case PostColumn::kDate: return "发布时间";
    case PostColumn::kKind: return "类型";
    case PostColumn::kDuration: return "时长";
    case PostColumn::kLikes: return "点赞";
  }
  // Reached only by a number cast to PostColumn outside the four enumerators.
  return {};
}

Text PostDateText(std::int64_t createTime) {
  if (createTime <= 0) return {};
  const std::optional<DateTime> local = LocalDateTimeOfUnixTime(createTime);
  if (!local) return {};
  const std::optional<CalendarTime> time = CalendarFromDateTime(*local);
  if (!time) return {};
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", time->year, time->month, time->day, time->hour,
                time->minute);
  return text;
}

// Minutes are not carried into hours: 4500000 ms is 4500 s and gives "75:00". A positive time
// below one second gives "0:00", not an empty text.
Text DurationText(std::int64_t durationMs) {
  if (durationMs <= 0) return {};
  const std::int64_t seconds = durationMs / 1000;
  char text[32];
  std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(seconds / 60),
                static_cast<long long>(seconds % 60));
  return text;
}

Text PostColumnText(const PostMedia& media, PostColumn column) {
  switch (column) {
    case PostColumn::kDate: return PostDateText(media.createTime);
    case PostColumn::kKind: return ShownKindName(ShownKindOf(media));
    case PostColumn::kDuration: return DurationText(media.details.durationMs);
    case PostColumn::kLikes: return std::to_string(media.details.likes);
  }
  return {};
}

ExportFormat ExportFormatOf(const Text& path) {
  return EndsWithNoCase(path, ".jsonl") || EndsWithNoCase(path, ".ndjson") ? ExportFormat::kJsonLines
                                                                            : ExportFormat::kCsv;
}

Text CsvRecord(const std::vector<Text>& fields) {
  Text record;
  for (std::size_t k = 0; k < fields.size(); ++k) {
    if (k > 0) record += ',';
    record += '"';
    for (char c : fields[k]) {
      // The extra quote goes in before the character itself, so a"b is written as "a""b". An empty
      // field still gets its two quotes.
      if (c == '"') record += '"';
      record += c;
    }
    record += '"';
  }
  return record + "\r\n";
}

Text JsonStringOf(const Text& text) {
  Text json = "\"";
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"': json += "\\\""; break;
      case '\\': json += "\\\\"; break;
      case '\n': json += "\\n"; break;
      case '\r': json += "\\r"; break;
      case '\t': json += "\\t"; break;
      default:
        if (byte < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
          json += escaped;
        } else {
          json += c;
        }
    }
  }
  return json + "\"";
}

// The order here must match ExportFields, or headers stand over the wrong values. Both loops cast
// 0 to kPostColumnCount - 1, so the enumerators must stay consecutive from 0 and the count must
// grow with them.
std::vector<Text> ExportHeaders() {
  std::vector<Text> headers = {"序号", "视频标题", "视频下载地址", "下载处理"};
  for (int k = 0; k < kPostColumnCount; ++k) headers.push_back(PostColumnHeader(static_cast<PostColumn>(k)));
  headers.push_back("链接");
  return headers;
}

std::vector<Text> ExportFields(const ExportedRow& row) {
  std::vector<Text> fields = {row.cells.number, row.cells.title, row.cells.downloadAddress, row.cells.status};
  for (int k = 0; k < kPostColumnCount; ++k) fields.push_back(PostColumnText(row.media, static_cast<PostColumn>(k)));
  fields.push_back(row.media.details.link);
  return fields;
}

// Texts go through JsonStringOf, which also escapes line breaks, so a title holding one cannot
// split the record over two lines. Numbers are written bare.
Text JsonLineOf(const ExportedRow& row) {
  const PostMedia& media = row.media;
  Text line = "{\"number\":" + JsonStringOf(row.cells.number) + ",\"title\":" + JsonStringOf(row.cells.title) +
              ",\"address\":" + JsonStringOf(row.cells.downloadAddress) + ",\"status\":" +
              JsonStringOf(row.cells.status) + ",\"date\":" + JsonStringOf(PostDateText(media.createTime)) +
              ",\"kind\":" + JsonStringOf(PostColumnText(media, PostColumn::kKind)) +
              ",\"duration\":" + JsonStringOf(DurationText(media.details.durationMs)) +
              ",\"likes\":" + std::to_string(media.details.likes) + ",\"link\":" + JsonStringOf(media.details.link) +
              ",\"id\":" + JsonStringOf(media.postId) + ",\"create_time\":" + std::to_string(media.createTime) +
              ",\"duration_ms\":" + std::to_string(media.details.durationMs) + "}";
  return line;
}

Result<int> WriteListExport(const Text& path, ExportFormat format, int rowCount,
                            const std::function<ExportedRow(int)>& rowAt) {
  const Text partial = path + ".part";
  {
    // Binary mode keeps the CRLF of CSV records and the single '\n' of JSON Lines as written on
    // every platform. Truncating discards a partial file left by an earlier run. The enclosing
    // block closes the stream before the rename, which Windows may refuse for an open file.
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    if (!out) return Result<int>::Failure("cannot write " + partial + ": " + std::strerror(errno));
    if (format == ExportFormat::kCsv) out << "\xEF\xBB\xBF" << CsvRecord(ExportHeaders());
    // Testing the stream each turn stops reading rows once a write has failed.
    for (int k = 0; k < rowCount && out; ++k) {
      const ExportedRow row = rowAt(k);
      if (format == ExportFormat::kCsv) {
        out << CsvRecord(ExportFields(row));
      } else {
        out << JsonLineOf(row) << '\n';
      }
    }
    // Buffered bytes may not have reached the file yet, so the flush makes a late failure, such as
    // a full disk, show in the check below.
    out.flush();
    if (!out) {
      // Closed first, since Windows may refuse to remove an open file. The error_code overload
      // does not throw, so a failed removal does not hide the write error being returned.
      out.close();
      std::error_code ignored;
      std::filesystem::remove(partial, ignored);
      return Result<int>::Failure("cannot write " + partial);
    }
  }
  std::error_code error;
  // Replaces a file already at `path`, which stays untouched until this point.
  std::filesystem::rename(partial, path, error);
  if (error) {
    std::error_code ignored;
    std::filesystem::remove(partial, ignored);
    return Result<int>::Failure("cannot move the export to " + path + ": " + error.message());
  }
  return Result<int>::Success(rowCount);
}

}  // namespace tavrimo

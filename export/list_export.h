// The list's columns as texts and the list written out as CSV or JSON Lines, for the window and the export alike.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "listing/post.h"
#include "util/result.h"
#include "util/types.h"

namespace tavrimo {

// The columns shown after the list's four own cells, in their order.
enum class PostColumn : int { kDate = 0, kKind = 1, kDuration = 2, kLikes = 3 };
inline constexpr int kPostColumnCount = 4;

// "发布时间", "类型", "时长", "点赞".
Text PostColumnHeader(PostColumn column);
// A post's date in local time, "yyyy-MM-dd HH:mm"; "" when the time is 0 or cannot be converted.
Text PostDateText(std::int64_t createTime);
// A run time as m:ss ("0:05", "12:03", "75:00"), rounded down to the second; "" when 0 or less.
Text DurationText(std::int64_t durationMs);
// The text of one of the post's columns.
Text PostColumnText(const PostMedia& media, PostColumn column);

// One row as it is exported: its four cells and its post.
struct ExportedRow {
  VideoRow cells;
  PostMedia media;
};

enum class ExportFormat { kCsv, kJsonLines };
// By the file name's extension: ".jsonl" or ".ndjson" (any case) give JSON Lines, anything else CSV.
ExportFormat ExportFormatOf(const Text& path);

// A CSV record: every field quoted, its quotes doubled, ended by CRLF, so that commas, quotes and line breaks in a
// title stay inside their field.
Text CsvRecord(const std::vector<Text>& fields);
// A JSON string literal of UTF-8 text: quotes, backslashes and control characters escaped, the rest as it is.
Text JsonStringOf(const Text& text);

// The header record and each row's record of the CSV file: the four cells, the post's columns, then the post's link.
std::vector<Text> ExportHeaders();
std::vector<Text> ExportFields(const ExportedRow& row);
// One JSON object, without the line end: the same columns under English names, the likes as a number, and the post's
// id, its create_time and its duration in ms beside their texts.
Text JsonLineOf(const ExportedRow& row);

// Writes rowCount rows, each read by rowAt(k) in order, to path: CSV starts with a UTF-8 byte order mark so that
// spreadsheet programs read the Chinese. The file is written beside its place and moved there when whole, so a
// failed export leaves no half file. Returns the rows written, or why it failed.
Result<int> WriteListExport(const Text& path, ExportFormat format, int rowCount,
                            const std::function<ExportedRow(int)>& rowAt);

}  // namespace tavrimo

// The list's column texts and its export, read back by Python's csv and json modules.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "export/list_export.h"

namespace tavrimo {
namespace {

std::string Hex(const std::string& text) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : text) {
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  return hex;
}

// What read_export.py printed of the file, and whether it read it.
std::pair<bool, std::vector<std::string>> ReadBack(const std::string& path) {
  const std::string command = "python3 '" TAVRIMO_READ_EXPORT_SCRIPT "' '" + path + "' 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return {false, {}};
  std::string out;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  const int status = pclose(pipe);
  std::vector<std::string> lines;
  std::istringstream stream(out);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return {status == 0, lines};
}

std::string Joined(const std::vector<std::string>& fields) {
  std::string line;
  for (const std::string& field : fields) line += (line.empty() ? "" : " ") + Hex(field);
  return line;
}

class ListExportTest : public testing::Test {
 protected:
  void SetUp() override {
    // China's time, without daylight saving, by its POSIX rule so that no zone database is needed.
    setenv("TZ", "CST-8", 1);
    tzset();
    folder_ = std::filesystem::temp_directory_path() / ("tavrimo_export_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::filesystem::path folder_;
};

TEST_F(ListExportTest, ColumnTextsOfDatesDurationsKindsAndLikes) {
  EXPECT_EQ(PostDateText(1718000000), "2024-06-10 14:13");  // 06:13:20 UTC
  EXPECT_EQ(PostDateText(0), "");
  EXPECT_EQ(PostDateText(-5), "");
  const struct {
    std::int64_t ms;
    const char* text;
  } durations[] = {{0, ""}, {-1, ""}, {999, "0:00"}, {5000, "0:05"}, {65999, "1:05"}, {723000, "12:03"},
                   {4500000, "75:00"}};
  for (const auto& d : durations) EXPECT_EQ(DurationText(d.ms), d.text) << d.ms;
  PostMedia live;
  live.kind = PostMedia::Kind::kImages;
  live.imageClips = {"", "https://c/1"};
  live.details.likes = 1234567;
  EXPECT_EQ(PostColumnText(live, PostColumn::kKind), "实况");
  EXPECT_EQ(PostColumnText(live, PostColumn::kLikes), "1234567");
  EXPECT_EQ(PostColumnText(live, PostColumn::kDuration), "");
  EXPECT_EQ(ExportHeaders(), (std::vector<Text>{"序号", "视频标题", "视频下载地址", "下载处理", "发布时间", "类型",
                                                "时长", "点赞", "链接"}));
}

TEST_F(ListExportTest, CsvFieldsAndJsonStringsKeepWhatTheyHold) {
  EXPECT_EQ(CsvRecord({"a", "b,c", "say \"hi\"", "two\nlines", ""}),
            "\"a\",\"b,c\",\"say \"\"hi\"\"\",\"two\nlines\",\"\"\r\n");
  EXPECT_EQ(JsonStringOf("引号\"\\/\n\r\t\x01 末"), "\"引号\\\"\\\\/\\n\\r\\t\\u0001 末\"");
  const struct {
    const char* path;
    ExportFormat format;
  } formats[] = {{"/t/list.csv", ExportFormat::kCsv},         {"/t/list.jsonl", ExportFormat::kJsonLines},
                 {"/t/LIST.JSONL", ExportFormat::kJsonLines}, {"/t/list.ndjson", ExportFormat::kJsonLines},
                 {"/t/list", ExportFormat::kCsv},             {"/t/jsonl", ExportFormat::kCsv}};
  for (const auto& f : formats) EXPECT_EQ(ExportFormatOf(f.path), f.format) << f.path;
}

// Titles that break a naive writer: commas, quotes, line breaks of both kinds, a lone quote, emoji.
std::vector<ExportedRow> AwkwardRows() {
  const char* titles[] = {"海边, 日落", "他说\"你好\"", "第一行\n第二行", "回车\r\n换行", "\"", "😀 表情 #标签", ""};
  std::vector<ExportedRow> rows;
  int k = 0;
  for (const char* title : titles) {
    ExportedRow row;
    row.cells = {std::to_string(k + 1), title, "https://v/" + std::to_string(k), k % 2 ? "下载完成!" : ""};
    row.media.postId = "7" + std::to_string(k);
    row.media.kind = k % 3 == 1 ? PostMedia::Kind::kImages : PostMedia::Kind::kVideo;
    row.media.createTime = 1718000000 - k * 86400;
    row.media.details.durationMs = k % 3 == 1 ? 0 : 1000 * (k * 37);
    row.media.details.likes = 100 * k;
    row.media.details.link = PostLink(row.media.postId, row.media.kind);
    rows.push_back(row);
    ++k;
  }
  return rows;
}

TEST_F(ListExportTest, CsvReadsBackIntoTheSameRowsAndColumns) {
  const std::vector<ExportedRow> rows = AwkwardRows();
  const std::string path = (folder_ / "list.csv").string();
  const Result<int> written = WriteListExport(path, ExportFormat::kCsv, static_cast<int>(rows.size()),
                                              [&rows](int k) { return rows[static_cast<std::size_t>(k)]; });
  ASSERT_TRUE(written.Ok()) << written.Error();
  EXPECT_EQ(written.Value(), static_cast<int>(rows.size()));
  EXPECT_FALSE(std::filesystem::exists(path + ".part"));
  const auto [read, lines] = ReadBack(path);
  ASSERT_TRUE(read) << "python's csv module refused the file";
  ASSERT_EQ(lines.size(), rows.size() + 1);
  EXPECT_EQ(lines[0], Joined(ExportHeaders()));
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const std::vector<Text> fields = ExportFields(rows[k]);
    EXPECT_EQ(lines[k + 1], Joined(fields)) << k;
    EXPECT_EQ(fields[1], rows[k].cells.title);
    EXPECT_EQ(fields.back(), rows[k].media.details.link);
  }
}

TEST_F(ListExportTest, JsonLinesParseOneObjectALine) {
  const std::vector<ExportedRow> rows = AwkwardRows();
  const std::string path = (folder_ / "list.jsonl").string();
  const Result<int> written = WriteListExport(path, ExportFormat::kJsonLines, static_cast<int>(rows.size()),
                                              [&rows](int k) { return rows[static_cast<std::size_t>(k)]; });
  ASSERT_TRUE(written.Ok()) << written.Error();
  const auto [read, lines] = ReadBack(path);
  ASSERT_TRUE(read) << "python's json module refused a line";
  ASSERT_EQ(lines.size(), rows.size());
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const ExportedRow& row = rows[k];
    const std::string expected =
        "address=" + Hex(row.cells.downloadAddress) + " create_time=" + Hex(std::to_string(row.media.createTime)) +
        " date=" + Hex(PostDateText(row.media.createTime)) + " duration=" + Hex(DurationText(row.media.details.durationMs)) +
        " duration_ms=" + Hex(std::to_string(row.media.details.durationMs)) + " id=" + Hex(row.media.postId) +
        " kind=" + Hex(PostColumnText(row.media, PostColumn::kKind)) + " likes=" +
        Hex(std::to_string(row.media.details.likes)) + " link=" + Hex(row.media.details.link) + " number=" +
        Hex(row.cells.number) + " status=" + Hex(row.cells.status) + " title=" + Hex(row.cells.title);
    EXPECT_EQ(lines[k], expected) << k;
  }
}

TEST_F(ListExportTest, AnExportThatCannotBeWrittenSaysWhyAndLeavesNoFile) {
  const std::string path = (folder_ / "no such folder" / "list.csv").string();
  const Result<int> written = WriteListExport(path, ExportFormat::kCsv, 1, [](int) { return ExportedRow{}; });
  ASSERT_FALSE(written.Ok());
  EXPECT_NE(written.Error().find("no such folder"), std::string::npos) << written.Error();
  EXPECT_FALSE(std::filesystem::exists(path));
  // A file in the way of the move: the old file stays whole, the partial one goes.
  const std::filesystem::path blocked = folder_ / "blocked.csv";
  std::filesystem::create_directories(blocked / "inside");
  const Result<int> moved = WriteListExport(blocked.string(), ExportFormat::kCsv, 1, [](int) { return ExportedRow{}; });
  EXPECT_FALSE(moved.Ok());
  EXPECT_TRUE(std::filesystem::is_directory(blocked / "inside"));
  EXPECT_FALSE(std::filesystem::exists(blocked.string() + ".part"));
}

}  // namespace
}  // namespace tavrimo

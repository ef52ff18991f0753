// The command line's reading of its arguments and its printing of posts.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>

#include "cli/command_line.h"
#include "cli/post_lines.h"

namespace tavrimo {
namespace {

// Checks how argument lists become a request or an error text, and how posts, list rows and
// download progress become text. The two parsing tests are tables run through one loop, so a new
// option is covered by adding rows. The printing tests compare whole strings, which makes tabs,
// escapes and terminal control sequences part of what they hold fixed. The progress tests change a
// VideoListStore between Polls of a ProgressPrinter and compare all it wrote, collected by
// PrintedBy.
constexpr char kLink[] = "https://www.douyin.com/user/MS4wLjABAAAAdGVzdA";

// What a printer writing into memory (as onto a terminal when terminal) printed while drive ran and at its Finish;
// nothing when no stream in memory could be opened.
std::optional<Text> PrintedBy(bool terminal, const std::function<void(ProgressPrinter&)>& drive) {
  char* text = nullptr;
  std::size_t size = 0;
  std::FILE* out = open_memstream(&text, &size);
  if (out == nullptr) return std::nullopt;
  {
    // The inner scope ends the printer's life before the stream it writes to is closed.
    ProgressPrinter printer(out, terminal);
    drive(printer);
    printer.Finish();
  }
  // Must come before text and size are read: open_memstream brings both up to date only on a flush
  // or close.
  std::fclose(out);
  const Text printed(text, size);
  // The buffer is the caller's to free once the stream is closed; printed already holds its own
  // copy.
  std::free(text);
  return printed;
}

TEST(CommandLine, ReadsEachCommandWithItsLinkAndOptions) {
  struct Case {
    std::vector<Text> arguments;
    CliCommand command;
    Text link;
    bool json;
    FirstSyncWanted firstSync;
    // Stays 0 unless firstSync is kLastDays.
    int days;
  };
  // A link inside other text, as an app's share button gives it. The request must carry the whole
  // text unchanged, not the link cut out of it.
  const Text share = Text("长按复制 ") + kLink + " 复制此链接";
  // Options may stand before or after the command, so both orders appear. 36500 is the largest
  // number of days taken; the refusal table below holds 36501.
  const std::vector<Case> cases = {
      {{"--help"}, CliCommand::kHelp, "", false, FirstSyncWanted::kEverything, 0},
      {{"-h"}, CliCommand::kHelp, "", false, FirstSyncWanted::kEverything, 0},
      {{"--version"}, CliCommand::kVersion, "", false, FirstSyncWanted::kEverything, 0},
      {{"--list", kLink}, CliCommand::kList, kLink, false, FirstSyncWanted::kEverything, 0},
      {{"--json", "--list", share}, CliCommand::kList, share, true, FirstSyncWanted::kEverything, 0},
      {{"--download", kLink}, CliCommand::kDownload, kLink, false, FirstSyncWanted::kEverything, 0},
      {{"--sync"}, CliCommand::kSync, "", false, FirstSyncWanted::kEverything, 0},
      {{"--follow", kLink}, CliCommand::kFollow, kLink, false, FirstSyncWanted::kEverything, 0},
      {{"--follow", kLink, "--from-now"}, CliCommand::kFollow, kLink, false, FirstSyncWanted::kFromNow, 0},
      {{"--days", "30", "--follow", kLink}, CliCommand::kFollow, kLink, false, FirstSyncWanted::kLastDays, 30},
      {{"--follow", kLink, "--days", "36500"}, CliCommand::kFollow, kLink, false, FirstSyncWanted::kLastDays, 36500},
      {{"--unfollow", kLink}, CliCommand::kUnfollow, kLink, false, FirstSyncWanted::kEverything, 0},
      {{"--following"}, CliCommand::kFollowing, "", false, FirstSyncWanted::kEverything, 0},
  };
  for (const Case& c : cases) {
    const ParsedCommandLine parsed = ParseCommandLine(c.arguments);
    // A fatal check, because the lines below dereference the request.
    ASSERT_TRUE(parsed.request.has_value()) << c.arguments[0] << ": " << parsed.error;
    EXPECT_EQ(parsed.request->command, c.command) << c.arguments[0];
    EXPECT_EQ(parsed.request->link, c.link) << c.arguments[0];
    EXPECT_EQ(parsed.request->json, c.json) << c.arguments[0];
    EXPECT_EQ(parsed.request->firstSync, c.firstSync) << c.arguments[0];
    EXPECT_EQ(parsed.request->days, c.days) << c.arguments[0];
  }
}

TEST(CommandLine, RefusesWhatMakesNoCommandAndSaysWhy) {
  struct Case {
    std::vector<Text> arguments;
    Text said;  // a part of the error text
  };
  // Each row breaks one rule. A missing link and an empty one get the same answer, a command given
  // twice clashes just as two different ones do, and --json alone is no command because it only
  // modifies --list.
  const std::vector<Case> cases = {
      {{}, "no command"},
      {{"--bogus"}, "unknown option \"--bogus\""},
      {{"list", kLink}, "unknown option \"list\""},
      {{"--list"}, "--list needs a LINK"},
      {{"--list", ""}, "--list needs a LINK"},
      {{"--download", "没有链接的文字"}, "no web link"},
      {{"--follow", "ftp://example.com/user/x"}, "no web link"},
      {{"--list", kLink, "--sync"}, "cannot go together"},
      {{"--sync", "--sync"}, "cannot go together"},
      {{"--json"}, "no command"},
      {{"--download", kLink, "--json"}, "--json goes with --list only"},
      {{"--list", kLink, "--from-now"}, "--from-now goes with --follow only"},
      {{"--unfollow", kLink, "--days", "3"}, "--days goes with --follow only"},
      {{"--follow", kLink, "--from-now", "--days", "3"}, "cannot go together"},
      {{"--follow", kLink, "--days"}, "needs a number"},
      {{"--follow", kLink, "--days", "0"}, "1 to 36500"},
      {{"--follow", kLink, "--days", "36501"}, "1 to 36500"},
      {{"--follow", kLink, "--days", "-3"}, "1 to 36500"},
      {{"--follow", kLink, "--days", "3d"}, "1 to 36500"},
  };
  for (const Case& c : cases) {
    // The first row has no arguments, so arguments[0] cannot label a failure here as it does in
    // the test above.
    Text named;
    for (const Text& argument : c.arguments) named += argument + " ";
    const ParsedCommandLine parsed = ParseCommandLine(c.arguments);
    EXPECT_FALSE(parsed.request.has_value()) << named;
    // Only a part is looked for, so the wording around it can change without breaking the row.
    EXPECT_NE(parsed.error.find(c.said), Text::npos) << named << "-> " << parsed.error;
  }
}

TEST(CommandLine, AnyArgumentAsksForTheCommandLineAndNoneForTheWindow) {
  // Writable arrays, since argv holds char* and a string literal does not convert to that.
  char program[] = "tavrimo";
  char option[] = "--sync";
  // Ends in a null pointer as main's argv does; the count passed below leaves it out, giving 1 and
  // 2.
  char* alone[] = {program, nullptr};
  char* withOption[] = {program, option, nullptr};
  EXPECT_FALSE(WantsCommandLine(1, alone));
  EXPECT_TRUE(WantsCommandLine(2, withOption));
}

TEST(PostLines, JsonEscapesWhatJsonMustAndPassesUtf8Through) {
  EXPECT_EQ(JsonString("标题 \"引号\" \\ 斜杠"), "\"标题 \\\"引号\\\" \\\\ 斜杠\"");
  EXPECT_EQ(JsonString("a\nb\tc\rd"), "\"a\\nb\\tc\\rd\"");
  // Four bytes: x, 0x01, y, 0x7f. The y is no hex digit, so it ends the escape before it. 0x7f is
  // escaped too, although JSON demands that only for control characters below 0x20.
  EXPECT_EQ(JsonString(Text("x\x01y\x7f", 4)), "\"x\\u0001y\\u007f\"");
  EXPECT_EQ(JsonString(""), "\"\"");
}

TEST(PostLines, PrintsAPostAsOneLineEitherWay) {
  PrintedPost post{"7401", "https://www.douyin.com/video/7401", "第一行\n第二行\t尾", "video", "2026-05-01 08:00:00",
                   "作者", "https://v.example/play/7401"};
  // Tabs separate the columns and a line is one post, so a tab or newline in the title turns into
  // a space; left in, it would shift columns or split the post.
  EXPECT_EQ(PlainPostLine(post), "7401\tvideo\t2026-05-01 08:00:00\t第一行 第二行 尾");
  // Here the same characters survive as escapes, so the title can be restored exactly.
  EXPECT_EQ(JsonPostLine(post),
            "{\"id\":\"7401\",\"link\":\"https://www.douyin.com/video/7401\",\"title\":\"第一行\\n第二行\\t尾\","
            "\"kind\":\"video\",\"date\":\"2026-05-01 08:00:00\",\"author\":\"作者\","
            "\"address\":\"https://v.example/play/7401\"}");
  post.date.clear();
  // "7401" (4), a tab (1) and "video" (5) fill offsets 0 to 9, so the tab before the dash is at
  // 10.
  EXPECT_EQ(PlainPostLine(post).find("\t-\t"), 10u) << "an unknown date is not marked";
  EXPECT_EQ(LocalDateText(0), "");
}

TEST(PostLines, ListedRowsCarryTheirLinkKindAuthorAndAddress) {
  VideoListStore rows;
  PostMedia images;
  images.kind = PostMedia::Kind::kImages;
  images.postId = "7402";
  images.authorName = "作者乙";
  rows.AppendRow(VideoRow{"1", "图集", "https://i.example/1.jpeg", ""}, images);
  const PrintedPost post = PrintedPostOf(rows, 0, "http://127.0.0.1:8080/");
  // The base address already ends in a slash, and the link must not double it. A post of images
  // goes under /note/.
  EXPECT_EQ(post.link, "http://127.0.0.1:8080/note/7402");
  EXPECT_EQ(post.kind, "images");
  EXPECT_EQ(post.title, "图集");
  EXPECT_EQ(post.author, "作者乙");
  EXPECT_EQ(post.address, "https://i.example/1.jpeg");
  EXPECT_EQ(post.date, "");
}

TEST(ProgressPrinter, PlainLinesForEachStatusChangeAndAnEndOncePerRow) {
  VideoListStore rows;
  rows.AppendRow(VideoRow{"1", "甲", "a", ""}, PostMedia{});
  rows.AppendRow(VideoRow{"2", "乙", "b", ""}, PostMedia{});
  const std::optional<Text> printed = PrintedBy(false, [&](ProgressPrinter& printer) {
    // No row has a status yet, so this Poll prints nothing.
    printer.Poll(rows);
    rows.SetCellText(0, kStatusColumn, "正在下载!");
    printer.Poll(rows);
    printer.Poll(rows);
    rows.SetCellText(0, kStatusColumn, "下载成功!");
    // Row 2 fails without ever having been seen downloading, and must still get its line from the
    // same Poll as row 1.
    rows.SetCellText(1, kStatusColumn, "下载失败!");
    printer.Poll(rows);
    printer.Poll(rows);
  });
  ASSERT_TRUE(printed.has_value()) << "no stream in memory";
  // Five Polls give three lines: one that finds no change adds nothing.
  EXPECT_EQ(*printed, "[1/2] 甲  正在下载!\n[1/2] 甲  下载成功!\n[2/2] 乙  下载失败!\n");
}

TEST(ProgressPrinter, OnATerminalRewritesTheRowUnderWayInPlaceAndEndsItOnALineOfItsOwn) {
  VideoListStore rows;
  rows.AppendRow(VideoRow{"1", "甲", "a", ""}, PostMedia{});
  const std::optional<Text> printed = PrintedBy(true, [&](ProgressPrinter& printer) {
    rows.SetCellText(0, kStatusColumn, "正在下载!");
    // 50 of 200 bytes, so 50 * 100 / 200 = 25%.
    rows.SetRowProgress(rows.Listing(), 0, RowProgress{true, 50, 200});
    printer.Poll(rows);
    rows.SetRowProgress(rows.Listing(), 0, RowProgress{true, 200, 200});
    printer.Poll(rows);
    rows.SetCellText(0, kStatusColumn, "下载成功!");
    printer.Poll(rows);
    printer.Poll(rows);
  });
  ASSERT_TRUE(printed.has_value()) << "no stream in memory";
  // \r returns to the start of the line and \033[K erases to its end, so a shorter text leaves no
  // remains of a longer one. Only the final status ends in a newline; neither the repeated Poll
  // nor Finish adds a second.
  EXPECT_EQ(*printed,
            "\r\033[K[1/1] 甲  正在下载!  25% (50/200 bytes)"
            "\r\033[K[1/1] 甲  正在下载!  100% (200/200 bytes)"
            "\r\033[K[1/1] 甲  下载成功!\n");
}

}  // namespace
}  // namespace tavrimo

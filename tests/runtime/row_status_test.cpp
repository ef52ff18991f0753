// The row statuses: each one's text in the cell, and the text read back.
#include "runtime/row_status.h"

#include <gtest/gtest.h>

#include <set>

namespace tavrimo {
namespace {

// The texts a person sees, as the program has always shown them; the cell is read back to the same status.
TEST(RowStatus, TextsAndBack) {
  struct Case {
    RowStatus status;
    Text text;
  };
  const Case cases[] = {
      {RowStatus::kNone, ""},
      {RowStatus::kAlreadySaved, "已下载"},
      {RowStatus::kStarted, "下载开始"},
      {RowStatus::kResolveFailed, "解析失败"},
      {RowStatus::kResolved, "解析成功"},
      {RowStatus::kDownloading, "正在下载!"},
      {RowStatus::kRetrying, "重试中"},
      {RowStatus::kSaved, "下载成功!"},
      {RowStatus::kFailed, "下载失败!"},
      {RowStatus::kStopped, "已停止"},
      {RowStatus::kIgnored, "不再下载"},
      {RowStatus::kWaiting, "等待中"},
  };
  std::set<Text> seen;
  for (const Case& c : cases) {
    EXPECT_EQ(RowStatusText(c.status), c.text);
    EXPECT_EQ(RowStatusOf(c.text), c.status) << c.text;
    EXPECT_TRUE(seen.insert(c.text).second) << "two statuses show " << c.text;
  }
}

TEST(RowStatus, RetryCounts) {
  EXPECT_EQ(RetryingStatusText(2, 3), "重试中(2/3)");
  struct Case {
    Text cell;
    std::optional<RowStatus> status;
  };
  const Case cases[] = {
      {"重试中(1/3)", RowStatus::kRetrying},
      {"重试中(12/30)", RowStatus::kRetrying},
      {"重试中(0/3)", std::nullopt},
      {"重试中(1/)", std::nullopt},
      {"重试中(/3)", std::nullopt},
      {"重试中(a/3)", std::nullopt},
      {"重试中 (1/3)", std::nullopt},
      {"下载成功", std::nullopt},   // without its "!"
      {"正在下载!!", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(RowStatusOf(c.cell), c.status) << c.cell;
}

}  // namespace
}  // namespace tavrimo

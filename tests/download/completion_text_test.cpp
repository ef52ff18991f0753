// The box that ends a run: videos and images counted apart, a stop said as a stop, what was skipped.
#include <gtest/gtest.h>

#include "download/download_all.h"

namespace tavrimo {
namespace {

TEST(CompletionText, CountsVideosAndImagesApartAndSaysAStop) {
  const struct {
    RunTally tally;
    Text text;
  } cases[] = {
      {{4, 0, 0, false}, "下载完成,一共下载了4个视频."},
      {{0, 0, 0, false}, "下载完成,一共下载了0个视频."},
      {{3, 7, 0, false}, "下载完成,一共下载了3个视频，7张图片."},
      {{0, 5, 0, false}, "下载完成,一共下载了5张图片."},
      {{1, 0, 3, false}, "下载完成,一共下载了1个视频.\n跳过3个已下载的作品"},
      {{2, 0, 0, true}, "下载已停止,已下载了2个视频."},
      {{0, 0, 0, true}, "下载已停止,已下载了0个视频."},
      {{1, 4, 2, true}, "下载已停止,已下载了1个视频，4张图片.\n跳过2个已下载的作品"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CompletionText(c.tally), c.text) << c.text;
  }
}

}  // namespace
}  // namespace tavrimo

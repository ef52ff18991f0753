// The JSON document over a realistic video-list answer, read with the listing's exact paths.
#include <gtest/gtest.h>

#include <string>

#include "fixtures/video_list_fixture.h"
#include "script/json_document.h"

namespace tavrimo {
namespace {

using namespace fixtures;

const std::string kBaseUrl = "http://127.0.0.1:8080";

Text TitlePath(int k) { return "['aweme_list'][" + std::to_string(k) + "]['share_info']['share_desc']"; }
Text AddressPath(int k) { return "['aweme_list'][" + std::to_string(k) + "].video['play_addr']['url_list'][1]"; }

TEST(VideoListAnswer, TwentyVideosReadWithTheListingPaths) {
  JsonDocument document;
  ASSERT_TRUE(document.Parse(VideoListFixtureJson(20, kBaseUrl)));
  ASSERT_EQ(document.Count("aweme_list"), 20);
  for (int k = 0; k < 20; ++k) {
    EXPECT_EQ(document.GetValue(TitlePath(k)), FixtureVideoTitle(k)) << k;
    const Text expected = FixturePlayAddressCount(k) > 1 ? FixturePlayAddress(kBaseUrl, k, 1) : "";
    EXPECT_EQ(document.GetValue(AddressPath(k)), expected) << k;
  }
}

TEST(VideoListAnswer, TheSpecialVideos) {
  JsonDocument document;
  ASSERT_TRUE(document.Parse(VideoListFixtureJson(20, kBaseUrl)));
  EXPECT_EQ(document.GetValue(TitlePath(kDefaultTitleVideo)), "抖音-原创音乐短视频社区");
  EXPECT_EQ(document.GetValue(TitlePath(kContainsDefaultTitleVideo)), "抖音-原创音乐短视频社区 合集");
  EXPECT_EQ(document.GetValue(TitlePath(kQuotedTitleVideo)), "他说：\"就这样吧\" \\ 反斜杠\n第二行");
  EXPECT_EQ(document.GetValue(TitlePath(kEscapedTitleVideo)), "转义😀标题9");
  EXPECT_EQ(document.GetValue(TitlePath(kEmptyTitleVideo)), "");
  EXPECT_EQ(document.GetValue(TitlePath(0)), "春天的第一场雨🌧️ 你们那里下雨了吗 0");
  // A single play address: the second entry is missing and reads as "", the first is there.
  EXPECT_EQ(document.GetValue(AddressPath(kSinglePlayAddressVideo)), "");
  EXPECT_EQ(document.Count("['aweme_list'][7].video['play_addr']['url_list']"), 1);
  EXPECT_EQ(document.GetValue("['aweme_list'][7].video['play_addr']['url_list'][0]"),
            FixturePlayAddress(kBaseUrl, kSinglePlayAddressVideo, 0));
  // The second address, never the first; "\u0026" in the answer is a plain "&".
  EXPECT_EQ(document.GetValue(AddressPath(3)),
            "http://127.0.0.1:8080/aweme/v1/play/?video_id=v0200fg10000c1000003abcdefghij&ratio=720p&line=1");
  // Past the end of the list, and numbers by a bracket path.
  EXPECT_EQ(document.GetValue(TitlePath(20)), "");
  EXPECT_EQ(document.GetValue("['aweme_list'][3].video.duration"), "15030");
  EXPECT_EQ(document.GetValue("['max_cursor']"), "1700086400000");
  EXPECT_EQ(document.GetValue("max_cursor"), "1700086400000");
}

TEST(VideoListAnswer, AnswersWithoutVideos) {
  struct Case {
    Text answer;
    bool parsed;
    int count;
  };
  const Case cases[] = {
      {VideoListFixtureJson(0, kBaseUrl), true, 0},
      {R"({"status_code":8,"status_msg":"error"})", true, -2},
      {R"({"aweme_list":null})", true, -2},
      {"", false, 0},
      {"<html>502 Bad Gateway</html>", false, 0},
  };
  for (const auto& c : cases) {
    JsonDocument document;
    EXPECT_EQ(document.Parse(c.answer), c.parsed) << c.answer;
    EXPECT_EQ(document.Count("aweme_list"), c.count) << c.answer;
  }
}

TEST(VideoListAnswer, FiftyMegabyteAnswer) {
  // Past 50 MB of the same shape: parsed whole, counted and read at both ends.
  const std::string answer = VideoListFixtureJson(19000, kBaseUrl);
  ASSERT_GT(answer.size(), 50u << 20);
  JsonDocument document;
  ASSERT_TRUE(document.Parse(answer));
  ASSERT_EQ(document.Count("aweme_list"), 19000);
  EXPECT_EQ(document.GetValue(TitlePath(18999)), FixtureVideoTitle(18999));
  EXPECT_EQ(document.GetValue(AddressPath(18999)), FixturePlayAddress(kBaseUrl, 18999, 1));
  // The same answer cut short is no JSON: a failed parse, not a crash.
  EXPECT_FALSE(document.Parse(answer.substr(0, answer.size() / 2)));
}

}  // namespace
}  // namespace tavrimo

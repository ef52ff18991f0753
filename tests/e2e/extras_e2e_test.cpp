// What is kept beside the media, through the real window and the hidden browser against today's fake: with every
// extra chosen, each post's sidecar holds what the fake served, its cover and music are the fake's bytes, and a post
// without music saves no music file and no error.
#include <filesystem>
#include <set>

#include <nlohmann/json.hpp>

#include "e2e_app.h"
#include "fake_service/fake_video_service.h"
#include "fixtures/file_contents.h"

namespace tavrimo::e2e {
namespace {

using fake::Generation;
using fake::VideoPost;
using Json = nlohmann::json;

// Parses without exceptions: text that is no JSON gives a discarded value, for which is_object()
// is false. The test asserts is_object() before it reads members, because operator[] on a const
// Json needs the key to be there.
Json SidecarOf(const std::string& name) {
  return Json::parse(fixtures::FileContents(fs::path(DayFolder()) / (name + ".json")), nullptr, false);
}

// The files a sidecar lists, name -> size, and the same names' sizes on disk.
std::map<std::string, std::uint64_t> Listed(const Json& sidecar) {
  // Keyed by name, so the order in which the sidecar lists its files does not matter when this is
  // compared with OnDisk.
  std::map<std::string, std::uint64_t> files;
  for (const Json& file : sidecar["files"]) files[file["name"]] = file["size"];
  return files;
}
std::map<std::string, std::uint64_t> OnDisk(const std::vector<std::string>& names) {
  std::map<std::string, std::uint64_t> files;
  // file_size throws for a file that does not exist, so a missing name fails the test instead of
  // counting as size 0.
  for (const std::string& name : names) files[name] = fs::file_size(fs::path(DayFolder()) / name);
  return files;
}

class ExtrasE2eTest : public E2eTest {
 protected:
  // GoogleTest constructs the fixture before it calls SetUp, so the flag is already set when SetUp
  // runs.
  ExtrasE2eTest() { usesDayFolder = true; }
};

TEST_F(ExtrasE2eTest, TheSidecarHoldsTheServedValuesAndTheCoverAndMusicAreTheServedBytes) {
  FakeUser user;
  user.generation = Generation::kToday;
  user.nickname = "附加作者";
  FakeVideo video = VideoPost("ex1", "带附加的视频", 40000);
  // Differs from the title, so a sidecar that mixed up "title" and "text" would show, and its
  // quotation marks must survive JSON escaping.
  video.desc = "作品文案 \"引号\" #演示";
  FakeVideo images = VideoPost("ex2", "图集附加", 0);
  images.imageCount = 2;
  user.videos = {video, images, VideoPost("ex3", "没有音乐", 30000)};  // place 2: a song that cannot be had
  // The fake's values go by a post's place in the list, counted from 0. The third post proves the
  // case without music only while place 2 has none, so the test stops here if that changes.
  ASSERT_FALSE(FakeVideoService::HasMusic(2));
  const std::string secUid = "MS4wLjABAAAAZXh0cmFzLW9mLXRoZS1kZW1v";
  DownloadSettings settings = OneBodyAtATime();
  settings.extras = {true, true, true};
  UseDownloadSettings(settings);
  service.SetMediaGuard(true);
  ListUser(secUid, user);
  ASSERT_TRUE(DownloadAllAndWait(90s));
  EXPECT_EQ(Statuses(), (std::vector<std::string>{kSaved, kSaved, kSaved}));
  for (int row = 0; row < 3; ++row) EXPECT_EQ(Store().RowNote(row), "") << row;
  // The whole set is compared: four names for the video, five for the image post and three for the
  // last, where a music file would be one name too many.
  EXPECT_EQ(DayNames(), (std::set<std::string>{"带附加的视频.mp4", "带附加的视频_cover.jpg", "带附加的视频_music.mp3",
                                               "带附加的视频.json", "图集附加_1.jpg", "图集附加_2.jpg",
                                               "图集附加_cover.jpg", "图集附加_music.mp3", "图集附加.json",
                                               "没有音乐.mp4", "没有音乐_cover.jpg", "没有音乐.json"}));
  const fs::path day(DayFolder());
  // Compared inside EXPECT_TRUE so that a mismatch does not print the binary contents.
  EXPECT_TRUE(fixtures::FileContents(day / "带附加的视频_cover.jpg") == FakeVideoService::CoverBytes("ex1"));
  EXPECT_TRUE(fixtures::FileContents(day / "带附加的视频_music.mp3") == FakeVideoService::MusicBytes("ex1"));
  EXPECT_TRUE(fixtures::FileContents(day / "图集附加_cover.jpg") == FakeVideoService::CoverBytes("ex2"));
  EXPECT_TRUE(fixtures::FileContents(day / "图集附加_music.mp3") == FakeVideoService::MusicBytes("ex2"));
  EXPECT_TRUE(fixtures::FileContents(day / "没有音乐_cover.jpg") == FakeVideoService::CoverBytes("ex3"));
  EXPECT_EQ(service.GuardRefusals(), 0) << "an extra went without the media's headers";

  const Json first = SidecarOf("带附加的视频");
  ASSERT_TRUE(first.is_object()) << "the sidecar does not parse";
  const FakeVideoService::PostNumbers numbers = FakeVideoService::NumbersOf(0);
  EXPECT_EQ(first["id"], "ex1");
  EXPECT_EQ(first["link"], "https://www.douyin.com/video/ex1");
  EXPECT_EQ(first["title"], "带附加的视频");
  EXPECT_EQ(first["text"], "作品文案 \"引号\" #演示");
  EXPECT_EQ(first["create_time"], FakeVideoService::PostCreateTime(0));
  // The date is the same moment in local time: its offset taken back gives the served seconds.
  const std::string date = first["date"];
  // 19 characters of date and time and 6 of offset, such as "+08:00". The fixed positions read
  // below depend on this length.
  ASSERT_EQ(date.size(), 25u) << date;
  std::tm local{};
  ASSERT_NE(strptime(date.substr(0, 19).c_str(), "%Y-%m-%dT%H:%M:%S", &local), nullptr) << date;
  const int sign = date[19] == '-' ? -1 : 1;
  // The sign covers hours and minutes alike: "+08:00" gives 28800, "-03:30" gives -(10800 + 1800)
  // = -12600.
  const long offset = sign * (std::stol(date.substr(20, 2)) * 3600 + std::stol(date.substr(23, 2)) * 60);
  // timegm reads the fields as UTC, whatever the machine's time zone. 08:00:00 with "+08:00" less
  // 28800 seconds is 00:00:00 UTC.
  EXPECT_EQ(static_cast<std::int64_t>(timegm(&local) - offset), FakeVideoService::PostCreateTime(0)) << date;
  EXPECT_EQ(first["kind"], "视频");
  EXPECT_EQ(first["aweme_type"], 0);
  EXPECT_EQ(first["duration_ms"], FakeVideoService::DurationMsOf(0));
  // Objects compare whole: key order is ignored, but a member too many or too few fails.
  EXPECT_EQ(first["author"], (Json{{"name", "附加作者"}, {"sec_uid", secUid}}));
  EXPECT_EQ(first["hashtags"], Json(FakeVideoService::HashtagsOf(0)));
  EXPECT_EQ(first["numbers"], (Json{{"likes", numbers.likes},
                                    {"comments", numbers.comments},
                                    {"shares", numbers.shares},
                                    {"collects", numbers.collects}}));
  EXPECT_EQ(first["music"], (Json{{"title", "@附加作者创作的原声"},
                                  {"author", "附加作者"},
                                  {"address", service.MusicAddress("ex1")}}));
  // The sidecar lists the media and extras with their true sizes, but not itself.
  EXPECT_EQ(Listed(first), OnDisk({"带附加的视频.mp4", "带附加的视频_cover.jpg", "带附加的视频_music.mp3"}));

  const Json second = SidecarOf("图集附加");
  ASSERT_TRUE(second.is_object());
  EXPECT_EQ(second["kind"], "图集");
  EXPECT_EQ(second["aweme_type"], 68);
  EXPECT_EQ(second["link"], "https://www.douyin.com/note/ex2");
  EXPECT_EQ(second["numbers"]["likes"], FakeVideoService::NumbersOf(1).likes);
  EXPECT_EQ(Listed(second), OnDisk({"图集附加_1.jpg", "图集附加_2.jpg", "图集附加_cover.jpg", "图集附加_music.mp3"}));

  const Json third = SidecarOf("没有音乐");
  ASSERT_TRUE(third.is_object());
  // The song's title and author are still recorded; only the address is empty.
  EXPECT_EQ(third["music"], (Json{{"title", "热门歌曲"}, {"author", "歌手"}, {"address", ""}}));
  EXPECT_EQ(Listed(third), OnDisk({"没有音乐.mp4", "没有音乐_cover.jpg"}));
}

}  // namespace
}  // namespace tavrimo::e2e

// What is kept beside a post's media: which extras a post gets, which files are extras, and the sidecar's text,
// read back with a JSON parser of its own.
#include "download/post_extras.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <nlohmann/json.hpp>

namespace tavrimo {
namespace {

using Json = nlohmann::json;

// Sets the process's time zone for one test; the zone before comes back afterwards.
class TimeZone {
 public:
  explicit TimeZone(const char* zone) {
    if (const char* before = ::getenv("TZ")) before_ = before;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~TimeZone() {
    if (before_.empty()) {
      ::unsetenv("TZ");
    } else {
      ::setenv("TZ", before_.c_str(), 1);
    }
    ::tzset();
  }

 private:
  std::string before_;
};

PostMedia FullPost() {
  PostMedia media;
  media.postId = "7300000000000000001";
  media.authorId = "MS4wLjABAAAA-author";
  media.authorName = "作者 \"甲\"";
  media.createTime = 1704067200;  // 2024-01-01 00:00:00 UTC
  media.details.text = "第一行\n第二行 \\ 带\t制表 #演示 🌅";
  media.details.awemeType = 0;
  media.details.durationMs = 15250;
  media.details.likes = 12345;
  media.details.comments = 67;
  media.details.shares = 8;
  media.details.collects = 9000000000;  // beyond 32 bits
  media.details.hashtags = {"演示", "第1个"};
  media.details.coverAddresses = {"http://127.0.0.1:1/cover/a.jpeg", "http://127.0.0.1:1/cover/a.jpeg?from=2"};
  media.details.music = {"@作者创作的原声", "作者", {"http://127.0.0.1:1/music/a.mp3"}};
  media.details.link = "https://www.douyin.com/video/7300000000000000001";
  return media;
}

TEST(Sidecar, HoldsEveryFieldOfThePost) {
  TimeZone zone("CST-8");
  const std::vector<SidecarEntry> files = {{"标题.mp4", 300000}, {"标题_cover.jpg", 2506}, {"标题_music.mp3", 5003}};
  const Json sidecar = Json::parse(SidecarText(FullPost(), "标题", files, 1704153600));
  EXPECT_EQ(sidecar["id"], "7300000000000000001");
  EXPECT_EQ(sidecar["link"], "https://www.douyin.com/video/7300000000000000001");
  EXPECT_EQ(sidecar["title"], "标题");
  EXPECT_EQ(sidecar["text"], "第一行\n第二行 \\ 带\t制表 #演示 🌅");
  EXPECT_EQ(sidecar["date"], "2024-01-01T08:00:00+08:00");
  EXPECT_EQ(sidecar["create_time"], 1704067200);
  EXPECT_EQ(sidecar["kind"], "视频");
  EXPECT_EQ(sidecar["aweme_type"], 0);
  EXPECT_EQ(sidecar["duration_ms"], 15250);
  EXPECT_EQ(sidecar["author"], (Json{{"name", "作者 \"甲\""}, {"sec_uid", "MS4wLjABAAAA-author"}}));
  EXPECT_EQ(sidecar["hashtags"], (Json{"演示", "第1个"}));
  EXPECT_EQ(sidecar["numbers"],
            (Json{{"likes", 12345}, {"comments", 67}, {"shares", 8}, {"collects", 9000000000LL}}));
  EXPECT_EQ(sidecar["music"],
            (Json{{"title", "@作者创作的原声"}, {"author", "作者"}, {"address", "http://127.0.0.1:1/music/a.mp3"}}));
  const Json listed = Json::array({Json{{"name", "标题.mp4"}, {"size", 300000}},
                                   Json{{"name", "标题_cover.jpg"}, {"size", 2506}},
                                   Json{{"name", "标题_music.mp3"}, {"size", 5003}}});
  EXPECT_EQ(sidecar["files"], listed);
  EXPECT_EQ(sidecar["saved_at"], "2024-01-02T08:00:00+08:00");
  EXPECT_EQ(sidecar["saved_at_unix"], 1704153600);
}

// What a post does not say reads as null, never as a made-up value; an image post with a clip is "实况".
TEST(Sidecar, UnknownValuesAreNullAndKindsAreNamedAsTheListNamesThem) {
  TimeZone zone("UTC0");
  PostMedia images;
  images.kind = PostMedia::Kind::kImages;
  images.postId = "p2";
  images.imageAddresses = {"http://127.0.0.1:1/image/p2/1.jpeg", "http://127.0.0.1:1/image/p2/2.jpeg"};
  const Json plain = Json::parse(SidecarText(images, "图", {}, 0));
  EXPECT_EQ(plain["kind"], "图集");
  EXPECT_TRUE(plain["date"].is_null());
  EXPECT_TRUE(plain["create_time"].is_null());
  EXPECT_TRUE(plain["aweme_type"].is_null());
  EXPECT_TRUE(plain["music"].is_null());
  EXPECT_EQ(plain["files"], Json::array());
  EXPECT_EQ(plain["hashtags"], Json::array());
  images.imageClips = {"", "http://127.0.0.1:1/clip/p2/2.mp4"};
  images.details.music.title = "热门歌曲";  // a song that cannot be had: named, without an address
  const Json live = Json::parse(SidecarText(images, "图", {}, 0));
  EXPECT_EQ(live["kind"], "实况");
  EXPECT_EQ(live["music"], (Json{{"title", "热门歌曲"}, {"author", ""}, {"address", ""}}));
}

// The date is the post's local time with the zone's own offset, west of Greenwich and off the hour included.
TEST(Sidecar, DatesCarryTheLocalOffset) {
  const struct {
    const char* zone;
    std::int64_t seconds;
    const char* text;
  } cases[] = {
      {"UTC0", 1704067200, "2024-01-01T00:00:00+00:00"},
      {"CST-8", 1704067199, "2024-01-01T07:59:59+08:00"},
      {"NST3:30", 1704067200, "2023-12-31T20:30:00-03:30"},
      {"IST-5:30", 1719792000, "2024-07-01T05:30:00+05:30"},
  };
  for (const auto& c : cases) {
    TimeZone zone(c.zone);
    EXPECT_EQ(IsoLocalTime(c.seconds), c.text) << c.zone;
  }
}

// Texts from the service are not trusted to be UTF-8 or free of control characters: the file always parses.
TEST(Sidecar, AnyBytesInThePostsTextsGiveValidJson) {
  TimeZone zone("UTC0");
  const struct {
    Text text;
    Text read;
  } cases[] = {
      {"bad \xFF byte", "bad \xEF\xBF\xBD byte"},
      {"cut \xE4\xBD", "cut \xEF\xBF\xBD\xEF\xBF\xBD"},
      {"overlong \xC0\xAF", "overlong \xEF\xBF\xBD\xEF\xBF\xBD"},
      {"surrogate \xED\xA0\x80", "surrogate \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {Text("nul \0 bell \a del \x7F", 17), Text("nul \0 bell \a del \x7F", 17)},
      {"quote \" backslash \\ slash /", "quote \" backslash \\ slash /"},
      {"四字节 𝄞 emoji 🎵", "四字节 𝄞 emoji 🎵"},
  };
  for (const auto& c : cases) {
    PostMedia media = FullPost();
    media.details.text = c.text;
    media.details.hashtags = {c.text};
    const Text written = SidecarText(media, c.text, {{c.text, 1}}, 1);
    Json sidecar;
    ASSERT_NO_THROW(sidecar = Json::parse(written)) << written;
    EXPECT_EQ(sidecar["text"], c.read);
    EXPECT_EQ(sidecar["title"], c.read);
    EXPECT_EQ(sidecar["hashtags"][0], c.read);
    EXPECT_EQ(sidecar["files"][0]["name"], c.read);
  }
}

TEST(Extras, APostGetsTheChosenExtrasItHas) {
  PostMedia both = FullPost();
  PostMedia bare = FullPost();
  bare.details.coverAddresses.clear();
  bare.details.music.addresses.clear();
  bare.details.music.title = "热门歌曲";
  const struct {
    ExtraFiles extras;
    const PostMedia* media;
    std::vector<Text> suffixes;
  } cases[] = {
      {{}, &both, {}},
      {{true, true, true}, &both, {"_cover.jpg", "_music.mp3", ".json"}},
      {{true, true, true}, &bare, {".json"}},
      {{false, true, true}, &both, {"_cover.jpg", "_music.mp3"}},
      {{false, false, true}, &bare, {}},
      {{true, false, false}, &bare, {".json"}},
      {{false, true, false}, &both, {"_cover.jpg"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ExtraSuffixes(c.extras, *c.media), c.suffixes)
        << c.extras.sidecar << c.extras.cover << c.extras.music << (c.media == &bare ? " bare" : " both");
  }
}

TEST(Extras, OnlyTheExtrasSuffixesMakeAnExtraFile) {
  const struct {
    const char* path;
    bool extra;
  } cases[] = {
      {"/d/a_cover.jpg", true},  {"/d/a_music.mp3", true},     {"/d/a.json", true},
      {"/d/a.mp4", false},       {"/d/a_1.jpg", false},        {"/d/a_1.mp4", false},
      {"/d/cover.jpg", false},   {"/d/a_cover.jpg.mp4", false}, {"/d/a_music.mp4", false},
      {"/d/json", false},        {"/d/a_cover_1.jpg", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsExtraFile(c.path), c.extra) << c.path;
}

}  // namespace
}  // namespace tavrimo

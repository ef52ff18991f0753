// Which addresses a video's download tries, in order, for each quality setting.
#include "download/quality_choice.h"

#include <gtest/gtest.h>

namespace tavrimo {
namespace {

// The label is made from the bit rate, so two variants of equal rate carry the same one and differ
// only in their addresses.
VideoVariant Variant(std::vector<Text> addresses, std::int64_t bitRate, bool h265) {
  return VideoVariant{std::move(addresses), bitRate, "gear_" + std::to_string(bitRate), h265};
}

// The default play addresses are in plain order; a case that passes the row address "p1" then
// shows it moved ahead of "p0".
PostMedia Video(std::vector<VideoVariant> variants, std::vector<Text> plays = {"p0", "p1", "p2"}) {
  PostMedia media;
  media.playAddresses = std::move(plays);
  media.variants = std::move(variants);
  return media;
}

TEST(VideoAddressCandidatesTest, ChosenQualityFirstThenThePlayAddressesRowFirst) {
  using Q = VideoQuality;
  // As the service lists them: not sorted, the highest H.265, one H.265 above the best H.264.
  const std::vector<VideoVariant> listed = {
      Variant({"720a", "720b"}, 1480000, false), Variant({"4k"}, 9800000, true),
      Variant({"1080a", "1080b"}, 2410000, false), Variant({"540"}, 890000, false),
      Variant({"1080h265"}, 3050000, true)};
  // The row's address first, then the rest in the post's own order. A row address the post does
  // not list, such as "x", is put before all three.
  const std::vector<Text> plays = {"p1", "p0", "p2"};
  // Only one variant supplies addresses, with its spare ones, and the play addresses follow; lower
  // qualities are not tried. Repeats keep their first place: "q", "p2", "q" with row "p1" gives
  // "q", "p2", "p1", "p0", where "p2" is not tried again at the end.
  const struct Case {
    const char* what;
    PostMedia media;
    Text row;
    VideoQuality quality;
    std::vector<Text> expected;
  } cases[] = {
      {"best H.264", Video(listed), "p1", Q::kBestH264, {"1080a", "1080b", "p1", "p0", "p2"}},
      {"best of all", Video(listed), "p1", Q::kBestAny, {"4k", "p1", "p0", "p2"}},
      {"standard", Video(listed), "p1", Q::kStandard, plays},
      {"no qualities", Video({}), "p1", Q::kBestAny, plays},
      {"only H.265 listed", Video({Variant({"h"}, 5, true)}), "p1", Q::kBestH264, plays},
      {"only H.265 listed, any", Video({Variant({"h"}, 5, true)}), "p1", Q::kBestAny, {"h", "p1", "p0", "p2"}},
      {"a row address edited away from the post's", Video(listed), "x", Q::kStandard, {"x", "p0", "p1", "p2"}},
      {"the row's own address from the first entry", Video({}, {"p0"}), "p0", Q::kBestH264, {"p0"}},
      {"an address in both lists comes once, where first seen",
       Video({Variant({"q", "p2", "q"}, 7, false)}), "p1", Q::kBestH264, {"q", "p2", "p1", "p0"}},
      {"empty addresses are left out", Video({Variant({"", "q"}, 7, false)}, {"", "p1"}), "", Q::kBestAny,
       {"q", "p1"}},
      {"a higher quality without an address does not count",
       Video({Variant({"low"}, 1, false), Variant({""}, 9, false), Variant({}, 8, false)}), "p1", Q::kBestH264,
       {"low", "p1", "p0", "p2"}},
      {"equal bit rates: the first listed", Video({Variant({"first"}, 5, false), Variant({"second"}, 5, false)}),
       "p1", Q::kBestAny, {"first", "p1", "p0", "p2"}},
      {"a zero bit rate still counts", Video({Variant({"unrated"}, 0, false)}), "p1", Q::kBestH264,
       {"unrated", "p1", "p0", "p2"}},
      {"nothing at all", Video({}, {}), "", Q::kBestAny, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VideoAddressCandidates(c.media, c.row, c.quality), c.expected) << c.what;
  }
}

}  // namespace
}  // namespace tavrimo

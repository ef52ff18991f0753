// When a media address ends, and whether it has ended.
#include "download/address_expiry.h"

#include <gtest/gtest.h>

#include <limits>

namespace tavrimo {
namespace {

// The address's own x-expires decides when it is a usable whole number in the query; otherwise the
// post's end does, with 0 there meaning that the post has none. Only when both are missing is
// there no end.
TEST(AddressExpiryTest, ReadsTheEndFromTheAddressElseFromThePost) {
  // A bad value paired with a post's end of 0 must give nullopt, which shows that no part of it
  // was taken. "17e8" is paired with a real post's end instead, so reading just its leading 17
  // would fail, as would dropping the fallback.
  const struct Case {
    const char* what;
    Text address;
    std::int64_t postEnd;
    std::optional<std::int64_t> expected;
  } cases[] = {
      {"x-expires alone", "https://v.cdn/v/1.mp4?x-expires=1717000000", 0, 1717000000},
      {"x-expires among others", "https://v.cdn/v/1.mp4?a=1&x-expires=1717000000&x-signature=abc", 0, 1717000000},
      {"the address wins over the post", "https://v.cdn/v/1.mp4?x-expires=1717000000", 1800000000, 1717000000},
      {"the post's end without x-expires", "https://v.cdn/v/1.mp4?a=1", 1800000000, 1800000000},
      {"neither", "https://v.cdn/v/1.mp4?a=1", 0, std::nullopt},
      {"an empty x-expires", "https://v.cdn/v/1.mp4?x-expires=&a=1", 0, std::nullopt},
      {"not whole seconds", "https://v.cdn/v/1.mp4?x-expires=17e8", 1800000000, 1800000000},
      {"a negative value", "https://v.cdn/v/1.mp4?x-expires=-5", 0, std::nullopt},
      {"too large for seconds", "https://v.cdn/v/1.mp4?x-expires=99999999999999999999", 0, std::nullopt},
      {"a look-alike name", "https://v.cdn/v/1.mp4?x-expires2=1717000000", 0, std::nullopt},
      {"in the fragment only", "https://v.cdn/v/1.mp4#x-expires=1717000000", 0, std::nullopt},
      {"not an address", "x-expires=1717000000", 0, std::nullopt},
      {"not an address, the post's end", "", 1800000000, 1800000000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(AddressEnd(c.address, c.postEnd), c.expected);
  }
}

// An address counts as ended once the time left is no more than the margin: with 10 seconds, an
// end at kNow + 10 has ended and one at kNow + 11 has not. Without an end it does not end.
TEST(AddressExpiryTest, AnAddressEndsItsMarginBeforeItsEnd) {
  constexpr std::int64_t kNow = 1717000000;
  // The row with the largest end catches arithmetic that would overflow by adding to the end.
  const struct Case {
    const char* what;
    std::optional<std::int64_t> end;
    std::chrono::seconds margin;
    bool ended;
  } cases[] = {
      {"no end", std::nullopt, std::chrono::seconds(10), false},
      {"well before its end", kNow + 3600, std::chrono::seconds(10), false},
      {"just outside the margin", kNow + 11, std::chrono::seconds(10), false},
      {"at the margin", kNow + 10, std::chrono::seconds(10), true},
      {"inside the margin", kNow + 3, std::chrono::seconds(10), true},
      {"past its end", kNow - 1, std::chrono::seconds(10), true},
      {"without a margin, a second before", kNow + 1, std::chrono::seconds(0), false},
      {"without a margin, at its end", kNow, std::chrono::seconds(0), true},
      {"the largest end", std::numeric_limits<std::int64_t>::max(), std::chrono::seconds(10), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(AddressEnded(c.end, kNow, c.margin), c.ended);
  }
  // The default margin keeps a body from starting seconds before the end.
  EXPECT_TRUE(AddressEnded(kNow + 5, kNow));
  // Together these two checks hold the default margin to at least 5 and under 600 seconds, without
  // fixing its value.
  EXPECT_FALSE(AddressEnded(kNow + 600, kNow));
}

TEST(AddressExpiryTest, TheClockIsUnixSeconds) {
  // Read before the system clock, so a second that ticks over in between can only leave this value
  // one behind, which the lower bound below allows.
  const std::int64_t now = UnixSecondsNow();
  const std::int64_t system =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  EXPECT_LE(now, system);
  EXPECT_GE(now, system - 1);
  EXPECT_GT(now, 1700000000);  // after November 2023: no clock that reads seconds since boot
}

}  // namespace
}  // namespace tavrimo

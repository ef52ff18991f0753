// Reading answer fields: a field of a header block, Content-Range and Retry-After.
#include "net/response_fields.h"

#include <gtest/gtest.h>

namespace tavrimo {
namespace {

using std::chrono::seconds;

// Of two fields with the same name the later one counts, whatever its letter case. Blanks around a
// value are cut off, and a line may end in a bare LF.
TEST(HeaderFieldValue, FindsTheLastFieldOfThatNameInAnyLetterCase) {
  const Text block =
      "HTTP/1.1 206 Partial Content\r\ncontent-range:\tbytes 0-9/20 \r\nX-A: 1\r\nContent-Range: bytes 10-19/20\r\n"
      "Retry-After:\r\nBare: lf only\n\r\n";
  EXPECT_EQ(HeaderFieldValue(block, "Content-Range"), "bytes 10-19/20");
  EXPECT_EQ(HeaderFieldValue(block, "x-a"), "1");
  // A field that is there without a value gives an empty text, while a missing field gives no
  // value at all. Callers can tell the two apart.
  EXPECT_EQ(HeaderFieldValue(block, "Retry-After"), "");
  EXPECT_EQ(HeaderFieldValue(block, "Bare"), "lf only");
  // The whole name has to match, so the start of "Content-Range" is not enough.
  EXPECT_EQ(HeaderFieldValue(block, "Content"), std::nullopt);
  EXPECT_EQ(HeaderFieldValue(block, "HTTP/1.1 206 Partial Content"), std::nullopt);
}

TEST(ParseContentRange, TakesOneByteRangeInsideItsTotal) {
  struct Case {
    const char* value;
    std::optional<ContentRange> expected;
  };
  // Positions count from 0 and the last one is included, so 0-99 fits a total of 100 and 0-100
  // does not. An unknown total, written as a star, comes back as -1.
  const Case cases[] = {
      {"bytes 200000-499999/500000", ContentRange{200000, 499999, 500000}},
      {"  BYTES  0-0/1 ", ContentRange{0, 0, 1}},
      {"bytes 5-9/*", ContentRange{5, 9, -1}},
      {"bytes 0-99/100", ContentRange{0, 99, 100}},
      {"bytes 0-100/100", std::nullopt},  // the last byte lies beyond the total
      {"bytes 9-5/10", std::nullopt},
      {"bytes */100", std::nullopt},      // an unsatisfied range names no bytes
      {"bytes 1-2", std::nullopt},
      {"items 1-2/3", std::nullopt},
      {"bytes -1-2/3", std::nullopt},
      {"bytes 1-2/3x", std::nullopt},
      {"bytes 1234567890123456789-1234567890123456790/*", std::nullopt},  // beyond 18 digits
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<ContentRange> range = ParseContentRange(c.value);
    // A fatal check, because the lines below read both values and may do so only when both are
    // there.
    ASSERT_EQ(range.has_value(), c.expected.has_value()) << c.value;
    if (!range) continue;
    EXPECT_EQ(range->first, c.expected->first) << c.value;
    EXPECT_EQ(range->last, c.expected->last) << c.value;
    EXPECT_EQ(range->total, c.expected->total) << c.value;
  }
}

TEST(RetryAfterWait, SecondsOrAnHttpDateInAnyOfItsForms) {
  // Sun, 06 Nov 1994 08:49:37 GMT.
  const std::chrono::system_clock::time_point now{seconds(784111777)};
  struct Case {
    const char* value;
    std::optional<seconds> expected;
  };
  // Each expected wait is the date minus the fixed moment: 08:50:37 less 08:49:37 gives 60
  // seconds. The three date forms are read alike, while a day or hour that does not exist gives no
  // value instead of a wait of zero.
  const Case cases[] = {
      {"120", seconds(120)},
      {" 0 ", seconds(0)},
      {"Sun, 06 Nov 1994 08:50:37 GMT", seconds(60)},
      {"Sunday, 06-Nov-94 09:49:37 GMT", seconds(3600)},
      {"Sun Nov  6 08:49:47 1994", seconds(10)},
      {"Mon, 07 Nov 1994 08:49:37 GMT", seconds(86400)},
      {"sun, 06 nov 1994 08:49:38 gmt", seconds(1)},
      {"Sat, 05 Nov 1994 08:49:37 GMT", seconds(0)},  // a moment gone is no wait
      {"Sun, 06 Nov 1994 08:49:37 GMT", seconds(0)},
      {"Sun, 31 Feb 1994 08:49:37 GMT", std::nullopt},
      {"Sun, 06 Nov 1994 24:00:00 GMT", std::nullopt},
      {"Sun, 06 Nov 1994 GMT", std::nullopt},
      {"Sun, 06 Foo 1994 08:49:37 GMT", std::nullopt},
      {"soon", std::nullopt},
      {"-5", std::nullopt},
      {"1.5", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(RetryAfterWait(c.value, now), c.expected) << c.value;
}

// A two-digit year more than 50 years ahead belongs to the past century.
TEST(RetryAfterWait, TwoDigitYearsNearNow) {
  const std::chrono::system_clock::time_point now{seconds(784111777)};  // in 1994
  // Read as 2070 this would lie 76 years ahead, so it becomes 1970. That moment has passed, and
  // the wait is zero.
  EXPECT_EQ(RetryAfterWait("Thursday, 01-Jan-70 00:00:00 GMT", now), seconds(0));
  EXPECT_EQ(RetryAfterWait("Sunday, 06-Nov-94 08:49:40 GMT", now), seconds(3));
  const std::optional<seconds> ahead = RetryAfterWait("Monday, 06-Nov-30 08:49:37 GMT", now);
  // Needed before the value is read below. Taken as 1930 the date would give a wait of zero, which
  // the next check rules out.
  ASSERT_TRUE(ahead.has_value());
  EXPECT_GT(*ahead, seconds(0)) << "2030 lies within 50 years of 1994";
}

}  // namespace
}  // namespace tavrimo

// Date-time to text and the OLE date conversions.
#include "util/date_time_text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "naming/name_template.h"
#include "util/local_time.h"

namespace tavrimo {
namespace {

// Runs the body with the user's time convention set to a known locale.
class TwentyFourHourClock : public ::testing::Test {
 protected:
  // Keeps the old LC_ALL before replacing it. The value is copied into a Text because setenv may
  // invalidate the pointer that getenv returned.
  void SetUp() override {
    const char* old = std::getenv("LC_ALL");
    saved_ = old ? std::optional<Text>(old) : std::nullopt;
    setenv("LC_ALL", "C", 1);
  }
  // Puts the variable back for the tests that follow. One that was not set is removed again, not
  // left behind as an empty value.
  void TearDown() override {
    if (saved_) setenv("LC_ALL", saved_->c_str(), 1);
    else unsetenv("LC_ALL");
  }
  // Empty when LC_ALL was not set, which differs from being set to "".
  std::optional<Text> saved_;
};

// An afternoon hour tells a 24-hour clock from a 12-hour one, and the one-digit month, minute and
// second show the padding with zeros.
const DateTime kSample = DateTimeFromCalendar({2024, 1, 31, 15, 4, 5});

TEST_F(TwentyFourHourClock, StylesAndParts) {
  ASSERT_TRUE(LocaleUses24Hour());
  struct Case {
    int style, part;
    Text expected;
  };
  // A style outside 0 to 3 reads as style 0 and a part outside 0 to 5 as the whole date and time:
  // style 7 gives the Chinese form, and style 1 with part 9 the full dashed one.
  const Case cases[] = {
      {0, 0, "2024年01月31日 15时04分05秒"}, {1, 0, "2024-01-31 15:04:05"}, {2, 4, "15/04"},
      {3, 0, "20240131150405"},            {0, 2, "01月31日"},             {1, 5, "04:05"},
      {1, 1, "2024-01-31"},                {3, 1, "20240131"},             {2, 3, "15/04/05"},
      {7, 0, "2024年01月31日 15时04分05秒"}, {1, 9, "2024-01-31 15:04:05"}, {-1, -1, "2024年01月31日 15时04分05秒"},
      {3, 2, "0131"},                      {0, 5, "04分05秒"},
  };
  for (const auto& c : cases) {
    // Numbers outside the enumerations stand for values that reach the function unchecked.
    EXPECT_EQ(DateTimeToText(kSample, static_cast<DateTimeStyle>(c.style), static_cast<DateTimePart>(c.part)),
              c.expected)
        << c.style << "/" << c.part;
  }
}

TEST_F(TwentyFourHourClock, NoArgumentsIsNowInStyleZero) {
  // The second may change between the calls, so the text under test is framed by two others and
  // has to equal one of them.
  Text before = DateTimeToText(CurrentLocalDateTime(), DateTimeStyle::kChinese, DateTimePart::kDateAndTime);
  Text now = DateTimeToText();
  Text after = DateTimeToText(CurrentLocalDateTime(), DateTimeStyle::kChinese, DateTimePart::kDateAndTime);
  EXPECT_TRUE(now == before || now == after) << now;
  EXPECT_NE(now.find("年"), Text::npos);
}

TEST(FormatDateTimeParts, TwelveHourClockAndForce24) {
  EXPECT_EQ(FormatDateTimeParts(kSample, "", "hh:mm:ss"), "03:04:05");
  EXPECT_EQ(FormatDateTimeParts(kSample, "", "hh:mm:ss", true), "15:04:05");
  // A 12-hour clock has no hour 0, so half past midnight and half past noon both read 12:30.
  EXPECT_EQ(FormatDateTimeParts(DateTimeFromCalendar({2024, 1, 31, 0, 30, 0}), "", "hh:mm"), "12:30");
  EXPECT_EQ(FormatDateTimeParts(DateTimeFromCalendar({2024, 1, 31, 12, 30, 0}), "", "hh:mm"), "12:30");
  EXPECT_EQ(FormatDateTimeParts(kSample, "yyyy", "HH"), "2024");  // pictures of 2 bytes or fewer are skipped
  EXPECT_EQ(FormatDateTimeParts(kSample, "dd.MM.yyyy '", ""), "31.01.2024 '");
}

TEST(OleDate, ConversionsAndRange) {
  EXPECT_EQ(DateTimeFromCalendar({1899, 12, 30, 0, 0, 0}), 0.0);
  // Day 0 is 30 December 1899, so 1 January 1900 is day 2, and 18 of 24 hours add 0.75.
  EXPECT_EQ(DateTimeFromCalendar({1900, 1, 1, 18, 0, 0}), 2.75);
  // Before day 0 the fraction still counts forward from midnight: 29 December is -1 and 6:00 is a
  // quarter of a day, written -1.25 and not -0.75.
  EXPECT_EQ(DateTimeFromCalendar({1899, 12, 29, 6, 0, 0}), -1.25);
  struct Case {
    DateTime value;
    std::optional<CalendarTime> expected;
  };
  // Times round to the nearest second: 1.4 seconds give 00:00:01. The accepted days run from the
  // first of year 100 to the last of 9999, and one day beyond either end, a huge number or a NaN
  // gives no date.
  const Case cases[] = {
      {0.0, CalendarTime{1899, 12, 30, 0, 0, 0}},
      {-1.25, CalendarTime{1899, 12, 29, 6, 0, 0}},
      {45322.0 + 0.5, CalendarTime{2024, 1, 31, 12, 0, 0}},
      {45322.0 + 0.99999999, CalendarTime{2024, 2, 1, 0, 0, 0}},  // rounds to the next midnight
      {45322.0 + 1.4 / 86400, CalendarTime{2024, 1, 31, 0, 0, 1}},
      {-657434.0, CalendarTime{100, 1, 1, 0, 0, 0}},
      {2958465.0, CalendarTime{9999, 12, 31, 0, 0, 0}},
      {-657435.0, std::nullopt},
      {2958466.0, std::nullopt},
      {1e300, std::nullopt},
      {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(CalendarFromDateTime(c.value), c.expected) << c.value;
  EXPECT_EQ(DateTimeToText(1e300, DateTimeStyle::kDashed, DateTimePart::kDateAndTime), "");
}

TEST(DayText, EightDigitsOfTheDate) {
  const struct {
    DateTime value;
    const char* expected;
  } cases[] = {
      {kSample, "20240131"},
      {DateTimeFromCalendar({2024, 2, 29, 0, 0, 0}), "20240229"},
      {DateTimeFromCalendar({100, 1, 1, 0, 0, 0}), "01000101"},
      {DateTimeFromCalendar({9999, 12, 31, 23, 59, 59}), "99991231"},
      {45322.0 + 0.99999999, "20240201"},  // rounds to the next midnight, as the time does
      {1e300, ""},
      {std::numeric_limits<double>::quiet_NaN(), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(DayText(c.value), c.expected) << c.value;
}

// The service's create_time is read in the local time zone: a post from late evening UTC is the next day in China.
TEST(DayText, APostsDateIsItsLocalDay) {
  const char* old = std::getenv("TZ");
  const std::optional<Text> saved = old ? std::optional<Text>(old) : std::nullopt;
  const struct {
    const char* zone;
    std::int64_t createTime;
    const char* day;
  } cases[] = {
      {"UTC0", 1712345678, "20240405"},  {"CST-8", 1712345678, "20240406"}, {"UTC0", 1704067199, "20231231"},
      {"CST-8", 1704038400, "20240101"}, {"CST-8", 1704038399, "20231231"}, {"UTC0", 0, ""},
      {"UTC0", -5, ""},
  };
  for (const auto& c : cases) {
    setenv("TZ", c.zone, 1);
    tzset();
    EXPECT_EQ(PostDate(c.createTime), c.day) << c.zone << " " << c.createTime;
    if (c.createTime > 0) {
      const std::optional<DateTime> local = LocalDateTimeOfUnixTime(c.createTime);
      ASSERT_TRUE(local) << c.createTime;
      EXPECT_EQ(DayText(*local), c.day) << "a run's day folder and a post's {date} are one form";
    }
  }
  const std::optional<CalendarTime> evening = CalendarFromDateTime(*LocalDateTimeOfUnixTime(1712345678));
  EXPECT_EQ(evening, (CalendarTime{2024, 4, 5, 19, 34, 38})) << "the last zone of the table is UTC";
  if (saved) setenv("TZ", saved->c_str(), 1);
  else unsetenv("TZ");
  tzset();
}

TEST(OleDate, RoundTripEveryMonthStart) {
  for (int year : {1601, 1899, 1900, 2000, 2024, 9999}) {
    for (int month = 1; month <= 12; ++month) {
      // The last second of a day is the hardest to bring back, as a small error upwards would land
      // on the next date. The years take in negative day numbers and both leap and common years.
      CalendarTime t{year, month, 1, 23, 59, 59};
      EXPECT_EQ(CalendarFromDateTime(DateTimeFromCalendar(t)), t) << year << "-" << month;
    }
  }
}

}  // namespace
}  // namespace tavrimo

// OLE Automation dates: days since 1899-12-30, the time of day as the fraction (also for negative days).
#include "util/local_time.h"

#include <chrono>
#include <cmath>
#include <ctime>

namespace tavrimo {
namespace {

// Converts between OLE dates, calendar fields and Unix seconds, with a whole day number as the
// link between a date value and its year, month and day. Reading an OLE date checks its range and
// rounds to whole seconds, while building one checks nothing. The current time goes from the
// system clock through localtime_r into calendar fields and from there into an OLE date.
constexpr double kFirstValid = -657434.0;  // 0100-01-01
constexpr double kPastLast = 2958466.0;    // 10000-01-01
constexpr long kSecondsPerDay = 86400;

// Days from 1899-12-30 to the given civil date (proleptic Gregorian), after H. Hinnant's days_from_civil.
long DaysFromCivil(long y, unsigned m, unsigned d) {
  // The year is counted from March, which puts the leap day last; January and February therefore
  // belong to the year before.
  y -= m <= 2;
  const long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // The first constant makes 1970-01-01 day 0, the second shifts that day to 25569, its OLE
  // number.
  return era * 146097 + static_cast<long>(doe) - 719468 + 25569;
}

void CivilFromDays(long days, int& year, int& month, int& day) {
  long z = days - 25569 + 719468;
  const long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(static_cast<long>(yoe) + era * 400 + (month <= 2));
}

}  // namespace

DateTime DateTimeFromCalendar(const CalendarTime& t) {
  double days = static_cast<double>(DaysFromCivil(t.year, static_cast<unsigned>(t.month), static_cast<unsigned>(t.day)));
  double fraction = (t.hour * 3600.0 + t.minute * 60.0 + t.second) / kSecondsPerDay;
  // A negative date counts its day backwards but its time of day forwards.
  return days >= 0 ? days + fraction : days - fraction;
}

std::optional<CalendarTime> CalendarFromDateTime(DateTime dateTime) {
  if (!std::isfinite(dateTime) || dateTime < kFirstValid || dateTime >= kPastLast) return std::nullopt;
  double wholeDays = std::trunc(dateTime);
  // The fraction counts forwards even below zero: -1.25 is day -1 (1899-12-29) with 0.25 of a day,
  // 21600 seconds, so 06:00.
  long seconds = std::lround(std::fabs(dateTime - wholeDays) * kSecondsPerDay);
  long days = static_cast<long>(wholeDays);
  if (seconds >= kSecondsPerDay) {  // rounded up to the next midnight
    seconds -= kSecondsPerDay;
    days += 1;
  }
  CalendarTime t;
  CivilFromDays(days, t.year, t.month, t.day);
  // Rounding up in the last half second of 9999 reaches year 10000, which the range check above
  // cannot catch.
  if (t.year > 9999) return std::nullopt;
  t.hour = static_cast<int>(seconds / 3600);
  t.minute = static_cast<int>(seconds / 60 % 60);
  t.second = static_cast<int>(seconds % 60);
  return t;
}

DateTime CurrentLocalDateTime() {
  const std::int64_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  return LocalDateTimeOfUnixTime(now).value_or(0.0);
}

std::optional<DateTime> LocalDateTimeOfUnixTime(std::int64_t seconds) {
  const auto when = static_cast<std::time_t>(seconds);
  std::tm local{};
  if (localtime_r(&when, &local) == nullptr) return std::nullopt;
  // tm counts years from 1900 and months from 0.
  const CalendarTime t{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                       local.tm_hour,        local.tm_min,      local.tm_sec};
  return DateTimeFromCalendar(t);
}

}  // namespace tavrimo

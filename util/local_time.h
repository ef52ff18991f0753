// Conversions between OLE Automation dates and calendar times, and the current local time.
#pragma once

#include <cstdint>
#include <optional>

#include "util/types.h"

namespace tavrimo {

struct CalendarTime {
  int year = 0, month = 0, day = 0;
  int hour = 0, minute = 0, second = 0;
  bool operator==(const CalendarTime&) const = default;
};

// The OLE date of a calendar time (no range check).
DateTime DateTimeFromCalendar(const CalendarTime& time);

// The calendar time of an OLE date, rounded to the nearest second; nothing when the value is not a number or lies
// outside the years 100 to 9999.
std::optional<CalendarTime> CalendarFromDateTime(DateTime dateTime);

// The current local date and time.
DateTime CurrentLocalDateTime();

// The local date and time of a moment in seconds since 1970-01-01 00:00 UTC (the service's create_time); nothing when
// the system cannot convert it.
std::optional<DateTime> LocalDateTimeOfUnixTime(std::int64_t seconds);

}  // namespace tavrimo

// Date-time to text in four fixed styles and six parts, by picture formatting.
#pragma once

#include <optional>

#include "util/types.h"

namespace tavrimo {

// The styles of DateTimeToText by their numbers: how the fields are separated.
enum DateTimeStyle : int {
  kDateTimeChinese = 0,  // yyyy年MM月dd日 hh时mm分ss秒
  kDateTimeDashed = 1,   // yyyy-MM-dd hh:mm:ss
  kDateTimeSlashed = 2,  // yyyy/MM/dd hh/mm/ss
  kDateTimeDigits = 3,   // yyyyMMddhhmmss
};
// The parts of DateTimeToText by their numbers: which fields are written.
enum DateTimePart : int {
  kDateAndTime = 0,
  kDateOnly = 1,
  kMonthAndDay = 2,
  kTimeOnly = 3,
  kHourAndMinute = 4,
  kMinuteAndSecond = 5,
};

// dateTime defaults to now; style outside 0..3 counts as 0; part outside 0..5 as 0. "" when the time cannot be
// converted.
Text DateTimeToText(std::optional<DateTime> dateTime = {}, std::optional<int> style = {},
                    std::optional<int> part = {});

// Formats the date picture ("yyyy", "MM", "dd") and the time picture ("hh" 12-hour, "HH" 24-hour, "mm", "ss"; with
// force24 "hh" is 24-hour too), each only when longer than 2 bytes; every other character is copied.
Text FormatDateTimeParts(DateTime dateTime, const Text& dateFormat, const Text& timeFormat,
                         std::optional<bool> force24 = {});

// True when the user's time convention (LC_TIME of the environment) uses a 24-hour hour field.
bool LocaleUses24Hour();

}  // namespace tavrimo

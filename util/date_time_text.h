// Date-time to text in four fixed styles and six parts, by picture formatting.
#pragma once

#include <optional>

#include "util/types.h"

namespace tavrimo {

// The styles of DateTimeToText: how the fields are separated.
enum class DateTimeStyle : int {
  kChinese = 0,  // yyyy年MM月dd日 hh时mm分ss秒
  kDashed = 1,   // yyyy-MM-dd hh:mm:ss
  kSlashed = 2,  // yyyy/MM/dd hh/mm/ss
  kDigits = 3,   // yyyyMMddhhmmss
};
// The parts of DateTimeToText: which fields are written.
enum class DateTimePart : int {
  kDateAndTime = 0,
  kDateOnly = 1,
  kMonthAndDay = 2,
  kTimeOnly = 3,
  kHourAndMinute = 4,
  kMinuteAndSecond = 5,
};

// dateTime defaults to now, style to kChinese, part to kDateAndTime; a value outside the enumeration counts as its
// default. "" when the time cannot be converted.
Text DateTimeToText(std::optional<DateTime> dateTime = {}, std::optional<DateTimeStyle> style = {},
                    std::optional<DateTimePart> part = {});

// Formats the date picture ("yyyy", "MM", "dd") and the time picture ("hh" 12-hour, "HH" 24-hour, "mm", "ss"; with
// force24 "hh" is 24-hour too), each only when longer than 2 bytes; every other character is copied.
Text FormatDateTimeParts(DateTime dateTime, const Text& dateFormat, const Text& timeFormat,
                         std::optional<bool> force24 = {});

// The date of dateTime as yyyyMMdd ("20240131"): the form of the day folders and of a name's {date}. "" when the
// time cannot be converted.
Text DayText(DateTime dateTime);

// True when the user's time convention (LC_TIME of the environment) uses a 24-hour hour field.
bool LocaleUses24Hour();

}  // namespace tavrimo

// Date-time to text in four fixed styles and six parts, by picture formatting.
#pragma once

#include <optional>

#include "util/types.h"

namespace tavrimo {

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

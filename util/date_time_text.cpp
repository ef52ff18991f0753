// Date-time to text.
#include "util/date_time_text.h"

#include <langinfo.h>
#include <locale.h>

#include <array>
#include <cstdio>

#include "util/local_time.h"
#include "util/text_utils.h"

namespace tavrimo {
namespace {

// Turns an OLE date into text by replacing the tokens of a date picture and a time picture with
// zero-padded numbers. DateTimeToText picks both pictures from a table by style and part, adapts
// the hour token to the user's locale and hands them to FormatDateTimeParts, which converts the
// date once and joins the two results. DayText goes straight to that last step with a fixed
// picture.
struct StylePictures {
  const char* fullDate;
  const char* monthDay;
  const char* fullTime;
  const char* hourMinute;
  const char* minuteSecond;
};

// Indexed by the numeric value of DateTimeStyle, so the rows must keep the order of the
// enumeration. The space ending the first three full dates separates date from time when the two
// are joined.
constexpr std::array<StylePictures, 4> kStyles = {{
    {"yyyy年MM月dd日 ", "MM月dd日", "hh时mm分ss秒", "hh时mm分", "mm分ss秒"},
    {"yyyy-MM-dd ", "MM-dd", "hh:mm:ss", "hh:mm", "mm:ss"},
    {"yyyy/MM/dd ", "MM/dd", "hh/mm/ss", "hh/mm", "mm/ss"},
    {"yyyyMMdd", "MMdd", "hhmmss", "hhmm", "mmss"},
}};

Text Digits(int value, int width) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%0*d", width, value);
  return buffer;
}


struct Token {
  const char* text;
  std::size_t length;
};

// Replaces the tokens of a picture by their values; every other byte is copied.
template <typename Value>
Text FormatPicture(const Text& picture, std::initializer_list<Token> tokens, Value value) {
  Text out;
  std::size_t at = 0;
  while (at < picture.size()) {
    bool matched = false;
    for (const Token& token : tokens) {
      // Case matters here: "MM" is the month and "mm" the minute. Near the end of the picture
      // compare sees fewer bytes than the token has, which is simply no match.
      if (picture.compare(at, token.length, token.text) == 0) {
        out += value(token.text);
        at += token.length;
        matched = true;
        break;
      }
    }
    if (!matched) out += picture[at++];
  }
  return out;
}

}  // namespace

bool LocaleUses24Hour() {
  // Reads the environment's time locale into a separate object, so the process-wide locale stays
  // unchanged.
  locale_t user = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0));
  if (!user) user = newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(0));
  if (!user) return true;
  // Copied into a Text because the returned string belongs to the locale freed next.
  Text format = nl_langinfo_l(T_FMT, user);
  freelocale(user);
  bool twelve = format.find("%I") != Text::npos || format.find("%l") != Text::npos ||
                format.find("%r") != Text::npos;
  return !twelve;
}

Text FormatDateTimeParts(DateTime dateTime, const Text& dateFormat, const Text& timeFormat,
                         std::optional<bool> force24) {
  std::optional<CalendarTime> t = CalendarFromDateTime(dateTime);
  if (!t) return Text();
  Text date;
  if (dateFormat.size() > 2) {
    date = FormatPicture(dateFormat, {{"yyyy", 4}, {"MM", 2}, {"dd", 2}}, [&](const Text& token) {
      if (token == "yyyy") return Digits(t->year, 4);
      if (token == "MM") return Digits(t->month, 2);
      return Digits(t->day, 2);
    });
  }
  Text time;
  if (timeFormat.size() > 2) {
    bool always24 = force24.value_or(false);
    time = FormatPicture(timeFormat, {{"hh", 2}, {"HH", 2}, {"mm", 2}, {"ss", 2}}, [&](const Text& token) {
      if (token == "HH" || (token == "hh" && always24)) return Digits(t->hour, 2);
      // On the 12-hour clock hours 0 and 12 both become 12, and 15 becomes "03".
      if (token == "hh") return Digits(t->hour % 12 == 0 ? 12 : t->hour % 12, 2);
      if (token == "mm") return Digits(t->minute, 2);
      return Digits(t->second, 2);
    });
  }
  return date + time;
}

Text DayText(DateTime dateTime) { return FormatDateTimeParts(dateTime, kStyles[static_cast<std::size_t>(DateTimeStyle::kDigits)].fullDate, ""); }

Text DateTimeToText(std::optional<DateTime> dateTime, std::optional<DateTimeStyle> style,
                    std::optional<DateTimePart> part) {
  DateTime when = dateTime ? *dateTime : CurrentLocalDateTime();
  int s = static_cast<int>(style.value_or(DateTimeStyle::kChinese));
  if (s < 0 || s > 3) s = 0;
  int p = static_cast<int>(part.value_or(DateTimePart::kDateAndTime));
  if (p < 0 || p > 5) p = 0;
  const StylePictures& pictures = kStyles[static_cast<std::size_t>(s)];

  Text datePicture = (p >= 3) ? Text() : Text(pictures.fullDate);
  Text timePicture = (p == 1 || p == 2) ? Text() : Text(pictures.fullTime);
  // Without a time behind it the date's separating space would be left dangling.
  if (p == 1 && !datePicture.empty() && datePicture.back() == ' ') datePicture.pop_back();
  if (p == 2) datePicture = pictures.monthDay;
  if (p == 4) timePicture = pictures.hourMinute;
  if (p == 5) timePicture = pictures.minuteSecond;
  // FormatDateTimeParts gets no force24 here, so a remaining "hh" is written on the 12-hour clock.
  if (LocaleUses24Hour()) timePicture = ReplaceAll(timePicture, "hh", "HH");
  return FormatDateTimeParts(when, datePicture, timePicture);
}

}  // namespace tavrimo

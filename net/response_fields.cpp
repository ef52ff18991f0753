// Reading the answer fields a resumed or retried body needs.
#include "net/response_fields.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>
#include <vector>

namespace tavrimo {
namespace {

using std::chrono::system_clock;

// Up to 18 decimal digits always fit an std::int64_t.
constexpr std::size_t kMaxDigits = 18;

constexpr std::array<std::string_view, 12> kMonths = {"jan", "feb", "mar", "apr", "may", "jun",
                                                      "jul", "aug", "sep", "oct", "nov", "dec"};
constexpr std::array<std::string_view, 7> kWeekdays = {"monday", "tuesday",  "wednesday", "thursday",
                                                       "friday", "saturday", "sunday"};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

Text Lowered(std::string_view text) {
  Text lowered(text);
  for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lowered;
}

std::string_view WithoutBlanks(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The number that all of text's characters write (1 to 18 digits); nothing otherwise.
std::optional<std::int64_t> WholeNumber(std::string_view text) {
  if (text.empty() || text.size() > kMaxDigits) return std::nullopt;
  std::int64_t value = 0;
  for (char c : text) {
    if (!IsDigit(c)) return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

// The pieces of text between spaces, commas and dashes.
std::vector<std::string_view> DateTokens(std::string_view text) {
  std::vector<std::string_view> tokens;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = std::min(text.find_first_of(" ,-", at), text.size());
    if (end > at) tokens.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return tokens;
}

// 1 to 12 for a three-letter month name in any letter case; 0 otherwise.
unsigned MonthOf(std::string_view token) {
  if (token.size() != 3) return 0;
  const auto found = std::find(kMonths.begin(), kMonths.end(), Lowered(token));
  return found == kMonths.end() ? 0 : static_cast<unsigned>(found - kMonths.begin()) + 1;
}

// A weekday's name, whole or its first three letters, in any letter case.
bool IsWeekday(std::string_view token) {
  const Text lowered = Lowered(token);
  return std::any_of(kWeekdays.begin(), kWeekdays.end(), [&](std::string_view name) {
    return lowered == name || (lowered.size() == 3 && name.substr(0, 3) == lowered);
  });
}

struct TimeOfDay {
  int hour = -1;
  int minute = -1;
  int second = -1;
};

// "hh:mm:ss", each part one or two digits.
std::optional<TimeOfDay> TimeOf(std::string_view token) {
  std::array<int, 3> parts{};
  std::size_t at = 0;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::size_t end = i + 1 < parts.size() ? token.find(':', at) : token.size();
    if (end == std::string_view::npos || end - at > 2) return std::nullopt;
    const std::optional<std::int64_t> part = WholeNumber(token.substr(at, end - at));
    if (!part) return std::nullopt;
    parts[i] = static_cast<int>(*part);
    at = end + 1;
  }
  if (parts[0] > 23 || parts[1] > 59 || parts[2] > 60) return std::nullopt;
  return TimeOfDay{parts[0], parts[1], std::min(parts[2], 59)};  // a leap second counts as the one before
}

// The moment an HTTP date names, in any of its three forms: "Sun, 06 Nov 1994 08:49:37 GMT",
// "Sunday, 06-Nov-94 08:49:37 GMT", "Sun Nov  6 08:49:37 1994". now decides the century of a two-digit year: one
// more than 50 years ahead is the past century's.
std::optional<system_clock::time_point> HttpDate(std::string_view text, system_clock::time_point now) {
  std::optional<TimeOfDay> time;
  std::int64_t day = -1;
  std::int64_t year = -1;
  std::int64_t shortYear = -1;
  unsigned month = 0;
  for (std::string_view token : DateTokens(text)) {
    if (token.find(':') != std::string_view::npos) {
      if (time || !(time = TimeOf(token))) return std::nullopt;
    } else if (IsDigit(token.front())) {
      const std::optional<std::int64_t> number = WholeNumber(token);
      if (!number) return std::nullopt;
      if (token.size() == 4 && year < 0 && shortYear < 0) {
        year = *number;
      } else if (token.size() <= 2 && day < 0) {
        day = *number;
      } else if (token.size() == 2 && year < 0 && shortYear < 0) {
        shortYear = *number;
      } else {
        return std::nullopt;
      }
    } else if (const unsigned named = MonthOf(token); named != 0 && month == 0) {
      month = named;
    } else if (!IsWeekday(token) && Lowered(token) != "gmt") {
      return std::nullopt;
    }
  }
  if (shortYear >= 0) {
    const std::chrono::year_month_day today(std::chrono::floor<std::chrono::days>(now));
    const int thisYear = static_cast<int>(today.year());
    year = 2000 + shortYear;
    if (year > thisYear + 50) year -= 100;
  }
  if (!time || day < 0 || month == 0 || year < 0) return std::nullopt;
  const std::chrono::year_month_day date{std::chrono::year(static_cast<int>(year)), std::chrono::month(month),
                                         std::chrono::day(static_cast<unsigned>(day))};
  if (!date.ok()) return std::nullopt;
  return std::chrono::sys_days(date) + std::chrono::hours(time->hour) + std::chrono::minutes(time->minute) +
         std::chrono::seconds(time->second);
}

}  // namespace

std::optional<Text> HeaderFieldValue(const Text& headerBlock, const Text& name) {
  const Text wanted = Lowered(name);
  const std::string_view block(headerBlock);
  std::optional<Text> value;
  std::size_t at = 0;
  while (at < block.size()) {
    const std::size_t end = std::min(block.find('\n', at), block.size());
    std::string_view line = block.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::size_t colon = line.find(':');
    if (colon != std::string_view::npos && Lowered(line.substr(0, colon)) == wanted) {
      value = Text(WithoutBlanks(line.substr(colon + 1)));
    }
    at = end + 1;
  }
  return value;
}

std::optional<ContentRange> ParseContentRange(const Text& value) {
  const std::string_view text = WithoutBlanks(value);
  constexpr std::string_view kUnit = "bytes ";
  if (text.size() <= kUnit.size() || Lowered(text.substr(0, kUnit.size())) != kUnit) return std::nullopt;
  const std::string_view range = WithoutBlanks(text.substr(kUnit.size()));
  const std::size_t dash = range.find('-');
  const std::size_t slash = range.find('/');
  if (dash == std::string_view::npos || slash == std::string_view::npos || dash > slash) return std::nullopt;
  const std::optional<std::int64_t> first = WholeNumber(range.substr(0, dash));
  const std::optional<std::int64_t> last = WholeNumber(range.substr(dash + 1, slash - dash - 1));
  const std::string_view totalText = range.substr(slash + 1);
  const std::optional<std::int64_t> total = totalText == "*" ? std::optional<std::int64_t>(-1) : WholeNumber(totalText);
  if (!first || !last || !total || *last < *first || (*total >= 0 && *last >= *total)) return std::nullopt;
  return ContentRange{*first, *last, *total};
}

std::optional<system_clock::time_point> ParseHttpDate(const Text& value, system_clock::time_point now) {
  return HttpDate(WithoutBlanks(value), now);
}

std::optional<std::chrono::seconds> RetryAfterWait(const Text& value, system_clock::time_point now) {
  const std::string_view text = WithoutBlanks(value);
  if (const std::optional<std::int64_t> seconds = WholeNumber(text)) return std::chrono::seconds(*seconds);
  const std::optional<system_clock::time_point> date = HttpDate(text, now);
  if (!date) return std::nullopt;
  return std::max(std::chrono::ceil<std::chrono::seconds>(*date - now), std::chrono::seconds(0));
}

}  // namespace tavrimo

// Reading the answer fields a resumed or retried body needs: any field's value, Content-Range and Retry-After.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "util/types.h"

namespace tavrimo {

// The value of the last field named name (letter case ignored) in a header block, without the spaces and tabs
// around it; nothing when the block has no such field. Lines may end in CR LF or LF; a status line is skipped.
std::optional<Text> HeaderFieldValue(const Text& headerBlock, const Text& name);

// A byte range of an answer: "bytes first-last/total", total -1 for "*".
struct ContentRange {
  std::int64_t first = 0;
  std::int64_t last = 0;
  std::int64_t total = -1;
};

// The range of a Content-Range value; nothing when it is not one range of bytes that lies inside its total.
std::optional<ContentRange> ParseContentRange(const Text& value);

// The moment an HTTP date names (IMF-fixdate, RFC 850 or asctime form), seen at now (which decides the century of a
// two-digit year); nothing for a value that is none of them.
std::optional<std::chrono::system_clock::time_point> ParseHttpDate(const Text& value,
                                                                    std::chrono::system_clock::time_point now);

// The wait a Retry-After value asks for, seen at now: delay-seconds ("120") or an HTTP date (IMF-fixdate, RFC 850 or
// asctime form), a date in the past being no wait. Nothing for a value that is neither.
std::optional<std::chrono::seconds> RetryAfterWait(const Text& value, std::chrono::system_clock::time_point now);

}  // namespace tavrimo

// Shared value types of the whole program.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tavrimo {

// A text in the system code page (UTF-8 here). Positions in texts are 1-based byte positions unless said otherwise.
using Text = std::string;

// A counted byte buffer: response bodies, file contents, embedded resources.
using ByteSet = std::vector<std::uint8_t>;

// A point in local time as an OLE Automation date: days since 1899-12-30 00:00, time of day as the fraction.
using DateTime = double;

// One row of the video list: columns 0 to 3.
struct VideoRow {
  Text number;
  Text title;
  Text downloadAddress;
  Text status;
};

inline Text TextFromBytes(const ByteSet& bytes) { return Text(bytes.begin(), bytes.end()); }
inline ByteSet BytesFromText(const Text& text) { return ByteSet(text.begin(), text.end()); }

}  // namespace tavrimo

// The millisecond clock the waits measure their time-outs with.
#pragma once

#include <cstdint>

namespace tavrimo {

// Milliseconds on a steady, monotonic clock with an arbitrary origin (the fraction dropped). Only differences
// between two readings mean anything.
std::int64_t ClockMilliseconds();

}  // namespace tavrimo

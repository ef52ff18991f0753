// A wait that keeps the calling thread's window events flowing.
#pragma once

#include <cstdint>
#include <optional>

namespace tavrimo {

// The relative due time, in 100-nanosecond units written as a negative number, of a delay of amount units (unit 0 or
// missing: milliseconds, 1 seconds, 2 minutes, 3 hours, any other value that many milliseconds). With both missing
// (or amount missing and unit 0) the delay lasts as long as the program runs. A result of 0 or above means "now".
std::int64_t DelayPumpingDueTime(std::optional<int> amount, std::optional<int> unit);

// Waits for the delay above, processing the thread's window events as they arrive; always true.
bool DelayPumping(std::optional<int> amount = {}, std::optional<int> unit = {});

}  // namespace tavrimo

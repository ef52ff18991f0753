// The millisecond clock on the platform's steady clock.
#include "platform/kernel/clock.h"

#include <chrono>

namespace tavrimo {

// The steady clock has a fixed tick, so there is no counter frequency to read once and keep.
std::int64_t ClockMilliseconds() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace tavrimo

// Event-pumping delay: sleeps in the platform's wait and lets window events through until the due time.
#include "download/delay_pumping.h"

#include <chrono>
#include <cmath>
#include <limits>

#include "platform/kernel/pending_events.h"

namespace tavrimo {
namespace {

constexpr double kForever = 18000000.0;  // both the amount and the unit of an endless wait
// The longest wait the steady clock can carry safely (about 100 years); longer dues are clamped to it.
constexpr std::chrono::hours kLongestWait{24 * 365 * 100};

double MillisecondsPerUnit(int unit) {
  switch (unit) {
    case 0: return 1.0;
    case 1: return 1000.0;
    case 2: return 60000.0;
    case 3: return 3600000.0;
    default: return unit;
  }
}

}  // namespace

std::int64_t DelayPumpingDueTime(std::optional<int> amount, std::optional<int> unit) {
  double count;
  double perUnit;
  if (!amount && unit.value_or(0) == 0) {
    count = kForever;
    perUnit = kForever;
  } else {
    count = amount.value_or(0);
    perUnit = MillisecondsPerUnit(unit.value_or(0));
  }
  double due = std::trunc(count * perUnit * -10000.0);
  if (due <= static_cast<double>(std::numeric_limits<std::int64_t>::min())) return std::numeric_limits<std::int64_t>::min();
  if (due >= static_cast<double>(std::numeric_limits<std::int64_t>::max())) return std::numeric_limits<std::int64_t>::max();
  return static_cast<std::int64_t>(due);
}

bool DelayPumping(std::optional<int> amount, std::optional<int> unit) {
  std::int64_t due = DelayPumpingDueTime(amount, unit);
  if (due >= 0) return true;  // an absolute time, long past
  using namespace std::chrono;
  // -due hundreds of nanoseconds, computed without overflowing nanoseconds.
  auto wait = duration_cast<steady_clock::duration>(microseconds(-(due / 10)));
  if (wait > kLongestWait) wait = duration_cast<steady_clock::duration>(kLongestWait);
  const auto deadline = steady_clock::now() + wait;
  while (steady_clock::now() < deadline) WaitWithEventsUntil(deadline);
  return true;
}

}  // namespace tavrimo

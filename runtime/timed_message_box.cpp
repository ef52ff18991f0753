// Timed message box and the process's window lookup.
#include "runtime/timed_message_box.h"

#include <chrono>
#include <thread>

#include "platform/kernel/pending_events.h"
#include "util/text_utils.h"

namespace tavrimo {
namespace {

constexpr std::size_t kClassNameBytes = 49;

std::int64_t TickMilliseconds() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

std::uint32_t WindowProcessId(WindowSystem& windows, WindowHandle window) { return windows.WindowProcessId(window); }
Text WindowTitleText(WindowSystem& windows, WindowHandle window) { return windows.WindowTitle(window); }
Text WindowClassText(WindowSystem& windows, WindowHandle window) {
  return CutAtUtf8Boundary(windows.WindowClassName(window), kClassNameBytes);
}

WindowHandle FindProcessWindow(WindowSystem& windows, std::uint32_t processId, std::optional<Text> titleFilter,
                               std::optional<Text> classFilter, std::optional<int> timeoutMs) {
  const std::int64_t start = TickMilliseconds();
  const std::int64_t limit = (timeoutMs && *timeoutMs != -1) ? *timeoutMs : kDefaultFindWindowLimitMs;
  for (;;) {
    // One pass over the windows in Z order; the pass after the last window starts again from the first.
    for (WindowHandle window : windows.TopLevelWindows()) {
      if (TickMilliseconds() - start >= limit) return 0;
      if (windows.IsWindow(window) && windows.IsWindowVisible(window) &&
          WindowProcessId(windows, window) == processId) {
        bool accepted = !titleFilter || !classFilter ||
                        WindowTitleText(windows, window).find(*titleFilter) != Text::npos ||
                        WindowClassText(windows, window).find(*classFilter) != Text::npos;
        if (accepted) return window;
      }
      ProcessPendingEvents();
    }
    if (TickMilliseconds() - start >= limit) return 0;
    ProcessPendingEvents();
    // An empty pass would otherwise spin a whole core for as long as the limit lasts.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

int TimedMessageBox(WindowSystem& windows, const Text& text, MessageBoxStyle style, std::optional<Text> title,
                    std::optional<WindowHandle> owner, std::optional<int> timeoutMs) {
  WindowHandle boxOwner = owner ? *owner : FindProcessWindow(windows, windows.CurrentProcessId());
  // A negative time-out becomes 0xFFFFFFFF and above: no time-out, as the platform reads it.
  auto timeout = static_cast<std::uint32_t>(timeoutMs.value_or(kDefaultBoxTimeoutMs));
  int result = windows.MessageBoxTimeout(boxOwner, text, title.value_or(kDefaultBoxTitle), style, timeout);
  return result - 1;
}

}  // namespace tavrimo

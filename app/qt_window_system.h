// The platform's top-level windows and message boxes, on Qt.
#pragma once

#include "runtime/window_system.h"

class QWidget;

namespace tavrimo {

// Windows are the application's top-level widgets; a handle is the widget's address as an integer. Every operation
// may be called from any thread: the work is done on the GUI thread and the caller waits for it.
class QtWindowSystem final : public WindowSystem {
 public:
  // Front first: the active modal window, the active popup, the active window, then the other top-level widgets.
  std::vector<WindowHandle> TopLevelWindows() override;
  // True while window is a live top-level widget; a handle is never dereferenced before that is confirmed.
  bool IsWindow(WindowHandle window) override;
  bool IsWindowVisible(WindowHandle window) override;
  // getpid() for a live window, 0 otherwise.
  std::uint32_t WindowProcessId(WindowHandle window) override;
  Text WindowTitle(WindowHandle window) override;
  // The widget's class name (metaObject()->className()).
  Text WindowClassName(WindowHandle window) override;
  std::uint32_t CurrentProcessId() override;
  // Shown by the GUI thread (modal, over owner when owner is a live window); from another thread the caller waits
  // for the result. timeoutMs 0xFFFFFFFF: no time-out. A button set outside MessageBoxButtons cannot be shown: 0.
  int MessageBoxTimeout(WindowHandle owner, const Text& text, const Text& title, MessageBoxStyle style,
                        std::uint32_t timeoutMs) override;

  // The live top-level widget of a handle, or null. GUI thread only.
  static QWidget* LiveWindow(WindowHandle window);
  static WindowHandle HandleOf(const QWidget* widget) { return reinterpret_cast<WindowHandle>(widget); }
};

}  // namespace tavrimo

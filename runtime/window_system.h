// The platform's top-level windows and message boxes, as the timed message box sees them.
#pragma once

#include <cstdint>
#include <vector>

#include "util/types.h"

namespace tavrimo {

// A top-level window of the platform; 0 is no window.
using WindowHandle = std::uintptr_t;

// The buttons a message box offers. A value cast from outside these cannot be shown.
enum class MessageBoxButtons {
  kOk,
  kOkCancel,
  kAbortRetryIgnore,
  kYesNoCancel,
  kYesNo,
  kRetryCancel,
  kCancelTryContinue,
};
// The icon beside a message box's text; a value outside these shows none.
enum class MessageBoxIcon { kNone, kError, kQuestion, kWarning, kInformation };
// How a message box looks: left as it is, one OK button and no icon.
struct MessageBoxStyle {
  MessageBoxButtons buttons = MessageBoxButtons::kOk;
  MessageBoxIcon icon = MessageBoxIcon::kNone;
  bool operator==(const MessageBoxStyle&) const = default;
};

// The platform's top-level windows and message boxes (callable from any thread; the implementation hands GUI work
// to the GUI thread and waits for it).
class WindowSystem {
 public:
  virtual ~WindowSystem() = default;
  // The top-level windows in Z order, front first.
  virtual std::vector<WindowHandle> TopLevelWindows() = 0;
  virtual bool IsWindow(WindowHandle window) = 0;
  virtual bool IsWindowVisible(WindowHandle window) = 0;
  virtual std::uint32_t WindowProcessId(WindowHandle window) = 0;
  virtual Text WindowTitle(WindowHandle window) = 0;
  virtual Text WindowClassName(WindowHandle window) = 0;
  virtual std::uint32_t CurrentProcessId() = 0;
  // Shows a message box owned by owner (0: none) that closes by itself after timeoutMs (0x80000000 and above: never,
  // the platform's reading of a negative time-out). Returns the platform's button identifier counted from 1 (OK 1,
  // Cancel 2, Abort 3, Retry 4, Ignore 5, Yes 6, No 7, Try Again 10, Continue 11), kMessageBoxTimedOut when it
  // closed by itself, 0 when the box could not be shown.
  virtual int MessageBoxTimeout(WindowHandle owner, const Text& text, const Text& title, MessageBoxStyle style,
                                std::uint32_t timeoutMs) = 0;
  static constexpr int kMessageBoxTimedOut = 32000;
};

}  // namespace tavrimo

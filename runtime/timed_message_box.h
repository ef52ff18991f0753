// A message box that closes by itself, and the lookup of the process's own top-level window that owns it.
#pragma once

#include <cstdint>
#include <optional>

#include "runtime/window_system.h"

namespace tavrimo {

inline constexpr char kDefaultBoxTitle[] = "友情提醒";
inline constexpr int kDefaultBoxTimeoutMs = 5000;
inline constexpr int kDefaultFindWindowLimitMs = 31536000;

// Shows text in a box owned by owner (left out: the first visible window of this process; given as 0: none) that
// closes by itself after timeoutMs (default 5000) with title (default "友情提醒") and style (default: one OK button,
// no icon). Returns the platform's button result minus 1 (OK 0); a box that cannot be shown gives -1.
int TimedMessageBox(WindowSystem& windows, const Text& text, MessageBoxStyle style = {},
                    std::optional<Text> title = {}, std::optional<WindowHandle> owner = {},
                    std::optional<int> timeoutMs = {});

// Walks the top-level windows until one that is visible and belongs to processId is accepted: its title contains
// titleFilter or its class name contains classFilter, or either filter is left out. 0 when none is accepted within
// timeoutMs (left out or -1: 31536000 ms). Processes the thread's window events after each rejected window.
WindowHandle FindProcessWindow(WindowSystem& windows, std::uint32_t processId, std::optional<Text> titleFilter = {},
                               std::optional<Text> classFilter = {}, std::optional<int> timeoutMs = {});

std::uint32_t WindowProcessId(WindowSystem& windows, WindowHandle window);
Text WindowTitleText(WindowSystem& windows, WindowHandle window);
// The class name, at most 49 bytes (cut at a character boundary).
Text WindowClassText(WindowSystem& windows, WindowHandle window);

}  // namespace tavrimo

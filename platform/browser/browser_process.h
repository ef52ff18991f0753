// The browser as a child process: found on the PATH or named by TAVRIMO_BROWSER, started headless (or as an ordinary
// window when the person asks to see it) with its DevTools pipe on fds 3 and 4, and ended with the tool whichever
// way the tool ends.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/browser/browser_output_log.h"

namespace tavrimo::devtools {

// The browser program to start: TAVRIMO_BROWSER when set and not empty, else the first of chromium,
// chromium-browser, google-chrome and google-chrome-stable found on the PATH; "" when there is none.
std::string FindBrowserExecutable();

// How the browser is started and what its page is told of the machine.
struct BrowserStartOptions {
  std::string profileDirectory;
  bool noSandbox = false;  // for a tool run as root, where the browser's sandbox refuses to start
  // An ordinary window on the display instead of a headless browser: same profile, same pipe, none of what only a
  // browser without a window needs (the screen and the pointer below are then the display's own).
  bool visible = false;
  // The person's screen, in device-independent pixels: a hidden browser has none of its own. Where no window tells
  // it (no display), a common desktop screen.
  int screenWidth = 1920;
  int screenHeight = 1080;
  // Where the browser's own output goes (BrowserOutputLog); "" drops it. Never the tool's terminal.
  std::string outputLog;
  std::size_t outputLogLimit = kBrowserLogLimit;
};

// The window a hidden browser is given when the screen allows: a person's usual browser window.
inline constexpr int kBrowserWindowWidth = 1280;
inline constexpr int kBrowserWindowHeight = 800;

// The command line the browser is started with, after the program itself.
std::vector<std::string> BrowserArguments(const BrowserStartOptions& options);

struct StartedProcess {
  pid_t pid = -1;
  int toBrowser = -1;    // our end of the browser's fd 3
  int fromBrowser = -1;  // our end of the browser's fd 4
  std::string error;     // why it did not start; pid is -1 then
  // Takes the browser's stdout and stderr; kept as long as the process is, and dropped after it is killed.
  std::shared_ptr<BrowserOutputLog> output;
};

// Starts executable with arguments in a process group of its own, its stdout and stderr into a new log at outputLog
// (BrowserOutputLog; "" drops them). The child is killed when the thread that calls this ends, so call it from a
// thread that lives as long as the tool (the GUI thread).
StartedProcess StartBrowserProcess(const std::string& executable, const std::vector<std::string>& arguments,
                                   const std::string& outputLog = {}, std::size_t outputLogLimit = kBrowserLogLimit);

// Waits up to timeoutMs for the process to end, reaping it; true when it has ended.
bool WaitForExit(pid_t pid, int timeoutMs);
// Kills the process group of pid (the browser and its helpers) and reaps the browser.
void KillProcessGroup(pid_t pid);

}  // namespace tavrimo::devtools

// The program's start and end sequences.
#pragma once

#include <functional>

#include "util/types.h"

namespace tavrimo {

class MainWindow;
class QtProgram;

// The program's per-user data folder (AppLocalDataLocation): the browser's profile and the record of saved posts
// live there. Needs the application object.
Text ProgramDataDirectory();

// Registers the routine that runs when the process ends (one routine; a later call replaces it).
void RegisterEndRoutine(void (*routine)());

// Ends the process with exitCode: runs the end routine, flushes the standard streams and leaves at once without
// running destructors of static objects or of objects still on the stack. Download workers may still be running
// and using DownloadPool, DownloadLock and the list; tearing the process down under them would crash or hang it.
[[noreturn]] void EndProcess(int exitCode);

// Test seam for programs built only for tests: runs once the main window is shown. The program itself passes none;
// no command-line option or environment variable changes its behaviour.
struct ShellTestHooks {
  std::function<void(MainWindow& window, QtProgram& program)> mainWindowShown;
};

// The whole program: creates the globals (DownloadPool, then DownloadLock), registers ReleaseGlobals as the end
// routine, loads the main window (its created event installs the skin) and shows it, runs the message loop until the
// main window is closed and ends the process with exit code 0.
[[noreturn]] void RunApplication(int argc, char** argv, const ShellTestHooks* hooks = nullptr);

}  // namespace tavrimo

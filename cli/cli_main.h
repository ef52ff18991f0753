// The command line of `tavrimo`: what the program does when it is given options, with no window and no display.
#pragma once

namespace tavrimo {

// Runs the command the arguments make (ParseCommandLine) and returns the process's exit code (kExit*). Needs no
// window system, and makes no Qt application object.
int RunCommandLine(int argc, char** argv);

}  // namespace tavrimo

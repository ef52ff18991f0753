// The folders the window program uses, found without Qt so that the command line uses the very same ones.
#pragma once

#include "runtime/user_folders.h"
#include "util/types.h"

namespace tavrimo {

// The name the window's data folder carries: the program's, as Qt gives it to the application.
inline constexpr char kProgramName[] = "tavrimo";

// The per-user data folder (the browser's profile, saved_posts.sqlite): $XDG_DATA_HOME (when absolute), else
// $HOME/.local/share, then "/tavrimo", as the window's AppLocalDataLocation; "" when neither variable names one.
Text ProgramDataFolder();

// The desktop's videos folder: XDG_VIDEOS_DIR of $XDG_CONFIG_HOME/user-dirs.dirs (or ~/.config/user-dirs.dirs),
// "$HOME" in it expanded, else $HOME/Videos, as Qt's MoviesLocation.
Text DesktopVideosFolder();

// The folder of the running program's file (/proc/self/exe); "" when it cannot be read.
Text RunningProgramFolder();

// ChooseUserFolders of the running program's folder, the videos folder and the data folder, as the window's
// ProgramUserFolders.
UserFolders CommandLineUserFolders();

}  // namespace tavrimo

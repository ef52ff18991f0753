// The window's folders, without Qt.
#include "cli/program_folders.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace tavrimo {
namespace {

// Finds the per-user folders from environment variables, the desktop's user-dirs.dirs file and
// /proc/self/exe, then hands them to ChooseUserFolders. An empty text means that a folder could
// not be found.
Text Home() {
  const char* home = std::getenv("HOME");
  return home != nullptr ? Text(home) : Text();
}

// $name when it is an absolute path, else $HOME + fallback; "" when neither.
Text XdgFolder(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  if (value != nullptr && value[0] == '/') return value;
  const Text home = Home();
  return home.empty() ? Text() : home + fallback;
}

}  // namespace

Text ProgramDataFolder() {
  const Text base = XdgFolder("XDG_DATA_HOME", "/.local/share");
  return base.empty() ? Text() : base + "/" + kProgramName;
}

Text DesktopVideosFolder() {
  const Text home = Home();
  const Text config = XdgFolder("XDG_CONFIG_HOME", "/.config");
  // If the file cannot be opened, the loop reads nothing and the $HOME/Videos fallback applies.
  std::ifstream dirs(config + "/user-dirs.dirs");
  for (Text line; std::getline(dirs, line);) {
    const Text prefix = "XDG_VIDEOS_DIR=\"";
    // The size test keeps the opening quote from passing as the closing one, which would make the
    // length below wrap around.
    if (line.rfind(prefix, 0) != 0 || line.size() < prefix.size() + 1 || line.back() != '"') continue;
    Text value = line.substr(prefix.size(), line.size() - prefix.size() - 1);
    // With home "/home/me", "$HOME/Films" loses its first 5 characters and becomes
    // "/home/me/Films".
    if (value.rfind("$HOME", 0) == 0) value = home + value.substr(5);
    if (!value.empty() && value[0] == '/') return value;
  }
  return home.empty() ? Text() : home + "/Videos";
}

Text RunningProgramFolder() {
  char path[4096];
  const ssize_t length = ::readlink("/proc/self/exe", path, sizeof(path) - 1);
  if (length <= 0) return "";
  // readlink adds no terminating zero, so the length must be given.
  const Text file(path, static_cast<std::size_t>(length));
  const std::size_t slash = file.rfind('/');
  return slash == Text::npos || slash == 0 ? Text("/") : file.substr(0, slash);
}

UserFolders CommandLineUserFolders() {
  return ChooseUserFolders(RunningProgramFolder(), DesktopVideosFolder(), ProgramDataFolder());
}

}  // namespace tavrimo

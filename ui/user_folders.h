// Where the program writes: its downloads and the skin kit library it carries.
#pragma once

#include <QString>

namespace tavrimo {

inline constexpr char kVideosSubfolder[] = "Tavrimo";

struct UserFolders {
  QString downloadBase;   // each download run adds <yyyyMMdd>/ below it
  QString skinDirectory;  // the skin kit library is written and loaded here
  bool portable = false;  // both are the program's own folder
};

// True when a new file can be created in directory (tried for real: permission bits alone miss read-only mounts).
bool CanCreateFileIn(const QString& directory);

// A program folder that can be written keeps everything next to the program (a portable copy). An installed
// program cannot write its folder, so its downloads go to <videos folder>/Tavrimo and its skin to the per-user data
// folder; both are created when missing. Nothing falls back further: a failure shows up as failed downloads.
UserFolders ChooseUserFolders(const QString& programDirectory);

// ChooseUserFolders of the running program's folder, chosen on first use and kept for the whole run, so that the
// downloads, the skin and what the About window shows always agree. Needs the application object.
const UserFolders& ProgramUserFolders();

// One line telling the user where their downloads are, shown in the About window.
QString DownloadFolderNote(const UserFolders& folders);

}  // namespace tavrimo

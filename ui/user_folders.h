// The folders the running program writes to, from the platform's standard folders.
#pragma once

#include <QString>

#include "runtime/user_folders.h"

namespace tavrimo {

// ChooseUserFolders of programDirectory with the desktop's videos folder (XDG_VIDEOS_DIR) and the per-user data
// folder of the application.
UserFolders ChooseUserFolders(const QString& programDirectory);

// ChooseUserFolders of the running program's folder, chosen on first use and kept for the whole run, so that the
// downloads, the skin and what the About window shows always agree. Needs the application object.
const UserFolders& ProgramUserFolders();

// One line telling the user where their downloads are, shown in the About window.
QString DownloadFolderNote(const UserFolders& folders);

}  // namespace tavrimo

// Where the program writes, decided from the folders the platform names: next to a program whose folder can be
// written (a portable copy), else in the user's own videos and data folders.
#pragma once

#include "util/types.h"

namespace tavrimo {

inline constexpr char kVideosSubfolder[] = "Tavrimo";

struct UserFolders {
  Text downloadBase;   // each download run adds <yyyyMMdd>/ below it
  Text skinDirectory;  // the skin kit library is written and loaded here
  bool portable = false;  // both are the program's own folder
};

// True when a new file can be created in directory (tried for real: permission bits alone miss read-only mounts);
// the probe file is removed again.
bool CanCreateFileIn(const Text& directory);

// A program folder that can be written keeps everything next to the program. An installed program cannot write its
// folder, so its downloads go to <videosDirectory>/Tavrimo and its skin to dataDirectory; both are created when
// missing. Nothing falls back further: a failure shows up as failed downloads.
UserFolders ChooseUserFolders(const Text& programDirectory, const Text& videosDirectory, const Text& dataDirectory);

}  // namespace tavrimo

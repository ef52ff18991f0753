// Choosing the folders the program writes to.
#include "runtime/user_folders.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

namespace tavrimo {

bool CanCreateFileIn(const Text& directory) {
  Text pattern = directory + "/.tavrimo-write-test-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = ::mkstemp(name.data());
  if (fd < 0) return false;
  ::close(fd);
  ::unlink(name.data());
  return true;
}

UserFolders ChooseUserFolders(const Text& programDirectory, const Text& videosDirectory, const Text& dataDirectory) {
  UserFolders folders;
  if (CanCreateFileIn(programDirectory)) {
    folders.downloadBase = programDirectory;
    folders.skinDirectory = programDirectory;
    folders.portable = true;
    return folders;
  }
  folders.downloadBase = videosDirectory + "/" + kVideosSubfolder;
  folders.skinDirectory = dataDirectory;
  std::error_code ignored;  // a folder that cannot be made shows up later, as failed downloads or a missing skin
  std::filesystem::create_directories(folders.downloadBase, ignored);
  std::filesystem::create_directories(folders.skinDirectory, ignored);
  return folders;
}

}  // namespace tavrimo

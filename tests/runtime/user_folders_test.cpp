// The folder policy from the folders the platform names: portable when the program's folder can be written, else
// the user's videos and data folders, made when missing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "runtime/user_folders.h"

namespace tavrimo {
namespace {

namespace fs = std::filesystem;

TEST(UserFolderPolicy, PortableWhenTheProgramsFolderCanBeWrittenElseTheUsersFolders) {
  const fs::path root = fs::temp_directory_path() / ("tavrimo_folders_" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "program");
  const Text videos = (root / "home" / "Videos").string();
  const Text data = (root / "home" / ".local" / "share" / "tavrimo").string();

  const UserFolders portable = ChooseUserFolders((root / "program").string(), videos, data);
  EXPECT_TRUE(portable.portable);
  EXPECT_EQ(portable.downloadBase, (root / "program").string());
  EXPECT_EQ(portable.skinDirectory, (root / "program").string());
  EXPECT_FALSE(fs::exists(root / "home")) << "a portable run makes nothing in the user's folders";

  // procfs refuses new files even to root: it stands for an installed program's folder.
  const UserFolders installed = ChooseUserFolders("/proc", videos, data);
  EXPECT_FALSE(installed.portable);
  EXPECT_EQ(installed.downloadBase, videos + "/Tavrimo");
  EXPECT_EQ(installed.skinDirectory, data);
  EXPECT_TRUE(fs::is_directory(installed.downloadBase)) << "made with the folders above it";
  EXPECT_TRUE(CanCreateFileIn(installed.skinDirectory));
  EXPECT_EQ(std::distance(fs::directory_iterator(data), fs::directory_iterator()), 0) << "the probe file stays";
  fs::remove_all(root);
}

}  // namespace
}  // namespace tavrimo

// A saved file survives a power cut: its bytes are synced before its name is given, and its folder after. The test
// program stands in for the C library's fsync and rename to see the order the writer calls them in.
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "download/video_file_writer.h"

namespace {

std::mutex g_mutex;
std::vector<std::string> g_calls;  // "fsync <path>" and "rename <from> <to>", in order

std::string PathOfDescriptor(int fd) {
  char target[PATH_MAX];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t size = ::readlink(link.c_str(), target, sizeof target - 1);
  return size < 0 ? std::string("?") : std::string(target, static_cast<std::size_t>(size));
}

}  // namespace

extern "C" int fsync(int fd) {
  {
    std::lock_guard lock(g_mutex);
    g_calls.push_back("fsync " + PathOfDescriptor(fd));
  }
  return static_cast<int>(::syscall(SYS_fsync, fd));
}

extern "C" int rename(const char* from, const char* to) {
  {
    std::lock_guard lock(g_mutex);
    g_calls.push_back(std::string("rename ") + from + " " + to);
  }
  return static_cast<int>(::syscall(SYS_rename, from, to));
}

namespace tavrimo {
namespace {

TEST(DurableCommit, TheFileIsSyncedBeforeItsRenameAndItsFolderAfter) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::temp_directory_path() / ("tavrimo_sync_" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const std::string folderPath = fs::canonical(folder).string();
  const std::string final = folderPath + "/视频.mp4";
  {
    std::lock_guard lock(g_mutex);
    g_calls.clear();
  }
  TemporaryFile file(folderPath);
  ASSERT_TRUE(file.Valid());
  const std::string temporary = file.Path();
  const std::uint8_t bytes[] = {1, 2, 3};
  ASSERT_TRUE(file.Write(bytes, sizeof bytes));
  ASSERT_TRUE(file.Commit(final));
  std::vector<std::string> calls;
  {
    std::lock_guard lock(g_mutex);
    calls = g_calls;
  }
  EXPECT_EQ(calls, (std::vector<std::string>{"fsync " + temporary, "rename " + temporary + " " + final,
                                             "fsync " + folderPath}));
  EXPECT_EQ(fs::file_size(final), 3u);
  fs::remove_all(folder);
}

}  // namespace
}  // namespace tavrimo

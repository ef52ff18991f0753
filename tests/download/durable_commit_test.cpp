// A saved file survives a power cut: its bytes are synced before its name is given, and its folder after. The test
// program stands in for the C library's fsync, rename, renameat2, link and unlink to see the order the writer calls
// them in, and to play a file system that cannot rename without replacing, or make links either.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>

#include <climits>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "download/video_file_writer.h"

namespace {

std::mutex g_mutex;
std::vector<std::string> g_calls;  // "fsync <path>", "rename <from> <to>", ..., in order
int g_renameat2Error = 0;          // set: renameat2 fails with it, as on a file system that lacks it
int g_linkError = 0;               // set: link fails with it

void Note(const std::string& call) {
  std::lock_guard lock(g_mutex);
  g_calls.push_back(call);
}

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
  Note(std::string("rename ") + from + " " + to);
  return static_cast<int>(::syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, 0));
}

extern "C" int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags) {
  Note(std::string("renameat2 ") + from + " " + to + (flags == RENAME_NOREPLACE ? " noreplace" : ""));
  if (g_renameat2Error != 0) {
    errno = g_renameat2Error;
    return -1;
  }
  return static_cast<int>(::syscall(SYS_renameat2, fromFolder, from, toFolder, to, flags));
}

extern "C" int link(const char* from, const char* to) {
  Note(std::string("link ") + from + " " + to);
  if (g_linkError != 0) {
    errno = g_linkError;
    return -1;
  }
  return static_cast<int>(::syscall(SYS_linkat, AT_FDCWD, from, AT_FDCWD, to, 0));
}

extern "C" int unlink(const char* path) {
  if (std::string(path).find(".tavrimo-") != std::string::npos) Note(std::string("unlink ") + path);
  return static_cast<int>(::syscall(SYS_unlinkat, AT_FDCWD, path, 0));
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

// A commit that replaces nothing, on file systems that rename without replacing, that only make links, and that do
// neither: the file is synced before it gets its name and the folder after, and a name taken is left as it is.
TEST(DurableCommit, ACommitThatReplacesNothingOnEveryKindOfFileSystem) {
  namespace fs = std::filesystem;
  struct Case {
    const char* name;
    int renameat2Error;
    int linkError;
    std::vector<std::string> naming;  // the calls that name the file, with T the temporary and F the final path
  };
  const Case cases[] = {
      {"renames without replacing", 0, 0, {"renameat2 T F noreplace"}},
      {"no such rename (EINVAL, as FUSE answers)", EINVAL, 0, {"renameat2 T F noreplace", "link T F", "unlink T"}},
      {"no such rename (ENOSYS)", ENOSYS, 0, {"renameat2 T F noreplace", "link T F", "unlink T"}},
      {"neither such a rename nor links", EOPNOTSUPP, EPERM, {"renameat2 T F noreplace", "link T F", "rename T F"}},
  };
  const fs::path folder = fs::temp_directory_path() / ("tavrimo_sync_new_" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const std::string folderPath = fs::canonical(folder).string();
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string final = folderPath + "/视频" + std::to_string(round++) + ".mp4";
    const std::uint8_t bytes[] = {1, 2, 3};
    {
      std::lock_guard lock(g_mutex);
      g_calls.clear();
      g_renameat2Error = c.renameat2Error;
      g_linkError = c.linkError;
    }
    TemporaryFile file(folderPath);
    ASSERT_TRUE(file.Valid());
    const std::string temporary = file.Path();
    ASSERT_TRUE(file.Write(bytes, sizeof bytes));
    ASSERT_EQ(file.CommitNew(final), CommitOutcome::kCommitted);
    std::vector<std::string> expected = {"fsync " + temporary};
    for (std::string call : c.naming) {
      const std::pair<std::string, std::string> marks[] = {{" T", " " + temporary}, {" F", " " + final}};
      for (const auto& [mark, path] : marks) {
        const std::size_t at = call.find(mark);
        if (at != std::string::npos) call.replace(at, mark.size(), path);
      }
      expected.push_back(call);
    }
    expected.push_back("fsync " + folderPath);
    {
      std::lock_guard lock(g_mutex);
      EXPECT_EQ(g_calls, expected);
    }
    EXPECT_EQ(fs::file_size(final), 3u);
    EXPECT_FALSE(fs::exists(temporary));

    // The name is taken now: the file there stays, and the new one waits under its temporary name.
    TemporaryFile second(folderPath);
    ASSERT_TRUE(second.Write(bytes, 1));
    EXPECT_EQ(second.CommitNew(final), CommitOutcome::kNameTaken);
    EXPECT_EQ(fs::file_size(final), 3u);
    EXPECT_TRUE(second.Valid());
    EXPECT_TRUE(fs::exists(second.Path()));
    EXPECT_EQ(second.CommitNew(final + ".free"), CommitOutcome::kCommitted);
    EXPECT_EQ(fs::file_size(final + ".free"), 1u);
    EXPECT_TRUE(second.RemoveCommitted(final + ".free"));
    EXPECT_FALSE(fs::exists(final + ".free"));
  }
  {
    std::lock_guard lock(g_mutex);
    g_renameat2Error = 0;
    g_linkError = 0;
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 4) << "a temporary file is left";
  fs::remove_all(folder);
}

}  // namespace
}  // namespace tavrimo

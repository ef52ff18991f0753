// Saving videos: fitted names, whole and atomic writes.
#include "download/video_file_writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace tavrimo {
namespace {

namespace fs = std::filesystem;

// Exercises TemporaryFile and the two cleaning functions on a real folder that each test gets
// empty and loses afterwards. Bytes go into a temporary file in the target folder and appear under
// the final name only on Commit; a file destroyed before that removes itself. Because the folder
// starts empty, counting its entries shows whether a temporary file was left behind.
class WriteFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("tavrimo_write_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override {
    // Gives write permission back first: entries of a read-only folder cannot be removed, and a
    // test may end before it restores it.
    fs::permissions(dir, fs::perms::owner_all);
    fs::remove_all(dir);
  }
  // A missing file reads as an empty string, just like an empty one.
  std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  fs::path dir;
};

// bytes as the whole content of path, through a TemporaryFile in path's folder committed under path.
bool SaveWhole(const Text& path, const ByteSet& bytes) {
  const std::size_t slash = path.rfind('/');
  TemporaryFile file(slash == Text::npos ? Text(".") : path.substr(0, slash));
  return file.Valid() && file.Write(bytes.data(), bytes.size()) && file.Commit(path);
}

TEST_F(WriteFileTest, WritesWholeAndReplaces) {
  ByteSet bytes(1 << 20);
  // Wraps modulo 256, so i = 37 gives 259 - 256 = 3; every byte value occurs, NUL and newline
  // included.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
  const fs::path path = dir / "视频.mp4";
  EXPECT_TRUE(SaveWhole(path.string(), bytes));
  EXPECT_EQ(Read(path), std::string(bytes.begin(), bytes.end()));
  EXPECT_TRUE(SaveWhole(path.string(), ByteSet{}));
  // file_size throws for a missing file, where Read would give the same empty text.
  EXPECT_EQ(fs::file_size(path), 0u);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST_F(WriteFileTest, FailuresLeaveNothingAndKeepTheEarlierFile) {
  const fs::path path = dir / "old.mp4";
  std::ofstream(path) << "earlier";
  EXPECT_FALSE(SaveWhole((dir / "missing" / "x.mp4").string(), ByteSet{1}));
  // Made in a folder that takes files, then refused as a name: the temporary file goes with it.
  const struct {
    const char* what;
    Text path;
  } refusedNames[] = {
      {"a NUL in the name", Text((dir / "old").string()) + std::string(1, '\0') + ".mp4"},
      {"a name too long", (dir / Text(256, 'n')).string()},
      {"no name", ""},
      {"a folder that is missing", (dir / "missing" / "x.mp4").string()},
  };
  // Text(256, 'n') is one byte over the usual 255-byte limit for a name, and a C string call would
  // read the NUL row as plain "old". Each round's file is destroyed before the next, so the count
  // at the end covers them all.
  for (const auto& refused : refusedNames) {
    TemporaryFile file(dir.string());
    ASSERT_TRUE(file.Valid());
    const std::uint8_t piece[] = {1};
    EXPECT_TRUE(file.Write(piece, sizeof piece));
    EXPECT_FALSE(file.Commit(refused.path)) << refused.what;
  }
  if (::geteuid() != 0) {  // root writes into read-only folders anyway
    fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_FALSE(SaveWhole(path.string(), ByteSet{1, 2}));
    fs::permissions(dir, fs::perms::owner_all);
  }
  EXPECT_EQ(Read(path), "earlier");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST_F(WriteFileTest, TemporaryFileStreamsAndCommitsOrLeavesNothing) {
  const fs::path path = dir / "流.mp4";
  std::ofstream(path) << "earlier";
  {
    TemporaryFile file(dir.string());
    ASSERT_TRUE(file.Valid());
    const std::uint8_t piece[] = {1, 2, 3};
    EXPECT_TRUE(file.Write(piece, sizeof piece));
    EXPECT_EQ(Read(path), "earlier");  // nothing under the final name until Commit
  }  // not committed: removed
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
  TemporaryFile file(dir.string());
  const std::uint8_t piece[] = {'a', 'b'};
  // Pieces append: "ab" and then "a" make the three bytes "aba".
  EXPECT_TRUE(file.Write(piece, 2) && file.Write(piece, 1));
  EXPECT_EQ(file.Size(), 3u);
  EXPECT_TRUE(file.Commit(path.string()));
  EXPECT_EQ(Read(path), "aba");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
  EXPECT_FALSE(TemporaryFile((dir / "missing").string()).Valid());
}

// The process's own temporary files go when it ends, and none is made afterwards. Run in a child process, since the
// end cannot be undone.
TEST_F(WriteFileTest, OwnTemporaryFilesAreRemovedAtTheEnd) {
  const Text folder = dir.string();
  // The child reports only through its exit status. Both files are still in scope at the is_empty
  // check, so the folder is empty through RemoveOwnTemporaryFiles and not through their
  // destructors.
  EXPECT_EXIT(
      {
        TemporaryFile first(folder);
        TemporaryFile second(folder);
        const std::uint8_t piece[] = {7};
        bool made = first.Valid() && second.Valid() && first.Write(piece, 1) && fs::exists(first.Path());
        RemoveOwnTemporaryFiles();
        bool gone = !fs::exists(first.Path()) && !fs::exists(second.Path());
        bool refused = !TemporaryFile(folder).Valid() && !second.Commit(folder + "/late.mp4");
        std::_Exit(made && gone && refused && fs::is_empty(dir) ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(WriteFileTest, StaleTemporaryFilesOfEndedProcessesAreRemoved) {
  pid_t child = ::fork();
  // The child only lends its id: once waitpid has reaped it, the number belongs to an ended
  // process.
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  const std::string dead = ".tavrimo-" + std::to_string(child) + "-0.part";
  const std::string live = ".tavrimo-" + std::to_string(::getpid()) + "-0.part";
  // Each name misses one condition: an ended process, the prefix, a numeric id, or the second
  // number. The last one carries the ended id, so only its shape keeps it.
  const std::vector<std::string> kept = {live, "video.part", ".tavrimo-x-1.part",
                                         ".tavrimo-" + std::to_string(child) + ".part"};
  for (const std::string& name : kept) std::ofstream(dir / name) << "x";
  std::ofstream(dir / dead) << "x";
  RemoveStaleTemporaryFiles(dir.string());
  EXPECT_FALSE(fs::exists(dir / dead));
  for (const std::string& name : kept) EXPECT_TRUE(fs::exists(dir / name)) << name;
}

}  // namespace
}  // namespace tavrimo

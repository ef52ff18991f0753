// The record of saved posts: what it keeps across programs, when a post counts as saved, who owns a file, and that
// neither threads, other connections nor a killed writer leave it wrong.
#include "record/saved_posts.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "record/saved_posts_schema.h"
#include "platform/database/database.h"

namespace tavrimo {
namespace {

namespace fs = std::filesystem;

// Exercises SavedPosts against real files in a temporary folder made for each test and removed
// after it. A typical test writes media files, lists them in a SavedPost, records it, then asks
// Find, Files, IsSaved or OwnerOf and compares the answers with what it built. Some tests open the
// same database file through a plain Database, to read or change what SavedPosts itself does not
// show. The later tests add pressure: copies opening a new record together, threads on two
// connections, and a forked writer killed with SIGKILL whose reports over a pipe say which posts
// must have survived.
class SavedPostsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tavrimo_saved_XXXXXX").string();
    // mkdtemp makes the folder and overwrites the six X characters in place, so pattern must be
    // writable and holds the real name only after this call.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    // The "data" folder is not made here, so opening the record has to make it. Tests that write
    // to this path directly must create the folder first.
    recordPath_ = (dir_ / "data" / "saved_posts.db").string();
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::unique_ptr<SavedPosts> OpenRecord() const {
    Result<std::unique_ptr<SavedPosts>> opened = SavedPosts::Open(recordPath_);
    EXPECT_TRUE(opened.Ok()) << opened.Error();
    // On failure the test is marked failed and gets a null pointer, which is why callers assert on
    // the pointer before using it.
    return opened.Ok() ? std::move(opened).Value() : nullptr;
  }

  // A second connection to the record's file, beside the one SavedPosts keeps.
  database::Database OpenFile() const {
    Result<database::Database> opened = database::Database::Open(recordPath_);
    EXPECT_TRUE(opened.Ok()) << opened.Error();
    return std::move(opened).Value();
  }

  // Writes size bytes to name in the test folder; answers the file as a record lists it.
  SavedFile WriteFile(const std::string& name, std::uint64_t size) const {
    const std::string path = (dir_ / name).string();
    // The temporary stream is closed at the end of this statement, so the file has its full size
    // on disk before the caller records or checks it. An existing file of that name is replaced.
    std::ofstream(path, std::ios::binary) << std::string(size, 'v');
    return {path, size};
  }

  // Every text field is derived from id, so a test can build an equal post again later instead of
  // keeping the first one. The Chinese text and the emoji check that multi-byte UTF-8 comes back
  // unchanged. A test that needs wholeCount sets it on the result.
  SavedPost Post(const std::string& id, std::vector<SavedFile> files) const {
    return {id, "MS4wLjABAAAA" + id, "作者 " + id, "标题 " + id + " 🎬", std::move(files), 1700000000};
  }

  fs::path dir_;
  std::string recordPath_;
};

// Compares the whole post, not just its id. The ASSERTs leave only this helper, so the calling
// test runs on after a failure here.
void ExpectRecorded(SavedPosts& posts, const SavedPost& post) {
  Result<std::optional<SavedPost>> found = posts.Find(post.postId);
  ASSERT_TRUE(found.Ok()) << found.Error();
  ASSERT_TRUE(found.Value().has_value()) << post.postId << " is not recorded";
  EXPECT_EQ(*found.Value(), post);
}

// A failed question fails the test and also answers false, so a check expecting false cannot pass
// unnoticed on an error.
bool Saved(const SavedPosts& posts, const std::string& postId) {
  Result<bool> saved = posts.IsSaved(postId);
  EXPECT_TRUE(saved.Ok()) << saved.Error();
  return saved.Ok() && saved.Value();
}

// No owner and a failed question both give nullopt, but the failed one also fails the test.
std::optional<std::string> Owner(const SavedPosts& posts, const std::string& path) {
  Result<std::optional<Text>> owner = posts.OwnerOf(path);
  EXPECT_TRUE(owner.Ok()) << owner.Error();
  return owner.Ok() ? owner.Value() : std::nullopt;
}

TEST_F(SavedPostsTest, ARecordedPostIsThereAfterReopening) {
  const SavedPost post = Post("7301", {WriteFile("a_1.jpg", 10), WriteFile("a_2.jpg", 20), WriteFile("a_3.jpg", 5)});
  {
    // The inner scope closes this connection before the second open, so what is read afterwards
    // comes from the file and not from the first object's memory.
    std::unique_ptr<SavedPosts> posts = OpenRecord();  // makes the missing data folder too
    ASSERT_NE(posts, nullptr);
    const Status recorded = posts->Record(post);
    ASSERT_TRUE(recorded.Ok()) << recorded.Error();
  }
  std::unique_ptr<SavedPosts> reopened = OpenRecord();
  ASSERT_NE(reopened, nullptr);
  ExpectRecorded(*reopened, post);
  Result<std::vector<SavedFile>> files = reopened->Files(post.postId);
  ASSERT_TRUE(files.Ok()) << files.Error();
  EXPECT_EQ(files.Value(), post.files) << "in the order recorded";
  EXPECT_TRUE(Saved(*reopened, post.postId));
}

TEST_F(SavedPostsTest, APostIsSavedOnlyWhileEveryFileIsOnDiskAsRecorded) {
  // Two kinds of change share this list: kNoFiles, kSavedInPart and kUnknown alter what is
  // recorded, the others alter the disk or the record after the post was recorded.
  enum class Change { kNone, kDeleteOne, kMoveOne, kGrowOne, kTruncateOne, kFolderInPlace, kNoFiles, kUnknown,
                      kPathTakenByAnotherPost, kSavedInPart };
  struct Case {
    const char* name;
    Change change;
    bool saved;
  };
  const Case cases[] = {
      {"all files present", Change::kNone, true},
      {"one file deleted", Change::kDeleteOne, false},
      {"one file moved", Change::kMoveOne, false},
      {"one file longer than recorded", Change::kGrowOne, false},
      {"one file truncated", Change::kTruncateOne, false},
      {"a folder in a file's place", Change::kFolderInPlace, false},
      {"no files recorded", Change::kNoFiles, false},
      {"unknown id", Change::kUnknown, false},
      {"a path taken by another post", Change::kPathTakenByAnotherPost, false},
      {"saved in part: 2 of 3 files", Change::kSavedInPart, false},
  };
  std::unique_ptr<SavedPosts> posts = OpenRecord();
  ASSERT_NE(posts, nullptr);
  int n = 0;
  for (const Case& c : cases) {
    // Each case has its own id and file names, since all cases share one record and a reused path
    // would move from one post to another.
    const std::string id = "post" + std::to_string(++n);
    const SavedFile first = WriteFile(id + "_1.jpg", 100);
    const SavedFile second = WriteFile(id + "_2.jpg", 200);
    SavedPost post = Post(id, {first, second});
    if (c.change == Change::kNoFiles) post.files.clear();
    // The post lists 2 files but says the whole has 3, so it must not count as saved even though
    // both listed files are on disk with the right sizes.
    if (c.change == Change::kSavedInPart) post.wholeCount = 3;
    if (c.change != Change::kUnknown) {
      ASSERT_TRUE(posts->Record(post).Ok()) << c.name;
    }
    switch (c.change) {
      case Change::kDeleteOne: fs::remove(second.path); break;
      case Change::kMoveOne: fs::rename(second.path, second.path + ".moved"); break;
      // Rewrites the same path with 201 bytes where 200 were recorded. A single byte of difference
      // is enough to make the post unsaved.
      case Change::kGrowOne: WriteFile(id + "_2.jpg", 201); break;
      case Change::kTruncateOne: fs::resize_file(second.path, 0); break;
      case Change::kFolderInPlace:
        fs::remove(second.path);
        fs::create_directory(second.path);
        break;
      case Change::kPathTakenByAnotherPost:
        // Both files stay on disk unchanged, but the second path now belongs to the other post.
        // The first post has lost one of its files and so is no longer saved.
        ASSERT_TRUE(posts->Record(Post(id + "-other", {second})).Ok()) << c.name;
        break;
      default: break;
    }
    EXPECT_EQ(Saved(*posts, id), c.saved) << c.name;
  }
}

// A post saved in part lists the files it has, which are its own, and how many the whole post has.
TEST_F(SavedPostsTest, APostSavedInPartOwnsItsFilesAndSaysHowManyAreMissing) {
  std::unique_ptr<SavedPosts> posts = OpenRecord();
  ASSERT_NE(posts, nullptr);
  SavedPost part = Post("P", {WriteFile("p_1.jpg", 10), WriteFile("p_2.jpg", 20)});
  part.wholeCount = 3;
  ASSERT_TRUE(posts->Record(part).Ok());
  ExpectRecorded(*posts, part);
  EXPECT_EQ(Owner(*posts, part.files[1].path), "P");
  EXPECT_FALSE(Saved(*posts, "P"));

  // The copy still has wholeCount 3 and now lists 3 files. Once nothing is missing, the count is
  // expected to read back as 0, which is why it is cleared before the comparison below.
  SavedPost whole = part;
  whole.files.push_back(WriteFile("p_3.jpg", 30));
  ASSERT_TRUE(posts->Record(whole).Ok());
  whole.wholeCount = 0;  // all of it
  ExpectRecorded(*posts, whole);
  EXPECT_TRUE(Saved(*posts, "P"));
}

TEST_F(SavedPostsTest, OwnerOfNamesThePostThatListsExactlyThisPath) {
  std::unique_ptr<SavedPosts> posts = OpenRecord();
  ASSERT_NE(posts, nullptr);
  const SavedFile video = WriteFile("video.mp4", 3);
  const SavedFile image1 = WriteFile("images_1.jpg", 1);
  const SavedFile image2 = WriteFile("images_2.jpg", 2);
  ASSERT_TRUE(posts->Record(Post("A", {video})).Ok());
  ASSERT_TRUE(posts->Record(Post("B", {image1, image2})).Ok());

  EXPECT_EQ(Owner(*posts, video.path), "A");
  EXPECT_EQ(Owner(*posts, image2.path), "B");
  EXPECT_EQ(Owner(*posts, WriteFile("stranger.mp4", 1).path), std::nullopt) << "a file the record does not know";
  // "/./video.mp4" leads to the same file on disk, but paths are compared as text and not
  // resolved. Callers must ask with the spelling they recorded.
  EXPECT_EQ(Owner(*posts, (dir_ / "." / "video.mp4").string()), std::nullopt) << "another spelling is another path";
  EXPECT_EQ(Owner(*posts, ""), std::nullopt);

  // The downloader replaced B's image with a new post's file: the path now belongs to that post only.
  ASSERT_TRUE(posts->Record(Post("C", {image1})).Ok());
  EXPECT_EQ(Owner(*posts, image1.path), "C");
  Result<std::vector<SavedFile>> filesOfB = posts->Files("B");
  ASSERT_TRUE(filesOfB.Ok()) << filesOfB.Error();
  // B keeps its other image: taking over one path removes only that entry from the earlier owner.
  EXPECT_EQ(filesOfB.Value(), std::vector<SavedFile>{image2});
}

TEST_F(SavedPostsTest, RecordingAPostAgainReplacesAllThatWasKnownOfIt) {
  std::unique_ptr<SavedPosts> posts = OpenRecord();
  ASSERT_NE(posts, nullptr);
  const SavedFile old1 = WriteFile("old_1.jpg", 1);
  const SavedFile old2 = WriteFile("old_2.jpg", 2);
  ASSERT_TRUE(posts->Record(Post("A", {old1, old2})).Ok());
  ASSERT_TRUE(posts->Record(Post("B", {WriteFile("b.mp4", 4)})).Ok());

  // One file is new, old2 stays and old1 is dropped, so the checks below cover an added, a kept
  // and a removed path in one replacement.
  SavedPost again = Post("A", {WriteFile("new.mp4", 7), old2});
  again.title = "新标题";
  again.authorName = "改名的作者";
  again.savedAt = 1800000000;
  ASSERT_TRUE(posts->Record(again).Ok());

  ExpectRecorded(*posts, again);
  EXPECT_EQ(Owner(*posts, old1.path), std::nullopt) << "a file the post no longer lists is no longer its";
  EXPECT_EQ(Owner(*posts, old2.path), "A");
  EXPECT_TRUE(Saved(*posts, "A"));
  EXPECT_TRUE(Saved(*posts, "B")) << "another post is untouched";
}

TEST_F(SavedPostsTest, AnUnusableRecordIsRefusedAndWritesNothing) {
  std::unique_ptr<SavedPosts> posts = OpenRecord();
  ASSERT_NE(posts, nullptr);
  const SavedPost before = Post("A", {WriteFile("a.mp4", 5)});
  ASSERT_TRUE(posts->Record(before).Ok());

  const SavedFile fresh = WriteFile("fresh.mp4", 6);
  struct Case {
    const char* name;
    SavedPost post;
  };
  // Where a case lists fresh before the bad entry, a valid file comes first, so a refusal that had
  // already stored part of the list would show. Most cases reuse id "A", so a half-done
  // replacement would damage the post recorded before. The last size, 2^64 - 1, does not fit
  // SQLite's signed 64-bit integers, which end at 2^63 - 1.
  const Case cases[] = {
      {"no post id", Post("", {fresh})},
      {"an empty path", Post("A", {fresh, {"", 1}})},
      {"a path with a NUL byte", Post("A", {fresh, {fresh.path + std::string(1, '\0') + "x", 1}})},
      {"a path listed twice", Post("A", {fresh, fresh})},
      {"a size beyond any file's", Post("A", {{fresh.path, std::numeric_limits<std::uint64_t>::max()}})},
  };
  for (const Case& c : cases) {
    const Status recorded = posts->Record(c.post);
    EXPECT_FALSE(recorded.Ok()) << c.name;
    EXPECT_FALSE(recorded.Error().empty()) << c.name;
    ExpectRecorded(*posts, before);
    // No post may own the fresh file, which would be the trace of a partly written list.
    EXPECT_EQ(Owner(*posts, fresh.path), std::nullopt) << c.name;
  }
  // Asking for an empty id is a valid question with no result, not an error, although recording
  // under it is refused.
  Result<std::optional<SavedPost>> unnamed = posts->Find("");
  ASSERT_TRUE(unnamed.Ok()) << unnamed.Error();
  EXPECT_FALSE(unnamed.Value().has_value());
}

TEST_F(SavedPostsTest, TheRecordCarriesItsVersionAndANewerOneIsRefused) {
  // Opened only to create the file. The temporary is destroyed within this statement, so the
  // connection is closed before the version is changed below.
  ASSERT_NE(OpenRecord(), nullptr);
  {
    database::Database file = OpenFile();
    Result<std::int64_t> version = file.QueryInt64("PRAGMA user_version");
    ASSERT_TRUE(version.Ok()) << version.Error();
    EXPECT_EQ(version.Value(), kSavedPostsSchemaVersion);
    // Marks the file as written by a program one schema version ahead.
    ASSERT_TRUE(file.Execute("PRAGMA user_version = " + std::to_string(kSavedPostsSchemaVersion + 1)).Ok());
  }
  Result<std::unique_ptr<SavedPosts>> newer = SavedPosts::Open(recordPath_);
  ASSERT_FALSE(newer.Ok());
  // The message has to name the version found in the file.
  EXPECT_NE(newer.Error().find("version " + std::to_string(kSavedPostsSchemaVersion + 1)), std::string::npos)
      << newer.Error();
  Result<std::int64_t> kept = OpenFile().QueryInt64("PRAGMA user_version");
  ASSERT_TRUE(kept.Ok()) << kept.Error();
  EXPECT_EQ(kept.Value(), kSavedPostsSchemaVersion + 1) << "the newer record is left as it was";
}

TEST_F(SavedPostsTest, AFileThatIsNoRecordIsRefused) {
  fs::create_directories(fs::path(recordPath_).parent_path());
  // These bytes lack the header SQLite expects at the start of a file, so it reports that the file
  // is not a database.
  std::ofstream(recordPath_) << std::string(4096, '#');
  Result<std::unique_ptr<SavedPosts>> opened = SavedPosts::Open(recordPath_);
  ASSERT_FALSE(opened.Ok());
  EXPECT_NE(opened.Error().find("not a database"), std::string::npos) << opened.Error();

  // A database of another program: its version is 0 like a new file, but its tables are not ours to add to.
  fs::remove(recordPath_);
  // This creates a valid SQLite file whose user_version keeps its default of 0. The version alone
  // cannot tell it from a new file, so the existing table must be what gets it refused.
  ASSERT_TRUE(OpenFile().Execute("CREATE TABLE posts (x)").Ok());
  EXPECT_FALSE(SavedPosts::Open(recordPath_).Ok());
}

TEST_F(SavedPostsTest, TheRecordKeepsAWriteAheadLog) {
  std::unique_ptr<SavedPosts> posts = OpenRecord();
  ASSERT_NE(posts, nullptr);
  ASSERT_TRUE(posts->Record(Post("A", {WriteFile("a.mp4", 1)})).Ok());
  // The journal mode is stored in the database file, so a second connection sees what SavedPosts
  // chose.
  Result<Text> mode = OpenFile().QueryText("PRAGMA journal_mode");
  ASSERT_TRUE(mode.Ok()) << mode.Error();
  EXPECT_EQ(mode.Value(), "wal");
  // SQLite removes the -wal file when the last connection closes, so posts must still be open
  // here.
  EXPECT_TRUE(fs::exists(recordPath_ + "-wal"));
}

// Two copies of the program started at once open a record that does not exist yet: both must get it, although only
// one can switch the new file to its write-ahead log at a time.
TEST_F(SavedPostsTest, CopiesOpeningANewRecordAtOnceAllGetIt) {
  constexpr int kRounds = 20;
  constexpr int kCopies = 6;
  std::vector<std::string> failures;
  for (int round = 0; round < kRounds && failures.empty(); ++round) {
    // A new folder for each round, because the race exists only while the file is being made for
    // the first time.
    const std::string path = (dir_ / ("new_" + std::to_string(round)) / "saved_posts.db").string();
    // A starting gate: each thread counts itself in and spins until all 6 have arrived, so the
    // opens overlap as closely as possible.
    std::atomic<int> ready{0};
    // Sized before the threads start, so each one writes only its own element and no lock is
    // needed. The elements are read after the joins.
    std::vector<std::string> errors(kCopies);
    std::vector<std::thread> copies;
    for (int c = 0; c < kCopies; ++c) {
      copies.emplace_back([&, c] {
        ++ready;
        while (ready.load() < kCopies) std::this_thread::yield();
        Result<std::unique_ptr<SavedPosts>> opened = SavedPosts::Open(path);
        if (!opened.Ok()) errors[c] = opened.Error();
      });
    }
    for (std::thread& copy : copies) copy.join();
    for (const std::string& error : errors) {
      if (!error.empty()) failures.push_back("round " + std::to_string(round) + ": " + error);
    }
  }
  EXPECT_TRUE(failures.empty()) << failures.front();
}

// Threads of one run share a SavedPosts; another copy of the program has its own connection to the same file.
TEST_F(SavedPostsTest, ThreadsAndConnectionsRecordAtOnceWithoutLosingAPost) {
  std::unique_ptr<SavedPosts> first = OpenRecord();
  std::unique_ptr<SavedPosts> second = OpenRecord();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  constexpr int kThreads = 4;
  constexpr int kPostsPerThread = 40;
  std::vector<std::vector<std::string>> failures(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // Threads 0 and 2 share one object, threads 1 and 3 the other. This puts both the locking
      // inside one SavedPosts and the file locking between two connections under load.
      SavedPosts& posts = t % 2 == 0 ? *first : *second;
      for (int i = 0; i < kPostsPerThread; ++i) {
        const std::string id = std::to_string(t) + "-" + std::to_string(i);
        // These files are not written to disk. Recording and ownership work from the listed paths;
        // only the saved check looks at the files.
        const SavedPost post = Post(id, {{(dir_ / (id + ".mp4")).string(), static_cast<std::uint64_t>(i)}});
        const Status recorded = posts.Record(post);
        if (!recorded.Ok()) failures[t].push_back(id + ": " + recorded.Error());
        Result<std::optional<Text>> owner = posts.OwnerOf(post.files[0].path);
        if (!owner.Ok() || owner.Value() != id) failures[t].push_back(id + ": not its file's owner " + owner.Error());
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (const std::vector<std::string>& failed : failures) EXPECT_TRUE(failed.empty()) << failed.front();

  Result<std::int64_t> count = OpenFile().QueryInt64("SELECT count(*) FROM posts");
  ASSERT_TRUE(count.Ok()) << count.Error();
  // 4 threads with 40 posts each must leave 160 rows. The ids, such as "2-17", differ between
  // threads, so no post replaces another.
  EXPECT_EQ(count.Value(), kThreads * kPostsPerThread);
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kPostsPerThread; ++i) {
      const std::string id = std::to_string(t) + "-" + std::to_string(i);
      // Everything is read through first, including the posts that threads 1 and 3 recorded
      // through second.
      ExpectRecorded(*first, Post(id, {{(dir_ / (id + ".mp4")).string(), static_cast<std::uint64_t>(i)}}));
    }
  }
}

// Reads exactly sizeof *value bytes; false at the end of the pipe.
bool ReadReport(int fd, std::uint32_t* value) {
  auto* bytes = reinterpret_cast<char*>(value);
  std::size_t done = 0;
  // A read may deliver fewer than the 4 bytes asked for, so the loop carries on from where it
  // stopped.
  while (done < sizeof *value) {
    const ssize_t got = ::read(fd, bytes + done, sizeof *value - done);
    if (got < 0 && errno == EINTR) continue;
    // 0 means that every write end is closed, which is how the parent learns that the writer is
    // gone. Other errors end the reading too.
    if (got <= 0) return false;
    done += static_cast<std::size_t>(got);
  }
  return true;
}

class KilledWriterTest : public SavedPostsTest {
 protected:
  // Depends only on i and the test folder, so the writer and the parent build equal posts without
  // passing them along. CrashPost(7) is "crash-7" with files "crash-7_1" to "crash-7_3" of sizes
  // 8, 9 and 10. Three files per post let a partly written post be noticed.
  SavedPost CrashPost(std::uint32_t i) const {
    const std::string id = "crash-" + std::to_string(i);
    std::vector<SavedFile> files;
    for (std::uint64_t k = 1; k <= 3; ++k) files.push_back({(dir_ / (id + "_" + std::to_string(k))).string(), i + k});
    return Post(id, std::move(files));
  }

  // Starts a writer process that records CrashPost(first), CrashPost(first + 1), ... and reports each number once
  // its Record has returned; kills it with SIGKILL once reportsBeforeKill reports have arrived. Appends to reported
  // every number the writer reported before it died.
  void RecordUntilKilled(std::uint32_t first, std::size_t reportsBeforeKill, std::vector<std::uint32_t>* reported) {
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(pipeFds[0]);
      // The child opens its own connection, since an SQLite connection must not be carried across
      // a fork. The caller must therefore hold no open record when it calls this function.
      Result<std::unique_ptr<SavedPosts>> opened = SavedPosts::Open(recordPath_);
      // _exit skips destructors, exit handlers and the test's TearDown, which would otherwise
      // remove the folder the parent still uses.
      if (!opened.Ok()) ::_exit(2);
      // Has no end condition: the child leaves this loop only through _exit or the kill, so it
      // does not reach the parent's code below.
      for (std::uint32_t i = first;; ++i) {
        if (!opened.Value()->Record(CrashPost(i)).Ok()) ::_exit(3);
        // Sent only after Record has returned, so a number in the pipe means that post must
        // survive. Writes this small go into a pipe whole, so the kill cannot leave half a number.
        if (::write(pipeFds[1], &i, sizeof i) != static_cast<ssize_t>(sizeof i)) ::_exit(4);
      }
    }
    ::close(pipeFds[1]);
    const std::size_t before = reported->size();
    std::uint32_t report = 0;
    // The count is tested first, so no extra report is awaited once enough have come. With the
    // parent's own write end closed, a writer that dies early ends the loop instead of blocking
    // it.
    while (reported->size() - before < reportsBeforeKill && ReadReport(pipeFds[0], &report)) {
      reported->push_back(report);
    }
    // The writer is still running and may be anywhere in a later Record, which is the point of the
    // test. A child that has already exited can still be signalled until waitpid collects it, so
    // an early exit is caught by the status check.
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    while (ReadReport(pipeFds[0], &report)) reported->push_back(report);  // written before it died
    ::close(pipeFds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The printed number is the raw wait status; on Linux, exit code 3 appears as 768.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the writer ended by itself, status " << status;
    ASSERT_GE(reported->size() - before, reportsBeforeKill);
  }
};

// Writers killed at any point leave a whole database that holds every post whose Record had returned, and the post
// being written either whole or not at all. Each round kills a new writer at another point of its run.
TEST_F(KilledWriterTest, AKilledWriterLosesNoRecordedPost) {
  std::vector<std::uint32_t> reported;
  for (std::size_t round = 0; round < 5; ++round) {
    // Numbering continues where the reports stopped. If the last post was stored but not reported,
    // the next writer records the same post again, which simply replaces it.
    const auto next = static_cast<std::uint32_t>(reported.size());
    // The rounds ask for 20, 29, 38, 47 and 56 reports before the kill, so the log has a different
    // length each time.
    RecordUntilKilled(next, 20 + 9 * round, &reported);
    // An ASSERT inside the helper returns only from the helper, so the test must stop itself here.
    ASSERT_FALSE(HasFatalFailure());

    {
      // This is the first open after the kill, so SQLite recovers the log left behind before it
      // answers. The scope closes this connection before SavedPosts opens the file.
      database::Database file = OpenFile();
      Result<Text> integrity = file.QueryText("PRAGMA integrity_check");
      ASSERT_TRUE(integrity.Ok()) << integrity.Error();
      EXPECT_EQ(integrity.Value(), "ok");
    }
    std::unique_ptr<SavedPosts> posts = OpenRecord();
    ASSERT_NE(posts, nullptr);
    for (std::size_t i = 0; i < reported.size(); ++i) {
      // The reports must be 0, 1, 2 and so on without a gap over all rounds, which makes
      // reported.size() the number of the post in progress.
      ASSERT_EQ(reported[i], i);
      ExpectRecorded(*posts, CrashPost(reported[i]));
    }
    const auto inFlight = static_cast<std::uint32_t>(reported.size());
    Result<std::optional<SavedPost>> found = posts->Find(CrashPost(inFlight).postId);
    ASSERT_TRUE(found.Ok()) << found.Error();
    // Both outcomes are allowed: the kill may come before the commit, or between the commit and
    // the report. If the post is there, it must be complete.
    if (found.Value().has_value()) {
      EXPECT_EQ(*found.Value(), CrashPost(inFlight)) << "round " << round;
    }
    // The writer starts a post only after reporting the one before, so at most one unreported post
    // can exist. With 20 reports, 0 to 19, post 20 may be present but 21 may not.
    Result<std::vector<SavedFile>> beyond = posts->Files(CrashPost(inFlight + 1).postId);
    ASSERT_TRUE(beyond.Ok()) << beyond.Error();
    EXPECT_TRUE(beyond.Value().empty()) << "nothing past the post being written";
  }
}

}  // namespace
}  // namespace tavrimo

// Two copies of the program at once (two processes, each with its own connection to one record), downloading into one
// folder posts whose titles are equal: every post keeps its own file, and the record matches the disk.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <set>

#include "concurrency/critical_section.h"
#include "concurrency/thread_pool.h"
#include "download/download_all.h"
#include "record/saved_posts.h"
#include "fake_service/fake_video_service.h"
#include "fakes/fake_host.h"
#include "fixtures/file_contents.h"
#include "fixtures/test_program_again.h"
#include "platform/database/database.h"

namespace tavrimo {
namespace {

namespace fs = std::filesystem;
using fake::Fault;
using fake::FakeVideoService;

constexpr int kVideosPerCopy = 3;
constexpr int kImages = 3;
constexpr int kBodiesAtOnce = kVideosPerCopy + 1;  // every row of a copy has a body coming in at once

// One post of a copy: three videos titled alike, and an image post, titled alike across the copies.
struct Post {
  std::string id;
  bool images = false;
  std::size_t size = 0;  // a video's bytes
};

std::vector<Post> PostsOf(char copy) {
  std::vector<Post> posts;
  for (int i = 0; i < kVideosPerCopy; ++i) {
    posts.push_back({std::string(1, copy) + std::to_string(i), false, 60000 + 1000 * static_cast<std::size_t>(i) +
                                                                        (copy == 'a' ? 0 : 500)});
  }
  posts.push_back({std::string(1, copy) + "img", true, 0});
  return posts;
}

// One copy of the program: its own list, pool, record connection and run, over the shared folder; the service at
// baseUrl. The exit status of the copy's process: 0 when it saved all of its posts.
int RunCopy(const std::string& baseUrl, char copy, const fs::path& folder, const fs::path& recordPath) {
  Result<std::unique_ptr<SavedPosts>> record = SavedPosts::Open(recordPath.string());
  if (!record.Ok()) return 3;
  testing::FakeHost gui;
  gui.windows.AddWindow({true, testing::FakeWindowSystem::kOwnProcess, "TavrimoV1.0", "MainWindow"});
  const std::vector<Post> posts = PostsOf(copy);
  for (std::size_t row = 0; row < posts.size(); ++row) {
    const Post& post = posts[row];
    gui.list.AddRow({std::to_string(row + 1), post.images ? "图集" : "同名",
                     baseUrl + "/play/?video_id=" + post.id + "&line=0", ""});
    PostMedia media;
    media.postId = post.id;
    if (post.images) {
      media.kind = PostMedia::Kind::kImages;
      for (int n = 1; n <= kImages; ++n) {
        media.imageAddresses.push_back(baseUrl + "/image/" + post.id + "/" + std::to_string(n) + ".jpeg");
      }
    }
    gui.list.SetRowMedia(static_cast<int>(row), media);
  }
  ThreadPool pool;
  CriticalSection lock;
  DownloadContext context{gui.list, gui, gui, gui, pool, lock, record.Value().get(), {}, gui.Clock(), folder.string()};
  DownloadSettings settings;
  settings.simultaneousDownloads = kBodiesAtOnce;
  context.settings = [settings] { return settings; };
  DownloadCoordinator(context, {});
  gui.JoinThreads();
  const auto boxes = gui.windows.Boxes();
  // Every video, and every image of the image post, counted apart.
  const Text expected = "下载完成,一共下载了" + std::to_string(posts.size() - 1) + "个视频，" + std::to_string(kImages) +
                        "张图片.";
  return !boxes.empty() && boxes.back().text == expected ? 0 : 1;
}

// Starts this test program again as copy `copy`, a process of its own as a second copy of the program is.
pid_t StartCopy(char copy, const std::string& baseUrl, const fs::path& base) {
  return fixtures::StartThisTestProgramAgain("TwoCopies.EqualTitlesFromTwoCopiesAtOnceKeepEveryPostsFile",
                                             {std::string("TAVRIMO_TWO_COPIES_CHILD=") + copy,
                                              "TAVRIMO_TWO_COPIES_URL=" + baseUrl,
                                              "TAVRIMO_TWO_COPIES_BASE=" + base.string()});
}

TEST(TwoCopies, EqualTitlesFromTwoCopiesAtOnceKeepEveryPostsFile) {
  if (const char* copy = std::getenv("TAVRIMO_TWO_COPIES_CHILD")) {
    const fs::path childBase = std::getenv("TAVRIMO_TWO_COPIES_BASE");
    std::_Exit(RunCopy(std::getenv("TAVRIMO_TWO_COPIES_URL"), copy[0], childBase / "downloads",
                       childBase / "data" / "saved.sqlite"));
  }
  const fs::path base = fs::temp_directory_path() / ("tavrimo_two_copies_" + std::to_string(::getpid()));
  fs::remove_all(base);
  const fs::path folder = base / "downloads";
  const fs::path recordPath = base / "data" / "saved.sqlite";
  fs::create_directories(folder);
  ASSERT_TRUE(SavedPosts::Open(recordPath.string()).Ok());  // made once, before the copies start

  FakeVideoService service;
  ASSERT_TRUE(service.Start());
  // Every first body waits until both copies have asked for all of theirs: both planned on the same empty folder
  // then, and their bodies, sent in pieces, end together, so that the commits of equal names meet.
  std::mutex mutex;
  std::condition_variable allAsked;
  int asked = 0;
  const auto barrier = [&] {
    std::unique_lock held(mutex);
    ++asked;
    allAsked.notify_all();
    allAsked.wait_for(held, std::chrono::seconds(20), [&] { return asked >= 2 * kBodiesAtOnce; });
  };
  for (char copy : {'a', 'b'}) {
    for (const Post& post : PostsOf(copy)) {
      Fault slow;
      slow.kind = Fault::Kind::kTrickle;
      slow.pieceBytes = 4000;
      slow.stallMs = 2;
      slow.hold = barrier;
      if (post.images) {
        for (int n = 1; n <= kImages; ++n) {
          slow.body = FakeVideoService::ImageBytes(post.id, n);
          slow.contentType = "image/jpeg";
          service.SetFault("/image/" + post.id + "/" + std::to_string(n) + ".jpeg", slow);
        }
      } else {
        slow.body = FakeVideoService::MediaBytes(post.id, post.size);
        slow.contentType = "video/mp4";
        service.SetFault("/media/" + post.id, slow);
      }
    }
  }

  std::vector<pid_t> copies;
  for (char copy : {'a', 'b'}) {
    const pid_t child = StartCopy(copy, service.BaseUrl(), base);
    ASSERT_GT(child, 0);
    copies.push_back(child);
  }
  for (pid_t child : copies) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a copy did not save all of its posts: " << status;
  }
  {
    std::lock_guard held(mutex);
    EXPECT_GE(asked, 2 * kBodiesAtOnce) << "the copies never had all their bodies coming in at once";
  }

  {
    Result<database::Database> db = database::Database::Open(recordPath.string());
    ASSERT_TRUE(db.Ok()) << db.Error();
    const Result<Text> integrity = db.Value().QueryText("PRAGMA integrity_check");
    ASSERT_TRUE(integrity.Ok()) << integrity.Error();
    EXPECT_EQ(integrity.Value(), "ok");
  }
  Result<std::unique_ptr<SavedPosts>> record = SavedPosts::Open(recordPath.string());
  ASSERT_TRUE(record.Ok()) << record.Error();
  std::set<std::string> recorded;
  for (char copy : {'a', 'b'}) {
    for (const Post& post : PostsOf(copy)) {
      SCOPED_TRACE(post.id);
      const Result<bool> saved = record.Value()->IsSaved(post.id);
      EXPECT_TRUE(saved.Ok() && saved.Value()) << "not saved as recorded";
      const Result<std::vector<SavedFile>> files = record.Value()->Files(post.id);
      ASSERT_TRUE(files.Ok()) << files.Error();
      ASSERT_EQ(files.Value().size(), post.images ? static_cast<std::size_t>(kImages) : 1u);
      for (std::size_t i = 0; i < files.Value().size(); ++i) {
        const SavedFile& file = files.Value()[i];
        const std::string expected = post.images ? FakeVideoService::ImageBytes(post.id, static_cast<int>(i) + 1)
                                                 : FakeVideoService::MediaBytes(post.id, post.size);
        EXPECT_EQ(file.size, expected.size()) << file.path;
        EXPECT_TRUE(fixtures::FileContents(file.path) == expected) << file.path << " holds another post's bytes";
        EXPECT_TRUE(recorded.insert(file.path).second) << file.path << " is recorded twice";
      }
    }
  }
  // The folder holds exactly the recorded files: nothing lost under a name taken twice, no temporary file left.
  std::set<std::string> onDisk;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) onDisk.insert(entry.path().string());
  }
  EXPECT_EQ(onDisk, recorded);
  fs::remove_all(base);
}

}  // namespace
}  // namespace tavrimo

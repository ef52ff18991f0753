// A run killed with SIGKILL in its middle: the record stays sound and true, and the next run completes the rest.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "concurrency/critical_section.h"
#include "concurrency/thread_pool.h"
#include "download/download_all.h"
#include "record/saved_posts.h"
#include "fake_service/fake_video_service.h"
#include "fixtures/file_contents.h"
#include "fixtures/test_program_again.h"
#include "fakes/fake_host.h"
#include "platform/database/database.h"

namespace tavrimo {
namespace {

namespace fs = std::filesystem;
using fake::Fault;
using fake::FakeUser;
using fake::FakeVideo;
using fake::FakeVideoService;
using fake::VideoPost;

constexpr int kPosts = 8;
constexpr std::size_t kBytes = 200000;

// The program's side of a run: the list as the listing left it, the record, and one run over every row.
// The play address of post k<i> is baseUrl's.
struct Runner {
  Runner(const std::string& baseUrl, const fs::path& folder, SavedPosts* record) {
    context.defaultBase = folder.string();
    gui.windows.AddWindow({true, testing::FakeWindowSystem::kOwnProcess, "TavrimoV1.0", "MainWindow"});
    for (int i = 0; i < kPosts; ++i) {
      const std::string id = "k" + std::to_string(i);
      gui.list.AddRow({std::to_string(i + 1), "作品" + std::to_string(i), baseUrl + "/play/?video_id=" + id + "&line=0",
                       ""});
      PostMedia media;
      media.postId = id;
      gui.list.SetRowMedia(i, media);
    }
    context.record = record;
  }
  void Run() { DownloadCoordinator(context, {}); }

  testing::FakeHost gui;
  ThreadPool pool;
  CriticalSection lock;
  DownloadContext context{gui.list, gui, gui, gui, pool, lock, nullptr, {}, gui.Clock()};
};

TEST(KilledRun, TheRecordStaysSoundAndTheNextRunCompletesTheRest) {
  // The run to be killed: this program started again, a process of its own as the program is.
  if (const char* childFolder = std::getenv("TAVRIMO_KILLED_RUN_FOLDER")) {
    const fs::path folder = childFolder;
    Result<std::unique_ptr<SavedPosts>> record = SavedPosts::Open((folder / "saved.sqlite").string());
    if (!record.Ok()) std::_Exit(3);
    Runner runner(std::getenv("TAVRIMO_KILLED_RUN_URL"), folder, record.Value().get());
    runner.Run();
    std::_Exit(0);
  }
  const fs::path folder = fs::temp_directory_path() / ("tavrimo_killed_" + std::to_string(::getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  const fs::path recordPath = folder / "saved.sqlite";
  FakeVideoService service;
  ASSERT_TRUE(service.Start());
  FakeUser user;
  for (int i = 0; i < kPosts; ++i) {
    const std::string id = "k" + std::to_string(i);
    user.videos.push_back(VideoPost(id, "作品" + std::to_string(i), kBytes));
    // Slow bodies: 200 KB in pieces of 20 KB, 40 ms apart, so that the kill lands in the middle of the run.
    Fault slow;
    slow.kind = Fault::Kind::kTrickle;
    slow.contentType = "video/mp4";
    slow.body = FakeVideoService::MediaBytes(id, kBytes);
    slow.pieceBytes = 20000;
    slow.stallMs = 40;
    service.SetFault("/media/" + id, slow);
  }
  service.AddUser("killed", user);

  const pid_t child = fixtures::StartThisTestProgramAgain(
      "KilledRun.TheRecordStaysSoundAndTheNextRunCompletesTheRest",
      {"TAVRIMO_KILLED_RUN_FOLDER=" + folder.string(), "TAVRIMO_KILLED_RUN_URL=" + service.BaseUrl()});
  ASSERT_GT(child, 0);
  // Killed once two posts are whole on disk and a third is coming in.
  Result<std::unique_ptr<SavedPosts>> watcher = SavedPosts::Open(recordPath.string());
  ASSERT_TRUE(watcher.Ok()) << watcher.Error();
  const auto saved = [&] {
    int count = 0;
    for (int i = 0; i < kPosts; ++i) {
      const Result<bool> one = watcher.Value()->IsSaved("k" + std::to_string(i));
      count += one.Ok() && one.Value() ? 1 : 0;
    }
    return count;
  };
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (saved() < 2 && std::chrono::steady_clock::now() < limit) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_GE(saved(), 2) << "the run never saved two posts";
  ASSERT_EQ(::kill(child, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  const int savedBeforeKill = saved();
  EXPECT_LT(savedBeforeKill, kPosts) << "the kill came after the run";

  {
    Result<database::Database> db = database::Database::Open(recordPath.string());
    ASSERT_TRUE(db.Ok()) << db.Error();
    const Result<Text> integrity = db.Value().QueryText("PRAGMA integrity_check");
    ASSERT_TRUE(integrity.Ok()) << integrity.Error();
    EXPECT_EQ(integrity.Value(), "ok");
  }
  // Every recorded file is whole: the bytes the service sent, under the recorded size.
  for (int i = 0; i < kPosts; ++i) {
    const std::string id = "k" + std::to_string(i);
    const Result<std::vector<SavedFile>> files = watcher.Value()->Files(id);
    ASSERT_TRUE(files.Ok());
    for (const SavedFile& file : files.Value()) {
      EXPECT_EQ(file.size, kBytes) << file.path;
      EXPECT_TRUE(fixtures::FileContents(file.path) == FakeVideoService::MediaBytes(id, kBytes)) << file.path << " is not whole";
    }
  }

  // The next run skips what was saved and completes the rest; the killed run's temporary files are gone.
  service.ClearFaults();
  Runner next(service.BaseUrl(), folder, watcher.Value().get());
  next.Run();
  ASSERT_TRUE(next.gui.windows.WaitForBoxes(1, std::chrono::seconds(60)));
  next.gui.JoinThreads();
  EXPECT_EQ(next.gui.windows.Boxes().back().text, "下载完成,一共下载了" + std::to_string(kPosts - savedBeforeKill) +
                                                      "个视频.\n跳过" + std::to_string(savedBeforeKill) +
                                                      "个已下载的作品");
  EXPECT_EQ(saved(), kPosts);
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    EXPECT_NE(entry.path().filename().string().rfind(".tavrimo-", 0), 0u) << "left behind: " << entry.path();
  }
  fs::remove_all(folder);
}

}  // namespace
}  // namespace tavrimo

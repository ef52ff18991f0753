// How long the listing's question "is this post saved?" (SavedPosts::IsSaved, asked on the GUI thread) waits while a
// download run of 8 bodies at once records its files. Workers record every saved file in a transaction that syncs
// the log (synchronous = FULL) while holding the record's write lock; questions go through a connection of their own
// (with one connection for both, the longest wait on the slow disk was 936 ms: a question queued behind records).
//
// Each case runs one download-all of 48 videos of 200 KB and 16 image posts of 4 images from the local fake service
// into a fresh folder and record, while a second thread asks IsSaved of every listed post, round after round, and
// times each call. The cases:
//   disk      the disk under the temporary folder as it is;
//   slow      every fsync and fdatasync of the process (the files', the folder's and SQLite's) waits 30 ms first, as
//             on a USB stick or a busy disk;
// each asked through the run's own SavedPosts (as the program does) and through a second SavedPosts on the same file
// (as another copy of the program would), which share no lock with the run's records.
//
//   bench_record_wait
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "concurrency/critical_section.h"
#include "concurrency/thread_pool.h"
#include "download/download_all.h"
#include "record/saved_posts.h"
#include "fake_service/fake_video_service.h"
#include "fakes/fake_host.h"
#include "fixtures/sync_interposer.h"

namespace {

std::atomic<int> g_syncDelayMs{0};

void SlowSync() {
  const int delay = g_syncDelayMs.load();
  if (delay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
}

}  // namespace

void tavrimo::fixtures::BeforeSync() { SlowSync(); }

namespace {

using namespace tavrimo;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kVideos = 48;
constexpr int kImagePosts = 16;
constexpr int kImages = 4;
constexpr std::size_t kVideoBytes = 200000;

struct Figures {
  double longestMs = 0;
  double p99Ms = 0;
  double medianMs = 0;
  std::size_t calls = 0;
  double runSeconds = 0;
};

Figures RunCase(fake::FakeVideoService& service, const fs::path& base, bool ownConnection) {
  fs::remove_all(base);
  fs::create_directories(base);
  const Text recordPath = (base / "data" / "saved.sqlite").string();
  std::unique_ptr<SavedPosts> record = std::move(SavedPosts::Open(recordPath)).Value();
  std::unique_ptr<SavedPosts> reader = ownConnection ? std::move(SavedPosts::Open(recordPath)).Value() : nullptr;
  SavedPosts& asked = ownConnection ? *reader : *record;

  testing::FakeHost gui;
  gui.windows.AddWindow({true, testing::FakeWindowSystem::kOwnProcess, "TavrimoV1.0", "MainWindow"});
  std::vector<std::string> ids;
  for (int i = 0; i < kVideos + kImagePosts; ++i) {
    const bool images = i >= kVideos;
    const std::string id = (images ? "i" : "v") + std::to_string(i);
    ids.push_back(id);
    gui.list.AddRow({std::to_string(i + 1), "标题" + std::to_string(i), service.PlayAddress(id), ""});
    PostMedia media;
    media.postId = id;
    if (images) {
      media.kind = PostMedia::Kind::kImages;
      for (int n = 1; n <= kImages; ++n) media.imageAddresses.push_back(service.ImageAddress(id, n));
    }
    gui.list.SetRowMedia(i, media);
  }
  ThreadPool pool;
  CriticalSection lock;
  DownloadContext context{gui.list, gui, gui, gui, pool, lock, record.get(), {}, gui.Clock(),
                          (base / "downloads").string()};
  DownloadSettings settings;
  settings.simultaneousDownloads = 8;
  context.settings = [settings] { return settings; };

  std::atomic<bool> done{false};
  std::vector<double> waits;
  std::thread listing([&] {
    while (!done.load()) {
      for (const std::string& id : ids) {
        const auto start = Clock::now();
        (void)asked.IsSaved(id);
        waits.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
      }
    }
  });
  const auto start = Clock::now();
  DownloadCoordinator(context, {});
  gui.JoinThreads();
  Figures figures;
  figures.runSeconds = std::chrono::duration<double>(Clock::now() - start).count();
  done = true;
  listing.join();
  std::sort(waits.begin(), waits.end());
  figures.calls = waits.size();
  if (!waits.empty()) {
    figures.longestMs = waits.back();
    figures.p99Ms = waits[waits.size() * 99 / 100];
    figures.medianMs = waits[waits.size() / 2];
  }
  const auto boxes = gui.windows.Boxes();
  if (boxes.empty() || boxes.back().text != "下载完成,一共下载了" + std::to_string(ids.size()) + "个视频.") {
    std::printf("  (the run did not save every post: %s)\n", boxes.empty() ? "no box" : boxes.back().text.c_str());
  }
  fs::remove_all(base);
  return figures;
}

}  // namespace

int main() {
  fake::FakeVideoService service;
  if (!service.Start()) {
    std::fprintf(stderr, "the fake service did not start\n");
    return 1;
  }
  fake::FakeUser user;
  for (int i = 0; i < kVideos; ++i) user.videos.push_back(fake::VideoPost("v" + std::to_string(i), "v", kVideoBytes));
  service.AddUser("bench", user);
  const fs::path base = fs::temp_directory_path() / ("tavrimo_record_wait_" + std::to_string(::getpid()));
  struct Case {
    const char* name;
    int syncDelayMs;
    bool ownConnection;
  };
  const Case cases[] = {
      {"disk.run_record", 0, false},
      {"disk.second_record", 0, true},
      {"slow.run_record", 30, false},
      {"slow.second_record", 30, true},
  };
  for (const Case& c : cases) {
    g_syncDelayMs = c.syncDelayMs;
    const Figures f = RunCase(service, base, c.ownConnection);
    g_syncDelayMs = 0;
    std::printf("record_wait.%s  IsSaved longest %.1f ms, p99 %.2f ms, median %.3f ms over %zu calls; run %.1f s\n",
                c.name, f.longestMs, f.p99Ms, f.medianMs, f.calls, f.runSeconds);
    std::fflush(stdout);
  }
  return 0;
}

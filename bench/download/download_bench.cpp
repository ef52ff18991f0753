// Download-all of 20 videos of 20 MB from the local fake service, against a sequential curl loop over the same
// media addresses in the same run. Prints both wall times, the ratio and the peak memory of this process.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "concurrency/critical_section.h"
#include "concurrency/thread_pool.h"
#include "download/download_all.h"
#include "fake_service/fake_video_service.h"
#include "fakes/fake_gui_runtime.h"

namespace {

using namespace tavrimo;
namespace fs = std::filesystem;

constexpr int kVideos = 20;
constexpr std::size_t kVideoBytes = 20u << 20;

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

long PeakKilobytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

// prefix followed by the number (built by appending: GCC 12 warns falsely on "literal" + std::to_string).
std::string Numbered(const char* prefix, int number) {
  std::string text = prefix;
  text += std::to_string(number);
  return text;
}

}  // namespace

int main() {
  fake::FakeVideoService service;
  fake::FakeUser user;
  for (int i = 0; i < kVideos; ++i) user.videos.push_back({Numbered("b", i), Numbered("视频", i), 3, kVideoBytes, ""});
  service.AddUser("1", user);
  if (!service.Start()) return 1;

  // The videos go to a memory file system when there is one: the curl baseline writes to /dev/null, and this
  // machine's disk write-back would otherwise dominate the figure.
  fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
  fs::path runDir = base / ("tavrimo_bench_" + std::to_string(::getpid()));
  fs::create_directories(runDir);
  testing::FakeGuiRuntime gui;
  gui.runDirectory = runDir.string();
  gui.windows.AddWindow({true, testing::FakeWindowSystem::kOwnProcess, "TavrimoV1.0", "MainWindow"});
  for (int i = 0; i < kVideos; ++i)
    gui.list.AddRow({std::to_string(i + 1), Numbered("视频", i), service.PlayAddress(Numbered("b", i)), ""});

  // Baseline: curl fetching each media address in turn (following the same 302 as the tool does).
  std::string urls;
  for (int i = 0; i < kVideos; ++i) urls += " '" + service.PlayAddress(Numbered("b", i)) + "'";
  std::string loop = "for u in" + urls + "; do curl -s -L -o /dev/null \"$u\" || exit 1; done";
  auto start = std::chrono::steady_clock::now();
  if (std::system(loop.c_str()) != 0) {
    std::fprintf(stderr, "curl loop failed\n");
    return 1;
  }
  double curlSeconds = Seconds(std::chrono::steady_clock::now() - start);

  ThreadPool pool;
  CriticalSection lock;
  DownloadContext context{gui, pool, lock};
  start = std::chrono::steady_clock::now();
  DownloadAllCoordinator(context);
  double toolSeconds = Seconds(std::chrono::steady_clock::now() - start);

  int saved = 0;
  for (int row = 0; row < kVideos; ++row) saved += gui.list.CellText(row, 3) == "下载成功!";
  fs::remove_all(runDir);
  std::printf("download.all_20x20mb: %.3f s  baseline curl loop %.3f s  ratio %.2f (goal <= 1.2)  saved %d/%d\n",
              toolSeconds, curlSeconds, toolSeconds / curlSeconds, saved, kVideos);
  std::printf("download.peak_memory: %ld KiB (whole process: tool, pool and the fake service)\n", PeakKilobytes());
  return saved == kVideos ? 0 : 1;
}

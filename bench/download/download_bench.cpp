// The download path against curl, both fetching the same files from the same local nginx (sendfile on) and writing
// into folders of the same disk, in the same run:
//   download.all_20x50mb  download-all of 20 videos of 50 MB (a header-only lookup and a body each) against one
//                         sequential curl loop doing the same 20 lookups (HEAD) and 20 downloads (-o file);
//   download.memory_4x256mb  peak RSS growth of this process during download-all of 4 videos of 256 MB;
//   download.one_1gib     one 1 GiB video through download-all against `curl -o` into the same folder.
// The sides take turns, seven runs each. The median runs are compared and the best ones printed beside them: on a
// shared virtual machine either side's runs swing by up to two times, and a best-of ratio rewards whichever side had
// one lucky run. Before every run the previous files are removed and the disk cache written back, so that no side
// pays for the other's writes. Every line says what each side did.
//
//   bench_download [scale-percent]   (100 unless given: the body sizes scaled, for quick trials)
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "concurrency/critical_section.h"
#include "concurrency/thread_pool.h"
#include "download/download_all.h"
#include "fakes/fake_gui_runtime.h"

extern char** environ;

namespace {

using namespace tavrimo;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRounds = 7;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

long StatusKib(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::string(field).size());
  return -1;
}

// Runs argv to its end; true when it exited with 0.
bool Run(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

int FreePort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = -1;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  ::close(fd);
  return port;
}

bool Listening(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return ok;
}

// nginx serving folder on 127.0.0.1; its workers run unprivileged, so the folder chain must be world-readable.
class Nginx {
 public:
  // serverCpu: the one CPU nginx runs on, or -1 for any.
  bool Start(const fs::path& root, const fs::path& work, int serverCpu) {
    port_ = FreePort();
    const fs::path conf = work / "nginx.conf";
    std::ofstream(conf) << "daemon off;\nworker_processes 1;\npid " << (work / "nginx.pid").string()
                        << ";\nerror_log " << (work / "error.log").string()
                        << ";\nevents { worker_connections 64; }\nhttp {\n  access_log off;\n  sendfile on;\n"
                        << "  tcp_nopush on;\n  default_type application/octet-stream;\n"
                        << "  client_body_temp_path " << work.string() << ";\n"
                        << "  server {\n    listen 127.0.0.1:" << port_ << ";\n    root " << root.string()
                        << ";\n  }\n}\n";
    std::vector<std::string> args = {"nginx", "-c", conf.string(), "-e", (work / "error.log").string()};
    if (serverCpu >= 0) args.insert(args.begin(), {"taskset", "-c", std::to_string(serverCpu)});
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    for (int i = 0; i < 500 && !Listening(port_); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return Listening(port_);
  }
  ~Nginx() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  std::string Url(const std::string& name) const { return "http://127.0.0.1:" + std::to_string(port_) + "/" + name; }

 private:
  pid_t pid_ = -1;
  int port_ = -1;
};

// Writes a file of size bytes of varied content.
bool MakeBody(const fs::path& path, std::size_t size, unsigned seed) {
  std::vector<char> block(1 << 20);
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>((i * 2654435761u + seed) >> 13);
  std::ofstream out(path, std::ios::binary);
  for (std::size_t done = 0; done < size; done += block.size()) {
    out.write(block.data(), static_cast<std::streamsize>(std::min(block.size(), size - done)));
  }
  out.close();
  ::chmod(path.c_str(), 0644);
  return static_cast<bool>(out);
}

struct Outcome {
  double seconds = 0;
  int saved = 0;
  std::uintmax_t bytes = 0;
  int files = 0;
};

// What a folder holds: its files and their bytes.
void Count(const fs::path& folder, Outcome& outcome) {
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    ++outcome.files;
    outcome.bytes += entry.file_size();
  }
}

// Removes the folder and writes the disk cache back, outside the timed part of a run.
void Settle(const fs::path& folder) {
  fs::remove_all(folder);
  ::sync();
}

// Download-all of the names through the tool, into runDir's day folder.
Outcome ToolRun(const Nginx& nginx, const std::vector<std::string>& names, const fs::path& runDir,
                long* peakGrowthKib) {
  Settle(runDir);
  fs::create_directories(runDir);
  testing::FakeGuiRuntime gui;
  gui.runDirectory = runDir.string();
  gui.browserPageAddress = nginx.Url("user/1");
  gui.windows.AddWindow({true, testing::FakeWindowSystem::kOwnProcess, "TavrimoV1.0", "MainWindow"});
  for (std::size_t i = 0; i < names.size(); ++i) {
    gui.list.AddRow({std::to_string(i + 1), "视频" + std::to_string(i), nginx.Url(names[i]), ""});
  }
  ThreadPool pool;
  CriticalSection lock;
  DownloadContext context{gui, pool, lock};
  std::ofstream("/proc/self/clear_refs") << "5";  // the peak from here on
  const long before = StatusKib("VmRSS:");
  const Clock::time_point start = Clock::now();
  DownloadCoordinator(context, {});
  Outcome outcome;
  outcome.seconds = Seconds(Clock::now() - start);
  if (peakGrowthKib != nullptr) *peakGrowthKib = StatusKib("VmHWM:") - before;
  for (std::size_t row = 0; row < names.size(); ++row) {
    outcome.saved += gui.list.CellText(static_cast<int>(row), 3) == "下载成功!";
  }
  Count(runDir, outcome);
  return outcome;
}

// One curl process for the lookups (HEAD) and one for the downloads, each over every name in turn.
Outcome CurlRun(const Nginx& nginx, const std::vector<std::string>& names, const fs::path& folder, bool lookups) {
  Settle(folder);
  fs::create_directories(folder);
  std::vector<std::string> head = {"curl", "-s", "-f", "-I"};
  std::vector<std::string> get = {"curl", "-s", "-f"};
  for (const std::string& name : names) {
    head.insert(head.end(), {"-o", "/dev/null", nginx.Url(name)});
    get.insert(get.end(), {"-o", (folder / (name + ".mp4")).string(), nginx.Url(name)});
  }
  const Clock::time_point start = Clock::now();
  Outcome outcome;
  if ((!lookups || Run(head)) && Run(get)) {
    outcome.seconds = Seconds(Clock::now() - start);
    outcome.saved = static_cast<int>(names.size());
  }
  Count(folder, outcome);
  return outcome;
}

// Every run of one side.
struct Runs {
  std::vector<Outcome> all;
  // The run of middle time: what a run typically takes on this machine, whichever side its noise favours.
  Outcome Median() const {
    std::vector<Outcome> sorted = all;
    std::sort(sorted.begin(), sorted.end(), [](const Outcome& a, const Outcome& b) { return a.seconds < b.seconds; });
    return sorted[sorted.size() / 2];
  }
  double Best() const {
    double best = all.front().seconds;
    for (const Outcome& run : all) best = std::min(best, run.seconds);
    return best;
  }
  bool EverySaved(int expected) const {
    return std::all_of(all.begin(), all.end(), [expected](const Outcome& run) { return run.saved == expected; });
  }
  std::string Times() const {
    std::string times;
    char time[32];
    for (const Outcome& run : all) {
      std::snprintf(time, sizeof time, " %.3f", run.seconds);
      times += time;
    }
    return times;
  }
};

// kRounds runs of each side, the sides taking turns; every run's time is printed under name.
template <typename Tool, typename Curl>
std::pair<Runs, Runs> Turns(const char* name, Tool tool, Curl curl) {
  Runs toolRuns, curlRuns;
  for (int round = 0; round < kRounds; ++round) {
    curlRuns.all.push_back(curl());
    toolRuns.all.push_back(tool());
  }
  std::printf("%s_runs: every run in s, in turn order: tool%s; curl%s\n", name, toolRuns.Times().c_str(),
              curlRuns.Times().c_str());
  return {toolRuns, curlRuns};
}

// With two CPUs or more, nginx gets one and this process (the tool's threads and every curl it starts) another, so
// that neither side's run depends on where the scheduler happens to put the server. Returns nginx's CPU, or -1.
int SplitCpus() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0 || CPU_COUNT(&allowed) < 2) return -1;
  std::vector<int> cpus;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &allowed)) cpus.push_back(cpu);
  cpu_set_t client;
  CPU_ZERO(&client);
  CPU_SET(cpus[1], &client);
  return ::sched_setaffinity(0, sizeof client, &client) == 0 ? cpus[0] : -1;
}

double MbPerSecond(const Outcome& outcome) { return outcome.bytes / 1e6 / outcome.seconds; }

}  // namespace

int main(int argc, char** argv) {
  const int scale = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;
  const auto scaled = [scale](std::size_t bytes) { return bytes / 100 * static_cast<std::size_t>(scale); };
  // On the disk, not in memory: both sides write where a user's downloads go.
  const fs::path work = fs::path("/var/tmp") / ("tavrimo_bench_download_" + std::to_string(::getpid()));
  const fs::path served = work / "served";
  fs::create_directories(served);
  fs::permissions(work, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(served, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);

  std::vector<std::string> twenty, four, one;
  bool made = true;
  for (int i = 0; i < 20; ++i) {
    twenty.push_back("v50_" + std::to_string(i));
    made = made && MakeBody(served / twenty.back(), scaled(50'000'000), static_cast<unsigned>(i));
  }
  for (int i = 0; i < 4; ++i) {
    four.push_back("v256_" + std::to_string(i));
    made = made && MakeBody(served / four.back(), scaled(std::size_t{256} << 20), static_cast<unsigned>(100 + i));
  }
  one.push_back("v1g");
  made = made && MakeBody(served / one.back(), scaled(std::size_t{1} << 30), 7u);
  const int serverCpu = SplitCpus();
  if (serverCpu < 0) {
    std::printf("download.cpus: not split (fewer than two CPUs): nginx and the client side share them\n");
  } else {
    std::printf("download.cpus: nginx on CPU %d; the tool and every curl on CPU %d\n", serverCpu, sched_getcpu());
  }
  Nginx nginx;
  if (!made || !nginx.Start(served, work, serverCpu)) {
    std::fprintf(stderr, "could not prepare the bodies or start nginx (nginx-light installed?)\n");
    fs::remove_all(work);
    return 1;
  }
  int status = 0;

  const auto [runs20, curlRuns20] = Turns("download.all_20x50mb",
                                          [&] { return ToolRun(nginx, twenty, work / "tool", nullptr); },
                                          [&] { return CurlRun(nginx, twenty, work / "curl", true); });
  const Outcome tool20 = runs20.Median(), curl20 = curlRuns20.Median();
  std::printf("download.all_20x50mb: median %.3f s (best %.3f; %d files, %.0f MB, %.0f MB/s)  baseline curl loop "
              "median %.3f s (best %.3f; %d files, %.0f MB, %.0f MB/s, 20 lookups + 20 downloads in 2 processes)  "
              "ratio of medians %.2f (goal <= 1.2), of bests %.2f\n",
              tool20.seconds, runs20.Best(), tool20.files, tool20.bytes / 1e6, MbPerSecond(tool20), curl20.seconds,
              curlRuns20.Best(), curl20.files, curl20.bytes / 1e6, MbPerSecond(curl20), tool20.seconds / curl20.seconds,
              runs20.Best() / curlRuns20.Best());
  status |= !runs20.EverySaved(20) || !curlRuns20.EverySaved(20);

  long growthKib = 0;
  Settle(work / "curl");
  Outcome tool4 = ToolRun(nginx, four, work / "tool", &growthKib);
  std::printf("download.memory_4x256mb: peak RSS growth %.1f MiB (goal <= 64)  %d files, %.0f MB in %.3f s\n",
              growthKib / 1024.0, tool4.files, tool4.bytes / 1e6, tool4.seconds);
  status |= tool4.saved != 4;

  const auto [runs1, curlRuns1] = Turns("download.one_1gib",
                                        [&] { return ToolRun(nginx, one, work / "tool", nullptr); },
                                        [&] { return CurlRun(nginx, one, work / "curl", false); });
  const Outcome tool1 = runs1.Median(), curl1 = curlRuns1.Median();
  std::printf("download.one_1gib: median %.0f MB/s (%.0f MB in %.3f s, lookup included; best %.3f s)  baseline curl -o "
              "median %.0f MB/s (%.0f MB in %.3f s; best %.3f s)  ratio of medians %.2f (goal >= 0.9), of bests %.2f\n",
              MbPerSecond(tool1), tool1.bytes / 1e6, tool1.seconds, runs1.Best(), MbPerSecond(curl1),
              curl1.bytes / 1e6, curl1.seconds, curlRuns1.Best(), MbPerSecond(tool1) / MbPerSecond(curl1),
              curlRuns1.Best() / runs1.Best());
  status |= !runs1.EverySaved(1) || !curlRuns1.EverySaved(1);
  fs::remove_all(work);
  return status;
}

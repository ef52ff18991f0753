// The download path against curl, both fetching the same files from the same local nginx (sendfile on) and writing
// into folders of the same disk, in the same run:
//   download.all_20x50mb  download-all of 20 videos of 50 MB (a header-only lookup and a body each) one body at a
//                         time (同时下载数 1) against one sequential curl loop doing the same 20 lookups (HEAD) and 20
//                         downloads (-o file);
//   download.all_20x50mb_n3  the same with the default 3 bodies at once, against the same curl loop runs;
//   download.memory_4x256mb  peak RSS growth of this process during download-all of 4 videos of 256 MB, all 4 at once;
//   download.capped_20x50mb  the 20 videos of 50 MB from a location that sends 10 MB/s a connection (nginx
//                         limit_rate, as a CDN caps each connection), with 4 bodies at once, against one curl per file
//                         4 at a time (xargs -P4) and the same curl commands one after another;
//   download.one_1gib     one 1 GiB video through download-all against `curl -o` into the same folder.
// A curl side ends with an fsync of every file it wrote and of its folder, timed: the tool syncs each body before it
// names it, and a baseline that stops the clock with its bytes still in the page cache does less work.
// The sides take turns, seven runs each (fewer under the cap, where a run takes minutes). The median runs are compared
// and the best ones printed beside them: on a shared virtual machine either side's runs swing by up to two times, and
// a best-of ratio rewards whichever side had one lucky run. Before every run the previous files are removed and the
// disk cache written back, so that no side pays for the other's writes. Every line says what each side did.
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
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "concurrency/critical_section.h"
#include "concurrency/thread_pool.h"
#include "download/download_all.h"
#include "fakes/fake_host.h"

extern char** environ;

namespace {

using namespace tavrimo;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRounds = 7;
// What the capped location sends a connection each second, in nginx's terms: 10 MB/s.
constexpr char kCappedRate[] = "10m";
// Runs under the cap: 20 x 50 MB take about 25 s four at a time and 100 s one after another.
constexpr int kCappedRounds = 3;
constexpr int kCappedSequentialRounds = 2;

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
                        << ";\n    location /capped/ {\n      alias " << root.string() << "/;\n      limit_rate "
                        << kCappedRate << ";\n    }\n  }\n}\n";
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
  // The same file, sent at most kCappedRate a connection.
  std::string CappedUrl(const std::string& name) const { return Url("capped/" + name); }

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
  double syncSeconds = 0;  // of seconds, the part a curl side spent writing its files back to the disk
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

// Writes every file under folder, and the folder, back to the disk (fsync). The tool syncs each body it saves before
// it names it, so a curl side is only done once its files are on the disk too: otherwise it is timed for writing into
// the page cache alone, and the writeback it leaves behind is paid by Settle, outside its time.
bool SyncFolder(const fs::path& folder) {
  bool ok = true;
  std::vector<fs::path> paths;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) paths.push_back(entry.path());
  paths.push_back(folder);
  for (const fs::path& path : paths) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ok = ok && fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0) ::close(fd);
  }
  return ok;
}

// The file a URL names: its last path component.
std::string NameOf(const std::string& url) { return url.substr(url.rfind('/') + 1); }

// Download-all of the URLs through the tool, bodiesAtOnce at a time (同时下载数), into runDir's day folder.
Outcome ToolRun(const std::vector<std::string>& urls, int bodiesAtOnce, const fs::path& runDir, long* peakGrowthKib) {
  Settle(runDir);
  fs::create_directories(runDir);
  testing::FakeHost gui;
  gui.browserPageAddress = urls.front().substr(0, urls.front().rfind('/')) + "/user/1";
  gui.windows.AddWindow({true, testing::FakeWindowSystem::kOwnProcess, "TavrimoV1.0", "MainWindow"});
  for (std::size_t i = 0; i < urls.size(); ++i) {
    gui.list.AddRow({std::to_string(i + 1), "视频" + std::to_string(i), urls[i], ""});
  }
  ThreadPool pool;
  CriticalSection lock;
  DownloadContext context{gui.list, gui, gui, gui, pool, lock, nullptr, {}, gui.Clock(), runDir.string()};
  context.settings = [bodiesAtOnce] {
    DownloadSettings settings;
    settings.simultaneousDownloads = bodiesAtOnce;
    return settings;
  };
  std::ofstream("/proc/self/clear_refs") << "5";  // the peak from here on
  const long before = StatusKib("VmRSS:");
  const Clock::time_point start = Clock::now();
  DownloadCoordinator(context, {});
  Outcome outcome;
  outcome.seconds = Seconds(Clock::now() - start);
  if (peakGrowthKib != nullptr) *peakGrowthKib = StatusKib("VmHWM:") - before;
  for (std::size_t row = 0; row < urls.size(); ++row) {
    outcome.saved += gui.list.CellText(static_cast<int>(row), 3) == "下载成功!";
  }
  Count(runDir, outcome);
  return outcome;
}

// One curl process for the lookups (HEAD) and one for the downloads, each over every URL in turn; then the files are
// synced (SyncFolder).
Outcome CurlRun(const std::vector<std::string>& urls, const fs::path& folder, bool lookups) {
  Settle(folder);
  fs::create_directories(folder);
  std::vector<std::string> head = {"curl", "-s", "-f", "-I"};
  std::vector<std::string> get = {"curl", "-s", "-f"};
  for (const std::string& url : urls) {
    head.insert(head.end(), {"-o", "/dev/null", url});
    get.insert(get.end(), {"-o", (folder / (NameOf(url) + ".mp4")).string(), url});
  }
  const Clock::time_point start = Clock::now();
  Outcome outcome;
  if ((!lookups || Run(head)) && Run(get)) {
    const Clock::time_point fetched = Clock::now();
    if (SyncFolder(folder)) outcome.saved = static_cast<int>(urls.size());
    outcome.seconds = Seconds(Clock::now() - start);
    outcome.syncSeconds = Seconds(Clock::now() - fetched);
  }
  Count(folder, outcome);
  return outcome;
}

// One curl process a file, atOnce of them at a time (xargs -P): each looks its file up (HEAD) and then downloads it
// (-o file) over the same connection, as a row of the tool does a lookup and a body; then the files are synced
// (SyncFolder). The command lines are written to argsFile before the clock starts.
Outcome CurlEachRun(const std::vector<std::string>& urls, int atOnce, const fs::path& folder,
                    const fs::path& argsFile) {
  Settle(folder);
  fs::create_directories(folder);
  {
    std::ofstream lines(argsFile);
    for (const std::string& url : urls) {
      lines << "-s -f -I -o /dev/null " << url << " --next -s -f -o " << (folder / (NameOf(url) + ".mp4")).string()
            << ' ' << url << '\n';
    }
  }
  const Clock::time_point start = Clock::now();
  Outcome outcome;
  if (Run({"xargs", "-P", std::to_string(atOnce), "-L", "1", "-a", argsFile.string(), "curl"})) {
    const Clock::time_point fetched = Clock::now();
    if (SyncFolder(folder)) outcome.saved = static_cast<int>(urls.size());
    outcome.seconds = Seconds(Clock::now() - start);
    outcome.syncSeconds = Seconds(Clock::now() - fetched);
  }
  Count(folder, outcome);
  return outcome;
}

// Every run of one side.
struct Runs {
  std::vector<Outcome> all;
  // The run of middle time (of two, the faster): what a run typically takes on this machine, whichever side its
  // noise favours.
  Outcome Median() const {
    std::vector<Outcome> sorted = all;
    std::sort(sorted.begin(), sorted.end(), [](const Outcome& a, const Outcome& b) { return a.seconds < b.seconds; });
    return sorted[(sorted.size() - 1) / 2];
  }
  double Best() const {
    double best = all.front().seconds;
    for (const Outcome& run : all) best = std::min(best, run.seconds);
    return best;
  }
  // Every run saved every file, whole: the side did the work it is timed for.
  bool EveryWhole(int files, std::uintmax_t bytes) const {
    return std::all_of(all.begin(), all.end(), [&](const Outcome& run) {
      return run.saved == files && run.files == files && run.bytes == bytes;
    });
  }
  // Every run's seconds, with a curl side's fsync part after each: " 2.345 (fsync 1.100)".
  std::string Times() const {
    std::string times;
    char time[48];
    for (const Outcome& run : all) {
      std::snprintf(time, sizeof time, " %.3f", run.seconds);
      times += time;
      if (run.syncSeconds > 0) {
        std::snprintf(time, sizeof time, " (fsync %.3f)", run.syncSeconds);
        times += time;
      }
    }
    return times;
  }
};

// One side of a figure: its name on the runs line, how many runs it gets, and one run.
struct Side {
  std::string name;
  int rounds = kRounds;
  std::function<Outcome()> run;
};

// The sides take turns, round after round, each until it has had its runs; in a round the sides run from the last
// listed to the first (the baselines before the tool). Every run's time is printed under name, the sides in the order
// listed.
std::vector<Runs> Turns(const char* name, const std::vector<Side>& sides) {
  std::vector<Runs> runs(sides.size());
  int rounds = 0;
  for (const Side& side : sides) rounds = std::max(rounds, side.rounds);
  for (int round = 0; round < rounds; ++round) {
    for (std::size_t i = sides.size(); i-- > 0;) {
      if (round < sides[i].rounds) runs[i].all.push_back(sides[i].run());
    }
  }
  std::string line;
  for (std::size_t i = 0; i < sides.size(); ++i) line += (i > 0 ? "; " : "") + sides[i].name + runs[i].Times();
  std::printf("%s_runs: every run in s, in turn order: %s\n", name, line.c_str());
  return runs;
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

// "median 1.234 s (best 1.100; 20 files, 1000 MB, 810 MB/s)" of one side's runs, with the median run's fsync part
// for a curl side.
std::string Summary(const Runs& runs) {
  const Outcome median = runs.Median();
  char text[200];
  std::snprintf(text, sizeof text, "median %.3f s (best %.3f; %d files, %.0f MB, %.0f MB/s", median.seconds,
                runs.Best(), median.files, median.bytes / 1e6, MbPerSecond(median));
  std::string summary = text;
  if (median.syncSeconds > 0) {
    std::snprintf(text, sizeof text, "; fsync of its files %.3f s of it", median.syncSeconds);
    summary += text;
  }
  return summary + ")";
}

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
  const auto urls = [&nginx](const std::vector<std::string>& names, bool capped) {
    std::vector<std::string> all;
    for (const std::string& name : names) all.push_back(capped ? nginx.CappedUrl(name) : nginx.Url(name));
    return all;
  };
  const auto bytesOf = [&served](const std::vector<std::string>& names) {
    std::uintmax_t bytes = 0;
    for (const std::string& name : names) bytes += fs::file_size(served / name);
    return bytes;
  };
  const std::vector<std::string> loopback20 = urls(twenty, false), capped20 = urls(twenty, true);
  const std::uintmax_t bytes20 = bytesOf(twenty);
  int status = 0;

  // Memory: four large bodies coming in at once. Measured first: the heap that earlier runs leave resident would
  // otherwise take in the run's buffers, and the growth would read next to nothing.
  long growthKib = 0;
  Outcome tool4 = ToolRun(urls(four, false), 4, work / "tool", &growthKib);
  std::printf("download.memory_4x256mb: peak RSS growth %.1f MiB (goal <= 64)  N=4, %d files, %.0f MB in %.3f s\n",
              growthKib / 1024.0, tool4.files, tool4.bytes / 1e6, tool4.seconds);
  status |= tool4.saved != 4 || tool4.files != 4 || tool4.bytes != bytesOf(four);

  // Loopback without a cap: one body at a time and the default three at once, against one curl loop.
  std::printf("download.all_20x50mb_sides: 20 files of %.0f MB each from nginx on 127.0.0.1 (no cap), written under "
              "/var/tmp, %d runs each; tool N=1: download-all with 同时下载数 1 (a lookup and a body a row); tool N=3: "
              "the same with 同时下载数 3 (the default); curl loop: one curl doing the 20 lookups (HEAD) in turn, then "
              "one curl doing the 20 downloads (-o file) in turn, then an fsync of each file and the folder (the tool "
              "syncs each file it saves)\n",
              bytes20 / 20 / 1e6, kRounds);
  const std::vector<Runs> runs20 = Turns(
      "download.all_20x50mb",
      {{"tool N=1", kRounds, [&] { return ToolRun(loopback20, 1, work / "tool", nullptr); }},
       {"tool N=3", kRounds, [&] { return ToolRun(loopback20, 3, work / "tool", nullptr); }},
       {"curl", kRounds, [&] { return CurlRun(loopback20, work / "curl", true); }}});
  const Runs &one20 = runs20[0], &three20 = runs20[1], &curl20 = runs20[2];
  std::printf("download.all_20x50mb: N=1 %s  baseline curl loop (20 lookups + 20 downloads in 2 processes) %s  "
              "ratio of medians %.2f (goal <= 1.2), of bests %.2f\n",
              Summary(one20).c_str(), Summary(curl20).c_str(), one20.Median().seconds / curl20.Median().seconds,
              one20.Best() / curl20.Best());
  std::printf("download.all_20x50mb_n3: N=3 %s  baseline the same curl loop runs, median %.3f s  ratio of medians %.2f "
              "(goal <= 1.0), of bests %.2f\n",
              Summary(three20).c_str(), curl20.Median().seconds, three20.Median().seconds / curl20.Median().seconds,
              three20.Best() / curl20.Best());
  status |= !one20.EveryWhole(20, bytes20) || !three20.EveryWhole(20, bytes20) || !curl20.EveryWhole(20, bytes20);

  // A CDN that caps each connection: four bodies at once should take a quarter of one after another.
  std::printf("download.capped_20x50mb_sides: the 20 files of %.0f MB each from nginx on 127.0.0.1 at 10 MB/s a "
              "connection (limit_rate %s), written under /var/tmp; tool N=4: download-all with 同时下载数 4 (a lookup "
              "and a body a row), %d runs; xargs -P4: one curl per file, 4 at a time (`xargs -P4 -L1 curl`; each "
              "curl: HEAD, then -o file over the same connection), %d runs; curl one by one: the same 20 curl "
              "commands one after another (xargs -P1), %d runs; both curl sides end with an fsync of each file and the "
              "folder, as the tool syncs each file it saves\n",
              bytes20 / 20 / 1e6, kCappedRate, kCappedRounds, kCappedRounds, kCappedSequentialRounds);
  const fs::path argsFile = work / "curl_commands";
  const std::vector<Runs> capped = Turns(
      "download.capped_20x50mb",
      {{"tool N=4", kCappedRounds, [&] { return ToolRun(capped20, 4, work / "tool", nullptr); }},
       {"xargs -P4", kCappedRounds, [&] { return CurlEachRun(capped20, 4, work / "curl", argsFile); }},
       {"curl one by one", kCappedSequentialRounds,
        [&] { return CurlEachRun(capped20, 1, work / "curl", argsFile); }}});
  const Runs &toolCapped = capped[0], &xargsCapped = capped[1], &sequentialCapped = capped[2];
  std::printf("download.capped_20x50mb: N=4 %s  baseline xargs -P4 %s  ratio of medians %.2f (goal <= 1.05), of "
              "bests %.2f\n",
              Summary(toolCapped).c_str(), Summary(xargsCapped).c_str(),
              toolCapped.Median().seconds / xargsCapped.Median().seconds, toolCapped.Best() / xargsCapped.Best());
  std::printf("download.capped_20x50mb_sequential: N=4 median %.3f s  baseline curl one by one %s  ratio of medians "
              "%.2f (goal <= 0.3), of bests %.2f\n",
              toolCapped.Median().seconds, Summary(sequentialCapped).c_str(),
              toolCapped.Median().seconds / sequentialCapped.Median().seconds,
              toolCapped.Best() / sequentialCapped.Best());
  status |= !toolCapped.EveryWhole(20, bytes20) || !xargsCapped.EveryWhole(20, bytes20) ||
            !sequentialCapped.EveryWhole(20, bytes20);

  const std::vector<std::string> loopback1 = urls(one, false);
  const std::vector<Runs> runs1 =
      Turns("download.one_1gib", {{"tool", kRounds, [&] { return ToolRun(loopback1, 1, work / "tool", nullptr); }},
                                  {"curl", kRounds, [&] { return CurlRun(loopback1, work / "curl", false); }}});
  const Outcome tool1 = runs1[0].Median(), curl1 = runs1[1].Median();
  std::printf("download.one_1gib: median %.0f MB/s (%.0f MB in %.3f s, lookup included; best %.3f s)  baseline curl -o "
              "then fsync, median %.0f MB/s (%.0f MB in %.3f s, fsync %.3f s of it; best %.3f s)  ratio of medians "
              "%.2f (goal >= 0.9), of bests %.2f\n",
              MbPerSecond(tool1), tool1.bytes / 1e6, tool1.seconds, runs1[0].Best(), MbPerSecond(curl1),
              curl1.bytes / 1e6, curl1.seconds, curl1.syncSeconds, runs1[1].Best(),
              MbPerSecond(tool1) / MbPerSecond(curl1), runs1[1].Best() / runs1[0].Best());
  status |= !runs1[0].EveryWhole(1, bytesOf(one)) || !runs1[1].EveryWhole(1, bytesOf(one));
  fs::remove_all(work);
  return status;
}

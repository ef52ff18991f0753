// The hidden browser's start-up time and memory, as the program starts it: the system's Chromium through
// ChromiumBrowser::Start on a fresh 0700 profile (BrowserProfile in a new temporary data folder), round after round.
// Each round times, from the call to Start:
//   ready       onStarted(true): the process started, Browser.getVersion, attached to its page, page domains on;
//   loaded      the load event of today's profile page of the local fake service (127.0.0.1), asked at ready;
//   first list  the body of the page's first list answer in our hands (the listing's first page);
// then takes the proportional set size (PSS, from smaps_rollup) of every process the browser started, once the page
// has loaded and its first list answer is in. The bench is the subreaper of what the browser starts, so the helpers
// that leave the browser's tree (Chromium's crash handlers) still count, shown apart as "detached".
// --peak-every-ms=N also samples that sum every N ms through the round for its peak. It is off by default because
// it is not cheap: one sample takes about 30 ms of kernel time on the browser's eleven processes, and walks each
// one's page tables under its memory-map lock, which the browser starting beside it would otherwise have alone.
//
// The browser's flags are the only thing the options change; everything else is the program's own code path.
// The browser is started through a small launcher script that drops or adds flags and then execs the browser (the
// pid stays the browser's), in every case, so that the two sides of a comparison pay the same. The browser's own
// messages go to a log, shown when a round fails.
//
//   bench_browser_start [--rounds=N] [--flags-of=today|plain] [--drop-flag=NAME]... [--extra-flag=FLAG]...
//                       [--browser=PATH] [--peak-every-ms=N]
//
//   --flags-of=today   the flags of BrowserArguments as this build has them (the default);
//   --flags-of=plain   the same without --screen-info and --blink-settings, where present;
//   --drop-flag=NAME   drops NAME and NAME=... (repeatable); --extra-flag=FLAG adds FLAG (repeatable).
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fake_service/fake_video_service.h"
#include "fixtures/owner_thread_queue.h"
#include "fixtures/process_group.h"
#include "listing/list_request.h"
#include "platform/browser/browser_process.h"
#include "platform/browser/browser_profile.h"
#include "platform/browser/chromium_browser.h"

namespace {

using namespace tavrimo;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The flags --flags-of=plain leaves out: the screen and pointer the page is told of.
constexpr const char* kPlainDrops[] = {"--screen-info", "--blink-settings"};

struct Options {
  int rounds = 5;
  std::string flagsOf = "today";
  std::vector<std::string> drop;
  std::vector<std::string> extra;
  std::string browser;
  int peakEveryMs = 0;
};

// The owner thread's events (routines the browser posts from its threads, run on the main thread by RunUntil) and
// the rounds' temporary folders, as the browser tests have them.
using EventQueue = testing::TaskQueue;
struct TemporaryFolder : testing::TemporaryFolder {
  TemporaryFolder() : testing::TemporaryFolder("tavrimo-bench-") {}
};

bool IsFlag(const std::string& argument, const std::string& name) {
  return argument == name || argument.rfind(name + "=", 0) == 0;
}

bool AnyFlag(const std::vector<std::string>& arguments, const std::string& name) {
  return std::any_of(arguments.begin(), arguments.end(), [&](const std::string& a) { return IsFlag(a, name); });
}

std::string ShellQuoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string Joined(const std::vector<std::string>& words) {
  std::string line;
  for (const std::string& word : words) {
    if (!line.empty()) line += ' ';
    line += word.find_first_of(" '\"\\$") == std::string::npos && !word.empty() ? word : ShellQuoted(word);
  }
  return line;
}

// The launcher the browser is started through: the arguments the program gives, less the dropped flags and with
// the added ones, handed to the browser by exec.
bool WriteLauncher(const std::string& path, const std::string& log, const Options& options, std::string* error) {
  std::string script =
      "#!/bin/sh\n"
      "# bench_browser_start: the program's browser arguments, less the dropped flags and with the added ones.\n";
  if (!options.drop.empty()) {
    std::string patterns;
    for (const std::string& name : options.drop) {
      if (!patterns.empty()) patterns += '|';
      patterns += ShellQuoted(name) + "|" + ShellQuoted(name) + "=*";
    }
    script += "for argument do\n  shift\n  case $argument in\n    " + patterns +
              ") continue ;;\n  esac\n  set -- \"$@\" \"$argument\"\ndone\n";
  }
  script += "exec " + ShellQuoted(options.browser) + " \"$@\"";
  for (const std::string& flag : options.extra) script += " " + ShellQuoted(flag);
  script += " 2>>" + ShellQuoted(log) + "\n";
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << script;
  out.close();
  if (!out || ::chmod(path.c_str(), 0700) != 0) {
    *error = "cannot write the launcher " + path;
    return false;
  }
  return true;
}

std::vector<std::string> CommandLineOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> words;
  std::size_t at = 0;
  while (at < all.size()) {
    const std::size_t end = std::min(all.find('\0', at), all.size());
    words.push_back(all.substr(at, end - at));
    at = end + 1;
  }
  return words;
}

// The last lines of the file at path.
std::string TailOf(const std::string& path, std::size_t lines) {
  std::ifstream in(path);
  std::deque<std::string> last;
  std::string line;
  while (std::getline(in, line)) {
    last.push_back(line);
    if (last.size() > lines) last.pop_front();
  }
  std::string text;
  for (const std::string& kept : last) text += kept + "\n";
  return text;
}

// The processes the browser started and their PSS: its own tree, and those that left it for ours (their parent
// gone, they come to the bench, the subreaper).
// PSS splits in two: the anonymous and shared-memory part is the browser's alone, the file part (the program and
// its libraries) is shared with every other process mapping the same files, and so shrinks while other browsers run
// on the machine: others counts the processes running the same program file outside our tree.
struct Memory {
  long pssKib = 0;
  long anonKib = 0;  // Pss_Anon + Pss_Shmem
  long fileKib = 0;  // Pss_File
  int processes = 0;
  long detachedKib = 0;
  int detached = 0;
  int others = 0;
};

std::string ProgramOf(int pid) {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
  return error ? std::string() : program.string();
}

int OtherProcessesOf(const std::string& program, const std::vector<int>& ours) {
  if (program.empty()) return 0;
  int others = 0;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    const int pid = std::atoi(name.c_str());
    if (std::find(ours.begin(), ours.end(), pid) == ours.end() && ProgramOf(pid) == program) ++others;
  }
  return others;
}

Memory MeasureMemory(pid_t browser) {
  const std::vector<int> all = fixtures::ProcessTree(static_cast<int>(::getpid()));
  const std::vector<int> own = browser > 0 ? fixtures::ProcessTree(static_cast<int>(browser)) : std::vector<int>();
  Memory memory;
  for (std::size_t i = 1; i < all.size(); ++i) {  // all[0] is the bench
    const fixtures::ProcessMemory kib = fixtures::ProcessMemoryKib(all[i]);
    memory.pssKib += kib.pss;
    memory.anonKib += kib.pssAnon + kib.pssShmem;
    memory.fileKib += kib.pssFile;
    ++memory.processes;
    if (std::find(own.begin(), own.end(), all[i]) == own.end()) {
      memory.detachedKib += kib.pss;
      ++memory.detached;
    }
  }
  if (browser > 0) memory.others = OtherProcessesOf(ProgramOf(static_cast<int>(browser)), all);
  return memory;
}

// The highest PSS sum of the browser's processes, read every everyMs on a thread of its own until Stop.
class PeakSampler {
 public:
  explicit PeakSampler(int everyMs) {
    if (everyMs > 0) thread_ = std::thread([this, everyMs] { Loop(everyMs); });
  }
  ~PeakSampler() { Stop(); }
  PeakSampler(const PeakSampler&) = delete;
  PeakSampler& operator=(const PeakSampler&) = delete;

  void Stop() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable()) thread_.join();
  }
  // After Stop.
  long PeakKib() const { return peakKib_; }
  int Samples() const { return samples_; }
  double SampleMs() const { return samples_ > 0 ? spentMs_ / samples_ : 0; }

 private:
  void Loop(int everyMs) {
    std::unique_lock lock(mutex_);
    while (!stop_) {
      lock.unlock();
      const auto begun = Clock::now();
      const long kib = MeasureMemory(-1).pssKib;
      spentMs_ += std::chrono::duration<double, std::milli>(Clock::now() - begun).count();
      ++samples_;
      peakKib_ = std::max(peakKib_, kib);
      lock.lock();
      wake_.wait_for(lock, std::chrono::milliseconds(everyMs), [this] { return stop_; });
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  long peakKib_ = 0;
  int samples_ = 0;
  double spentMs_ = 0;
  std::thread thread_;
};

struct Round {
  double readyMs = 0;
  double loadedMs = 0;
  double firstListMs = 0;
  Memory memory;
  long peakKib = 0;
  int samples = 0;
  double sampleMs = 0;
  std::vector<std::string> toolArguments;  // what the program asked for, after the launcher
  std::vector<std::string> running;        // the browser's command line as /proc shows it
  std::string userAgent;
};

double MsSince(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

// Reaps what the bench inherited and waits until none of the browser's processes is left, so that a round never
// counts the last one's.
bool WaitForNoChildren(std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  for (;;) {
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    if (fixtures::ProcessTree(static_cast<int>(::getpid())).size() <= 1) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
}

bool RunRound(const Options& options, const std::string& launcher, fake::FakeVideoService& service, Round* round,
              std::string* error) {
  TemporaryFolder data;
  if (data.Path().empty()) {
    *error = "cannot make a temporary folder";
    return false;
  }
  devtools::BrowserProfile profile(data.Path());
  if (profile.Directory().empty()) {
    *error = "no profile: " + profile.Error();
    return false;
  }
  struct stat info {};
  if (::stat(profile.Directory().c_str(), &info) != 0 || (info.st_mode & 07777) != 0700) {
    *error = "the profile " + profile.Directory() + " is not 0700";
    return false;
  }
  devtools::BrowserStartOptions start;  // as the program starts it where no window tells the screen
  start.profileDirectory = profile.Directory();
  start.noSandbox = ::geteuid() == 0;
  round->toolArguments = devtools::BrowserArguments(start);

  const std::string page = service.ProfileLink(fake::kDemoSecUidToday);
  EventQueue queue;
  ChromiumBrowser browser([&queue](std::function<void()> routine) { queue.Post(std::move(routine)); });
  std::optional<Clock::time_point> ready, loaded, firstList;
  bool failed = false;
  std::string firstBody;
  browser.answerWanted = [](const std::string& address) { return IsListRequest(address); };
  browser.onStarted = [&](bool started) {
    if (!started) {
      failed = true;
      return;
    }
    ready = Clock::now();
    browser.SetListing(1);
    browser.Navigate(page);
  };
  browser.onLoaded = [&](const std::string& address) {
    if (!loaded && address == page) loaded = Clock::now();
  };
  browser.onAnswer = [&](const std::string&, const std::string& body) {
    if (firstList) return;
    firstList = Clock::now();
    firstBody = body;
  };
  browser.onLost = [&] { failed = true; };

  PeakSampler sampler(options.peakEveryMs);
  const Clock::time_point begun = Clock::now();
  if (!browser.Start(launcher, start)) {
    *error = "Start: " + browser.StartError();
    return false;
  }
  const bool done = queue.RunUntil([&] { return failed || (ready && loaded && firstList); }, 60s);
  if (failed || !done) {
    *error = failed ? "the browser failed: " + browser.StartError()
                    : std::string("no ") + (!ready ? "start" : !loaded ? "load event" : "list answer") + " in 60 s";
    browser.Close();
    return false;
  }
  if (firstBody.find("\"aweme_list\"") == std::string::npos) {
    *error = "the first list answer was unreadable or not a list: " + firstBody.substr(0, 80);
    browser.Close();
    return false;
  }
  round->memory = MeasureMemory(browser.ProcessId());
  sampler.Stop();
  round->peakKib = std::max(sampler.PeakKib(), round->memory.pssKib);
  round->samples = sampler.Samples();
  round->sampleMs = sampler.SampleMs();
  round->readyMs = MsSince(begun, *ready);
  round->loadedMs = MsSince(begun, *loaded);
  round->firstListMs = MsSince(begun, *firstList);
  round->running = CommandLineOf(browser.ProcessId());
  round->userAgent = browser.UserAgent();
  browser.Close();
  if (!WaitForNoChildren(10s)) {
    *error = "the browser's processes were still there 10 s after it closed";
    return false;
  }
  // The launcher must have done what was asked: the check that the two sides differ in their flags.
  for (const std::string& name : options.drop) {
    if (AnyFlag(round->running, name)) {
      *error = name + " is still on the browser's command line (added by the system's own launcher?)";
      return false;
    }
  }
  for (const std::string& flag : options.extra) {
    if (std::find(round->running.begin(), round->running.end(), flag) == round->running.end()) {
      *error = flag + " did not reach the browser's command line";
      return false;
    }
  }
  return true;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Spread {
  double median, min, max;
};

Spread SpreadOf(const std::vector<Round>& rounds, const std::function<double(const Round&)>& field) {
  std::vector<double> values;
  for (const Round& round : rounds) values.push_back(field(round));
  return {Median(values), *std::min_element(values.begin(), values.end()),
          *std::max_element(values.begin(), values.end())};
}

// The system's load averages over 1, 5 and 15 minutes: what else ran beside the rounds.
std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

std::string CpusOfThisProcess() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) != 0) return "?";
  std::string list;
  int count = 0;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (!CPU_ISSET(cpu, &set)) continue;
    int last = cpu;
    while (last + 1 < CPU_SETSIZE && CPU_ISSET(last + 1, &set)) ++last;
    count += last - cpu + 1;
    list += (list.empty() ? "" : ",") + std::to_string(cpu) + (last > cpu ? "-" + std::to_string(last) : "");
    cpu = last;
  }
  return std::to_string(count) + " (" + list + ")";
}

// True when argument is name=value, with value in *value.
bool Take(const std::string& argument, const char* name, std::string* value) {
  const std::string prefix = std::string(name) + "=";
  if (argument.rfind(prefix, 0) != 0) return false;
  *value = argument.substr(prefix.size());
  return true;
}

bool ParseOptions(int argc, char** argv, Options* options) {
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    std::string v;
    if (Take(argument, "--rounds", &v)) {
      options->rounds = std::atoi(v.c_str());
      if (options->rounds < 1) return false;
    } else if (Take(argument, "--flags-of", &v)) {
      if (v != "today" && v != "plain") return false;
      options->flagsOf = v;
    } else if (Take(argument, "--drop-flag", &v)) {
      if (v.rfind("--", 0) != 0) return false;
      options->drop.push_back(v);
    } else if (Take(argument, "--extra-flag", &v)) {
      if (v.rfind("--", 0) != 0) return false;
      options->extra.push_back(v);
    } else if (Take(argument, "--browser", &v)) {
      options->browser = v;
    } else if (Take(argument, "--peak-every-ms", &v)) {
      options->peakEveryMs = std::atoi(v.c_str());
      if (options->peakEveryMs < 0) return false;
    } else {
      return false;
    }
  }
  if (options->flagsOf == "plain") {
    for (const char* name : kPlainDrops) options->drop.push_back(name);
  }
  // The launcher adds after it drops: a flag both dropped and added would be asked for both ways.
  for (const std::string& name : options->drop) {
    if (AnyFlag(options->extra, name)) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, &options)) {
    std::fprintf(stderr,
                 "usage: %s [--rounds=N] [--flags-of=today|plain] [--drop-flag=--NAME]... [--extra-flag=--FLAG]...\n"
                 "          [--browser=PATH] [--peak-every-ms=N (0: no peak)]\n",
                 argv[0]);
    return 2;
  }
  if (options.browser.empty()) options.browser = devtools::FindBrowserExecutable();
  if (options.browser.empty()) {
    std::fprintf(stderr, "no browser: install chromium or name it with TAVRIMO_BROWSER or --browser\n");
    return 1;
  }
  // Helpers that leave the browser's tree come to us instead of to init, so that their memory is counted and
  // their end is seen before the next round.
  ::prctl(PR_SET_CHILD_SUBREAPER, 1);

  TemporaryFolder tools;
  const std::string launcher = tools.Path() + "/browser";
  const std::string log = tools.Path() + "/browser.log";
  std::string error;
  if (tools.Path().empty() || !WriteLauncher(launcher, log, options, &error)) {
    std::fprintf(stderr, "%s\n", error.empty() ? "cannot make a temporary folder" : error.c_str());
    return 1;
  }

  fake::FakeVideoService service;
  service.CloseEachConnection();
  service.AddUser(fake::kDemoSecUidToday, fake::DemoUserToday(100));
  if (!service.Start()) {
    std::fprintf(stderr, "the fake service did not start\n");
    return 1;
  }

  const std::string loadBefore = LoadAverage();
  std::vector<Round> rounds;
  std::printf("%5s %9s %9s %13s %8s %9s %8s %8s %5s %13s %6s\n", "round", "start_ms", "loaded_ms", "first_list_ms",
              "pss_mib", "anon+shm", "file", "peak_mib", "procs", "detached", "others");
  std::fflush(stdout);
  for (int r = 1; r <= options.rounds; ++r) {
    Round round;
    if (!RunRound(options, launcher, service, &round, &error)) {
      std::fprintf(stderr, "round %d: %s\nthe browser's last messages:\n%s", r, error.c_str(), TailOf(log, 20).c_str());
      return 1;
    }
    std::printf("%5d %9.0f %9.0f %13.0f %8.1f %9.1f %8.1f %8.1f %5d %2d, %4.1f MiB %6d\n", r, round.readyMs,
                round.loadedMs, round.firstListMs, round.memory.pssKib / 1024.0, round.memory.anonKib / 1024.0,
                round.memory.fileKib / 1024.0, round.peakKib / 1024.0, round.memory.processes, round.memory.detached,
                round.memory.detachedKib / 1024.0, round.memory.others);
    std::fflush(stdout);
    rounds.push_back(std::move(round));
  }

  const Spread ready = SpreadOf(rounds, [](const Round& r) { return r.readyMs; });
  const Spread loaded = SpreadOf(rounds, [](const Round& r) { return r.loadedMs; });
  const Spread list = SpreadOf(rounds, [](const Round& r) { return r.firstListMs; });
  const Spread pss = SpreadOf(rounds, [](const Round& r) { return r.memory.pssKib / 1024.0; });
  const Spread anon = SpreadOf(rounds, [](const Round& r) { return r.memory.anonKib / 1024.0; });
  const Spread file = SpreadOf(rounds, [](const Round& r) { return r.memory.fileKib / 1024.0; });
  const Spread peak = SpreadOf(rounds, [](const Round& r) { return r.peakKib / 1024.0; });
  const Spread others = SpreadOf(rounds, [](const Round& r) { return r.memory.others; });
  const Spread procs = SpreadOf(rounds, [](const Round& r) { return r.memory.processes; });
  const auto row = [&](const char* name, double Spread::*which) {
    std::printf("%5s %9.0f %9.0f %13.0f %8.1f %9.1f %8.1f %8.1f %5.0f %13s %6.0f\n", name, ready.*which,
                loaded.*which, list.*which, pss.*which, anon.*which, file.*which, peak.*which, procs.*which, "",
                others.*which);
  };
  row("med", &Spread::median);
  row("min", &Spread::min);
  row("max", &Spread::max);

  const Round& first = rounds.front();
  std::vector<std::string> dropped;
  for (const std::string& name : options.drop) {
    if (AnyFlag(first.toolArguments, name)) dropped.push_back(name);
  }
  std::printf("\nflags: %s%s%s\n", options.flagsOf.c_str(),
              options.drop.empty() ? "" : "; dropped where present: ",
              options.drop.empty() ? "" : (dropped.empty() ? "none was present" : Joined(dropped).c_str()));
  if (!options.extra.empty()) std::printf("added: %s\n", Joined(options.extra).c_str());
  std::printf("the program's command line (round 1): %s %s\n", options.browser.c_str(),
              Joined(first.toolArguments).c_str());
  std::printf("the browser's command line as it runs (round 1, /proc/<pid>/cmdline): %s\n",
              Joined(first.running).c_str());
  std::printf("user agent: %s\n", first.userAgent.c_str());
  char peakNote[160] = "not sampled";
  if (options.peakEveryMs > 0) {
    std::snprintf(peakNote, sizeof peakNote, "sampled every %d ms, %d samples in round 1, %.2f ms a sample",
                  options.peakEveryMs, first.samples, first.sampleMs);
  }
  const std::string cpus = CpusOfThisProcess();
  std::printf("cpus: %s; peak: %s\n", cpus.c_str(), peakNote);
  std::printf("load average: %s before the rounds, %s after\n", loadBefore.c_str(), LoadAverage().c_str());

  // One line a figure, for scripts/bench.sh.
  const std::string about = std::to_string(rounds.size()) + " rounds, flags " + options.flagsOf + ", cpus " + cpus;
  std::printf("browser_start.start_to_ready_ms: %.0f (median; min %.0f, max %.0f; %s)\n", ready.median, ready.min,
              ready.max, about.c_str());
  std::printf("browser_start.start_to_page_loaded_ms: %.0f (median; min %.0f, max %.0f)\n", loaded.median,
              loaded.min, loaded.max);
  std::printf("browser_start.start_to_first_list_ms: %.0f (median; min %.0f, max %.0f)\n", list.median, list.min,
              list.max);
  std::printf("browser_start.pss_after_first_list_mib: %.1f (median; min %.1f, max %.1f; %.0f processes; "
              "anon+shmem %.1f, file %.1f; at most %.0f other processes of the same program running)\n",
              pss.median, pss.min, pss.max, procs.median, anon.median, file.median, others.max);
  if (options.peakEveryMs > 0) {
    std::printf("browser_start.peak_pss_mib: %.1f (median; min %.1f, max %.1f)\n", peak.median, peak.min, peak.max);
  }
  return 0;
}

// Download throughput of RequestObjectFetch: one large body (1 GiB unless a size in MiB is given) with one 302 in
// front, served over loopback from a fixed buffer, fetched in the same run by the curl command-line tool
// (curl -s -L -o /dev/null URL) and by RequestObjectFetch. Prints both rates, their ratio and the peak memory.
//
//   bench_net [size-in-MiB] [rounds]
#include <httplib.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "net/request_object_fetch.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kServeBufferBytes = 1 << 20;

// Seconds the curl tool took for the URL; negative when it failed.
double CurlToolSeconds(const std::string& url) {
  std::vector<std::string> args = {"curl", "-s", "-L", "-o", "/dev/null", url};
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  Clock::time_point start = Clock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, "curl", nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return std::chrono::duration<double>(Clock::now() - start).count();
}

long ThreadMinorFaults() {
  rusage usage{};
  return getrusage(RUSAGE_THREAD, &usage) == 0 ? usage.ru_minflt : 0;
}

// Seconds RequestObjectFetch took; negative when the body did not arrive whole. *faults gets the page faults the
// fetching thread took itself (the rest were taken ahead of it by the page warmer).
double FetchSeconds(const std::string& url, std::size_t expectedBytes, long* faults) {
  long faultsBefore = ThreadMinorFaults();
  Clock::time_point start = Clock::now();
  tavrimo::ByteSet body = tavrimo::RequestObjectFetch(url);
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  *faults = ThreadMinorFaults() - faultsBefore;
  return body.size() == expectedBytes ? seconds : -1;
}

// Seconds to fill fresh memory of that size the way a body is filled (reserve, then append 256 KB pieces): what
// holding the body costs on this machine before any network work.
double FreshMemorySeconds(std::size_t bytes) {
  std::vector<std::uint8_t> piece(256 * 1024, 0x5A);
  std::vector<std::uint8_t> buffer;
  Clock::time_point start = Clock::now();
  buffer.reserve(bytes);
  while (buffer.size() < bytes) {
    std::size_t count = std::min(piece.size(), bytes - buffer.size());
    buffer.insert(buffer.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(count));
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// A "VmHWM:" style line of /proc/self/status, in MiB.
double StatusMiB(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(key, 0) == 0) return std::atof(line.c_str() + std::string(key).size()) / 1024.0;
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t sizeMiB = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1024;
  int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
  if (sizeMiB == 0 || rounds < 1) {
    std::fprintf(stderr, "usage: bench_net [size-in-MiB] [rounds]\n");
    return 2;
  }
  const std::size_t bodyBytes = sizeMiB << 20;

  std::vector<char> pattern(kServeBufferBytes);
  for (std::size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<char>(i * 131 % 251);
  httplib::Server server;
  server.Get("/start", [](const httplib::Request&, httplib::Response& response) {
    response.status = 302;
    response.set_header("Location", "/body");
    response.set_content("moved", "text/plain");
  });
  server.Get("/body", [&](const httplib::Request&, httplib::Response& response) {
    response.set_content_provider(bodyBytes, "application/octet-stream",
                                  [&](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                    std::size_t at = offset % pattern.size();
                                    std::size_t count = std::min(length, pattern.size() - at);
                                    return sink.write(pattern.data() + at, count);
                                  });
  });
  int port = server.bind_to_any_port("127.0.0.1");
  if (port <= 0) {
    std::fprintf(stderr, "cannot bind a loopback port\n");
    return 1;
  }
  std::thread serving([&] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/start";

  std::printf("body %zu MiB behind one 302, %d rounds, best of each\n", sizeMiB, rounds);
  double bestCurl = 1e30;
  double bestFetch = 1e30;
  bool failed = false;
  for (int round = 0; round < rounds; ++round) {
    double curl = CurlToolSeconds(url);
    long faults = 0;
    double fetch = FetchSeconds(url, bodyBytes, &faults);
    std::printf(
        "  round %d: curl tool %.3f s, RequestObjectFetch %.3f s (page faults in the fetching thread: %ld of "
        "%zu pages)\n",
        round + 1, curl, fetch, faults, bodyBytes / 4096);
    if (curl < 0 || fetch < 0) failed = true;
    if (curl > 0) bestCurl = std::min(bestCurl, curl);
    if (fetch > 0) bestFetch = std::min(bestFetch, fetch);
  }
  server.stop();
  serving.join();
  if (failed) {
    std::printf("a transfer failed\n");
    return 1;
  }
  double mib = static_cast<double>(sizeMiB);
  double fill = FreshMemorySeconds(bodyBytes);
  std::printf("net.fetch_1gib_rate: %.1f MiB/s  baseline curl tool %.1f MiB/s  ratio %.3f (goal >= 1.0, floor 0.9)\n",
              mib / bestFetch, mib / bestCurl, bestCurl / bestFetch);
  std::printf("net.fresh_memory_fill: %.3f s for the body's size (%.1f MiB/s), a cost the curl tool writing to "
              "/dev/null does not pay\n", fill, mib / fill);
  std::printf("net.peak_memory: %.1f MiB VmHWM (the body is held whole in memory by design)\n", StatusMiB("VmHWM:"));
  return 0;
}

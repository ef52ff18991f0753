// The browser's own output: whatever the started program writes on its stdout and stderr lands in the log file, none
// of it on the tool's terminal; a start keeps the last log beside the new one, a flood is cut at the limit without
// ever blocking the writer, and the log's place follows the cache folder.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "fixtures/owner_thread_queue.h"
#include "platform/browser/browser_output_log.h"
#include "platform/browser/browser_process.h"

namespace tavrimo::devtools {
namespace {

using tavrimo::testing::TemporaryFolder;

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs `sh -c script` as the browser is run, its output into log (limit bytes kept); returns what this process's own
// stderr showed meanwhile. The writer must end by itself within 10 s.
std::string RunWithLog(const std::string& script, const std::string& log, std::size_t limit = kBrowserLogLimit) {
  ::testing::internal::CaptureStderr();
  StartedProcess started = StartBrowserProcess("/bin/sh", {"-c", script}, log, limit);
  EXPECT_GT(started.pid, 0) << started.error;
  EXPECT_TRUE(WaitForExit(started.pid, 10000)) << "the writer blocked on its output";
  started.output.reset();  // as the browser's owner does once the process has ended
  return ::testing::internal::GetCapturedStderr();
}

TEST(BrowserOutputLog, BothStreamsGoToTheLogAndNoneToTheTerminal) {
  TemporaryFolder cache;
  const std::string log = cache.Path() + "/tavrimo/browser.log";  // a folder that is not there yet
  const std::string terminal =
      RunWithLog("echo 'on stdout'; echo '[1:1:ERROR:gpu_init.cc] on stderr' >&2; sh -c 'echo helper >&2'", log);
  EXPECT_EQ(terminal, "");
  EXPECT_EQ(Slurp(log), "on stdout\n[1:1:ERROR:gpu_init.cc] on stderr\nhelper\n");
  struct stat folder {};
  ASSERT_EQ(::stat((cache.Path() + "/tavrimo").c_str(), &folder), 0);
  EXPECT_EQ(folder.st_mode & 0777, 0700u);
}

TEST(BrowserOutputLog, EachStartBeginsANewLogAndKeepsTheLastOne) {
  TemporaryFolder cache;
  const std::string log = cache.Path() + "/browser.log";
  RunWithLog("echo first", log);
  RunWithLog("echo second", log);
  RunWithLog("echo third", log);
  EXPECT_EQ(Slurp(log), "third\n");
  EXPECT_EQ(Slurp(log + ".1"), "second\n");
}

TEST(BrowserOutputLog, AFloodIsCutAtTheLimitAndNeverBlocksTheWriter) {
  TemporaryFolder cache;
  const std::string log = cache.Path() + "/browser.log";
  constexpr std::size_t kLimit = 64 * 1024;
  // 2 MB on stderr, far beyond the pipe's buffer: a writer nobody reads from would block forever.
  const std::string terminal =
      RunWithLog("echo start >&2; head -c 2000000 /dev/zero | tr '\\000' x >&2; echo end", log, kLimit);
  EXPECT_EQ(terminal, "");
  const std::string kept = Slurp(log);
  EXPECT_LE(kept.size(), kLimit);
  EXPECT_GT(kept.size(), kLimit - 200);
  EXPECT_EQ(kept.rfind("start\nxxxx", 0), 0u);
  EXPECT_NE(kept.find("the browser log is full"), std::string::npos);
  EXPECT_EQ(kept.find("end"), std::string::npos) << "nothing after the cut";
}

TEST(BrowserOutputLog, AWriterThatGoesOnDoesNotHoldItsOwner) {
  TemporaryFolder cache;
  const std::string log = cache.Path() + "/browser.log";
  // A helper left writing without end (its group not killed): ending the log must still return at once.
  StartedProcess started = StartBrowserProcess("/bin/sh", {"-c", "yes flood"}, log, 4096);
  ASSERT_GT(started.pid, 0) << started.error;
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const auto before = std::chrono::steady_clock::now();
  started.output.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(2));
  KillProcessGroup(started.pid);
  EXPECT_LE(Slurp(log).size(), 4096u);
  EXPECT_EQ(Slurp(log).rfind("flood\nflood\n", 0), 0u);
}

TEST(BrowserOutputLog, WithoutALogTheOutputIsDroppedNotShown) {
  TemporaryFolder cache;
  EXPECT_EQ(RunWithLog("echo out; echo err >&2", ""), "");
  // A log that cannot be made (its folder is a file) drops the output the same way.
  std::ofstream(cache.Path() + "/file") << "x";
  EXPECT_EQ(RunWithLog("echo out; echo err >&2", cache.Path() + "/file/browser.log"), "");
}

TEST(BrowserOutputLog, ItsPlaceFollowsTheCacheFolder) {
  struct Case {
    const char* cache;  // XDG_CACHE_HOME, nullptr for unset
    const char* home;   // HOME, nullptr for unset
    std::string expected;
  };
  const Case cases[] = {
      {"/c", "/h", "/c/tavrimo/browser.log"},
      {nullptr, "/h", "/h/.cache/tavrimo/browser.log"},
      {"relative/c", "/h", "/h/.cache/tavrimo/browser.log"},  // only an absolute cache folder counts
      {"", "/h", "/h/.cache/tavrimo/browser.log"},
      {nullptr, nullptr, ""},
  };
  const std::string savedHome = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "";
  for (const Case& c : cases) {
    c.cache != nullptr ? ::setenv("XDG_CACHE_HOME", c.cache, 1) : ::unsetenv("XDG_CACHE_HOME");
    c.home != nullptr ? ::setenv("HOME", c.home, 1) : ::unsetenv("HOME");
    EXPECT_EQ(BrowserLogPath(), c.expected) << (c.cache ? c.cache : "(unset)") << " " << (c.home ? c.home : "(unset)");
  }
  ::unsetenv("XDG_CACHE_HOME");
  ::setenv("HOME", savedHome.c_str(), 1);
}

}  // namespace
}  // namespace tavrimo::devtools

// Download workers ask the system's browser for cookies while it ends: killed and started again, then closed. Every
// lookup returns, with the header or with an error, and none touches the pipe of a browser that has gone; run under
// AddressSanitizer and ThreadSanitizer too.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "browser_test_support.h"

namespace tavrimo {
namespace {

using namespace std::chrono_literals;
using testing::BrowserUnderTest;

// Threads asking for the cookies of address in a loop, as the download workers of a run do, until stopped.
class CookieLookups {
 public:
  CookieLookups(const ChromiumBrowser& browser, const std::string& address, int threads) {
    failedBy_.resize(static_cast<std::size_t>(threads));
    for (int i = 0; i < threads; ++i) {
      threads_.emplace_back([this, &browser, address, i] {
        while (!stop_) {
          const auto start = std::chrono::steady_clock::now();
          const Result<std::string> header = browser.CookiesFor(address);
          const auto took = std::chrono::steady_clock::now() - start;
          std::lock_guard lock(mutex_);
          longest_ = std::max(longest_, took);
          if (header.Ok()) {
            ++succeeded_;
          } else {
            ++failed_;
            ++failedBy_[static_cast<std::size_t>(i)];
            errors_.insert(header.Error());
          }
        }
      });
    }
  }
  ~CookieLookups() { Stop(); }
  void Stop() {
    stop_ = true;
    for (std::thread& thread : threads_) {
      if (thread.joinable()) thread.join();
    }
  }
  std::uint64_t Succeeded() const {
    std::lock_guard lock(mutex_);
    return succeeded_;
  }
  std::uint64_t Failed() const {
    std::lock_guard lock(mutex_);
    return failed_;
  }
  // Failed lookups of each thread.
  std::vector<std::uint64_t> FailedByThread() const {
    std::lock_guard lock(mutex_);
    return failedBy_;
  }
  // Every thread has failed a lookup since before was read: none has one in flight from earlier.
  bool EachFailedSince(const std::vector<std::uint64_t>& before) const {
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < failedBy_.size(); ++i) {
      if (failedBy_[i] <= before[i]) return false;
    }
    return true;
  }
  std::set<std::string> Errors() const {
    std::lock_guard lock(mutex_);
    return errors_;
  }
  std::chrono::steady_clock::duration Longest() const {
    std::lock_guard lock(mutex_);
    return longest_;
  }

 private:
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::uint64_t succeeded_ = 0;
  std::uint64_t failed_ = 0;
  std::vector<std::uint64_t> failedBy_;
  std::set<std::string> errors_;
  std::chrono::steady_clock::duration longest_{};
  std::vector<std::thread> threads_;
};

TEST(CookieLookupRaceTest, LookupsWhileTheBrowserIsKilledClosedAndStartedAgainEndWithoutTouchingItsPipe) {
  BrowserUnderTest b;
  ASSERT_TRUE(b.Ready()) << b.browser.StartError();
  constexpr int kThreads = 4;
  constexpr int kRounds = 6;
  constexpr std::uint64_t kLookups = 40;  // answered lookups before each ending, so that some are in flight at it
  bool lost = false;
  b.browser.onLost = [&] { lost = true; };
  CookieLookups lookups(b.browser, "http://127.0.0.1:9/media/1", kThreads);
  // Each round ends the browser with lookups in flight, by turns killed from outside (it died during a run) and
  // closed (the tool quits), and starts it again.
  for (int round = 0; round < kRounds; ++round) {
    const bool killed = round % 2 == 0;
    SCOPED_TRACE(std::string(killed ? "killed" : "closed") + " in round " + std::to_string(round));
    const std::uint64_t answered = lookups.Succeeded();
    ASSERT_TRUE(b.queue.RunUntil([&] { return lookups.Succeeded() >= answered + kLookups; }));
    if (killed) {
      lost = false;
      ASSERT_EQ(::kill(b.browser.ProcessId(), SIGKILL), 0);
      ASSERT_TRUE(b.queue.RunUntil([&] { return lost; }));
    } else {
      b.browser.Close();
    }
    // Once each thread has failed a lookup, none has one in flight from before the end, and every later one fails.
    const std::vector<std::uint64_t> failedAtEnd = lookups.FailedByThread();
    ASSERT_TRUE(b.queue.RunUntil([&] { return lookups.EachFailedSince(failedAtEnd); }));
    const std::uint64_t answeredAfterEnd = lookups.Succeeded();
    const std::uint64_t failedAfterEnd = lookups.Failed();
    ASSERT_TRUE(b.queue.RunUntil([&] { return lookups.Failed() >= failedAfterEnd + kLookups; }));
    EXPECT_EQ(lookups.Succeeded(), answeredAfterEnd) << "no lookup is answered while the browser is gone";
    b.started = 0;
    ASSERT_TRUE(b.browser.Start(devtools::FindBrowserExecutable(), b.profile.Directory(),
                                {.noSandbox = ::geteuid() == 0}));
    ASSERT_TRUE(b.queue.RunUntil([&] { return b.started != 0; }));
    ASSERT_TRUE(b.Ready()) << b.browser.StartError();
  }
  b.browser.Close();
  lookups.Stop();
  // None waited for longer than a command's time-out (10 s) and some room, or ended in that time-out: a browser
  // that ends fails what waits on it at once.
  EXPECT_LT(lookups.Longest(), 12s);
  EXPECT_EQ(lookups.Errors().count("timed out"), 0u);
  EXPECT_EQ(lookups.Errors().count("browser closed"), 1u) << "some lookups were in flight at an end";
}

}  // namespace
}  // namespace tavrimo

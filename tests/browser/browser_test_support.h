// Helpers of the browser tests: a queue that stands in for the GUI thread's events, and a real browser on a
// temporary profile, driven from the test's own thread.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/browser/browser_process.h"
#include "platform/browser/browser_profile.h"
#include "platform/browser/chromium_browser.h"

namespace tavrimo::testing {

// Routines posted from any thread, run on the thread that calls RunUntil.
class TaskQueue {
 public:
  void Post(std::function<void()> routine) {
    {
      std::lock_guard lock(mutex_);
      tasks_.push_back(std::move(routine));
    }
    changed_.notify_one();
  }
  // Runs posted routines until done() holds or limit has passed; returns done(). done() is asked after every
  // routine and at least every 10 ms, since what it reads may change without a routine (a server's counters).
  bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      const auto now = std::chrono::steady_clock::now();
      if (now >= deadline) return done();
      std::function<void()> task;
      {
        std::unique_lock lock(mutex_);
        const auto wake = std::min(deadline, now + std::chrono::milliseconds(10));
        if (!changed_.wait_until(lock, wake, [this] { return !tasks_.empty(); })) continue;
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      task();
    }
    return true;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> tasks_;
};

// A folder of its own below the system's temporary folder, removed with the object.
class TemporaryFolder {
 public:
  TemporaryFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tavrimo-test-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
  }
  ~TemporaryFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// A started browser on its own profile; ASSERT on Ready() before use.
class BrowserUnderTest {
 public:
  BrowserUnderTest()
      : profile(data.Path()), browser([this](std::function<void()> routine) { queue.Post(std::move(routine)); }) {
    browser.onStarted = [this](bool ok) { started = ok ? 1 : -1; };
    if (browser.Start(devtools::FindBrowserExecutable(), profile.Directory(), {.noSandbox = ::geteuid() == 0})) {
      queue.RunUntil([this] { return started != 0; });
    }
  }
  bool Ready() const { return browser.CurrentState() == ChromiumBrowser::State::kReady; }

  // Opens address and waits for its load event.
  bool Open(const std::string& address) {
    const std::uint64_t before = browser.LoadsFinished();
    browser.Navigate(address);
    return queue.RunUntil([&] { return browser.LoadsFinished() > before; });
  }
  // The value of expression in the page, as JSON text ("" on failure).
  std::string Run(const std::string& expression) {
    std::string value;
    bool done = false;
    browser.Evaluate(expression, [&](const std::string& json) {
      value = json;
      done = true;
    });
    EXPECT_TRUE(queue.RunUntil([&] { return done; })) << expression;
    return value;
  }

  TemporaryFolder data;
  devtools::BrowserProfile profile;
  TaskQueue queue;
  ChromiumBrowser browser;
  int started = 0;
};

}  // namespace tavrimo::testing

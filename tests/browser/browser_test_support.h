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

#include "fixtures/owner_thread_queue.h"
#include "platform/browser/browser_process.h"
#include "platform/browser/browser_profile.h"
#include "platform/browser/chromium_browser.h"

namespace tavrimo::testing {

// A started browser on its own profile; ASSERT on Ready() before use.
class BrowserUnderTest {
 public:
  BrowserUnderTest()
      : profile(data.Path()), browser([this](std::function<void()> routine) { queue.Post(std::move(routine)); }) {
    browser.onStarted = [this](bool ok) { started = ok ? 1 : -1; };
    if (browser.Start(devtools::FindBrowserExecutable(), profile.Directory(), ::geteuid() == 0)) {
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

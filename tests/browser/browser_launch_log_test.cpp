// The system's browser as the program starts it: its own messages (here made many with its verbose logging) land in
// browser.log in the cache folder, and the tool's terminal shows none of them.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>

#include "fixtures/owner_thread_queue.h"
#include "platform/browser/browser_launcher.h"
#include "platform/browser/browser_process.h"
#include "platform/browser/chromium_browser.h"

namespace tavrimo {
namespace {

using testing::TaskQueue;
using testing::TemporaryFolder;

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(BrowserLaunchLog, TheBrowsersOwnLinesGoToTheCacheFolderNotTheTerminal) {
  const std::string chromium = devtools::FindBrowserExecutable();
  ASSERT_FALSE(chromium.empty()) << "no browser installed";
  TemporaryFolder work;
  // The browser the program finds, started through a wrapper that adds a line of its own and the browser's verbose
  // logging, so that there are surely lines to place.
  const std::string wrapper = work.Path() + "/chromium-verbose";
  std::ofstream(wrapper) << "#!/bin/sh\necho 'wrapper line on stderr' >&2\nexec '" << chromium
                         << "' --enable-logging=stderr --v=1 \"$@\"\n";
  ASSERT_EQ(::chmod(wrapper.c_str(), 0755), 0);
  ::setenv("TAVRIMO_BROWSER", wrapper.c_str(), 1);
  ::setenv("XDG_CACHE_HOME", (work.Path() + "/cache").c_str(), 1);

  ::testing::internal::CaptureStderr();
  {
    TaskQueue queue;
    ChromiumBrowser browser([&queue](std::function<void()> routine) { queue.Post(std::move(routine)); });
    int started = 0;
    browser.onStarted = [&](bool ok) { started = ok ? 1 : -1; };
    BrowserLauncher launcher(work.Path() + "/data");
    ASSERT_TRUE(launcher.Start(browser, BrowserLaunch{}));
    ASSERT_TRUE(queue.RunUntil([&] { return started != 0; }));
    EXPECT_EQ(started, 1) << browser.StartError();
    browser.Navigate("about:blank");
    queue.RunUntil([] { return false; }, std::chrono::milliseconds(500));
    browser.Close();
  }
  const std::string terminal = ::testing::internal::GetCapturedStderr();
  ::unsetenv("TAVRIMO_BROWSER");

  const std::string log = Slurp(work.Path() + "/cache/tavrimo/browser.log");
  EXPECT_NE(log.find("wrapper line on stderr"), std::string::npos) << log.substr(0, 2000);
  // Chromium's own log lines: "[pid:tid:MMDD/hhmmss.uuuuuu:VERBOSE1:file.cc(line)] ...".
  EXPECT_NE(log.find(":VERBOSE1:"), std::string::npos) << log.substr(0, 2000);
  EXPECT_EQ(terminal.find("wrapper line"), std::string::npos) << terminal;
  EXPECT_EQ(terminal.find(":VERBOSE1:"), std::string::npos) << terminal;
  EXPECT_EQ(terminal.find(":INFO:"), std::string::npos) << terminal;
  EXPECT_EQ(terminal.find(":ERROR:"), std::string::npos) << terminal;
}

}  // namespace
}  // namespace tavrimo

// The page sees a person's browser: one page of the fake, opened by the tool's hidden browser and by the same system
// Chromium started as a person starts it (a window on this X display, a fresh profile, no flags of ours), reads
// every value a page can read of its browser, and the two must agree, but for what the tool sets on purpose (Chinese
// first among the languages). Runs on a real X server (xvfb-run), so that the person's browser has a window and the
// tool's main window a real screen.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <cstdio>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "e2e_app.h"
#include "platform/browser/browser_process.h"
#include "platform/browser/chromium_browser.h"
#include "ui/live_view_window.h"

extern char** environ;

namespace tavrimo::e2e {
namespace {

using Report = fake::FakeVideoService::BrowserReport;

// What the tool chooses for the page on purpose; a person's browser says what its own settings say.
const std::set<std::string> kChosenByTheTool = {"languages", "header:Accept-Language"};
// Sizes differ between any two windows; what must hold between them is compared instead (screenHoldsWindow,
// innerInsideOuter).
const std::set<std::string> kWindowSizes = {"outer", "inner"};

// The system Chromium as a person starts it from the desktop: its own window, a fresh profile, the address to open.
// As root it cannot start without --no-sandbox, which changes nothing the page sees.
class PersonsBrowser {
 public:
  explicit PersonsBrowser(const std::string& address) {
    const std::string program = devtools::FindBrowserExecutable();
    std::vector<std::string> arguments{program, "--user-data-dir=" + profile_.path().toStdString()};
    if (::geteuid() == 0) arguments.push_back("--no-sandbox");
    arguments.push_back(address);
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    if (posix_spawn(&pid_, program.c_str(), nullptr, &attributes, argv.data(), environ) != 0) pid_ = -1;
    posix_spawnattr_destroy(&attributes);
  }
  ~PersonsBrowser() {
    if (pid_ <= 0) return;
    ::kill(-pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  bool Started() const { return pid_ > 0; }

 private:
  QTemporaryDir profile_;
  pid_t pid_ = -1;
};

std::optional<Report> ReportOf(const fake::FakeVideoService& service, const std::string& who) {
  for (const Report& report : service.BrowserReports()) {
    if (report.who == who) return report;
  }
  return std::nullopt;
}

std::string ValueOr(const Report& report, const std::string& name) {
  const auto it = report.values.find(name);
  return it == report.values.end() ? std::string("(missing)") : it->second;
}

class PersonBrowserE2eTest : public E2eTest {};

TEST_F(PersonBrowserE2eTest, ThePageReadsTheSameBrowserAsAPersonsButForTheLanguages) {
  ASSERT_FALSE(qgetenv("DISPLAY").isEmpty()) << "runs on an X display (xvfb-run)";
  Browser().Navigate(service.BrowserProbePage("tool"));
  ASSERT_TRUE(ProcessEventsUntil([&] { return ReportOf(service, "tool").has_value(); }, 30s))
      << "the tool's browser sent no report";
  PersonsBrowser person(service.BrowserProbePage("person"));
  ASSERT_TRUE(person.Started());
  ASSERT_TRUE(ProcessEventsUntil([&] { return ReportOf(service, "person").has_value(); }, 60s))
      << "the person's browser sent no report";
  const Report tool = *ReportOf(service, "tool");
  const Report persons = *ReportOf(service, "person");

  std::set<std::string> names;
  for (const Report* report : {&tool, &persons}) {
    for (const auto& [name, value] : report->values) names.insert(name);
  }
  std::vector<std::string> differences;
  std::printf("%-22s | %-44s | %-44s | %s\n", "value", "tool's browser", "person's browser", "");
  for (const std::string& name : names) {
    const std::string ours = ValueOr(tool, name);
    const std::string theirs = ValueOr(persons, name);
    std::string verdict = ours == theirs ? "same" : "DIFFERENT";
    if (kChosenByTheTool.count(name) != 0) verdict = ours == theirs ? "same" : "set by the tool";
    if (kWindowSizes.count(name) != 0) verdict = "a window's own size";
    if (verdict == "DIFFERENT") differences.push_back(name + ": tool " + ours + ", person " + theirs);
    std::printf("%-22s | %-44s | %-44s | %s\n", name.c_str(), ours.substr(0, 44).c_str(), theirs.substr(0, 44).c_str(),
                verdict.c_str());
  }
  for (const std::string& difference : differences) ADD_FAILURE() << difference;
  // The values the service is known to read are there to compare, in both.
  for (const char* name : {"brands", "fullVersionList", "platform", "mobile", "header:Sec-CH-UA",
                           "header:Sec-CH-UA-Mobile", "header:Sec-CH-UA-Platform", "pointerFine", "hoverHover",
                           "screen", "screenHoldsWindow", "innerInsideOuter", "userAgent", "webdriver"}) {
    EXPECT_NE(ValueOr(tool, name), "(missing)") << name;
  }
  EXPECT_EQ(ValueOr(tool, "header:Sec-CH-UA").find("Headless"), std::string::npos);
  EXPECT_EQ(ValueOr(tool, "languages").rfind("zh-CN", 0), 0u) << "Chinese first";
}

// The live view makes the page the size of its own window; the browser's window still holds the page, on the
// person's screen.
TEST_F(PersonBrowserE2eTest, APageTheSizeOfTheLiveViewStillFitsItsWindowAndTheScreen) {
  Browser().SetViewSize(LiveViewWindow::kSize.width(), 1000);
  Browser().Navigate(service.BrowserProbePage("tool-view"));
  ASSERT_TRUE(ProcessEventsUntil([&] { return ReportOf(service, "tool-view").has_value(); }, 30s));
  const Report view = *ReportOf(service, "tool-view");
  EXPECT_EQ(ValueOr(view, "inner"), std::to_string(LiveViewWindow::kSize.width()) + "x1000");
  EXPECT_EQ(ValueOr(view, "innerInsideOuter"), "true") << ValueOr(view, "outer");
  EXPECT_EQ(ValueOr(view, "screenHoldsWindow"), "true") << ValueOr(view, "outer");
  EXPECT_EQ(ValueOr(view, "screen"), "1920x1080");
  Browser().SetViewSize(devtools::kBrowserWindowWidth, devtools::kBrowserWindowHeight);
}

}  // namespace
}  // namespace tavrimo::e2e

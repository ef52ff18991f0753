// The browser's life with the real program: its profile folder is private and kept in the data folder, a second copy
// of the program lists beside the first on a temporary profile of its own, no browser process is left after the
// program ends, whether it closes or is killed, and a session signed in once is kept, and never shown.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "fake_service/fake_video_service.h"
#include "fixtures/process_group.h"

namespace tavrimo::e2e {
namespace {

using fixtures::ProcessesInGroup;

// The "name=value" lines a probe printed.
std::map<std::string, std::string> Fields(const std::string& output) {
  std::map<std::string, std::string> fields;
  std::size_t at = 0;
  while (at < output.size()) {
    std::size_t end = output.find('\n', at);
    if (end == std::string::npos) end = output.size();
    const std::string line = output.substr(at, end - at);
    if (const std::size_t eq = line.find('='); eq != std::string::npos) fields[line.substr(0, eq)] = line.substr(eq + 1);
    at = end + 1;
  }
  return fields;
}

// Waits until the probe has printed its profile line (or has ended); what it printed so far.
std::string WaitForListing(QProcess& probe, std::string& output, int limitMs) {
  QElapsedTimer clock;
  clock.start();
  while (output.find("profile=") == std::string::npos || output.back() != '\n') {
    if (clock.elapsed() > limitMs || probe.state() == QProcess::NotRunning) break;
    probe.waitForReadyRead(100);
    output += probe.readAllStandardOutput().toStdString();
  }
  return output;
}

bool GroupEmptyWithin(int pgid, int limitMs) {
  QElapsedTimer clock;
  clock.start();
  while (!ProcessesInGroup(pgid).empty()) {
    if (clock.elapsed() > limitMs) return false;
    QProcess().waitForFinished(50);  // a short pause without a busy loop
  }
  return true;
}

unsigned ModeOf(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 0777) : 0;
}

TEST(BrowserLifetimeE2e, TwoCopiesListOnPrivateProfilesAndNoBrowserOutlivesTheProgram) {
  fake::FakeVideoService service;
  service.CloseEachConnection();
  ASSERT_TRUE(service.Start());
  service.AddUser(fake::kDemoSecUidToday, fake::DemoUserToday(1000));
  const QString link = QString::fromStdString(service.ProfileShortLink(fake::kDemoSecUidToday));
  QTemporaryDir data;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("XDG_DATA_HOME"), data.path());
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

  QProcess first;
  first.setProcessEnvironment(environment);
  first.setProcessChannelMode(QProcess::SeparateChannels);
  first.start(QStringLiteral(TAVRIMO_E2E_BROWSER_PROBE), {link, QStringLiteral("41"), QStringLiteral("wait")});
  std::string firstOutput;
  auto firstFields = Fields(WaitForListing(first, firstOutput, 90000));
  ASSERT_EQ(firstFields["listed"], "41") << firstOutput << first.readAllStandardError().right(2000).toStdString();
  const int firstBrowser = std::stoi(firstFields["browser"]);
  const std::string keptProfile = data.path().toStdString() + "/tavrimo_e2e_browser_probe/browser";
  EXPECT_EQ(firstFields["profile"], keptProfile) << "the kept profile lives in the data folder";
  EXPECT_EQ(ModeOf(keptProfile), 0700u);
  EXPECT_FALSE(ProcessesInGroup(firstBrowser).empty());

  // A second copy while the first runs: it lists too, on a temporary profile of its own, and closes.
  QProcess second;
  second.setProcessEnvironment(environment);
  second.start(QStringLiteral(TAVRIMO_E2E_BROWSER_PROBE), {link, QStringLiteral("41"), QStringLiteral("close")});
  ASSERT_TRUE(second.waitForFinished(120000));
  EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second.exitCode(), 0);
  auto secondFields = Fields(second.readAllStandardOutput().toStdString());
  ASSERT_EQ(secondFields["listed"], "41") << second.readAllStandardError().right(2000).toStdString();
  EXPECT_NE(secondFields["profile"], keptProfile);
  EXPECT_FALSE(std::filesystem::exists(secondFields["profile"])) << "its temporary profile was removed";
  EXPECT_TRUE(GroupEmptyWithin(std::stoi(secondFields["browser"]), 10000)) << "a browser outlived the closed copy";

  // The first copy killed outright: its browser goes with it.
  ::kill(static_cast<pid_t>(first.processId()), SIGKILL);
  ASSERT_TRUE(first.waitForFinished(10000));
  EXPECT_TRUE(GroupEmptyWithin(firstBrowser, 10000)) << "a browser outlived the killed copy";
  EXPECT_EQ(ModeOf(keptProfile), 0700u) << "the kept profile stays for the next start";
}

// What a probe run printed and left: its output on both channels, and its fields.
struct ProbeRun {
  bool finished = false;
  int exitCode = -1;
  std::string output;  // standard output and error, the browser's included
  std::map<std::string, std::string> fields;
};

ProbeRun RunProbe(const QProcessEnvironment& environment, const QString& link, int rows, const char* mode) {
  QProcess probe;
  probe.setProcessEnvironment(environment);
  probe.setProcessChannelMode(QProcess::MergedChannels);
  probe.start(QStringLiteral(TAVRIMO_E2E_BROWSER_PROBE), {link, QString::number(rows), QString::fromLatin1(mode)});
  ProbeRun run;
  run.finished = probe.waitForFinished(120000);
  if (!run.finished) {
    probe.kill();
    probe.waitForFinished(10000);
  }
  run.exitCode = probe.exitCode();
  run.output = probe.readAll().toStdString();
  run.fields = Fields(run.output);
  return run;
}

// Every file below folder, except those below the folder skipped, as one text.
std::string FilesBelow(const std::string& folder, const std::string& skipped) {
  std::string all;
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
       it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    if (it->path().string().rfind(skipped, 0) == 0 || !it->is_regular_file()) continue;
    std::ifstream in(it->path(), std::ios::binary);
    all += std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  return all;
}

// Signed in once, through the login wall, in one program: the next program, with the same profile, lists every post
// with no window; after "退出登录" it is a visitor again. No run's output, nor any file the program writes outside
// the profile, holds the session cookie's value.
TEST(BrowserLifetimeE2e, TheSessionOutlivesTheProgramAndNeverShowsInItsOutput) {
  fake::FakeVideoService service;
  service.CloseEachConnection();
  ASSERT_TRUE(service.Start());
  fake::FakeUser walled = fake::DemoUserToday(1000);
  walled.loginWall = true;
  service.AddUser(fake::kDemoSecUidWalled, walled);
  const QString link = QString::fromStdString(service.ProfileShortLink(fake::kDemoSecUidWalled));
  QTemporaryDir data;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("XDG_DATA_HOME"), data.path());
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

  ProbeRun signin = RunProbe(environment, link, 41, "signin");
  ASSERT_TRUE(signin.finished) << signin.output;
  EXPECT_EQ(signin.exitCode, 0);
  ASSERT_EQ(signin.fields["listed"], "41") << signin.output;
  EXPECT_EQ(signin.fields["liveview"], "1");
  EXPECT_EQ(service.Logins(), 1);

  ProbeRun again = RunProbe(environment, link, 41, "signout");
  ASSERT_TRUE(again.finished) << again.output;
  EXPECT_EQ(again.exitCode, 0);
  ASSERT_EQ(again.fields.count("listed"), 1u) << again.output;
  EXPECT_EQ(again.fields["listed"], "41");
  EXPECT_EQ(again.fields["liveview"], "0") << "signed in from the kept profile: no window";
  EXPECT_EQ(again.fields["state"], "已登录");
  EXPECT_EQ(again.fields.count("wall"), 1u) << "after 退出登录, a visitor's listing stops at the wall\n" << again.output;
  EXPECT_EQ(again.fields["rows"], "18");
  EXPECT_EQ(service.Logins(), 1);

  const std::vector<std::string> sessions = service.SessionValues();
  ASSERT_EQ(sessions.size(), 1u);
  const std::string outside = FilesBelow(data.path().toStdString(), signin.fields["profile"]);
  for (const std::string& value : sessions) {
    EXPECT_EQ(signin.output.find(value), std::string::npos) << "the session cookie's value in the output";
    EXPECT_EQ(again.output.find(value), std::string::npos) << "the session cookie's value in the output";
    EXPECT_EQ(outside.find(value), std::string::npos) << "the session cookie's value in a file outside the profile";
  }
}

}  // namespace
}  // namespace tavrimo::e2e

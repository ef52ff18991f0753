// Closing the main window while "全部下载" runs ends the real program with exit code 0, every time: the test-only
// program lists through its window, starts the run on slow media and closes the window at three moments of the
// run, twenty times in a row.
#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <cstdio>

namespace tavrimo::e2e {
namespace {

struct ProbeRun {
  bool finished = false;
  int exitCode = -1;
  QProcess::ExitStatus status = QProcess::CrashExit;
  std::string output;
  std::string errors;
};

ProbeRun RunProbe(const char* moment) {
  QProcess probe;
  probe.setProgram(QStringLiteral(TAVRIMO_E2E_EXIT_PROBE));
  probe.setArguments({QString::fromLatin1(moment)});
  probe.start();
  ProbeRun run;
  run.finished = probe.waitForFinished(120000);
  if (!run.finished) {
    probe.kill();
    probe.waitForFinished(10000);
  }
  run.exitCode = probe.exitCode();
  run.status = probe.exitStatus();
  run.output = probe.readAllStandardOutput().toStdString();
  run.errors = probe.readAllStandardError().right(2000).toStdString();
  return run;
}

// Today's download folder of the probe, which runs from its own directory.
void RemoveProbeDayFolder() {
  QDir(QStringLiteral(TAVRIMO_E2E_EXIT_PROBE_DIR "/") + QDate::currentDate().toString(QStringLiteral("yyyyMMdd")))
      .removeRecursively();
}

TEST(AppExitE2e, ClosingTheWindowDuringDownloadsEndsWithCodeZeroTwentyTimes) {
  RemoveProbeDayFolder();
  const char* moments[] = {"started", "body", "second-body"};
  QElapsedTimer clock;
  clock.start();
  const QDir day(QStringLiteral(TAVRIMO_E2E_EXIT_PROBE_DIR "/") +
                 QDate::currentDate().toString(QStringLiteral("yyyyMMdd")));
  int runsThatWrote = 0;
  for (int i = 0; i < 20; ++i) {
    const char* moment = moments[i % 3];
    SCOPED_TRACE(std::to_string(i) + " " + moment);
    // Each run starts without the files of the last, or it would find its posts saved and skip them.
    RemoveProbeDayFolder();
    ProbeRun run = RunProbe(moment);
    ASSERT_TRUE(run.finished) << "the program hung after its window closed\n" << run.output;
    EXPECT_EQ(run.status, QProcess::NormalExit) << run.output << run.errors;
    EXPECT_EQ(run.exitCode, 0) << run.output << run.errors;
    EXPECT_NE(run.output.find("rows=4\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("downloads-running=1\n"), std::string::npos) << "closed without a run going\n"
                                                                          << run.output;
    if (std::string(moment) == "second-body") {
      EXPECT_EQ(run.output.find("saved-before-close=0\n"), std::string::npos) << run.output;
    }
    // A body cut short by the end leaves no temporary file behind.
    runsThatWrote += day.exists() ? 1 : 0;
    EXPECT_EQ(day.entryList({QStringLiteral(".tavrimo-*.part")}, QDir::Files | QDir::Hidden).join(' ').toStdString(),
              "");
  }
  std::printf("exit.runs: 20, %lld ms in all\n", static_cast<long long>(clock.elapsed()));
  EXPECT_GT(runsThatWrote, 0) << "no run wrote into the day folder";
  RemoveProbeDayFolder();
}

}  // namespace
}  // namespace tavrimo::e2e

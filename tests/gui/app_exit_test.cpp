// The real start and end sequences in a process of their own: exit code 0 after closing the main window, with and
// without downloads still running, and the skin installed once next to the program.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include "resources/embedded_resources.h"

namespace tavrimo {
namespace {

// The defaults describe a failed run, so a field left unset cannot pass for success.
struct ProbeRun {
  bool finished = false;
  int exitCode = -1;
  QProcess::ExitStatus status = QProcess::CrashExit;
  std::string output;
};

// Runs the probe in the given mode, waits up to two minutes for it to end and collects its
// standard output. Standard error stays a separate channel, so messages written there cannot break
// up the lines the tests look for.
ProbeRun RunProbe(const char* mode) {
  QProcess probe;
  probe.setProgram(QStringLiteral(TAVRIMO_EXIT_PROBE));
  probe.setArguments({QString::fromLatin1(mode)});
  probe.setProcessChannelMode(QProcess::SeparateChannels);
  probe.start();
  ProbeRun run;
  run.finished = probe.waitForFinished(120000);
  // After a kill the exit code and status mean nothing, so callers check finished first.
  if (!run.finished) probe.kill();
  run.exitCode = probe.exitCode();
  run.status = probe.exitStatus();
  run.output = probe.readAllStandardOutput().toStdString();
  return run;
}

TEST(AppExit, EndsWithCodeZeroWithAndWithoutRunningDownloads) {
  const struct {
    const char* mode;
    std::vector<std::string> expected;
  } cases[] = {
      {"idle", {"pool-state-at-start=0", "skin-attach-count=1", "downloads-running=0"}},
      {"pool", {"pool-state-at-start=0", "skin-attach-count=1", "pool-started=1", "downloads-running=1"}},
  };
  for (const auto& c : cases) {
    ProbeRun run = RunProbe(c.mode);
    SCOPED_TRACE(c.mode);
    ASSERT_TRUE(run.finished) << "the program hung after its window closed";
    EXPECT_EQ(run.status, QProcess::NormalExit) << run.output;
    EXPECT_EQ(run.exitCode, 0) << run.output;
    // The added line break makes the whole value count: "skin-attach-count=1" does not match a
    // reported 10.
    for (const std::string& line : c.expected) EXPECT_NE(run.output.find(line + "\n"), std::string::npos) << line;
  }
}

TEST(AppExit, StartUpWritesTheCarriedSkinKitNextToTheProgram) {
  QString path = QStringLiteral(TAVRIMO_EXIT_PROBE_DIR "/SkinH_EL.dll");
  // Without the removal, a copy left by an earlier run would satisfy the test.
  QFile::remove(path);
  ProbeRun run = RunProbe("idle");
  ASSERT_TRUE(run.finished);
  QFile written(path);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  QByteArray bytes = written.readAll();
  std::span<const std::uint8_t> carried = SkinKitLibraryBytes();
  // The sizes must agree before the bytes are compared, because std::equal takes its length from
  // carried alone and would read past a shorter file.
  ASSERT_EQ(static_cast<std::size_t>(bytes.size()), carried.size());
  EXPECT_TRUE(std::equal(carried.begin(), carried.end(), reinterpret_cast<const std::uint8_t*>(bytes.constData())));
}

}  // namespace
}  // namespace tavrimo

// Test-only build of the program: the real start and end sequences, with a hook that reports what start-up did and
// closes the main window after a moment, optionally while DownloadPool runs tasks that never end.
// Usage: tavrimo_exit_probe idle|pool
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "app/app_shell.h"
#include "app/globals.h"
#include "app/qt_program.h"
#include "skin_kit_probe.h"
#include "ui/main_window.h"

namespace {

// A download that never ends on its own: it keeps taking DownloadLock and writing its row's status.
void EndlessTask(std::int32_t row, std::intptr_t context) {
  auto* list = reinterpret_cast<tavrimo::VideoListView*>(context);
  for (;;) {
    tavrimo::DownloadLock->Enter();
    list->SetCellText(row, 3, "正在下载!");
    tavrimo::DownloadLock->Leave();
    std::this_thread::yield();
  }
}

int SkinAttachCount() {
  return tavrimo::testing::SkinKitAttachCount(
      QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("SkinH_EL.dll")));
}

}  // namespace

int main(int argc, char** argv) {
  const bool withPool = argc > 1 && std::strcmp(argv[1], "pool") == 0;
  tavrimo::ShellTestHooks hooks;
  hooks.mainWindowShown = [withPool](tavrimo::MainWindow& window, tavrimo::QtProgram& program) {
    std::printf("pool-state-at-start=%d\n", tavrimo::DownloadPool->State());
    std::printf("skin-attach-count=%d\n", SkinAttachCount());
    if (withPool) {
      tavrimo::VideoListView& list = program.VideoList();
      for (int i = 0; i < 6; ++i) list.AppendRow();
      bool started = tavrimo::DownloadPool->Create(3);
      for (int row = 0; row < 6; ++row) {
        tavrimo::DownloadPool->Submit(&EndlessTask, row, reinterpret_cast<std::intptr_t>(&list));
      }
      std::printf("pool-started=%d\n", started ? 1 : 0);
    }
    std::fflush(stdout);
    // Closes once the three workers are inside their tasks (at once without a pool), or after 10 s.
    auto* poll = new QTimer(&window);
    auto* clock = new QElapsedTimer();
    clock->start();
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, &window, [&window, withPool, poll, clock] {
      // The pool may have grown beyond its three permanent workers while tasks waited.
      const bool running = tavrimo::DownloadPool->BusyCount() >= 3;
      if (withPool && !running && clock->elapsed() < 10000) return;
      poll->stop();
      std::printf("downloads-running=%d\n", running ? 1 : 0);
      std::fflush(stdout);
      window.close();
    });
    poll->start();
  };
  tavrimo::RunApplication(argc, argv, &hooks);
}

// Start-up and shutdown.
#include "app/app_shell.h"

#include <QApplication>
#include <QStandardPaths>
#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "app/core_bindings.h"
#include "app/follow_program.h"
#include "app/globals.h"
#include "app/qt_program.h"
#include "app/qt_pending_events.h"
#include "app/remote_sync.h"
#include "app/window_memory.h"
#include "download/video_file_writer.h"
#include "runtime/video_list_store.h"
#include "ui/main_window.h"
#include "ui/window_handlers.h"
#include "ui/window_loading.h"

namespace tavrimo {
namespace {

std::atomic<void (*)()> g_endRoutine{nullptr};

}  // namespace

Text ProgramDataDirectory() {
  return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation).toStdString();
}

void RegisterEndRoutine(void (*routine)()) { g_endRoutine.store(routine); }

void EndProcess(int exitCode) {
  if (void (*routine)() = g_endRoutine.exchange(nullptr)) routine();
  // A download cut short by the end leaves no ".part" file behind.
  RemoveOwnTemporaryFiles();
  std::fflush(nullptr);
  // std::_Exit, not exit(): a worker of DownloadPool may still be inside a download, holding DownloadLock and writing
  // to the list. exit() would destroy static objects and the application under it; _Exit ends every thread at once,
  // and the kernel releases what the process held. The preview texts were freed by the end routine; the pool, the
  // lock, the list and the program's parts are deliberately never freed.
  std::_Exit(exitCode);
}

void RunApplication(int argc, char** argv, const ShellTestHooks* hooks) {
  // Allocated once and never freed, like everything worker threads can reach (see EndProcess).
  auto* application = new QApplication(argc, argv);
  application->setQuitOnLastWindowClosed(false);
  InstallQtPendingEventHooks();

  CreateGlobals();
  RegisterEndRoutine(&ReleaseGlobals);

  auto* store = new VideoListStore();
  auto* program = new QtProgram(*store);
  MainWindow* window = LoadMainWindow(*store, [program](MainWindow& created) {
    program->AttachMainWindow(&created);
    BindWindowHandlers(created);
    BindCoreHandlers(created, *program);
    BindFollowHandlers(created, *program);
    KeepWindowBetweenRuns(created);
    OnMainWindowCreated();
  });
  QObject::connect(window, &MainWindow::Closed, application, &QCoreApplication::quit, Qt::QueuedConnection);
  // `tavrimo --sync` of later copies, handed to the program's one sync of every followed source: the following's,
  // which BindFollowHandlers set, the same as "全部同步", the tray's and the schedule's.
  ServeSyncRequests(program->Executor(), ProgramDataDirectory());
  // In the background: the window is usable at once, and the first "开始获取" waits for the browser if it must.
  program->StartBrowser(ProgramDataDirectory());
  if (hooks != nullptr && hooks->mainWindowShown) hooks->mainWindowShown(*window, *program);

  QApplication::exec();
  // The browser closes cleanly, so that it writes its profile (the signed-in session) before the process ends.
  program->CloseBrowser();
  EndProcess(0);
}

}  // namespace tavrimo

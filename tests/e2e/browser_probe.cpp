// Test-only build of the program for the browser lifetime test: the real start and end sequences, with a hook that
// lists a homepage through the window and tells what it used.
// Usage: tavrimo_e2e_browser_probe LINK ROWS wait|close
//   prints "listed=N", "browser=PID" and "profile=FOLDER" once N == ROWS rows are listed; then "wait" keeps the
//   program running until it is killed, "close" closes the main window (the program ends as it always does).
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/app_shell.h"
#include "app/qt_gui_runtime.h"
#include "platform/browser/chromium_browser.h"
#include "ui/main_window.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s LINK ROWS wait|close\n", argv[0]);
    return 2;
  }
  const std::string link = argv[1];
  const int rows = std::atoi(argv[2]);
  const bool close = std::string(argv[3]) == "close";
  tavrimo::ShellTestHooks hooks;
  hooks.mainWindowShown = [link, rows, close](tavrimo::MainWindow& window, tavrimo::QtGuiRuntime& runtime) {
    window.HomepageLinkEdit()->setText(QString::fromStdString(link));
    QTimer::singleShot(0, &window, [&window] { window.StartButton()->click(); });
    auto* poll = new QTimer(&window);
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, &window, [&window, &runtime, rows, close, poll] {
      if (runtime.VideoList().RowCount() != rows) return;
      poll->stop();
      std::printf("listed=%d\nbrowser=%d\nprofile=%s\n", rows, static_cast<int>(runtime.Browser().ProcessId()),
                  runtime.BrowserProfileDirectory().c_str());
      std::fflush(stdout);
      if (close) window.close();
    });
    poll->start();
  };
  tavrimo::RunApplication(argc, argv, &hooks);
}

// Test-only build of the program for the browser's life across processes: the real start and end sequences, with a
// hook that lists a homepage through the window and tells what it used and saw.
// Usage: tavrimo_e2e_browser_probe LINK ROWS MODE
//   Lists LINK, then prints "listed=N", "browser=PID", "profile=FOLDER", "liveview=0|1" (whether the live view was
//   ever shown) and "state=" the state label once N == ROWS rows are listed. Then, by MODE:
//   wait     keeps running until it is killed;
//   close    closes the main window: the program ends as it always does;
//   signin   (before that) clicks the middle of the login wall window when it shows, as a person signs in there;
//   signout  chooses "退出登录" and, once the state label says "未登录", lists LINK again and prints "wall=1" and
//            "rows=N" when the login wall shows.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/app_shell.h"
#include "app/qt_program.h"
#include "platform/browser/chromium_browser.h"
#include "ui/live_view_window.h"
#include "ui/main_window.h"

namespace {

// A left click at the middle of widget, as the window system delivers one.
void ClickMiddle(QWidget& widget) {
  const QPointF middle(widget.width() / 2.0, widget.height() / 2.0);
  const QPointF global = widget.mapToGlobal(middle);
  QMouseEvent press(QEvent::MouseButtonPress, middle, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&widget, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, middle, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(&widget, &release);
}

bool ShowsLiveView(tavrimo::QtProgram& program, const char* title) {
  tavrimo::LiveViewWindow* view = program.LiveViewOf();
  return view != nullptr && view->isVisible() && view->windowTitle() == QString::fromUtf8(title);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s LINK ROWS wait|close|signin|signout\n", argv[0]);
    return 2;
  }
  const std::string link = argv[1];
  const int rows = std::atoi(argv[2]);
  const std::string mode = argv[3];
  tavrimo::ShellTestHooks hooks;
  hooks.mainWindowShown = [link, rows, mode](tavrimo::MainWindow& window, tavrimo::QtProgram& program) {
    window.HomepageLinkEdit()->setText(QString::fromStdString(link));
    QTimer::singleShot(0, &window, [&window] { window.StartButton()->click(); });
    auto stage = std::make_shared<int>(0);
    auto liveViewSeen = std::make_shared<bool>(false);
    auto* poll = new QTimer(&window);
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, &window, [&window, &program, rows, mode, stage, liveViewSeen, poll] {
      tavrimo::LiveViewWindow* view = program.LiveViewOf();
      *liveViewSeen = *liveViewSeen || (view != nullptr && view->isVisible());
      if (*stage == 0 && mode == "signin" && ShowsLiveView(program, tavrimo::kLoginWallTitle) &&
          view->FramesShown() > 0) {
        ClickMiddle(*view);
        *stage = 1;
      }
      if (*stage <= 1 && program.VideoList().RowCount() == rows && !ShowsLiveView(program, tavrimo::kLoginWallTitle)) {
        std::printf("listed=%d\nbrowser=%d\nprofile=%s\nliveview=%d\nstate=%s\n", rows,
                    static_cast<int>(program.Browser().ProcessId()), program.BrowserProfileDirectory().c_str(),
                    *liveViewSeen ? 1 : 0, window.SessionLabel()->text().toStdString().c_str());
        std::fflush(stdout);
        *stage = 2;
        if (mode == "close" || mode == "signin") {
          poll->stop();
          window.close();
        } else if (mode == "signout") {
          window.onSignOutChosen();
          *stage = 3;
        } else {
          poll->stop();
        }
        return;
      }
      // Signed out once the state says so: then the same homepage again.
      if (*stage == 3 && window.SessionLabel()->text() == QString::fromUtf8(tavrimo::kSignedOutText)) {
        window.StartButton()->click();
        *stage = 4;
      }
      if (*stage == 4 && ShowsLiveView(program, tavrimo::kLoginWallTitle)) {
        std::printf("wall=1\nrows=%d\n", program.VideoList().RowCount());
        std::fflush(stdout);
        poll->stop();
        window.close();
      }
    });
    poll->start();
  };
  tavrimo::RunApplication(argc, argv, &hooks);
}

// The program's parts and how they tell each other of the browser's start and end.
#include "app/qt_program.h"

#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QUrl>

#include "app/browser_live_page.h"
#include "app/gui_thread_call.h"
#include "ui/main_window.h"

namespace tavrimo {

QtProgram::QtProgram(VideoListStore& store)
    : store_(store), executor_(), browser_(executor_),
      prompts_(windows_, browser_.Browser(), browser_.Page(), browser_.LivePage()) {
  ChromiumBrowser& browser = browser_.Browser();
  browser.onStarted = [this](bool started) {
    const bool waited = Page().TakeWaitingForStart();
    if (!started && waited) prompts_.ShowMessage(kNoBrowserMessage);
    if (started) RefreshSessionState();
  };
  browser.onLost = [this] {
    // A browser with a window of its own ends when the person closes that window: it is their way to give up, as
    // closing the check window is. The hidden one only ends when something went wrong.
    if (Browser().ShowsOwnWindow()) {
      prompts_.StopSessionPoll();
      if (onBrowserClosed) onBrowserClosed();
    } else if (onBrowserLost) {
      onBrowserLost();
    }
  };
  Page().onSessionChecked = [this](bool signedIn) {
    if (mainWindow_) mainWindow_->SetSignedIn(signedIn);
  };
}

QtProgram::~QtProgram() = default;

void QtProgram::AttachMainWindow(MainWindow* window) {
  mainWindow_ = window;
  browser_.AttachMainWindow(window);
  prompts_.AttachMainWindow(window);
  player_.AttachMainWindow(window);
}

Text QtProgram::HomepageLinkText() {
  return CallOnGuiThread(
      [this] { return mainWindow_ ? mainWindow_->HomepageLinkEdit()->text().toStdString() : Text(); });
}

void QtProgram::SetHomepageLinkText(const Text& text) {
  CallOnGuiThread([this, &text] {
    if (mainWindow_) mainWindow_->HomepageLinkEdit()->setText(QString::fromStdString(text));
  });
}

bool QtProgram::OpenFolder(const Text& folder) {
  return CallOnGuiThread([this, &folder] {
    const QUrl url = QUrl::fromLocalFile(QString::fromStdString(folder));
    return openUrl ? openUrl(url) : QDesktopServices::openUrl(url);
  });
}

}  // namespace tavrimo

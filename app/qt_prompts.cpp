// Boxes and the live view of the page.
#include "app/qt_prompts.h"

#include <QMessageBox>
#include <utility>

#include "app/gui_thread_call.h"
#include "platform/browser/browser_page.h"
#include "platform/browser/chromium_browser.h"
#include "runtime/timed_message_box.h"
#include "ui/live_view_window.h"
#include "ui/main_window.h"

namespace tavrimo {

QtPrompts::QtPrompts(WindowSystem& windows, ChromiumBrowser& browser, BrowserPage& page, LivePage& livePage)
    : windows_(windows), browser_(browser), page_(page), livePage_(livePage) {}

QtPrompts::~QtPrompts() = default;

void QtPrompts::ShowMessage(const Text& text) {
  CallOnGuiThread([this, &text] {
    QMessageBox box(QMessageBox::NoIcon, QString::fromUtf8(kProgramCaption), QString::fromStdString(text),
                    QMessageBox::Ok, mainWindow_);
    box.exec();
  });
}

int QtPrompts::ShowTimedMessage(const Text& text, const Text& title, MessageBoxStyle style, int timeoutMs) {
  return TimedMessageBox(windows_, text, style, title, {}, timeoutMs);
}

LiveViewWindow* QtPrompts::LiveViewOf() const { return liveView_.data(); }

bool QtPrompts::ShowLiveView(LiveViewUse use, const char* title) {
  if (!mainWindow_) return false;
  liveViewUse_ = use;
  // The person sees the browser's own window and acts in it: it is raised instead of a picture of it shown.
  if (browser_.ShowsOwnWindow()) {
    browser_.BringToFront();
    return true;
  }
  if (!liveView_) {
    liveView_ = new LiveViewWindow(livePage_, mainWindow_);
    liveView_->onClosedByPerson = [this] {
      StopSessionPoll();
      switch (liveViewUse_) {
        case LiveViewUse::kVerification:
          if (onCheckClosed) onCheckClosed();
          break;
        case LiveViewUse::kLoginWall:
          if (onLoginWallClosed) onLoginWallClosed();
          break;
        case LiveViewUse::kLogin:
          break;
      }
    };
  }
  liveView_->ShowPage(QString::fromUtf8(title));
  return true;
}

void QtPrompts::HideLiveView() {
  StopSessionPoll();
  if (liveView_) liveView_->HidePage();
}

bool QtPrompts::ShowCheck() {
  return CallOnGuiThread([this] { return ShowLiveView(LiveViewUse::kVerification, kVerificationTitle); });
}

void QtPrompts::HideCheck() {
  CallOnGuiThread([this] {
    if (liveViewUse_ == LiveViewUse::kVerification) HideLiveView();
  });
}

void QtPrompts::PollSession(std::function<void()> found) {
  StopSessionPoll();
  sessionPoll_ = std::make_unique<QTimer>();
  sessionPoll_->setInterval(kSessionPollMs);
  QObject::connect(sessionPoll_.get(), &QTimer::timeout, [this, found = std::move(found)] {
    page_.CheckSignedIn([this, found](bool signedIn) {
      if (!signedIn || !sessionPoll_ || !sessionPoll_->isActive()) return;
      StopSessionPoll();
      found();
    });
  });
  sessionPoll_->start();
}

void QtPrompts::StopSessionPoll() {
  if (sessionPoll_) sessionPoll_->stop();
}

bool QtPrompts::ShowLoginWall() {
  return CallOnGuiThread([this] {
    if (!ShowLiveView(LiveViewUse::kLoginWall, kLoginWallTitle)) return false;
    PollSession([this] {
      if (onSignedIn) onSignedIn();
    });
    return true;
  });
}

void QtPrompts::HideLoginWall() {
  CallOnGuiThread([this] {
    if (liveViewUse_ == LiveViewUse::kLoginWall) HideLiveView();
  });
}

void QtPrompts::ShowLoginWindow() {
  CallOnGuiThread([this] {
    page_.OpenSite();
    ShowLiveView(LiveViewUse::kLogin, kLoginTitle);
    PollSession([this] {
      HideLiveView();
      TimedMessageBox(windows_, kLoginSucceededMessage, {}, Text(kProgramCaption), {}, kLoginSucceededBoxMs);
    });
  });
}

}  // namespace tavrimo

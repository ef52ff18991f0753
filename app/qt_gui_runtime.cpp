// Qt GUI runtime.
#include "app/qt_gui_runtime.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>

#include "app/browser_live_page.h"
#include "app/gui_thread_call.h"
#include "app/settings_store.h"
#include "runtime/timed_message_box.h"
#include "platform/browser/browser_launcher.h"
#include "platform/browser/chromium_browser.h"
#include "platform/gui/player_control.h"
#include "ui/live_view_window.h"
#include "ui/main_window.h"
#include "ui/player_window.h"
#include "ui/user_folders.h"
#include "ui/window_loading.h"
#include "util/local_time.h"

namespace tavrimo {
namespace {

// scheme://host[:port] of an http(s) address; "" for any other.
Text OriginOf(const Text& address) {
  const QUrl url(QString::fromStdString(address));
  if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))) {
    return Text();
  }
  return url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo)
      .toString()
      .toStdString();
}

}  // namespace

QtGuiRuntime::QtGuiRuntime(VideoListStore& store)
    : store_(store), runDirectory_(ProgramUserFolders().downloadBase) {
  // The browser's events come from its reader thread; each is handed to the GUI thread.
  browser_ = std::make_unique<ChromiumBrowser>([this](std::function<void()> routine) { RunOnGuiThread(std::move(routine)); });
  livePage_ = std::make_unique<BrowserLivePage>(*browser_);
  browser_->onStarted = [this](bool started) {
    const bool waited = std::exchange(waitingForBrowser_, false);
    if (!started && waited) ShowMessageBox(kNoBrowserMessage);
    if (started) RefreshSessionState();
  };
  browser_->onLost = [this] {
    // A browser with a window of its own ends when the person closes that window: it is their way to give up, as
    // closing the check window is. The hidden one only ends when something went wrong.
    if (browser_->ShowsOwnWindow()) {
      StopSessionPoll();
      if (onBrowserClosed) onBrowserClosed();
    } else if (onBrowserLost) {
      onBrowserLost();
    }
  };
}

QtGuiRuntime::~QtGuiRuntime() = default;

void QtGuiRuntime::AttachMainWindow(MainWindow* window) { mainWindow_ = window; }

Text QtGuiRuntime::HomepageLinkText() {
  return CallOnGuiThread(
      [this] { return mainWindow_ ? mainWindow_->HomepageLinkEdit()->text().toStdString() : Text(); });
}

void QtGuiRuntime::SetHomepageLinkText(const Text& text) {
  CallOnGuiThread([this, &text] {
    if (mainWindow_) mainWindow_->HomepageLinkEdit()->setText(QString::fromStdString(text));
  });
}

void QtGuiRuntime::OpenFolder(const Text& folder) {
  CallOnGuiThread([&folder] { QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(folder))); });
}

void QtGuiRuntime::OpenInBrowser(const Text& address) {
  CallOnGuiThread([this, &address] {
    if (browser_->CurrentState() == ChromiumBrowser::State::kStarting && address != "about:blank") {
      waitingForBrowser_ = true;
    }
    if (const Text origin = OriginOf(address); !origin.empty()) site_ = origin + "/";
    browser_->Navigate(address);
  });
}

void QtGuiRuntime::ShowMessageBox(const Text& text) {
  CallOnGuiThread([this, &text] {
    QMessageBox box(QMessageBox::NoIcon, QString::fromUtf8(MainWindow::kCaption), QString::fromStdString(text),
                    QMessageBox::Ok, mainWindow_);
    box.exec();
  });
}

void QtGuiRuntime::LoadPlayerWindowModal() {
  CallOnGuiThread([this] {
    tavrimo::LoadPlayerWindowModal(mainWindow_, [this](PlayerWindow& window) {
      playerWindow_ = &window;
      if (onPlayerWindowCreated) onPlayerWindowCreated();
    });
    playerWindow_ = nullptr;
  });
}

void QtGuiRuntime::SetPlayerUrl(const Text& address) {
  CallOnGuiThread([this, &address] {
    if (playerWindow_) playerWindow_->Player()->SetUrl(QString::fromStdString(address));
  });
}

void QtGuiRuntime::SetPlayerCaption(const Text& caption) {
  CallOnGuiThread([this, &caption] {
    if (playerWindow_) playerWindow_->setWindowTitle(QString::fromStdString(caption));
  });
}

void QtGuiRuntime::StartDetachedThread(std::function<void()> routine) {
  try {
    std::thread(std::move(routine)).detach();
  } catch (const std::system_error&) {
    // No thread: the routine is dropped.
  }
}

void QtGuiRuntime::RunOnGuiThread(std::function<void()> routine) {
  QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(routine), Qt::QueuedConnection);
}

DateTime QtGuiRuntime::NowLocal() { return CurrentLocalDateTime(); }

Text QtGuiRuntime::BrowserPageAddress() { return browser_->PageAddress(); }

Text QtGuiRuntime::BrowserUserAgent() { return browser_->UserAgent(); }

Text QtGuiRuntime::BrowserCookiesFor(const Text& address) { return browser_->CookieHeaderFor(address); }

void QtGuiRuntime::StartBrowser(const Text& dataDirectory) {
  CallOnGuiThread([this, &dataDirectory] {
    if (!launcher_) launcher_ = std::make_unique<BrowserLauncher>(dataDirectory);
    StartBrowserProcess();
  });
}

bool QtGuiRuntime::StartBrowserProcess() {
  if (!launcher_) return false;
  BrowserLaunch launch;
  // The window setting is read at each start, so that a change applies from the browser's next start.
  launch.ownWindow = LoadDownloadSettings().browserWindow == BrowserWindow::kShown;
  // The page is told of the person's screen: the one the main window is on.
  const QScreen* screen = mainWindow_ != nullptr ? mainWindow_->screen() : QGuiApplication::primaryScreen();
  if (screen != nullptr) {
    launch.screenWidth = screen->geometry().width();
    launch.screenHeight = screen->geometry().height();
  }
  // Started from the GUI thread, which lives as long as the program: the browser ends with that thread.
  return launcher_->Start(*browser_, launch);
}

void QtGuiRuntime::CloseBrowser() {
  CallOnGuiThread([this] {
    browser_->Close();
    launcher_.reset();
  });
}

Text QtGuiRuntime::BrowserProfileDirectory() const { return launcher_ ? launcher_->ProfileDirectory() : Text(); }

bool QtGuiRuntime::BrowserAvailable() {
  return CallOnGuiThread([this] {
    using State = ChromiumBrowser::State;
    const State state = browser_->CurrentState();
    if (state == State::kReady || state == State::kStarting) return true;
    return StartBrowserProcess();
  });
}

}  // namespace tavrimo

namespace tavrimo {

void QtGuiRuntime::SetBrowserListing(std::uint64_t generation) {
  CallOnGuiThread([this, generation] {
    // The old page stops before the new listing starts; what it still sends is its own listing's.
    browser_->StopLoading();
    browser_->SetListing(generation);
  });
}

void QtGuiRuntime::ScrollBrowserToEnd() {
  // One long turn of the wheel: the page scrolls as far as it goes, as when a person spins the wheel.
  CallOnGuiThread([this] { browser_->Wheel(100000); });
}

void QtGuiRuntime::SendRequestFromPage(const Text& address) {
  CallOnGuiThread([this, &address] { browser_->SendFromPage(address); });
}

LiveViewWindow* QtGuiRuntime::LiveViewOf() const { return liveView_.data(); }

void QtGuiRuntime::ShowLiveView(LiveViewUse use, const char* title) {
  if (!mainWindow_) return;
  liveViewUse_ = use;
  // The person sees the browser's own window and acts in it: it is raised instead of a picture of it shown.
  if (browser_->ShowsOwnWindow()) return browser_->BringToFront();
  if (!liveView_) {
    liveView_ = new LiveViewWindow(*livePage_, mainWindow_);
    liveView_->onClosedByPerson = [this] {
      StopSessionPoll();
      switch (liveViewUse_) {
        case LiveViewUse::kVerification:
          if (onVerificationClosed) onVerificationClosed();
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
}

void QtGuiRuntime::HideLiveView() {
  StopSessionPoll();
  if (liveView_) liveView_->HidePage();
}

void QtGuiRuntime::ShowVerificationWindow() {
  CallOnGuiThread([this] { ShowLiveView(LiveViewUse::kVerification, kVerificationTitle); });
}

void QtGuiRuntime::HideVerificationWindow() {
  CallOnGuiThread([this] {
    if (liveViewUse_ == LiveViewUse::kVerification) HideLiveView();
  });
}

void QtGuiRuntime::CheckSignedIn(std::function<void(bool signedIn)> done) {
  CallOnGuiThread([this, &done] {
    const Text page = OriginOf(browser_->PageAddress());
    browser_->HasSession(page.empty() ? site_ : page + "/", [this, done = std::move(done)](bool signedIn) {
      ShowSessionState(signedIn);
      if (done) done(signedIn);
    });
  });
}

void QtGuiRuntime::RefreshSessionState() { CheckSignedIn({}); }

void QtGuiRuntime::ShowSessionState(bool signedIn) {
  if (mainWindow_) mainWindow_->SessionLabel()->setText(QString::fromUtf8(signedIn ? kSignedInText : kSignedOutText));
}

void QtGuiRuntime::PollSession(std::function<void()> found) {
  StopSessionPoll();
  sessionPoll_ = std::make_unique<QTimer>();
  sessionPoll_->setInterval(kSessionPollMs);
  QObject::connect(sessionPoll_.get(), &QTimer::timeout, [this, found = std::move(found)] {
    CheckSignedIn([this, found](bool signedIn) {
      if (!signedIn || !sessionPoll_ || !sessionPoll_->isActive()) return;
      StopSessionPoll();
      found();
    });
  });
  sessionPoll_->start();
}

void QtGuiRuntime::StopSessionPoll() {
  if (sessionPoll_) sessionPoll_->stop();
}

void QtGuiRuntime::ShowLoginWall() {
  CallOnGuiThread([this] {
    ShowLiveView(LiveViewUse::kLoginWall, kLoginWallTitle);
    PollSession([this] {
      if (onSignedIn) onSignedIn();
    });
  });
}

void QtGuiRuntime::HideLoginWall() {
  CallOnGuiThread([this] {
    if (liveViewUse_ == LiveViewUse::kLoginWall) HideLiveView();
  });
}

void QtGuiRuntime::ShowLoginWindow() {
  CallOnGuiThread([this] {
    browser_->Navigate(site_);
    ShowLiveView(LiveViewUse::kLogin, kLoginTitle);
    PollSession([this] {
      HideLiveView();
      TimedMessageBox(windows_, kLoginSucceededMessage, {}, Text(kMainWindowCaption), {}, kLoginSucceededBoxMs);
    });
  });
}

void QtGuiRuntime::SignOut() {
  CallOnGuiThread([this] { browser_->ClearSiteData(site_, [this] { RefreshSessionState(); }); });
}

std::uint64_t QtGuiRuntime::StartTimer(int delayMs, std::function<void()> routine) {
  return CallOnGuiThread([this, delayMs, &routine] {
    const std::uint64_t id = ++lastTimer_;
    auto* timer = new QTimer(timerOwner_.get());
    timer->setSingleShot(true);
    // A coarse timer may fire up to 5 % early; the listing's waits are promises to the page and the person.
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer, &QTimer::timeout, timer, [this, id, timer, routine = std::move(routine)] {
      timers_.erase(id);
      timer->deleteLater();
      routine();
    });
    timers_[id] = timer;
    timer->start(delayMs);
    return id;
  });
}

void QtGuiRuntime::CancelTimer(std::uint64_t id) {
  CallOnGuiThread([this, id] {
    auto it = timers_.find(id);
    if (it == timers_.end()) return;
    delete it->second;
    timers_.erase(it);
  });
}

}  // namespace tavrimo

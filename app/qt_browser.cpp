// The program's hidden browser.
#include "app/qt_browser.h"

#include <QGuiApplication>
#include <QScreen>
#include <utility>

#include "app/browser_live_page.h"
#include "app/gui_thread_call.h"
#include "app/settings_store.h"
#include "platform/browser/browser_launcher.h"
#include "ui/main_window.h"

namespace tavrimo {

QtBrowser::QtBrowser(Executor& executor) {
  browser_ = std::make_unique<ChromiumBrowser>([&executor](std::function<void()> routine) {
    executor.Post(std::move(routine));
  });
  page_ = std::make_unique<BrowserPage>(*browser_, [this] { return StartProcess(); });
  livePage_ = std::make_unique<BrowserLivePage>(*browser_);
}

QtBrowser::~QtBrowser() = default;

void QtBrowser::Start(const Text& dataDirectory) {
  CallOnGuiThread([this, &dataDirectory] {
    if (!launcher_) launcher_ = std::make_unique<BrowserLauncher>(dataDirectory);
    StartProcess();
  });
}

bool QtBrowser::StartProcess() {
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

void QtBrowser::Close() {
  CallOnGuiThread([this] {
    browser_->Close();
    launcher_.reset();
  });
}

Text QtBrowser::ProfileDirectory() const { return launcher_ ? launcher_->ProfileDirectory() : Text(); }

}  // namespace tavrimo

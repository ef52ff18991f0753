// The hidden browser of the program: made with it, started in the background, started again when it has ended.
#pragma once

#include <QPointer>
#include <memory>

#include "platform/browser/browser_page.h"
#include "platform/browser/chromium_browser.h"
#include "runtime/executor.h"
#include "util/types.h"

namespace tavrimo {

class BrowserLauncher;
class BrowserLivePage;
class MainWindow;

// GUI thread, but for the page's identity.
class QtBrowser {
 public:
  // The browser's events come from its reader thread; each is posted to the executor's thread.
  explicit QtBrowser(Executor& executor);
  ~QtBrowser();
  QtBrowser(const QtBrowser&) = delete;
  QtBrowser& operator=(const QtBrowser&) = delete;

  // The window whose screen the page is told of; the primary screen before it is set.
  void AttachMainWindow(MainWindow* window) { mainWindow_ = window; }

  ChromiumBrowser& Browser() { return *browser_; }
  BrowserPage& Page() { return *page_; }
  // The page as the live view shows it and a person acts in it.
  BrowserLivePage& LivePage() { return *livePage_; }

  // Starts the program found on the PATH (or named by TAVRIMO_BROWSER) with its profile in dataDirectory/browser.
  void Start(const Text& dataDirectory);
  // Closes the browser and lets its profile go (a temporary one is removed); the program's end calls it, since the
  // process then ends without running destructors.
  void Close();
  // The profile folder the browser was started with; "" before Start.
  Text ProfileDirectory() const;

 private:
  // Starts the browser on the data folder chosen by Start; false when there is none or it cannot start.
  bool StartProcess();

  QPointer<MainWindow> mainWindow_;
  std::unique_ptr<ChromiumBrowser> browser_;
  std::unique_ptr<BrowserPage> page_;
  std::unique_ptr<BrowserLivePage> livePage_;
  std::unique_ptr<BrowserLauncher> launcher_;
};

}  // namespace tavrimo

// The program's parts on Qt, made together and kept for its life: the list, the windows, the GUI thread's executor,
// the hidden browser and its page, the prompts and the player. The core reaches each through its own port.
#pragma once

#include <QPointer>
#include <functional>

#include "app/qt_browser.h"
#include "app/qt_executor.h"
#include "app/qt_player.h"
#include "app/qt_prompts.h"
#include "app/qt_window_system.h"
#include "listing/listing_session.h"
#include "runtime/video_list_store.h"

class QUrl;

namespace tavrimo {

class LiveViewWindow;
class MainWindow;

class QtProgram {
 public:
  // store backs the list view; both it and this object must outlive every thread that uses them.
  explicit QtProgram(VideoListStore& store);
  ~QtProgram();
  QtProgram(const QtProgram&) = delete;
  QtProgram& operator=(const QtProgram&) = delete;

  // The window the controls belong to; set once it is loaded.
  void AttachMainWindow(MainWindow* window);
  MainWindow* MainWindowOf() const { return mainWindow_; }

  VideoListView& VideoList() { return store_; }
  WindowSystem& Windows() { return windows_; }
  QtExecutor& Executor() { return executor_; }
  BrowserPage& Page() { return browser_.Page(); }
  QtPrompts& Prompts() { return prompts_; }
  QtPlayer& Player() { return player_; }
  ListingPorts Listing() { return {Page(), prompts_, executor_, store_}; }

  // The text of the homepage link box; "" before the main window exists. Any thread.
  Text HomepageLinkText();
  void SetHomepageLinkText(const Text& text);
  // Asks the desktop to show folder in its file manager; false when it cannot (no file manager is installed).
  bool OpenFolder(const Text& folder);
  // How a folder is shown; the desktop's own unless a test puts another in its place.
  std::function<bool(const QUrl&)> openUrl;

  // The hidden browser, made with the program and started by StartBrowser. GUI thread.
  ChromiumBrowser& Browser() { return browser_.Browser(); }
  void StartBrowser(const Text& dataDirectory) { browser_.Start(dataDirectory); }
  void CloseBrowser() { browser_.Close(); }
  Text BrowserProfileDirectory() const { return browser_.ProfileDirectory(); }
  // The hidden browser ended unexpectedly after it was ready.
  std::function<void()> onBrowserLost;
  // The browser that shows its own window ended after it was ready: the person closed it.
  std::function<void()> onBrowserClosed;

  // Checks the session; the main window's state label follows every check.
  void RefreshSessionState() { Page().CheckSignedIn({}); }
  LiveViewWindow* LiveViewOf() const { return prompts_.LiveViewOf(); }

 private:
  VideoListStore& store_;
  QtWindowSystem windows_;
  QtExecutor executor_;
  QtBrowser browser_;
  QtPrompts prompts_;
  QtPlayer player_;
  QPointer<MainWindow> mainWindow_;
};

}  // namespace tavrimo

// The GUI runtime operations of the program, on Qt.
#pragma once

#include <QObject>
#include <QTimer>
#include <QPointer>
#include <functional>
#include <map>
#include <memory>

#include "app/qt_window_system.h"
#include "runtime/gui_runtime.h"
#include "runtime/video_list_store.h"

namespace tavrimo {

class BrowserLauncher;
class BrowserLivePage;
class ChromiumBrowser;
class LiveViewWindow;
class MainWindow;
class PlayerWindow;

class QtGuiRuntime final : public GuiRuntime {
 public:
  // store backs the list view; both it and this object must outlive every thread that uses them.
  explicit QtGuiRuntime(VideoListStore& store);
  ~QtGuiRuntime() override;

  // The window the controls belong to; set once it is loaded.
  void AttachMainWindow(MainWindow* window);
  MainWindow* MainWindowOf() const { return mainWindow_; }

  // The player window's created event (OnPlayerWindowCreated), run while LoadPlayerWindowModal loads the window.
  std::function<void()> onPlayerWindowCreated;

  VideoListView& VideoList() override { return store_; }
  WindowSystem& Windows() override { return windows_; }

  // The text of the homepage link box; "" before the main window exists.
  Text HomepageLinkText() override;
  void SetHomepageLinkText(const Text& text) override;
  // Opens address in the hidden browser.
  void OpenInBrowser(const Text& address) override;
  void OpenFolder(const Text& folder) override;
  // A modal box over the main window with one OK button and the title "TavrimoV1.0".
  void ShowMessageBox(const Text& text) override;
  void LoadPlayerWindowModal() override;
  // Both act on the player window being loaded or open; without one they do nothing.
  void SetPlayerUrl(const Text& address) override;
  void SetPlayerCaption(const Text& caption) override;

  // Runs routine on a new detached thread. When no thread can be started the routine does not run and nothing is
  // reported, as with the platform's own thread start.
  void StartDetachedThread(std::function<void()> routine) override;
  void RunOnGuiThread(std::function<void()> routine) override;
  Text RunDirectory() override { return runDirectory_; }
  DateTime NowLocal() override;
  Text BrowserPageAddress() override;
  Text BrowserUserAgent() override;
  Text BrowserCookiesFor(const Text& address) override;
  bool BrowserAvailable() override;

  // The hidden browser, made with the runtime and started by StartBrowser: the program found on the PATH (or named
  // by TAVRIMO_BROWSER) with its profile in dataDirectory/browser. GUI thread.
  ChromiumBrowser& Browser() { return *browser_; }
  void StartBrowser(const Text& dataDirectory);
  // Closes the browser and lets its profile go (a temporary one is removed); the program's end calls it, since the
  // process then ends without running destructors.
  void CloseBrowser();
  // The profile folder the browser was started with; "" before StartBrowser.
  Text BrowserProfileDirectory() const;
  // The hidden browser ended unexpectedly after it was ready.
  std::function<void()> onBrowserLost;
  // The browser that shows its own window ended after it was ready: the person closed it.
  std::function<void()> onBrowserClosed;

  // The browser's part in a listing.
  void SetBrowserListing(std::uint64_t generation) override;
  bool ObservesPageAnswers() override { return true; }
  void ScrollBrowserToEnd() override;
  void SendRequestFromPage(const Text& address) override;
  // The live view is made on first use, owned by the main window; it serves the check, the login wall and the
  // login window, one at a time. A browser started with its own window ("显示窗口") is raised instead.
  void ShowVerificationWindow() override;
  void HideVerificationWindow() override;
  LiveViewWindow* LiveViewOf() const;
  // The person closed the check window.
  std::function<void()> onVerificationClosed;

  // The session: the site is the origin of the last homepage opened (the service's own site before any). The
  // main window's state label follows every check.
  void CheckSignedIn(std::function<void(bool signedIn)> done) override;
  void ShowLoginWall() override;
  void HideLoginWall() override;
  void ShowLoginWindow() override;
  void SignOut() override;
  // Checks the session and shows the outcome in the state label.
  void RefreshSessionState();
  // The session appeared while the login wall was shown; the person closed the login wall.
  std::function<void()> onSignedIn;
  std::function<void()> onLoginWallClosed;

  // Qt timers owned by the runtime: none runs after it is gone.
  std::uint64_t StartTimer(int delayMs, std::function<void()> routine) override;
  void CancelTimer(std::uint64_t id) override;

 private:
  VideoListStore& store_;
  QtWindowSystem windows_;
  const Text runDirectory_;
  QPointer<MainWindow> mainWindow_;
  QPointer<PlayerWindow> playerWindow_;
  // Starts the browser on the data folder chosen by StartBrowser; false when there is none or it cannot start. GUI thread.
  bool StartBrowserProcess();
  enum class LiveViewUse { kVerification, kLoginWall, kLogin };
  // Shows the live view for use, titled title.
  void ShowLiveView(LiveViewUse use, const char* title);
  void HideLiveView();
  // Checks the session every kSessionPollMs while the live view serves a sign-in; found runs once it is there.
  void PollSession(std::function<void()> found);
  void StopSessionPoll();
  void ShowSessionState(bool signedIn);
  static constexpr int kSessionPollMs = 500;
  static constexpr int kLoginSucceededBoxMs = 3000;

  QPointer<LiveViewWindow> liveView_;
  LiveViewUse liveViewUse_ = LiveViewUse::kVerification;
  std::unique_ptr<QTimer> sessionPoll_;
  Text site_ = "https://www.douyin.com/";
  std::unique_ptr<ChromiumBrowser> browser_;
  std::unique_ptr<BrowserLivePage> livePage_;  // the browser's page as the live view sees it
  std::unique_ptr<BrowserLauncher> launcher_;
  bool waitingForBrowser_ = false;  // a listing waits for the browser to start
  std::unique_ptr<QObject> timerOwner_ = std::make_unique<QObject>();
  std::map<std::uint64_t, QObject*> timers_;
  std::uint64_t lastTimer_ = 0;
};

}  // namespace tavrimo

// What the listing and the downloads say to the person, over the main window, and the live view of the page for
// the service's check, the login wall and the login window.
#pragma once

#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>

#include "runtime/prompts.h"
#include "runtime/window_system.h"

namespace tavrimo {

class BrowserPage;
class ChromiumBrowser;
class LivePage;
class LiveViewWindow;
class MainWindow;

inline constexpr char kVerificationTitle[] = "请完成验证";
inline constexpr char kLoginWallTitle[] = "请登录后继续";
inline constexpr char kLoginSucceededMessage[] = "登录成功";

// Any thread: the work is done on the GUI thread. The live view is made on first use, owned by the main window; it
// serves the check, the login wall and the login window, one at a time. A browser started with its own window
// ("显示窗口") is raised instead. While the live view serves a sign-in, the session is checked every
// kSessionPollMs.
class QtPrompts final : public Prompts {
 public:
  // All must outlive this object.
  QtPrompts(WindowSystem& windows, ChromiumBrowser& browser, BrowserPage& page, LivePage& livePage);
  ~QtPrompts() override;

  // The window boxes and the live view belong to; set once it is loaded.
  void AttachMainWindow(MainWindow* window) { mainWindow_ = window; }

  // A modal box over the main window with one OK button and the title "TavrimoV1.0".
  void ShowMessage(const Text& text) override;
  int ShowTimedMessage(const Text& text, const Text& title = kDefaultBoxTitle, MessageBoxStyle style = {},
                       int timeoutMs = kDefaultBoxTimeoutMs) override;
  // Both false before the main window is attached: no person can see the page then.
  bool ShowCheck() override;
  void HideCheck() override;
  bool ShowLoginWall() override;
  void HideLoginWall() override;
  void ShowLoginWindow() override;

  LiveViewWindow* LiveViewOf() const;
  // Stops checking for the session (the browser's own window was closed, say).
  void StopSessionPoll();

  // The person closed the check window; the session appeared while the login wall was shown; the person closed the
  // login wall.
  std::function<void()> onCheckClosed;
  std::function<void()> onSignedIn;
  std::function<void()> onLoginWallClosed;

 private:
  enum class LiveViewUse { kVerification, kLoginWall, kLogin };
  // Shows the live view for use, titled title; false without a main window.
  bool ShowLiveView(LiveViewUse use, const char* title);
  void HideLiveView();
  // Checks the session every kSessionPollMs; found runs once it is there.
  void PollSession(std::function<void()> found);
  static constexpr int kSessionPollMs = 500;
  static constexpr int kLoginSucceededBoxMs = 3000;

  WindowSystem& windows_;
  ChromiumBrowser& browser_;
  BrowserPage& page_;
  LivePage& livePage_;
  QPointer<MainWindow> mainWindow_;
  QPointer<LiveViewWindow> liveView_;
  LiveViewUse liveViewUse_ = LiveViewUse::kVerification;
  std::unique_ptr<QTimer> sessionPoll_;
};

}  // namespace tavrimo

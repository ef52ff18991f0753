// The program as its start sequence assembles it, inside a test process: the real main window, the program's parts
// on Qt, the core bindings and Qt WebEngine, driven through the window's controls against the fake service.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "fake_service/fake_video_service.h"
#include "listing/listing_session.h"
#include "net/client_timeouts.h"
#include "settings/download_settings.h"
#include "runtime/video_list_store.h"


namespace tavrimo {

class ChromiumBrowser;
class MainWindow;
class QtProgram;

namespace e2e {

using namespace std::chrono_literals;
// The names every e2e test reaches for.
namespace fs = std::filesystem;
using fake::FakeUser;
using fake::FakeVideo;
using fake::FakeVideoService;

// The texts the program shows.
inline constexpr char kParseFailed[] = "解析失败!";
inline constexpr char kPoolRefused[] = "线程创建失败，请重试！";
inline constexpr char kDoneTitle[] = "下载完成";
inline constexpr char kDonePrefix[] = "下载完成,一共下载了";
inline constexpr char kSaved[] = "下载成功!";
inline constexpr char kSaveFailed[] = "下载失败!";
inline constexpr char kResolveFailed[] = "解析失败";
inline constexpr char kBlankTitle[] = "抖音-原创音乐短视频社区";
inline constexpr char kBlankTitleNote[] = "标题为空白,请自己手动修改标题";
inline constexpr char kNoHomepageLink[] = "未找到主页链接";

// The one program instance of the test process. The core bindings keep the program parts they were first given for the
// rest of the process, so the window, the program parts and the list are made once, on first use, and shared by every
// test; Destroy (at the end of the process) frees them once no download runs.
class AppUnderTest {
 public:
  static AppUnderTest& Get();
  static void Destroy();

  MainWindow& Window() { return *window_; }
  // How long the browser took from its start to ready, at the program's start.
  qint64 BrowserStartMs() const { return browserStartMs_; }
  QtProgram& Program() { return *program_; }
  VideoListStore& Store() { return *store_; }

 private:
  AppUnderTest();
  std::unique_ptr<VideoListStore> store_;
  std::unique_ptr<QtProgram> program_;
  MainWindow* window_ = nullptr;
  qint64 browserStartMs_ = -1;
};

// Processes the GUI thread's events until done() holds or limit has passed; returns done().
bool ProcessEventsUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);

// For timing prints: the median of values (the upper middle one of an even count; values must not be empty), and
// the values written out as "a, b, c".
qint64 MedianOf(std::vector<qint64> values);
std::string JoinedValues(const std::vector<qint64>& values);

// The first visible top-level widget of type T, or null.
template <typename T>
T* VisibleTopLevel() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* typed = qobject_cast<T*>(widget); typed != nullptr && typed->isVisible()) return typed;
  }
  return nullptr;
}

// One message box as the watcher saw it; times are milliseconds on the watcher's clock.
struct SeenBox {
  std::string title;
  std::string text;
  qint64 shownMs = -1;
  qint64 goneMs = -1;  // -1 while it is open
};

// Watches the process's message boxes every 10 ms, also inside modal loops, records each one and closes those the
// policy picks by their OK button. The default policy closes every box; a box left open by the policy is closed
// when the watcher goes.
class BoxWatcher : public QObject {
 public:
  using Policy = std::function<bool(const SeenBox& box)>;
  BoxWatcher();
  ~BoxWatcher() override;

  void SetPolicy(Policy closeIt) { closeIt_ = std::move(closeIt); }
  std::vector<SeenBox> Seen() const;
  // Boxes seen with this exact text.
  std::vector<SeenBox> WithText(const std::string& text) const;
  // Boxes whose text starts with prefix.
  std::vector<SeenBox> WithPrefix(const std::string& prefix) const;
  bool AnyOpen() const;
  void CloseAll();
  qint64 NowMs() const { return clock_.elapsed(); }

 private:
  struct Tracked {
    QPointer<QMessageBox> box;
    SeenBox seen;
    bool closing = false;
  };
  void Tick();
  QTimer timer_;
  QElapsedTimer clock_;
  Policy closeIt_;
  std::vector<Tracked> boxes_;
};

// "同时下载数" 1, the other settings as they come.
inline DownloadSettings OneBodyAtATime() {
  DownloadSettings settings;
  settings.simultaneousDownloads = 1;
  return settings;
}

// The program's run directory and the folder of today's downloads in it (run directory + "/" + yyyyMMdd).
std::string DayFolder();
void RemoveDayFolder();
// The files of today's folder, by name, with their contents; hidden temporary files included.
std::map<std::string, std::string> DayFiles();
// Every regular file under today's folder, subfolders included, by its path relative to the folder, with its contents.
std::map<std::string, std::string> DayTreeFiles();
// The names of files, for comparisons that print readable names rather than bytes.
std::vector<std::string> Names(const std::map<std::string, std::string>& files);
// The names directly in today's folder, files and folders alike.
std::set<std::string> DayNames();

// Rows the listing should show for a user's videos, numbered on from firstNumber.
std::vector<VideoRow> ExpectedRows(const fake::FakeUser& user, const fake::FakeVideoService& service,
                                   int firstNumber = 1);
std::string ExpectedTitle(const fake::FakeVideo& video, int index);

// Rows as lists of their four cells, for comparisons that print every cell.
std::vector<std::vector<std::string>> Cells(const std::vector<VideoRow>& rows);

// The HTTP homepage link written with the scheme in capitals, which the program opens as typed.
std::string TypedHomepageLink(const fake::FakeVideoService& service, const std::string& userId);
// The same for any link to the fake: "HTTP" in capitals takes no short-link road.
std::string TypedLink(const std::string& address);

// What a test saw of one player window.
struct PlayerVisit {
  bool opened = false;
  bool modal = false;           // modal over the application while open
  bool overMainWindow = false;  // its parent is the main window
  std::string caption;
  std::string url;              // the player control's URL property
  std::string source;           // what the media player was given
  bool mediaReady = false;      // reached a loaded, buffering, buffered or ended state
  std::string statuses;         // the media statuses seen, in order, without repeats
  std::string error;
};

// The listing limits the e2e tests run with unless they name their own: the waits no test measures there (the check
// window's 20 s, the 10 s for the page's own answer) are short, so that no test sits them out; the others keep the
// program's values, which the tests that measure them need. listing_limits_e2e_test proves the shortened ones at
// their real values.
ListingLimits ShortListingLimits();

// The clients' time-outs the e2e tests run with unless they name their own: 3 s instead of the session client's
// 30 s and the request-object client's 15 s, so that a test of a silent server sits out a few seconds, not half a
// minute; no fake answer pauses for that long otherwise. net_client_timeouts_test waits them out at their real values.
ClientTimeouts ShortClientTimeouts();

// Drives the shared program: each test gets a fresh fake service and a box watcher; at its end every box is
// closed, any download run is waited for, the browser is sent to an empty page and the list emptied.
class E2eTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  MainWindow& Window() { return AppUnderTest::Get().Window(); }
  ChromiumBrowser& Browser();
  VideoListStore& Store() { return AppUnderTest::Get().Store(); }

  // Adds user to the fake, lists its homepage through the window and waits for all of its rows.
  void ListUser(const std::string& userId, const fake::FakeUser& user);
  // Keeps settings for the runs of this test, as the settings window would; each test starts with the defaults.
  void UseDownloadSettings(const DownloadSettings& settings);
  // Types link into 编辑框_个人主页链接 and clicks 按钮_开始获取.
  void TypeLinkAndClickStart(const std::string& link);
  // Pastes text into the emptied edit box through the clipboard (Ctrl+V), as a person does with a share text, and
  // clicks the start button.
  void PasteAndClickStart(const std::string& text);
  // Whether the page in the browser shows its login overlay now, as the person would see it.
  bool PageShowsLogin();
  // Waits until the list holds exactly rows rows in the store and the view, then for a quiet period in which the
  // count stays; false when it never got there or moved on.
  bool WaitForSettledRows(int rows, std::chrono::milliseconds limit = 30s,
                          std::chrono::milliseconds quiet = 700ms);
  std::vector<VideoRow> Rows();
  std::vector<std::string> Statuses();
  // Right-clicks the list, waits for the popup menu and clicks its item text.
  void ChooseMenuItem(const std::string& text);
  // Right-clicks the list near its top-left corner, expects every item text in the popup greyed out and triggers it
  // anyway, then hides the popup; false when the popup never showed.
  bool TriggerGreyedMenuItem(const std::string& text);
  // Selects row by a click on it; -1 clears the selection.
  void SelectRow(int row);
  // Chooses "视频预览" and, from inside the player window's modal loop, records what it shows and closes it: at
  // once, or once the media is loaded (or after 30 s) when waitForMedia.
  // choose, when given, asks for the preview instead of the menu item (a double click on a row).
  PlayerVisit PreviewAndClose(bool waitForMedia, const std::function<void()>& choose = {});
  // Chooses "全部下载" and waits until the run has ended: the pool stopped and a completion or refusal box seen and
  // gone. False on time-out.
  bool DownloadAllAndWait(std::chrono::milliseconds limit = 60s);
  bool WaitForPoolStopped(std::chrono::milliseconds limit);
  // How many requests of the fake's log start with "GET " + pathPrefix and hold part (query items are logged in
  // name order).
  int RequestsTo(const std::string& pathPrefix, const std::string& part = "") const;

  fake::FakeVideoService service;
  std::unique_ptr<BoxWatcher> boxes;
  bool usesDayFolder = false;  // set in the test's constructor: the folder is removed before and after
  ListingLimits listingLimits = ShortListingLimits();  // the program's listing runs with these (set in a constructor)
  ClientTimeouts clientTimeouts = ShortClientTimeouts();  // and its HTTP clients with these
};

}  // namespace e2e
}  // namespace tavrimo

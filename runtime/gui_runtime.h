// What the listing, download and preview logic ask of the GUI runtime. The Qt application implements these
// interfaces; core tests use fakes. Nothing here depends on Qt.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "util/types.h"

namespace tavrimo {

// The list's columns, in their order: every reader and writer of a cell names it by these.
enum Column : int { kNumberColumn = 0, kTitleColumn = 1, kAddressColumn = 2, kStatusColumn = 3, kColumnCount = 4 };

// One quality of a video, as the answer lists it beside the play address.
struct VideoVariant {
  std::vector<Text> addresses;  // in the answer's order
  std::int64_t bitRate = 0;
  Text gearName;
  bool h265 = false;  // H.265 ("bytevc1"): not every player takes it
};

// What a listed post brings besides its four cells: how it is saved, and every address it can be had from.
struct PostMedia {
  enum class Kind { kVideo, kImages };
  Kind kind = Kind::kVideo;
  Text postId;                       // the service's id of the post; "" when unknown
  std::vector<Text> playAddresses;   // a video's play addresses in the answer's order; the row's cell holds one
  std::vector<Text> imageAddresses;  // an image post's images in order, each by its last (JPEG) address
  Text authorId{};                   // the author's sec_uid; "" when unknown
  Text authorName{};                 // the author's nickname; "" when unknown
  std::int64_t createTime = 0;       // when the post was made, in seconds since 1970 (UTC); 0 when unknown
  std::vector<VideoVariant> variants{};  // a video's qualities; empty when the answer lists none
  std::vector<Text> imageClips{};        // an image post's live-photo clips, one per image; "" where an image has none
  Text mixName{};     // the name of the mix the post belongs to (mix_info.mix_name); "" when it is in none
  Text sourceName{};  // what the template's {source} gives: SourceNameOf of the listing that added the row
  // video.cdn_url_expired: when the video's addresses stop being served, in Unix seconds; 0 when the answer says not.
  std::int64_t addressesEnd = 0;
};

// How far a row's download has come. A row shows it only while active.
struct RowProgress {
  bool active = false;
  std::int64_t done = 0;    // body bytes received so far
  std::int64_t total = -1;  // the announced length; -1 when unknown
};

// The video list view of the main window. Every operation is safe to call from any thread. A cell of a row that does not
// exist reads as "" and a write to it is ignored.
class VideoListView {
 public:
  virtual ~VideoListView() = default;
  virtual void DeleteAllRows() = 0;
  // Appends a row with four empty cells and returns its 0-based index.
  virtual int AppendRow() = 0;
  // Appends a whole row, its cells and its post, in one step: no reader ever sees it half written. Returns its index.
  virtual int AppendRow(const VideoRow& cells, const PostMedia& media) {
    const int row = AppendRow();
    SetCellText(row, kNumberColumn, cells.number);
    SetCellText(row, kTitleColumn, cells.title);
    SetCellText(row, kAddressColumn, cells.downloadAddress);
    SetCellText(row, kStatusColumn, cells.status);
    SetRowMedia(row, media);
    return row;
  }
  virtual int RowCount() = 0;
  virtual void SetCellText(int row, int column, const Text& text) = 0;
  virtual Text CellText(int row, int column) = 0;
  // 0-based index of the selected row, -1 when none is selected.
  virtual int SelectedRow() = 0;
  // Every selected row, ascending.
  virtual std::vector<int> SelectedRows() {
    const int row = SelectedRow();
    return row < 0 ? std::vector<int>{} : std::vector<int>{row};
  }
  // The one further call a download task makes on its row after the final status.
  virtual void RowDownloadEnded(int row) = 0;
  // The post behind a row. A row whose post was never set reads as a video with no further addresses.
  virtual void SetRowMedia(int row, const PostMedia& media) = 0;
  virtual PostMedia RowMedia(int row) = 0;

  // The listing the rows belong to: a number that grows each time every row is deleted, so that a download task
  // can tell its own row from the row of a newer listing at the same index.
  virtual std::uint64_t Listing() { return 0; }
  // Writes the cell only while the rows still belong to listing; false, nothing written, when they do not.
  virtual bool SetCellTextInListing(std::uint64_t listing, int row, int column, const Text& text) {
    if (Listing() != listing) return false;
    SetCellText(row, column, text);
    return true;
  }
  // The download progress of a row, ignored when the rows no longer belong to listing.
  virtual void SetRowProgress(std::uint64_t listing, int row, const RowProgress& progress) {
    (void)listing, (void)row, (void)progress;
  }
  virtual RowProgress Progress(int row) {
    (void)row;
    return {};
  }
  // Why a row's download failed, in words, shown when the mouse rests on its status ("" for none); ignored when
  // the rows no longer belong to listing.
  virtual void SetRowNote(std::uint64_t listing, int row, const Text& note) { (void)listing, (void)row, (void)note; }
  virtual Text RowNote(int row) {
    (void)row;
    return Text();
  }
  // How many rows of the running download-all have ended, of total; total 0: no run is going on.
  virtual void SetRunProgress(int ended, int total) { (void)ended, (void)total; }
};

// A top-level window of the platform; 0 is no window.
using WindowHandle = std::uintptr_t;

// The buttons a message box offers. A value cast from outside these cannot be shown.
enum class MessageBoxButtons {
  kOk,
  kOkCancel,
  kAbortRetryIgnore,
  kYesNoCancel,
  kYesNo,
  kRetryCancel,
  kCancelTryContinue,
};
// The icon beside a message box's text; a value outside these shows none.
enum class MessageBoxIcon { kNone, kError, kQuestion, kWarning, kInformation };
// How a message box looks: left as it is, one OK button and no icon.
struct MessageBoxStyle {
  MessageBoxButtons buttons = MessageBoxButtons::kOk;
  MessageBoxIcon icon = MessageBoxIcon::kNone;
  bool operator==(const MessageBoxStyle&) const = default;
};

// The platform's top-level windows and message boxes (callable from any thread; the implementation hands GUI work
// to the GUI thread and waits for it).
class WindowSystem {
 public:
  virtual ~WindowSystem() = default;
  // The top-level windows in Z order, front first.
  virtual std::vector<WindowHandle> TopLevelWindows() = 0;
  virtual bool IsWindow(WindowHandle window) = 0;
  virtual bool IsWindowVisible(WindowHandle window) = 0;
  virtual std::uint32_t WindowProcessId(WindowHandle window) = 0;
  virtual Text WindowTitle(WindowHandle window) = 0;
  virtual Text WindowClassName(WindowHandle window) = 0;
  virtual std::uint32_t CurrentProcessId() = 0;
  // Shows a message box owned by owner (0: none) that closes by itself after timeoutMs (0x80000000 and above: never,
  // the platform's reading of a negative time-out). Returns the platform's button identifier counted from 1 (OK 1,
  // Cancel 2, Abort 3, Retry 4, Ignore 5, Yes 6, No 7, Try Again 10, Continue 11), kMessageBoxTimedOut when it
  // closed by itself, 0 when the box could not be shown.
  virtual int MessageBoxTimeout(WindowHandle owner, const Text& text, const Text& title, MessageBoxStyle style,
                                std::uint32_t timeoutMs) = 0;
  static constexpr int kMessageBoxTimedOut = 32000;
};

// The GUI runtime operations the roads of the program use.
class GuiRuntime {
 public:
  virtual ~GuiRuntime() = default;

  virtual VideoListView& VideoList() = 0;
  virtual WindowSystem& Windows() = 0;

  // GUI thread only.
  virtual Text HomepageLinkText() = 0;
  virtual void SetHomepageLinkText(const Text& text) = 0;
  virtual void OpenInBrowser(const Text& address) = 0;
  // Shows folder in the desktop's file manager.
  virtual void OpenFolder(const Text& /*folder*/) {}
  virtual void ShowMessageBox(const Text& text) = 0;  // modal, one OK button, the runtime's default title
  // Loads the player window modally over the main window; its created event runs before it is shown.
  virtual void LoadPlayerWindowModal() = 0;
  virtual void SetPlayerUrl(const Text& address) = 0;
  virtual void SetPlayerCaption(const Text& caption) = 0;

  // Any thread.
  virtual void StartDetachedThread(std::function<void()> routine) = 0;
  // Runs routine later on the GUI thread, as one of its events: how a worker hands its result back.
  virtual void RunOnGuiThread(std::function<void()> routine) = 0;
  // The program's directory, without a trailing separator.
  virtual Text RunDirectory() = 0;
  virtual DateTime NowLocal() = 0;
  // The address of the page the hidden browser shows now ("" before any page), and the User-Agent it sends: media
  // servers answer only requests that look like they come from the homepage's own browser.
  virtual Text BrowserPageAddress() = 0;
  virtual Text BrowserUserAgent() = 0;
  // The Cookie header the hidden browser itself would send to address, HttpOnly cookies included; "" when none
  // applies. Any thread but the GUI thread: it waits for the browser.
  virtual Text BrowserCookiesFor(const Text& /*address*/) { return Text(); }
  // GUI thread: true when the hidden browser runs or is on its way (it is started again when it has ended); false
  // when it cannot be started, which the runtime does not report itself.
  virtual bool BrowserAvailable() { return true; }

  // The hidden browser's part in a listing (GUI thread). A runtime without a browser page to drive keeps the
  // defaults: nothing is observed, nothing is sent, and the listing then works from the requests alone.
  //
  // Every page answer, load and request the browser reports from now on belongs to the listing numbered
  // generation; reports of pages opened under an earlier number are dropped.
  virtual void SetBrowserListing(std::uint64_t /*generation*/) {}
  // True when the runtime reports the page's own answers to its list requests.
  virtual bool ObservesPageAnswers() { return false; }
  // Scrolls the page towards its end as a person's wheel does, where the page asks for its next page by itself.
  virtual void ScrollBrowserToEnd() {}
  // Sends a GET of address from inside the page, through the page's own request object in its main world, so the
  // page's scripts sign it.
  virtual void SendRequestFromPage(const Text& /*address*/) {}
  // Shows the page live in a window of its own, titled kVerificationTitle, for a person to complete the service's
  // check; hiding puts the page back out of sight.
  virtual void ShowVerificationWindow() {}
  virtual void HideVerificationWindow() {}

  // The person's session with the service (GUI thread). CheckSignedIn runs done later, on the GUI thread, with
  // whether the browser holds the session cookie for the site of the page shown now; a runtime without a browser
  // answers false at once.
  virtual void CheckSignedIn(std::function<void(bool signedIn)> done) { done(false); }
  // Shows the page live in a window titled kLoginWallTitle for a person to sign in; the runtime reports the session's
  // arrival and the person's closing of the window to the listing (OnSignedIn, OnLoginWallClosed).
  virtual void ShowLoginWall() {}
  virtual void HideLoginWall() {}
  // Opens the site's home page live in a window titled kLoginTitle; it closes by itself once the person has signed
  // in, and says so.
  virtual void ShowLoginWindow() {}
  // Deletes the site's cookies and stored data from the browser.
  virtual void SignOut() {}

  // One-shot timers on the GUI thread. StartTimer returns a non-zero id, or 0 when the runtime has no timers (then
  // routine never runs); a cancelled or fired id is never reused.
  virtual std::uint64_t StartTimer(int /*delayMs*/, std::function<void()> /*routine*/) { return 0; }
  virtual void CancelTimer(std::uint64_t /*id*/) {}

};

inline constexpr char kMainWindowCaption[] = "TavrimoV1.0";
inline constexpr char kVerificationTitle[] = "请完成验证";
inline constexpr char kLoginWallTitle[] = "请登录后继续";
inline constexpr char kLoginTitle[] = "登录";
inline constexpr char kLoginSucceededMessage[] = "登录成功";
inline constexpr char kSignedInText[] = "已登录";
inline constexpr char kSignedOutText[] = "未登录";
inline constexpr char kNoBrowserMessage[] = "未找到Chromium浏览器，请先安装chromium";
inline constexpr char kBrowserLostMessage[] = "浏览器意外退出，请重试";

}  // namespace tavrimo

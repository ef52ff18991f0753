// What the listing, download and preview logic ask of the GUI runtime. The Qt application implements these
// interfaces; core tests use fakes. Nothing here depends on Qt.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "util/types.h"

namespace tavrimo {

// What a listed post brings besides its four cells: how it is saved, and every address it can be had from.
struct PostMedia {
  enum class Kind { kVideo, kImages };
  Kind kind = Kind::kVideo;
  Text postId;                       // the service's id of the post; "" when unknown
  std::vector<Text> playAddresses;   // a video's play addresses in the answer's order; the row's cell holds one
  std::vector<Text> imageAddresses;  // an image post's images in order, each by its last (JPEG) address
};

// The video list view of the main window. Every operation is safe to call from any thread. A cell of a row that does not
// exist reads as "" and a write to it is ignored.
class VideoListView {
 public:
  virtual ~VideoListView() = default;
  virtual void DeleteAllRows() = 0;
  // Appends a row with four empty cells and returns its 0-based index.
  virtual int AppendRow() = 0;
  virtual int RowCount() = 0;
  virtual void SetCellText(int row, int column, const Text& text) = 0;
  virtual Text CellText(int row, int column) = 0;
  // 0-based index of the selected row, -1 when none is selected.
  virtual int SelectedRow() = 0;
  // The one further call a download task makes on its row after the final status.
  virtual void RowDownloadEnded(int row) = 0;
  // The post behind a row. A row whose post was never set reads as a video with no further addresses.
  virtual void SetRowMedia(int row, const PostMedia& media) = 0;
  virtual PostMedia RowMedia(int row) = 0;
};

// A top-level window of the platform; 0 is no window.
using WindowHandle = std::uintptr_t;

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
  // the platform's reading of a negative time-out). Returns the platform's button
  // identifier counted from 1 (OK 1, Cancel 2, Yes 6, No 7), kMessageBoxTimedOut when it closed by itself, 0 when
  // the box could not be shown.
  virtual int MessageBoxTimeout(WindowHandle owner, const Text& text, const Text& title, unsigned flags,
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
  virtual void ShowMessageBox(const Text& text) = 0;  // modal, one OK button, the runtime's default title
  // Loads the player window modally over the main window; its created event runs before it is shown.
  virtual void LoadPlayerWindowModal() = 0;
  virtual void SetPlayerUrl(const Text& address) = 0;
  virtual void SetPlayerCaption(const Text& caption) = 0;

  // Any thread.
  virtual void StartDetachedThread(std::function<void()> routine) = 0;
  // The program's directory, without a trailing separator.
  virtual Text RunDirectory() = 0;
  virtual DateTime NowLocal() = 0;
  // The address of the page the hidden browser shows now ("" before any page), and the User-Agent it sends: media
  // servers answer only requests that look like they come from the homepage's own browser.
  virtual Text BrowserPageAddress() = 0;
  virtual Text BrowserUserAgent() = 0;
};

}  // namespace tavrimo

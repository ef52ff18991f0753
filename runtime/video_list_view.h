// The list of posts as the listing fills it and the downloads read and mark it.
#pragma once

#include <cstdint>
#include <vector>

#include "listing/post.h"
#include "util/types.h"

namespace tavrimo {

// The list's columns, in their order: every reader and writer of a cell names it by these.
enum Column : int { kNumberColumn = 0, kTitleColumn = 1, kAddressColumn = 2, kStatusColumn = 3, kColumnCount = 4 };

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

}  // namespace tavrimo

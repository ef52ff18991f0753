// The rows of the video list: a thread-safe store that the GUI's list model mirrors through change notes.
#pragma once

#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#include "runtime/video_list_view.h"

namespace tavrimo {

// What changed in the store. Notes are delivered in the order the changes happened.
struct VideoListChange {
  enum class Kind {
    kAllRowsDeleted,  // the store is empty now
    kRowAppended,     // row `row` was appended (it is the last row)
    kCellChanged,     // cell (row, column) holds a new text
    kRowEnded,        // a download task finished with row `row`: bring it into view
    kProgressChanged, // row `row`'s download progress changed
    kRunProgress,     // the download-all run's progress changed (RunProgress)
    kMediaChanged,    // row `row`'s post was set anew (SetRowMedia)
  };
  Kind kind = Kind::kAllRowsDeleted;
  int row = -1;
  int column = -1;
};

// A mutex-protected vector of VideoRow. Every operation may be called from any thread. Reads of a row or column that
// does not exist answer "" and writes to one are ignored.
class VideoListStore final : public VideoListView {
 public:
  // Called with the store's lock held, so notes arrive in change order; it must not call back into the store.
  using ChangeCallback = std::function<void(const VideoListChange&)>;

  VideoListStore() = default;
  VideoListStore(const VideoListStore&) = delete;
  VideoListStore& operator=(const VideoListStore&) = delete;

  // Replaces the change callback (empty: none) and returns the row count at that moment: the new callback hears of
  // every change after it. When this returns, the previous callback is not running and will not be called again, so
  // its target may be destroyed.
  int SetChangeCallback(ChangeCallback callback);

  // Records the row the user selected (-1: none); the GUI calls it when the selection changes.
  void SetSelectedRow(int row);
  // Records every row the user selected; rows that do not exist are left out, the rest kept once each, ascending.
  void SetSelectedRows(std::vector<int> rows);

  // A copy of one row; an empty row when it does not exist.
  VideoRow Row(int row) const;

  void DeleteAllRows() override;
  int AppendRow() override;
  int AppendRow(const VideoRow& cells, const PostMedia& media) override;
  int RowCount() override;
  void SetCellText(int row, int column, const Text& text) override;
  Text CellText(int row, int column) override;
  // The first selected row, -1 when none is selected.
  int SelectedRow() override;
  std::vector<int> SelectedRows() override;
  void RowDownloadEnded(int row) override;
  void SetRowMedia(int row, const PostMedia& media) override;
  PostMedia RowMedia(int row) override;
  std::uint64_t Listing() override;
  bool SetCellTextInListing(std::uint64_t listing, int row, int column, const Text& text) override;
  void SetRowProgress(std::uint64_t listing, int row, const RowProgress& progress) override;
  RowProgress Progress(int row) override;
  void SetRowNote(std::uint64_t listing, int row, const Text& note) override;
  Text RowNote(int row) override;
  void SetRunProgress(int ended, int total) override;
  // Rows ended and rows in all of the running download-all; {0, 0} when none runs.
  std::pair<int, int> RunProgress() const;

 private:
  static Text* Cell(VideoRow& row, int column);
  void WriteCell(int row, int column, const Text& text);  // the lock held
  bool HasRow(int row) const { return row >= 0 && row < static_cast<int>(rows_.size()); }
  void Notify(VideoListChange::Kind kind, int row, int column);

  mutable std::mutex mutex_;
  std::vector<VideoRow> rows_;
  std::vector<PostMedia> media_;  // one per row
  std::vector<RowProgress> progress_;  // one per row
  std::vector<Text> notes_;            // one per row
  std::uint64_t listing_ = 0;
  std::pair<int, int> runProgress_{0, 0};
  std::vector<int> selectedRows_;  // ascending, each an existing row
  ChangeCallback callback_;
};

}  // namespace tavrimo

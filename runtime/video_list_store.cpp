// The thread-safe row store behind the video list view.
#include "runtime/video_list_store.h"

#include <algorithm>

namespace tavrimo {

// The swap and the row count share one lock, and Notify runs the callback under that same lock. A
// row appended before the swap is therefore in the returned count and a later one reaches the new
// callback, so none is missed or counted twice.
int VideoListStore::SetChangeCallback(ChangeCallback callback) {
  std::lock_guard lock(mutex_);
  callback_ = std::move(callback);
  return static_cast<int>(rows_.size());
}

void VideoListStore::SetSelectedRow(int row) { SetSelectedRows({row}); }

// With four rows, {3, 1, 3, -1, 7} first loses -1 and 7, is sorted to {1, 3, 3} and ends as {1,
// 3}. The sort has to come before std::unique, which drops only adjacent duplicates.
// SetSelectedRow(-1) ends here as an empty selection, because HasRow rejects -1.
void VideoListStore::SetSelectedRows(std::vector<int> rows) {
  std::lock_guard lock(mutex_);
  std::erase_if(rows, [this](int row) { return !HasRow(row); });
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  selectedRows_ = std::move(rows);
}

VideoRow VideoListStore::Row(int row) const {
  std::lock_guard lock(mutex_);
  return HasRow(row) ? rows_[static_cast<std::size_t>(row)] : VideoRow{};
}

void VideoListStore::DeleteAllRows() {
  std::lock_guard lock(mutex_);
  rows_.clear();
  media_.clear();
  progress_.clear();
  notes_.clear();
  // Grows under the same lock that empties the rows: a task still holding listing 4 is refused
  // once this is 5, even when a new row has taken its old index.
  ++listing_;
  selectedRows_.clear();
  Notify(VideoListChange::Kind::kAllRowsDeleted, -1, -1);
}

int VideoListStore::AppendRow() {
  std::lock_guard lock(mutex_);
  // The four vectors must grow together, since HasRow checks only the size of rows_ before the
  // others are indexed.
  rows_.emplace_back();
  media_.emplace_back();
  progress_.emplace_back();
  notes_.emplace_back();
  int row = static_cast<int>(rows_.size()) - 1;
  Notify(VideoListChange::Kind::kRowAppended, row, -1);
  return row;
}

int VideoListStore::AppendRow(const VideoRow& cells, const PostMedia& media) {
  std::lock_guard lock(mutex_);
  rows_.push_back(cells);
  media_.push_back(media);
  progress_.emplace_back();
  notes_.emplace_back();
  int row = static_cast<int>(rows_.size()) - 1;
  Notify(VideoListChange::Kind::kRowAppended, row, -1);
  return row;
}

int VideoListStore::RowCount() {
  std::lock_guard lock(mutex_);
  return static_cast<int>(rows_.size());
}

std::uint64_t VideoListStore::Listing() {
  std::lock_guard lock(mutex_);
  return listing_;
}

// The check and the write share one lock, so no deletion can come between them. True means only
// that the listing matched: WriteCell still drops a row or column that does not exist.
bool VideoListStore::SetCellTextInListing(std::uint64_t listing, int row, int column, const Text& text) {
  std::lock_guard lock(mutex_);
  if (listing != listing_) return false;
  WriteCell(row, column, text);
  return true;
}

void VideoListStore::SetRowProgress(std::uint64_t listing, int row, const RowProgress& progress) {
  std::lock_guard lock(mutex_);
  if (listing != listing_ || !HasRow(row)) return;
  progress_[static_cast<std::size_t>(row)] = progress;
  Notify(VideoListChange::Kind::kProgressChanged, row, 3);
}

RowProgress VideoListStore::Progress(int row) {
  std::lock_guard lock(mutex_);
  return HasRow(row) ? progress_[static_cast<std::size_t>(row)] : RowProgress{};
}

void VideoListStore::SetRunProgress(int ended, int total) {
  std::lock_guard lock(mutex_);
  // An unchanged pair sends no note.
  if (runProgress_ == std::pair{ended, total}) return;
  runProgress_ = {ended, total};
  Notify(VideoListChange::Kind::kRunProgress, -1, -1);
}

std::pair<int, int> VideoListStore::RunProgress() const {
  std::lock_guard lock(mutex_);
  return runProgress_;
}

void VideoListStore::SetCellText(int row, int column, const Text& text) {
  std::lock_guard lock(mutex_);
  WriteCell(row, column, text);
}

// Expects mutex_ to be held already; locking it again here would deadlock, as std::mutex is not
// recursive. A text equal to the old one is still notified.
void VideoListStore::WriteCell(int row, int column, const Text& text) {
  if (!HasRow(row)) return;
  Text* cell = Cell(rows_[static_cast<std::size_t>(row)], column);
  if (cell == nullptr) return;
  *cell = text;
  Notify(VideoListChange::Kind::kCellChanged, row, column);
}

Text VideoListStore::CellText(int row, int column) {
  std::lock_guard lock(mutex_);
  if (!HasRow(row)) return {};
  const Text* cell = Cell(rows_[static_cast<std::size_t>(row)], column);
  return cell ? *cell : Text{};
}

int VideoListStore::SelectedRow() {
  std::lock_guard lock(mutex_);
  return selectedRows_.empty() ? -1 : selectedRows_.front();
}

std::vector<int> VideoListStore::SelectedRows() {
  std::lock_guard lock(mutex_);
  return selectedRows_;
}

void VideoListStore::RowDownloadEnded(int row) {
  std::lock_guard lock(mutex_);
  if (HasRow(row)) Notify(VideoListChange::Kind::kRowEnded, row, -1);
}

void VideoListStore::SetRowNote(std::uint64_t listing, int row, const Text& note) {
  std::lock_guard lock(mutex_);
  if (listing != listing_ || !HasRow(row)) return;
  notes_[static_cast<std::size_t>(row)] = note;
  // The cell's text stays as it was; the note is announced as a change of the status cell it
  // belongs to.
  Notify(VideoListChange::Kind::kCellChanged, row, kStatusColumn);
}

Text VideoListStore::RowNote(int row) {
  std::lock_guard lock(mutex_);
  return HasRow(row) ? notes_[static_cast<std::size_t>(row)] : Text();
}

void VideoListStore::SetRowMedia(int row, const PostMedia& media) {
  std::lock_guard lock(mutex_);
  if (!HasRow(row)) return;
  media_[static_cast<std::size_t>(row)] = media;
  Notify(VideoListChange::Kind::kMediaChanged, row, -1);
}

PostMedia VideoListStore::RowMedia(int row) {
  std::lock_guard lock(mutex_);
  return HasRow(row) ? media_[static_cast<std::size_t>(row)] : PostMedia{};
}

// The pointer leads into the row itself, so it may be used only while the lock is held. Callers
// turn nullptr into an ignored write or an empty read.
Text* VideoListStore::Cell(VideoRow& row, int column) {
  switch (column) {
    case kNumberColumn: return &row.number;
    case kTitleColumn: return &row.title;
    case kAddressColumn: return &row.downloadAddress;
    case kStatusColumn: return &row.status;
    default: return nullptr;
  }
}

// Runs on the changing thread after the new state is stored, with mutex_ held. Calling an empty
// std::function would throw, hence the test.
void VideoListStore::Notify(VideoListChange::Kind kind, int row, int column) {
  if (callback_) callback_(VideoListChange{kind, row, column});
}

}  // namespace tavrimo

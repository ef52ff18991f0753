// The Qt model of the video list view: mirrors the thread-safe row store on the GUI thread.
#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <cstdint>
#include <vector>

#include "export/list_export.h"
#include "listing/post.h"
#include "runtime/video_list_store.h"

namespace tavrimo {

// The list's columns: the four cells of the store, then the post's date, kind, duration and likes.
inline constexpr int kFirstPostColumn = kColumnCount;
inline constexpr int kListColumnCount = kColumnCount + kPostColumnCount;

// What sorting and filtering read of a row, kept on the GUI thread so that neither locks the store per comparison.
struct RowFacts {
  QString title;
  std::int64_t createTime = 0;
  std::int64_t durationMs = 0;
  std::int64_t likes = 0;
  ShownKind kind = ShownKind::kVideo;
};

// Shows the rows of a VideoListStore. The store's change notes may come from any thread; they reach this model by
// queued calls, in order, so the row count the view sees changes only on the GUI thread, between begin/end signals.
// Cell texts are read from the store itself. The store must outlive the model.
class VideoListModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  // The status cell's download progress while its row downloads (an invalid value otherwise): the share done in
  // thousandths, -1 when the length is unknown; and the bytes received so far.
  static constexpr int kProgressPermilleRole = Qt::UserRole + 1;
  static constexpr int kProgressBytesRole = Qt::UserRole + 2;
  // What a column sorts by: the listed index in the number column, numbers in the date, duration and likes columns,
  // the text elsewhere.
  static constexpr int kSortRole = Qt::UserRole + 3;

  explicit VideoListModel(VideoListStore& store, QObject* parent = nullptr);
  ~VideoListModel() override;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

  VideoListStore& Store() const { return store_; }
  // The facts of a shown row; nullptr for a row the model does not show.
  const RowFacts* Facts(int row) const {
    return row >= 0 && row < static_cast<int>(facts_.size()) ? &facts_[static_cast<std::size_t>(row)] : nullptr;
  }

 signals:
  // A download task finished with this row: the view brings it into sight.
  void RowEnded(int row);
  // The download-all run's progress: rows ended of total; total 0 when the run is over.
  void RunProgressChanged(int ended, int total);

 private:
  void Apply(const VideoListChange& change);
  RowFacts ReadFacts(int row) const;

  VideoListStore& store_;
  int shownRows_ = 0;
  std::vector<RowFacts> facts_;  // one per shown row
};

}  // namespace tavrimo

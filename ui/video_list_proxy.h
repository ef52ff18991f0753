// The list as the view shows it: sorted by the chosen column, the rows that do not match the filter hidden.
#pragma once

#include <QDate>
#include <QSortFilterProxyModel>
#include <QString>
#include <optional>
#include <vector>

namespace tavrimo {

class VideoListModel;

// What a row must match to be shown. An empty text, no dates and kAll match every row.
struct ListFilter {
  enum class Kind { kAll, kVideo, kImages, kLive };
  QString text;                 // the title holds it, letter case aside
  std::optional<QDate> from;    // posted on this local day or later
  std::optional<QDate> to;      // posted on this local day or earlier
  Kind kind = Kind::kAll;
  bool operator==(const ListFilter&) const = default;
};

// Between the list model and its view. Sorting reads the model's row facts (the number column sorts by the listed
// index); filtering hides rows, the model keeps them. Every row the view names is a row of this model: map it with
// mapToSource before it reaches the store.
class VideoListProxy : public QSortFilterProxyModel {
  Q_OBJECT

 public:
  explicit VideoListProxy(VideoListModel& model, QObject* parent = nullptr);

  void SetFilter(const ListFilter& filter);
  const ListFilter& Filter() const { return filter_; }
  // The list rows shown, ascending.
  std::vector<int> ShownRows() const;
  int ShownCount() const { return rowCount(); }
  int TotalCount() const;

 signals:
  // The rows shown or the rows in all changed.
  void ShownCountChanged(int shown, int total);

 protected:
  bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
  bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

 private:
  void ReportCount();

  VideoListModel& model_;
  ListFilter filter_;
  // The filter's dates as Unix seconds: from the start of `from`'s day, up to the start of the day after `to`.
  std::optional<qint64> fromSeconds_;
  std::optional<qint64> untilSeconds_;
  int reportedShown_ = -1;
  int reportedTotal_ = -1;
};

}  // namespace tavrimo

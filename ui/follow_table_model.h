// The Qt model of the follow list window's table: the followed sources as last read from the follow list.
#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <cstdint>
#include <map>
#include <vector>

#include "follow/follow_list.h"

namespace tavrimo {

// GUI thread only. The rows are a copy handed over whole (read off the GUI thread by whoever reads the list), so
// neither the view nor a sort ever touches the database.
class FollowTableModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column { kName, kLink, kLastCheck, kNewFound, kSaved, kState, kColumns };
  // The entry id of a row, for selections that outlive a sort.
  static constexpr int kEntryIdRole = Qt::UserRole + 1;

  explicit FollowTableModel(QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  // Sorts by the column's value (numbers as numbers, times as times); rows of equal value keep the list's order.
  void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

  // Replaces every row, in the current sort.
  void SetSources(std::vector<FollowedSource> sources);
  // The source of row, or null past the end.
  const FollowedSource* SourceAt(int row) const;
  // The row showing entry id, or -1.
  int RowOf(std::int64_t id) const;
  // Shows text in the state cell of entry id instead of its kept state (a sync under way); "" shows the kept one.
  void SetActivity(std::int64_t id, const QString& text);

  // The cell text of a state: "未同步" before the first check, the kept state otherwise.
  static QString StateText(const FollowedSource& source);
  // The cell text of the last check: local "yyyy-MM-dd HH:mm", or "从未" before the first.
  static QString CheckText(std::int64_t checkedAt);

 private:
  void SortRows();

  std::vector<FollowedSource> sources_;  // in the list's order
  std::vector<int> order_;               // row -> index into sources_
  std::map<std::int64_t, QString> activity_;
  int sortColumn_ = -1;
  Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
};

}  // namespace tavrimo

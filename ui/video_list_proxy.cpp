// Sorting and filtering the list.
#include "ui/video_list_proxy.h"

#include <QDateTime>
#include <algorithm>

#include "ui/video_list_model.h"

namespace tavrimo {

VideoListProxy::VideoListProxy(VideoListModel& model, QObject* parent) : QSortFilterProxyModel(parent), model_(model) {
  setSourceModel(&model);
  setSortRole(VideoListModel::kSortRole);
  setDynamicSortFilter(true);
  for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved}) {
    connect(this, signal, this, [this] { ReportCount(); });
    connect(&model, signal, this, [this] { ReportCount(); });
  }
  connect(this, &QAbstractItemModel::modelReset, this, [this] { ReportCount(); });
  connect(this, &QAbstractItemModel::layoutChanged, this, [this] { ReportCount(); });
}

void VideoListProxy::SetFilter(const ListFilter& filter) {
  if (filter == filter_) return;
  filter_ = filter;
  fromSeconds_.reset();
  untilSeconds_.reset();
  if (filter.from) fromSeconds_ = filter.from->startOfDay().toSecsSinceEpoch();
  if (filter.to) untilSeconds_ = filter.to->addDays(1).startOfDay().toSecsSinceEpoch();
  invalidateRowsFilter();
  ReportCount();
}

std::vector<int> VideoListProxy::ShownRows() const {
  std::vector<int> rows;
  const int shown = rowCount();
  rows.reserve(static_cast<std::size_t>(shown));
  for (int row = 0; row < shown; ++row) rows.push_back(mapToSource(index(row, 0)).row());
  std::sort(rows.begin(), rows.end());
  return rows;
}

int VideoListProxy::TotalCount() const { return model_.rowCount(); }

bool VideoListProxy::filterAcceptsRow(int sourceRow, const QModelIndex& /*sourceParent*/) const {
  const RowFacts* facts = model_.Facts(sourceRow);
  if (facts == nullptr) return false;
  switch (filter_.kind) {
    case ListFilter::Kind::kAll: break;
    case ListFilter::Kind::kVideo:
      if (facts->kind != ShownKind::kVideo) return false;
      break;
    case ListFilter::Kind::kImages:
      if (facts->kind != ShownKind::kImages) return false;
      break;
    case ListFilter::Kind::kLive:
      if (facts->kind != ShownKind::kLive) return false;
      break;
  }
  if (fromSeconds_ && facts->createTime < *fromSeconds_) return false;
  if (untilSeconds_ && facts->createTime >= *untilSeconds_) return false;
  return filter_.text.isEmpty() || facts->title.contains(filter_.text, Qt::CaseInsensitive);
}

bool VideoListProxy::lessThan(const QModelIndex& left, const QModelIndex& right) const {
  const RowFacts* a = model_.Facts(left.row());
  const RowFacts* b = model_.Facts(right.row());
  if (a == nullptr || b == nullptr) return left.row() < right.row();
  // Equal keys keep the listed order, so a sort by kind or by date keeps its rows in the order they came.
  const auto by = [&](auto x, auto y) { return x != y ? x < y : left.row() < right.row(); };
  switch (left.column()) {
    case kNumberColumn: return left.row() < right.row();
    case kTitleColumn: {
      const int order = a->title.compare(b->title);
      return order != 0 ? order < 0 : left.row() < right.row();
    }
    case kFirstPostColumn + static_cast<int>(PostColumn::kDate): return by(a->createTime, b->createTime);
    case kFirstPostColumn + static_cast<int>(PostColumn::kKind):
      return by(static_cast<int>(a->kind), static_cast<int>(b->kind));
    case kFirstPostColumn + static_cast<int>(PostColumn::kDuration): return by(a->durationMs, b->durationMs);
    case kFirstPostColumn + static_cast<int>(PostColumn::kLikes): return by(a->likes, b->likes);
    default: {
      const int order = left.data(sortRole()).toString().compare(right.data(sortRole()).toString());
      return order != 0 ? order < 0 : left.row() < right.row();
    }
  }
}

void VideoListProxy::ReportCount() {
  const int shown = rowCount();
  const int total = TotalCount();
  if (shown == reportedShown_ && total == reportedTotal_) return;
  reportedShown_ = shown;
  reportedTotal_ = total;
  emit ShownCountChanged(shown, total);
}

}  // namespace tavrimo

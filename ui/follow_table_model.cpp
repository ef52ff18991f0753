// The follow table's cells and its sort.
#include "ui/follow_table_model.h"

#include <QDateTime>
#include <algorithm>
#include <numeric>
#include <utility>

namespace tavrimo {
namespace {

constexpr const char* kHeaders[FollowTableModel::kColumns] = {"名称", "链接", "上次检查", "新作品", "已保存", "状态"};

QString FromText(const Text& text) { return QString::fromStdString(text); }

// The value a column sorts by: a number for the counts and the time, the text otherwise.
QVariant SortKey(const FollowedSource& source, int column) {
  switch (column) {
    case FollowTableModel::kName: return FromText(source.name);
    case FollowTableModel::kLink: return FromText(source.link);
    case FollowTableModel::kLastCheck: return static_cast<qlonglong>(source.lastCheckedAt);
    case FollowTableModel::kNewFound: return source.newPostsFound;
    case FollowTableModel::kSaved: return static_cast<qlonglong>(source.postsSaved);
    case FollowTableModel::kState: return FollowTableModel::StateText(source);
    default: return {};
  }
}

}  // namespace

FollowTableModel::FollowTableModel(QObject* parent) : QAbstractTableModel(parent) {}

int FollowTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(order_.size());
}

int FollowTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumns; }

QString FollowTableModel::StateText(const FollowedSource& source) {
  if (source.state.empty()) return QStringLiteral("未同步");
  return FromText(source.state);
}

QString FollowTableModel::CheckText(std::int64_t checkedAt) {
  if (checkedAt <= 0) return QStringLiteral("从未");
  return QDateTime::fromSecsSinceEpoch(checkedAt).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

QVariant FollowTableModel::data(const QModelIndex& index, int role) const {
  const FollowedSource* source = index.isValid() ? SourceAt(index.row()) : nullptr;
  if (source == nullptr) return {};
  if (role == kEntryIdRole) return static_cast<qlonglong>(source->id);
  if (role == Qt::TextAlignmentRole && (index.column() == kNewFound || index.column() == kSaved)) {
    return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
  }
  if (role == Qt::ToolTipRole && index.column() == kLink) return FromText(source->link);
  if (role != Qt::DisplayRole) return {};
  switch (index.column()) {
    case kName: return source->name.empty() ? FromText(source->source.id) : FromText(source->name);
    case kLink: return FromText(source->link);
    case kLastCheck: return CheckText(source->lastCheckedAt);
    case kNewFound: return source->lastCheckedAt > 0 ? QString::number(source->newPostsFound) : QString();
    case kSaved: return QString::number(source->postsSaved);
    case kState: {
      const auto active = activity_.find(source->id);
      return active != activity_.end() ? active->second : StateText(*source);
    }
    default: return {};
  }
}

QVariant FollowTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= kColumns) return {};
  return QString::fromUtf8(kHeaders[section]);
}

void FollowTableModel::sort(int column, Qt::SortOrder order) {
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  const QModelIndexList before = persistentIndexList();
  std::vector<std::int64_t> beforeIds;
  beforeIds.reserve(before.size());
  for (const QModelIndex& index : before) beforeIds.push_back(SourceAt(index.row()) ? SourceAt(index.row())->id : 0);
  sortColumn_ = column;
  sortOrder_ = order;
  SortRows();
  QModelIndexList after;
  after.reserve(before.size());
  for (qsizetype i = 0; i < before.size(); ++i) {
    const int row = RowOf(beforeIds[static_cast<std::size_t>(i)]);
    after.push_back(row < 0 ? QModelIndex() : index(row, before[i].column()));
  }
  changePersistentIndexList(before, after);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void FollowTableModel::SortRows() {
  order_.resize(sources_.size());
  std::iota(order_.begin(), order_.end(), 0);
  if (sortColumn_ < 0 || sortColumn_ >= kColumns) return;
  // The keys once per row, not once per comparison: a sort of 1,000 rows stays a few milliseconds.
  std::vector<QVariant> keys;
  keys.reserve(sources_.size());
  for (const FollowedSource& source : sources_) keys.push_back(SortKey(source, sortColumn_));
  const bool descending = sortOrder_ == Qt::DescendingOrder;
  std::stable_sort(order_.begin(), order_.end(), [&](int a, int b) {
    const QPartialOrdering compared = QVariant::compare(keys[static_cast<std::size_t>(a)],
                                                        keys[static_cast<std::size_t>(b)]);
    return descending ? compared == QPartialOrdering::Greater : compared == QPartialOrdering::Less;
  });
}

void FollowTableModel::SetSources(std::vector<FollowedSource> sources) {
  beginResetModel();
  sources_ = std::move(sources);
  SortRows();
  endResetModel();
}

const FollowedSource* FollowTableModel::SourceAt(int row) const {
  if (row < 0 || row >= static_cast<int>(order_.size())) return nullptr;
  return &sources_[static_cast<std::size_t>(order_[static_cast<std::size_t>(row)])];
}

int FollowTableModel::RowOf(std::int64_t id) const {
  for (int row = 0; row < static_cast<int>(order_.size()); ++row) {
    if (SourceAt(row)->id == id) return row;
  }
  return -1;
}

void FollowTableModel::SetActivity(std::int64_t id, const QString& text) {
  if (text.isEmpty()) {
    activity_.erase(id);
  } else {
    activity_[id] = text;
  }
  const int row = RowOf(id);
  if (row >= 0) emit dataChanged(index(row, kState), index(row, kState), {Qt::DisplayRole});
}

}  // namespace tavrimo

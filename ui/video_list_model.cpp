// The video list's Qt model.
#include "ui/video_list_model.h"

#include <QMetaObject>

namespace tavrimo {
namespace {

// Turns the store's change notes into Qt model signals. The store's callback queues each note to
// the model's own thread, where Apply adjusts shownRows_ and tells the views. Cell texts and
// progress are not kept here: data() asks the store for them on demand, with shownRows_ deciding
// which rows may be asked for. Until the queued notes have been handled, that count can differ
// from the store's.
const char* const kHeaders[kColumnCount] = {"序号", "视频标题", "视频下载地址", "下载处理"};

}  // namespace

VideoListModel::VideoListModel(VideoListStore& store, QObject* parent) : QAbstractTableModel(parent), store_(store) {
  shownRows_ = store_.SetChangeCallback([this](const VideoListChange& change) {
    QMetaObject::invokeMethod(this, [this, change] { Apply(change); }, Qt::QueuedConnection);
  });
  // Rows the store held before the model: every later change comes as a note.
  for (int row = 0; row < shownRows_; ++row) facts_.push_back(ReadFacts(row));
}

VideoListModel::~VideoListModel() {
  // After this returns no note can be posted to this object; notes already posted are dropped with it.
  store_.SetChangeCallback(nullptr);
}

// The mirrored count is given rather than the store's current one, since a view must see it change
// only between the begin and end signals.
int VideoListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : shownRows_; }

int VideoListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kListColumnCount;
}

RowFacts VideoListModel::ReadFacts(int row) const {
  const PostMedia media = store_.RowMedia(row);
  return {QString::fromStdString(store_.CellText(row, kTitleColumn)), media.createTime, media.details.durationMs,
          media.details.likes, ShownKindOf(media)};
}

QVariant VideoListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= shownRows_) return {};
  const int column = index.column();
  if (column >= kFirstPostColumn) {
    const RowFacts& facts = facts_[static_cast<std::size_t>(index.row())];
    const auto post = static_cast<PostColumn>(column - kFirstPostColumn);
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
      switch (post) {
        case PostColumn::kDate: return QString::fromStdString(PostDateText(facts.createTime));
        case PostColumn::kKind: return QString::fromStdString(ShownKindName(facts.kind));
        case PostColumn::kDuration: return QString::fromStdString(DurationText(facts.durationMs));
        case PostColumn::kLikes: return QString::number(facts.likes);
      }
    }
    if (role == kSortRole) {
      switch (post) {
        case PostColumn::kDate: return QVariant::fromValue<qint64>(facts.createTime);
        case PostColumn::kKind: return static_cast<int>(facts.kind);
        case PostColumn::kDuration: return QVariant::fromValue<qint64>(facts.durationMs);
        case PostColumn::kLikes: return QVariant::fromValue<qint64>(facts.likes);
      }
    }
    if (role == Qt::TextAlignmentRole) {
      return post == PostColumn::kKind ? QVariant(Qt::AlignCenter) : QVariant(Qt::AlignRight | Qt::AlignVCenter);
    }
    return {};
  }
  switch (role) {
    case kSortRole:
      if (column == kNumberColumn) return index.row();
      if (column == kTitleColumn) return facts_[static_cast<std::size_t>(index.row())].title;
      return QString::fromStdString(store_.CellText(index.row(), column));
    case Qt::DisplayRole:
      return QString::fromStdString(store_.CellText(index.row(), index.column()));
    case Qt::ToolTipRole: {
      // A failed download's cause, where there is one, rather than the status text alone.
      const Text note = index.column() == kStatusColumn ? store_.RowNote(index.row()) : Text();
      const Text cell = store_.CellText(index.row(), index.column());
      return QString::fromStdString(note.empty() ? cell : cell + " (" + note + ")");
    }
    case Qt::TextAlignmentRole:
      return index.column() == 0 ? QVariant(Qt::AlignCenter) : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    case kProgressPermilleRole:
    case kProgressBytesRole: {
      if (index.column() != kStatusColumn) return {};
      const RowProgress progress = store_.Progress(index.row());
      if (!progress.active) return {};
      if (role == kProgressBytesRole) return QVariant::fromValue<qint64>(progress.done);
      if (progress.total <= 0) return -1;
      const std::int64_t done = progress.done < progress.total ? progress.done : progress.total;
      return static_cast<int>(done * 1000 / progress.total);
    }
    default:
      return {};
  }
}

QVariant VideoListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= kListColumnCount) return {};
  if (role == Qt::DisplayRole) {
    if (section >= kFirstPostColumn) {
      return QString::fromStdString(PostColumnHeader(static_cast<PostColumn>(section - kFirstPostColumn)));
    }
    return QString::fromUtf8(kHeaders[section]);
  }
  if (role == Qt::TextAlignmentRole) return QVariant(Qt::AlignLeft | Qt::AlignVCenter);
  return {};
}

void VideoListModel::Apply(const VideoListChange& change) {
  switch (change.kind) {
    case VideoListChange::Kind::kAllRowsDeleted:
      beginResetModel();
      shownRows_ = 0;
      facts_.clear();
      endResetModel();
      break;
    case VideoListChange::Kind::kRowAppended:
      if (change.row >= shownRows_) {
        beginInsertRows(QModelIndex(), shownRows_, change.row);
        for (int row = shownRows_; row <= change.row; ++row) facts_.push_back(ReadFacts(row));
        shownRows_ = change.row + 1;
        endInsertRows();
      }
      break;
    case VideoListChange::Kind::kCellChanged:
      if (change.row < shownRows_) {
        if (change.column == kTitleColumn) {
          facts_[static_cast<std::size_t>(change.row)].title =
              QString::fromStdString(store_.CellText(change.row, kTitleColumn));
        }
        QModelIndex cell = index(change.row, change.column);
        emit dataChanged(cell, cell);
      }
      break;
    case VideoListChange::Kind::kMediaChanged:
      if (change.row < shownRows_) {
        facts_[static_cast<std::size_t>(change.row)] = ReadFacts(change.row);
        emit dataChanged(index(change.row, kFirstPostColumn), index(change.row, kListColumnCount - 1));
      }
      break;
    case VideoListChange::Kind::kRowEnded:
      if (change.row < shownRows_) emit RowEnded(change.row);
      break;
    case VideoListChange::Kind::kProgressChanged:
      if (change.row < shownRows_) {
        QModelIndex cell = index(change.row, kStatusColumn);
        emit dataChanged(cell, cell, {kProgressPermilleRole, kProgressBytesRole});
      }
      break;
    case VideoListChange::Kind::kRunProgress: {
      const auto [ended, total] = store_.RunProgress();
      emit RunProgressChanged(ended, total);
      break;
    }
  }
}

}  // namespace tavrimo

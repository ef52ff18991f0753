// Draws a row's download progress as a bar behind the status text of its status cell.
#pragma once

#include <QStyledItemDelegate>

namespace tavrimo {

// The status column's delegate: while the model gives a progress for the cell, a bar filled by the share done (or,
// when the length is unknown, a bar that moves with every megabyte) is drawn under the unchanged status text, with
// the percentage or the bytes so far at its right end. Other cells are drawn as usual.
class ProgressDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// "12.3 MB" for a byte count (KB below one megabyte).
QString ByteCountText(qint64 bytes);

}  // namespace tavrimo

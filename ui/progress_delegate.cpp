// The progress bar of the status cell.
#include "ui/progress_delegate.h"

#include <QApplication>
#include <QPainter>

#include "ui/video_list_model.h"

namespace tavrimo {
namespace {

// Paints a status cell in the ordinary way or, when the model gives it a progress, in layers: the
// styled cell without text, the bar, then the status at the left and the amount at the right.
// Progress counts in thousandths; a negative one means the length is unknown, and the byte count
// then drives both bar and amount.
constexpr qint64 kMegabyte = 1024 * 1024;

}  // namespace

QString ByteCountText(qint64 bytes) {
  if (bytes < kMegabyte) return QStringLiteral("%1 KB").arg(bytes / 1024);
  return QStringLiteral("%1 MB").arg(static_cast<double>(bytes) / kMegabyte, 0, 'f', 1);
}

void ProgressDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const QVariant permille = index.data(VideoListModel::kProgressPermilleRole);
  if (!permille.isValid()) {
    QStyledItemDelegate::paint(painter, option, index);
    return;
  }
  // The cell's background and selection first, without its text.
  QStyleOptionViewItem cell = option;
  // This fills in the text from the model; it is kept aside and cleared so that the style does not
  // draw it beneath the bar.
  initStyleOption(&cell, index);
  const QString status = cell.text;
  cell.text.clear();
  QStyle* style = option.widget != nullptr ? option.widget->style() : QApplication::style();
  style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, option.widget);

  const qint64 bytes = index.data(VideoListModel::kProgressBytesRole).toLongLong();
  const int share = permille.toInt();
  const QRect track = option.rect.adjusted(2, 3, -2, -3);
  // Unknown length: the bar fills once per ten megabytes, so it keeps moving while bytes arrive.
  const int filled = share >= 0 ? share : static_cast<int>((bytes % (10 * kMegabyte)) * 1000 / (10 * kMegabyte));
  painter->save();
  painter->setPen(option.palette.color(QPalette::Mid));
  painter->setBrush(option.palette.color(QPalette::Base));
  painter->drawRect(track.adjusted(0, 0, -1, -1));
  QRect done = track.adjusted(1, 1, -1, -1);
  // Multiplying before dividing keeps the fraction: 200 pixels at 455 thousandths give 91, while
  // the label reads 45%.
  done.setWidth(done.width() * filled / 1000);
  QColor fill = option.palette.color(QPalette::Highlight);
  fill.setAlpha(110);
  painter->fillRect(done, fill);
  const QString amount = share >= 0 ? QStringLiteral("%1%").arg(share / 10) : ByteCountText(bytes);
  painter->setPen(option.palette.color(QPalette::Text));
  const QRect text = track.adjusted(4, 0, -4, 0);
  painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter, status);
  painter->drawText(text, Qt::AlignRight | Qt::AlignVCenter, amount);
  painter->restore();
}

}  // namespace tavrimo

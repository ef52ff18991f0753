// Transparent, wrapping, self-fitting label.
#include "ui/transparent_label.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

namespace tavrimo {

// Paints the label's text itself instead of leaving it to QLabel. One layout routine serves both
// measuring and drawing: the paint event first looks for the largest size whose laid-out height
// fits, then runs the same routine with a painter, so the drawn rows break where the measured ones
// did.
TransparentLabel::TransparentLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
  setAttribute(Qt::WA_TranslucentBackground);
  setAutoFillBackground(false);
}

qreal TransparentLabel::LayOut(int pixelSize, QPainter* painter) const {
  QFont sized = font();
  sized.setPixelSize(pixelSize);
  const QRectF area(contentsRect());
  const qreal lineHeight = QFontMetricsF(sized).lineSpacing();
  QTextOption option(Qt::AlignLeft | Qt::AlignTop);
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  qreal y = 0;
  const QStringList lines = text().split(QStringLiteral("\r\n"));
  for (const QString& line : lines) {
    if (line.trimmed().isEmpty()) {
      y += lineHeight / 2;
      continue;
    }
    QTextLayout layout(line, sized);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine row = layout.createLine(); row.isValid(); row = layout.createLine()) {
      row.setLineWidth(area.width());
      row.setPosition(QPointF(0, y));
      y += lineHeight;
    }
    layout.endLayout();
    // Rows are placed relative to the contents rectangle, whose corner is added only here.
    if (painter != nullptr) layout.draw(painter, area.topLeft());
  }
  return y;
}

int TransparentLabel::FittedPixelSize() const {
  const qreal available = contentsRect().height();
  // A font set in points reports no pixel size, so the start is estimated from its height: 20
  // gives 15.
  int largest = font().pixelSize() > 0 ? font().pixelSize() : qRound(QFontMetricsF(font()).height() * 0.75);
  for (int size = largest; size > kSmallestPixelSize; --size) {
    if (LayOut(size, nullptr) <= available) return size;
  }
  // Returned without measuring; text that is still too tall is cut off by the clip in paintEvent.
  return kSmallestPixelSize;
}

void TransparentLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(palette().color(foregroundRole()));
  painter.setClipRect(contentsRect());
  LayOut(FittedPixelSize(), &painter);
}

}  // namespace tavrimo

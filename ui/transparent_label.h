// A label with a transparent background whose text wraps anywhere and shrinks to fit its fixed rectangle.
#pragma once

#include <QLabel>

namespace tavrimo {

// Keeps text() exactly as given (CR LF line ends included) and paints it line by line, wrapped at word boundaries
// or, for long addresses, anywhere, at the largest pixel size from the font's own size down to kSmallestPixelSize
// that fits. Blank lines take half a line, so spacing lines do not push the text out of the rectangle.
class TransparentLabel : public QLabel {
  Q_OBJECT

 public:
  static constexpr int kSmallestPixelSize = 9;

  explicit TransparentLabel(const QString& text, QWidget* parent = nullptr);

  // The pixel size the text is painted at in the current rectangle.
  int FittedPixelSize() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // Lays the text out at pixelSize within the label's width; draws it when painter is given. Returns its height.
  qreal LayOut(int pixelSize, QPainter* painter) const;
};

}  // namespace tavrimo

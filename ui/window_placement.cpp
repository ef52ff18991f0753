// Design placement of top-level windows.
#include "ui/window_placement.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace tavrimo {
namespace {

// Refits the client area to the designed outer size once the frame is known (after the window is first shown).
class FrameFitter : public QObject {
 public:
  FrameFitter(QWidget* window, const QRect& design) : QObject(window), window_(window), design_(design) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == window_ && event->type() == QEvent::Show) QTimer::singleShot(0, this, [this] { Fit(); });
    return false;
  }

 private:
  void Fit() {
    QRect frame = window_->frameGeometry();
    QRect client = window_->geometry();
    QSize extra(frame.width() - client.width(), frame.height() - client.height());
    if (extra.width() <= 0 && extra.height() <= 0) return;  // no frame: the client area is the window
    window_->setFixedSize(design_.width() - extra.width(), design_.height() - extra.height());
    window_->move(design_.topLeft());
  }

  QWidget* window_;
  QRect design_;
};

}  // namespace

void PlaceAtDesign(QWidget* window, const QRect& design) {
  window->setGeometry(design);
  window->setFixedSize(design.size());
  window->installEventFilter(new FrameFitter(window, design));
}

}  // namespace tavrimo

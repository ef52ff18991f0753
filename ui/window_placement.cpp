// Design placement of top-level windows.
#include "ui/window_placement.h"

#include <QCoreApplication>
#include <QEvent>
#include <QResizeEvent>
#include <QTimer>
#include <QWidget>

namespace tavrimo {
namespace {

// Refits the client area to the designed outer size once the frame is known (after the window is first shown).
class FrameFitter : public QObject {
 public:
  FrameFitter(QWidget* window, const QRect& design, DesignSize size)
      : QObject(window), window_(window), design_(design), size_(size) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == window_ && event->type() == QEvent::Show) QTimer::singleShot(0, this, [this] { Fit(); });
    return false;
  }

  // A size chosen for the window (a remembered one) wins over the design's at the first showing.
  void KeepChosenSize(const QSize& size) { chosenSize_ = size; }

 private:
  void Fit() {
    QRect frame = window_->frameGeometry();
    QRect client = window_->geometry();
    QSize extra(frame.width() - client.width(), frame.height() - client.height());
    if (extra.width() <= 0 && extra.height() <= 0) return;  // no frame: the client area is the window
    QSize designClient = design_.size() - extra;
    if (size_ == DesignSize::kFixed) {
      window_->setFixedSize(designClient);
      window_->move(design_.topLeft());
      return;
    }
    if (fitted_) return;  // a grown window shown again keeps its size
    fitted_ = true;
    const QSize before = window_->size();
    window_->setMinimumSize(designClient);
    const bool screenSized = window_->isMaximized() || window_->isFullScreen();
    if (!screenSized && chosenSize_.isValid()) {
      window_->resize(chosenSize_);
    } else if (!screenSized) {
      window_->resize(designClient);
      window_->move(design_.topLeft());
    }
    if (window_->size() == before) {
      // Laid out against the smallest size, the controls move with it even when the size stays.
      QResizeEvent again(before, before);
      QCoreApplication::sendEvent(window_, &again);
    }
  }

  QWidget* window_;
  QRect design_;
  DesignSize size_;
  QSize chosenSize_;  // invalid: none chosen
  bool fitted_ = false;
};

}  // namespace

void PlaceAtDesign(QWidget* window, const QRect& design, DesignSize size) {
  window->setGeometry(design);
  if (size == DesignSize::kFixed) {
    window->setFixedSize(design.size());
  } else {
    window->setMinimumSize(design.size());
  }
  window->installEventFilter(new FrameFitter(window, design, size));
}

void ResizePlacedWindow(QWidget* window, const QSize& size) {
  window->resize(size);
  for (QObject* child : window->children()) {
    if (auto* fitter = dynamic_cast<FrameFitter*>(child)) fitter->KeepChosenSize(size);
  }
}

}  // namespace tavrimo

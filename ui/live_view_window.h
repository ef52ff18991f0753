// The window that shows the hidden browser's page live and lends it a person's mouse and keys, while the service
// checks that a person is there or asks them to sign in.
#pragma once

#include <QImage>
#include <QWidget>
#include <functional>

#include "ui/live_page.h"

namespace tavrimo {

// A top-level window over its owner. While shown, it paints each picture of the page as it is rendered,
// the page's viewport follows the window's size, and mouse presses, moves, releases, wheel turns, keys and input
// method text go to the page as trusted input. The page keeps running when the window hides.
class LiveViewWindow : public QWidget {
  Q_OBJECT

 public:
  static const QSize kSize;

  // page must outlive the window.
  LiveViewWindow(LivePage& page, QWidget* owner);
  ~LiveViewWindow() override;

  // Shows the window titled title and starts the pictures.
  void ShowPage(const QString& title);
  // Hides the window without it counting as closed by the person.
  void HidePage();
  // Pictures painted since the window was made, and the size of the page's viewport in the last one: the window's
  // own size once the page has followed it.
  int FramesShown() const { return framesShown_; }
  QSize PageSize() const { return pageSize_; }

  // The person closed the window.
  std::function<void()> onClosedByPerson;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
  bool focusNextPrevChild(bool next) override;

 private:
  void SendMouse(QMouseEvent* event, PageMouseInput::Type type, int clickCount);
  void StopPictures();

  LivePage& page_;
  QImage frame_;
  QSize pageSize_;
  int framesShown_ = 0;
  bool showing_ = false;
};

}  // namespace tavrimo

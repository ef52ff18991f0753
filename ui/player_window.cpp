// The player window's design.
#include "ui/player_window.h"

#include "platform/gui/player_control.h"
#include "ui/window_placement.h"

namespace tavrimo {

// Builds a dialog with an empty title at its design place and puts one player control in its top
// left corner at a fixed 320 by 440.
const QRect PlayerWindow::kDesign(50, 50, 329, 474);

PlayerWindow::PlayerWindow(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("PlayerWindow"));
  setWindowTitle(QString());
  PlaceAtDesign(this, kDesign);
  player_ = new PlayerControl(this);
  player_->setObjectName(QStringLiteral("播放器1"));
  player_->setGeometry(0, 0, 320, 440);
}

}  // namespace tavrimo

// The player window (PlayerWindow): the media-player control that plays a preview.
#pragma once

#include <QDialog>

namespace tavrimo {

class PlayerControl;

// Has no caption in its design: the caption and the player's address are set by its created handler.
class PlayerWindow : public QDialog {
  Q_OBJECT

 public:
  static const QRect kDesign;

  explicit PlayerWindow(QWidget* parent = nullptr);

  PlayerControl* Player() const { return player_; }

 private:
  PlayerControl* player_ = nullptr;
};

}  // namespace tavrimo

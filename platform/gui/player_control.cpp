// The media-player control on Qt Multimedia.
#include "platform/gui/player_control.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QUrl>
#include <QVBoxLayout>
#include <QVideoWidget>

namespace tavrimo {

// Plays one address at a time: the constructor ties player, sound output and video surface
// together, and SetUrl swaps the source. The Qt objects are children of this widget, which deletes
// them.
PlayerControl::PlayerControl(QWidget* parent) : QWidget(parent) {
  player_ = new QMediaPlayer(this);
  audio_ = new QAudioOutput(this);
  player_->setAudioOutput(audio_);
  video_ = new QVideoWidget(this);
  video_->setObjectName(QStringLiteral("videoSurface"));
  player_->setVideoOutput(video_);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(video_);
}

PlayerControl::~PlayerControl() {
  // Closing the window ends playback with it.
  player_->stop();
}

void PlayerControl::SetUrl(const QString& address) {
  url_ = address;
  // Ends the old playback first; an empty address then clears the source and stays stopped.
  player_->stop();
  player_->setSource(address.isEmpty() ? QUrl() : QUrl(address, QUrl::TolerantMode));
  if (!address.isEmpty()) player_->play();
}

}  // namespace tavrimo

// The media-player control of the player window: plays the address it is given, as soon as it is given.
#pragma once

#include <QString>
#include <QWidget>

class QAudioOutput;
class QMediaPlayer;
class QVideoWidget;

namespace tavrimo {

class PlayerControl : public QWidget {
  Q_OBJECT

 public:
  explicit PlayerControl(QWidget* parent = nullptr);
  ~PlayerControl() override;

  // The URL property: opens address and starts playing it; an empty address stops and plays nothing.
  void SetUrl(const QString& address);
  QString Url() const { return url_; }

  QMediaPlayer* Player() const { return player_; }

 private:
  QString url_;
  QMediaPlayer* player_ = nullptr;
  QAudioOutput* audio_ = nullptr;
  QVideoWidget* video_ = nullptr;
};

}  // namespace tavrimo

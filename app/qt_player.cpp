// The preview's player window.
#include "app/qt_player.h"

#include "app/gui_thread_call.h"
#include "platform/gui/player_control.h"
#include "ui/main_window.h"
#include "ui/player_window.h"
#include "ui/window_loading.h"

namespace tavrimo {

void QtPlayer::LoadModal() {
  CallOnGuiThread([this] {
    LoadPlayerWindowModal(mainWindow_, [this](PlayerWindow& window) {
      playerWindow_ = &window;
      if (onCreated) onCreated();
    });
    playerWindow_ = nullptr;
  });
}

void QtPlayer::SetUrl(const Text& address) {
  CallOnGuiThread([this, &address] {
    if (playerWindow_) playerWindow_->Player()->SetUrl(QString::fromStdString(address));
  });
}

void QtPlayer::SetCaption(const Text& caption) {
  CallOnGuiThread([this, &caption] {
    if (playerWindow_) playerWindow_->setWindowTitle(QString::fromStdString(caption));
  });
}

}  // namespace tavrimo

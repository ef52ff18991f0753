// The player window the preview plays in, over the main window.
#pragma once

#include <QPointer>
#include <functional>

#include "runtime/player.h"

namespace tavrimo {

class MainWindow;
class PlayerWindow;

// Any thread: the work is done on the GUI thread.
class QtPlayer final : public Player {
 public:
  // The window the player opens over; set once it is loaded.
  void AttachMainWindow(MainWindow* window) { mainWindow_ = window; }
  // The player window's created event (OnPlayerWindowCreated), run while LoadModal loads the window.
  std::function<void()> onCreated;

  void LoadModal() override;
  void SetUrl(const Text& address) override;
  void SetCaption(const Text& caption) override;

 private:
  QPointer<MainWindow> mainWindow_;
  QPointer<PlayerWindow> playerWindow_;
};

}  // namespace tavrimo

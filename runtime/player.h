// The player window the preview plays a video in.
#pragma once

#include "util/types.h"

namespace tavrimo {

// Owning thread only.
class Player {
 public:
  virtual ~Player() = default;
  // Loads the player window modally over the main window; its created event runs before it is shown.
  virtual void LoadModal() = 0;
  // Both act on the player window being loaded or open; without one they do nothing.
  virtual void SetUrl(const Text& address) = 0;
  virtual void SetCaption(const Text& caption) = 0;
};

}  // namespace tavrimo

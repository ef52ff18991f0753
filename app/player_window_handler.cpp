// The player window's created handler.
#include "app/player_window_handler.h"

#include "app/globals.h"
#include "runtime/gui_runtime.h"

namespace tavrimo {

void OnPlayerWindowCreated(GuiRuntime& runtime) {
  // The player opens and starts playing the address by itself.
  runtime.SetPlayerUrl(PreviewAddress);
  runtime.SetPlayerCaption(PreviewTitle);
}

}  // namespace tavrimo

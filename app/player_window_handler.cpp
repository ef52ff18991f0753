// Window handlers that read the process-wide variables.
#include "app/window_handlers.h"

#include "app/globals.h"
#include "runtime/gui_runtime.h"

namespace tavrimo {

void OnPlayerWindowCreated(GuiRuntime& runtime) {
  // The player opens and starts playing the address by itself.
  runtime.SetPlayerUrl(PreviewAddress);
  runtime.SetPlayerCaption(PreviewTitle);
}

}  // namespace tavrimo

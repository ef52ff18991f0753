// The one place where the core's handlers are bound to the main window's events.
#include "app/core_bindings.h"

#include "app/qt_gui_runtime.h"
#include "ui/main_window.h"

namespace tavrimo {

void BindCoreHandlers(MainWindow& window, QtGuiRuntime& runtime) {
  // Each connection point does nothing until its handler is bound here:
  //   window.onStartClicked      -> OnStartClicked       (homepage link resolution)
  //   window.onBrowserRequest    -> OnBrowserRequest     (signed-request capture and video list retrieval)
  //   window.onPreviewChosen     -> OnPreviewChosen      (video preview; it loads the player window through
  //                                                       runtime.LoadPlayerWindowModal())
  //   window.onDownloadAllChosen -> OnDownloadAllChosen  (download-all coordinator, on DownloadPool)
  // The handlers reach the GUI through runtime (the list view, the windows, the browser, the player).
  (void)window;
  (void)runtime;
}

}  // namespace tavrimo

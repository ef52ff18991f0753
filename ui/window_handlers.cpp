// The main window's own handlers.
#include "ui/window_handlers.h"

#include "ui/main_window.h"
#include "ui/skin_installer.h"
#include "ui/window_loading.h"

namespace tavrimo {

// Ties the main window's events to their actions: installing the skin, popping up the menu and
// opening the About window.
void OnMainWindowCreated() { InstallSkin(); }

void OnListRightClick(MainWindow& window) { window.PopUpMenuAtCursor(); }

void OnAboutChosen(MainWindow& window) { LoadAboutWindowModal(&window); }

void BindWindowHandlers(MainWindow& window) {
  // The window stores these lambdas itself, so its reference is valid whenever it calls them.
  window.onListRightClick = [&window] { OnListRightClick(window); };
  window.onAboutChosen = [&window] { OnAboutChosen(window); };
}

}  // namespace tavrimo

// The main window's own small handlers: its created event, the list's right click and the About menu item.
#pragma once

namespace tavrimo {

class MainWindow;

// Created event of MainWindow: installs the skin, nothing else.
void OnMainWindowCreated();

// Right click on the list: pops up "菜单" at the mouse cursor. Neither the selection nor the row count is looked at.
void OnListRightClick(MainWindow& window);

// Menu item "关于": loads AboutWindow modally over the main window and returns when it has been closed.
void OnAboutChosen(MainWindow& window);

// Binds the two menu handlers above to window's events.
void BindWindowHandlers(MainWindow& window);

}  // namespace tavrimo

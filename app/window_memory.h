// The main window's size, maximised state and column widths, kept between runs.
#pragma once

namespace tavrimo {

class MainWindow;

// Gives window the size, maximised state and column widths it had when it last closed (the design's where nothing
// usable was kept), and keeps them again when it closes. Call before the window is first shown.
void KeepWindowBetweenRuns(MainWindow& window);

}  // namespace tavrimo

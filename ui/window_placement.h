// Puts a window at its designed place and outer size.
#pragma once

#include <QRect>

class QWidget;

namespace tavrimo {

// Whether a window placed at its design keeps that size or may grow from it.
enum class DesignSize {
  kFixed,    // the controls sit at fixed positions
  kMinimum,  // the design is the smallest size; the window lays its controls out as it grows
};

// Places window at design (left, top, width, height of the outer window, frame included). Where the platform draws a
// frame, the client area is shrunk by it once the window is first shown, so the outer size stays the design's; with
// kMinimum that client area becomes the smallest one, and a size set through ResizePlacedWindow before the window is
// shown is kept.
void PlaceAtDesign(QWidget* window, const QRect& design, DesignSize size = DesignSize::kFixed);

// Gives a window placed with kMinimum a client area of size (no smaller than its smallest), one that its first
// showing keeps.
void ResizePlacedWindow(QWidget* window, const QSize& size);

}  // namespace tavrimo

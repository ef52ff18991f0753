// Puts a window at its designed place and outer size.
#pragma once

#include <QRect>

class QWidget;

namespace tavrimo {

// Places window at design (left, top, width, height of the outer window, frame included) and keeps that size fixed:
// the controls sit at fixed positions. Where the platform draws a frame, the client area is shrunk by it once the
// window is shown, so the outer size stays the design's.
void PlaceAtDesign(QWidget* window, const QRect& design);

}  // namespace tavrimo

// A page's pictures and a person's input to it, in the tool's own terms: what a live view of the page and the
// browser under it pass each other.
#pragma once

#include <string>

namespace tavrimo {

// A person's mouse input on the page, in page pixels.
struct PageMouseInput {
  enum class Type { kPress, kRelease, kMove, kWheel };
  enum class Button { kNone, kLeft, kMiddle, kRight };
  Type type = Type::kMove;
  Button button = Button::kNone;
  double x = 0;
  double y = 0;
  int buttons = 0;      // buttons held: 1 left, 2 right, 4 middle
  int clickCount = 0;   // 1 on a single click's press and release
  int modifiers = 0;    // PageModifier bits
  double deltaX = 0;    // wheel only: pixels to scroll
  double deltaY = 0;
};

// A key that is not text (Enter, Backspace, arrows, Tab...), pressed or released.
struct PageKeyInput {
  enum class Type { kDown, kUp };
  Type type = Type::kDown;
  std::string key;         // the DOM key value: "Enter", "Backspace", "a"
  std::string code;        // the DOM code value: "Enter", "KeyA"
  int virtualKeyCode = 0;  // the Windows virtual key code pages still read
  int modifiers = 0;
};

namespace PageModifier {
inline constexpr int kAlt = 1, kCtrl = 2, kMeta = 4, kShift = 8;
}

// One picture of the page as rendered.
struct PageFrame {
  std::string jpeg;
  int pageWidth = 0;   // the page's viewport the picture shows, in page pixels
  int pageHeight = 0;
};

}  // namespace tavrimo

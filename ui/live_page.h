// The page a live view shows, as the view needs it: a viewport that follows the view's size, pictures of the page as
// it is rendered, and a person's mouse, keys and text passed to it. Which browser renders the page, and how it is
// driven, is not the view's concern.
#pragma once

#include <functional>
#include <string>

#include "platform/browser/page_input.h"

namespace tavrimo {

// Every call and the picture handler belong to the GUI thread.
class LivePage {
 public:
  virtual ~LivePage() = default;

  // The page's viewport size, in page pixels.
  virtual void SetViewSize(int width, int height) = 0;
  // Pictures of the page, at most maxWidth x maxHeight, go to the picture handler until StopPictures.
  virtual void StartPictures(int maxWidth, int maxHeight) = 0;
  virtual void StopPictures() = 0;
  // Receives every picture from now on; an empty handler lets them go unseen.
  virtual void SetPictureHandler(std::function<void(const PageFrame& frame)> handler) = 0;
  // A person's input, delivered to the page as trusted input.
  virtual void Mouse(const PageMouseInput& input) = 0;
  virtual void Key(const PageKeyInput& input) = 0;
  // Text as an input method commits it.
  virtual void InsertText(const std::string& text) = 0;
};

}  // namespace tavrimo

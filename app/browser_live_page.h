// The hidden browser's page as the live view sees it.
#pragma once

#include <utility>

#include "platform/browser/chromium_browser.h"
#include "ui/live_page.h"

namespace tavrimo {

// Passes the live view's calls to browser, which must outlive this object; the browser's screencast is the view's
// pictures.
class BrowserLivePage final : public LivePage {
 public:
  explicit BrowserLivePage(ChromiumBrowser& browser) : browser_(browser) {}

  void SetViewSize(int width, int height) override { browser_.SetViewSize(width, height); }
  void StartPictures(int maxWidth, int maxHeight) override { browser_.StartScreencast(maxWidth, maxHeight); }
  void StopPictures() override { browser_.StopScreencast(); }
  void SetPictureHandler(std::function<void(const PageFrame& frame)> handler) override {
    browser_.onFrame = std::move(handler);
  }
  void Mouse(const PageMouseInput& input) override { browser_.Mouse(input); }
  void Key(const PageKeyInput& input) override { browser_.Key(input); }
  void InsertText(const std::string& text) override { browser_.InsertText(text); }

 private:
  ChromiumBrowser& browser_;
};

}  // namespace tavrimo

// Starting the browser in the program's terms: a data folder, the person's screen and whether the browser shows a
// window of its own. The profile folder inside the data folder, the program found on the machine and its command
// line stay in this layer.
#pragma once

#include <memory>
#include <string>

#include "platform/browser/chromium_browser.h"

namespace tavrimo {

namespace devtools {
class BrowserProfile;
}

// What the program asks of one start of the browser.
struct BrowserLaunch {
  bool ownWindow = false;  // a window of the browser's own, for the person to see and use, instead of a hidden one
  // The person's screen in device-independent pixels; 0 when not known, and the page is then told of a common
  // desktop screen.
  int screenWidth = 0;
  int screenHeight = 0;
};

// Holds the browser's profile in dataDirectory for the life of the object: the kept one, <dataDirectory>/browser,
// locked for this process, or a temporary one (removed again with the object) when another copy of the tool holds
// it; both 0700, for the profile holds the signed-in session.
class BrowserLauncher {
 public:
  explicit BrowserLauncher(const std::string& dataDirectory);
  ~BrowserLauncher();
  BrowserLauncher(const BrowserLauncher&) = delete;
  BrowserLauncher& operator=(const BrowserLauncher&) = delete;

  // The profile folder the browser starts with; "" when none could be made.
  const std::string& ProfileDirectory() const;

  // Starts browser on the profile with the program found on the machine (TAVRIMO_BROWSER, else the PATH), looked
  // for again at each start; as root, without the browser's sandbox, which refuses to start there. The browser's own
  // output goes to browser.log in the cache folder (devtools::BrowserLogPath), never to the terminal. False when there
  // is no profile or the browser cannot be started (ChromiumBrowser::Start).
  bool Start(ChromiumBrowser& browser, const BrowserLaunch& launch) const;

 private:
  std::unique_ptr<devtools::BrowserProfile> profile_;
};

}  // namespace tavrimo

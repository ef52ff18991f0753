// Starting the browser in the program's terms.
#include "platform/browser/browser_launcher.h"

#include <unistd.h>

#include "platform/browser/browser_process.h"
#include "platform/browser/browser_profile.h"

namespace tavrimo {

BrowserLauncher::BrowserLauncher(const std::string& dataDirectory)
    : profile_(std::make_unique<devtools::BrowserProfile>(dataDirectory)) {}

BrowserLauncher::~BrowserLauncher() = default;

const std::string& BrowserLauncher::ProfileDirectory() const { return profile_->Directory(); }

bool BrowserLauncher::Start(ChromiumBrowser& browser, const BrowserLaunch& launch) const {
  if (profile_->Directory().empty()) return false;
  devtools::BrowserStartOptions options;
  options.profileDirectory = profile_->Directory();
  options.noSandbox = ::geteuid() == 0;
  options.visible = launch.ownWindow;
  options.outputLog = devtools::BrowserLogPath();
  if (launch.screenWidth > 0 && launch.screenHeight > 0) {
    options.screenWidth = launch.screenWidth;
    options.screenHeight = launch.screenHeight;
  }
  return browser.Start(devtools::FindBrowserExecutable(), options);
}

}  // namespace tavrimo

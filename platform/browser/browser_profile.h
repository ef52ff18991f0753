// The browser's profile folder: the user's kept one, or a temporary one when another copy of the tool holds it.
#pragma once

#include <string>

namespace tavrimo::devtools {

// Holds the profile for the life of the object. The kept profile is <dataDirectory>/browser, locked for this
// process through <dataDirectory>/browser.lock; when another process holds that lock, a new temporary folder is
// used instead and removed again by the destructor. Both are mode 0700: the profile holds the signed-in session.
class BrowserProfile {
 public:
  explicit BrowserProfile(const std::string& dataDirectory);
  ~BrowserProfile();
  BrowserProfile(const BrowserProfile&) = delete;
  BrowserProfile& operator=(const BrowserProfile&) = delete;

  // The folder to pass to the browser; "" when none could be made (error says why).
  const std::string& Directory() const { return directory_; }
  bool Temporary() const { return temporary_; }
  const std::string& Error() const { return error_; }

 private:
  std::string directory_;
  std::string error_;
  bool temporary_ = false;
  int lockFd_ = -1;
};

// Creates path and its missing parents; the last folder gets mode 0700 even when it existed. False on failure.
bool MakePrivateFolder(const std::string& path, std::string* error);

}  // namespace tavrimo::devtools

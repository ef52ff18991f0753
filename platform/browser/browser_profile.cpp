// Choosing and locking the browser profile.
#include "platform/browser/browser_profile.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

namespace tavrimo::devtools {

bool MakePrivateFolder(const std::string& path, std::string* error) {
  std::error_code code;
  std::filesystem::create_directories(path, code);
  if (code) {
    if (error) *error = path + ": " + code.message();
    return false;
  }
  if (::chmod(path.c_str(), 0700) != 0) {
    if (error) *error = path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

BrowserProfile::BrowserProfile(const std::string& dataDirectory) {
  if (!dataDirectory.empty() && MakePrivateFolder(dataDirectory, &error_)) {
    const std::string lockPath = dataDirectory + "/browser.lock";
    lockFd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lockFd_ >= 0 && ::flock(lockFd_, LOCK_EX | LOCK_NB) == 0) {
      const std::string kept = dataDirectory + "/browser";
      if (MakePrivateFolder(kept, &error_)) {
        directory_ = kept;
        return;
      }
    }
    if (lockFd_ >= 0) ::close(lockFd_);
    lockFd_ = -1;
  }
  // Another copy of the tool holds the kept profile (or it cannot be made): a browser of our own, in a folder
  // nobody else uses. mkdtemp makes it 0700.
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/tavrimo-browser-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (::mkdtemp(name.data()) == nullptr) {
    error_ = pattern + ": " + std::strerror(errno);
    return;
  }
  directory_ = name.data();
  temporary_ = true;
}

BrowserProfile::~BrowserProfile() {
  if (temporary_ && !directory_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
  }
  if (lockFd_ >= 0) ::close(lockFd_);
}

}  // namespace tavrimo::devtools

// The browser's own output (the stdout and stderr of the browser and of its helper processes): kept in a log file of
// bounded size in the cache folder, never shown on the tool's terminal.
#pragma once

#include <cstddef>
#include <string>
#include <thread>

namespace tavrimo::devtools {

// How much of one browser start's output is kept; the rest is read and dropped.
inline constexpr std::size_t kBrowserLogLimit = 4 * 1024 * 1024;

// <cache folder>/tavrimo/browser.log: the cache folder is $XDG_CACHE_HOME when that is an absolute path, else
// $HOME/.cache; "" when neither is known.
std::string BrowserLogPath();

// A pipe for the browser's stdout and stderr and a thread that copies what comes through it into the log.
class BrowserOutputLog {
 public:
  // Starts a new log at path (the last start's log is kept as path + ".1"; the folder is made, mode 0700, when
  // missing) and keeps at most limit bytes of it. With no path, or a file that cannot be made (Error() says why),
  // the output is read and dropped: it never reaches the terminal, and the browser never blocks on it.
  BrowserOutputLog(const std::string& path, std::size_t limit);
  // Takes what is still in the pipe and ends the thread, whether or not every writer has closed its end.
  ~BrowserOutputLog();
  BrowserOutputLog(const BrowserOutputLog&) = delete;
  BrowserOutputLog& operator=(const BrowserOutputLog&) = delete;

  // The end the child's fds 1 and 2 are given (close-on-exec here); -1 when no pipe could be made.
  int WriteEnd() const { return writeEnd_; }
  // Closes this process's copy of the write end, once the child holds its own.
  void CloseWriteEnd();
  const std::string& Error() const { return error_; }

 private:
  void Copy();
  void Keep(const char* bytes, std::size_t size);

  std::size_t limit_;
  std::size_t written_ = 0;
  bool full_ = false;
  int file_ = -1;
  int readEnd_ = -1;
  int writeEnd_ = -1;
  int wake_[2] = {-1, -1};
  std::string error_;
  std::thread reader_;
};

}  // namespace tavrimo::devtools

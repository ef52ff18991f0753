// The browser's output into a bounded log file.
#include "platform/browser/browser_output_log.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/browser/browser_profile.h"

namespace tavrimo::devtools {
namespace {

constexpr char kFullNote[] = "\n[tavrimo] the browser log is full: the rest of this start's output is dropped\n";

void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

std::string BrowserLogPath() {
  const char* cache = std::getenv("XDG_CACHE_HOME");
  std::string folder;
  if (cache != nullptr && cache[0] == '/') {
    folder = cache;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
    folder = std::string(home) + "/.cache";
  } else {
    return {};
  }
  return folder + "/tavrimo/browser.log";
}

BrowserOutputLog::BrowserOutputLog(const std::string& path, std::size_t limit) : limit_(limit) {
  if (!path.empty()) {
    const std::size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0 && !MakePrivateFolder(path.substr(0, slash), &error_)) {
      error_ = "cannot make the log's folder: " + error_;
    } else {
      if (::rename(path.c_str(), (path + ".1").c_str()) != 0 && errno != ENOENT) {
        error_ = "cannot keep the last log: " + std::string(std::strerror(errno));
      }
      file_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      if (file_ < 0) error_ = "cannot open " + path + ": " + std::strerror(errno);
    }
  }
  int ends[2] = {-1, -1};
  if (::pipe2(ends, O_CLOEXEC) != 0 || ::pipe2(wake_, O_CLOEXEC) != 0) {
    error_ = std::string("pipe: ") + std::strerror(errno);
    CloseFd(ends[0]);
    CloseFd(ends[1]);
    CloseFd(wake_[0]);
    CloseFd(wake_[1]);
    return;
  }
  readEnd_ = ends[0];
  writeEnd_ = ends[1];
  // Non-blocking, so that the last read after the wake-up ends at an empty pipe.
  ::fcntl(readEnd_, F_SETFL, ::fcntl(readEnd_, F_GETFL) | O_NONBLOCK);
  reader_ = std::thread([this] { Copy(); });
}

BrowserOutputLog::~BrowserOutputLog() {
  CloseWriteEnd();
  if (reader_.joinable()) {
    const char stop = 's';
    while (::write(wake_[1], &stop, 1) < 0 && errno == EINTR) {
    }
    reader_.join();
  }
  CloseFd(readEnd_);
  CloseFd(wake_[0]);
  CloseFd(wake_[1]);
  CloseFd(file_);
}

void BrowserOutputLog::CloseWriteEnd() { CloseFd(writeEnd_); }

void BrowserOutputLog::Keep(const char* bytes, std::size_t size) {
  if (file_ < 0 || full_) return;
  const std::size_t room = limit_ > sizeof(kFullNote) - 1 ? limit_ - (sizeof(kFullNote) - 1) - written_ : 0;
  const std::size_t take = size < room ? size : room;
  for (std::size_t done = 0; done < take;) {
    const ssize_t n = ::write(file_, bytes + done, take - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {  // a full disk or a lost file: the browser's output is not worth an error of the tool's
      full_ = true;
      return;
    }
    done += static_cast<std::size_t>(n);
  }
  written_ += take;
  if (take < size) {
    full_ = true;
    if (::write(file_, kFullNote, sizeof(kFullNote) - 1) < 0) return;
  }
}

void BrowserOutputLog::Copy() {
  char buffer[16384];
  bool stopping = false;
  // Once stopping, what is in the pipe is taken, but no more than this many reads: a helper process of the browser
  // that escaped its group and writes on must not hold the owner's thread.
  int lastReads = 64;
  for (;;) {
    pollfd fds[2] = {{readEnd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (!stopping && ::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents != 0) stopping = true;
    if (stopping && lastReads-- == 0) return;
    const ssize_t n = ::read(readEnd_, buffer, sizeof buffer);
    if (n > 0) {
      Keep(buffer, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) return;  // every writer has closed its end
    if (errno != EAGAIN && errno != EWOULDBLOCK) return;
    if (stopping) return;  // the pipe is empty and the owner is done with it
  }
}

}  // namespace tavrimo::devtools

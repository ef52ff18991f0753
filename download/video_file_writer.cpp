// Saving a downloaded video.
#include "download/video_file_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <string>

#include "util/text_utils.h"

namespace tavrimo {
namespace {

std::atomic<unsigned> g_temporaryCounter{0};

Text FolderOf(const Text& path) {
  std::size_t slash = path.rfind('/');
  return slash == Text::npos ? Text(".") : path.substr(0, slash);
}

// Writes all bytes to fd, retrying short writes and interruptions.
bool WriteAll(int fd, const ByteSet& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    done += static_cast<std::size_t>(wrote);
  }
  return true;
}

}  // namespace

Text FitFileName(const Text& title, const Text& suffix) {
  if (title.size() + suffix.size() <= kMaxFileNameBytes) return title + suffix;
  std::size_t room = suffix.size() >= kMaxFileNameBytes ? 0 : kMaxFileNameBytes - suffix.size();
  return CutAtUtf8Boundary(title, room) + suffix;
}

bool WriteFileAtomically(const Text& path, const ByteSet& bytes) {
  if (path.empty() || path.find('\0') != Text::npos) return false;
  // A short temporary name, so that it fits even when the final name uses all 255 bytes.
  Text temporary = FolderOf(path) + "/.tavrimo-" + std::to_string(::getpid()) + "-" +
                   std::to_string(g_temporaryCounter.fetch_add(1)) + ".part";
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool written = WriteAll(fd, bytes);
  if (::close(fd) != 0) written = false;
  if (!written || std::rename(temporary.c_str(), path.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

Text FileNameClaims::Claim(const Text& title) {
  std::lock_guard lock(mutex_);
  for (int copy = 1;; ++copy) {
    Text suffix = copy == 1 ? Text(".mp4") : " (" + std::to_string(copy) + ").mp4";
    Text name = FitFileName(title, suffix);
    if (claimed_.insert(name).second) return name;
  }
}

}  // namespace tavrimo

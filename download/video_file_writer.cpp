// Saving downloaded media.
#include "download/video_file_writer.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <set>
#include <cerrno>
#include <cstdio>
#include <string>

#include "util/text_utils.h"

namespace tavrimo {
namespace {

constexpr char kTemporaryPrefix[] = ".tavrimo-";
constexpr char kTemporarySuffix[] = ".part";

std::atomic<unsigned> g_temporaryCounter{0};

// The temporary files this process has open, so that they can be removed when it ends.
struct OpenTemporaryFiles {
  std::mutex mutex;
  std::set<Text> paths;
  bool ending = false;
};

OpenTemporaryFiles& OpenFiles() {
  static auto* files = new OpenTemporaryFiles();  // never freed: the process may end with workers still writing
  return *files;
}

// Writes all bytes to fd, retrying short writes and interruptions.
bool WriteAll(int fd, const std::uint8_t* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    ssize_t wrote = ::write(fd, data + done, size - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    done += static_cast<std::size_t>(wrote);
  }
  return true;
}

// The process id of a temporary file's name ".tavrimo-<pid>-<n>.part"; 0 when the name is not one.
pid_t TemporaryOwner(const Text& name) {
  const std::size_t prefix = sizeof(kTemporaryPrefix) - 1;
  const std::size_t suffix = sizeof(kTemporarySuffix) - 1;
  if (name.size() <= prefix + suffix || name.compare(0, prefix, kTemporaryPrefix) != 0 ||
      name.compare(name.size() - suffix, suffix, kTemporarySuffix) != 0) {
    return 0;
  }
  long pid = 0;
  std::size_t i = prefix;
  constexpr long kBeyondAnyPid = 1L << 26;
  for (; i < name.size() && name[i] >= '0' && name[i] <= '9' && pid < kBeyondAnyPid; ++i) {
    pid = pid * 10 + (name[i] - '0');
  }
  if (i == prefix || i >= name.size() || name[i] != '-') return 0;
  return static_cast<pid_t>(pid);
}

// Syncs the folder that holds path, so that a rename into it survives a power cut. The file is whole and in place
// whatever this gives: a folder that cannot be synced only loses that promise.
void SyncFolderOf(const Text& path) {
  const std::size_t slash = path.rfind('/');
  const Text folder = slash == Text::npos ? Text(".") : slash == 0 ? Text("/") : path.substr(0, slash);
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

bool IsDiskError(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
    case ENAMETOOLONG:
    case EROFS:
    case EACCES:
    case EPERM:
    case EIO:
    case EFBIG:
      return true;
    default:
      return false;
  }
}

bool IsDiskFull(int error) { return error == ENOSPC || error == EDQUOT; }

Text DiskErrorText(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
      return "磁盘空间不足";
    case ENAMETOOLONG:
      return "文件名过长";
    case EROFS:
      return "磁盘只读";
    case EACCES:
    case EPERM:
      return "没有写入权限";
    case EFBIG:
      return "文件过大";
    case EIO:
      return "磁盘读写错误";
    default:
      return "无法写入文件";
  }
}

Text FitFileName(const Text& title, const Text& suffix) {
  if (title.size() + suffix.size() <= kMaxFileNameBytes) return title + suffix;
  std::size_t room = suffix.size() >= kMaxFileNameBytes ? 0 : kMaxFileNameBytes - suffix.size();
  return CutAtUtf8Boundary(title, room) + suffix;
}

TemporaryFile::TemporaryFile(const Text& folder) {
  if (folder.find('\0') != Text::npos) return;
  // A short temporary name, so that it fits even when the final name uses all 255 bytes.
  Text path = (folder.empty() ? Text(".") : folder) + "/" + kTemporaryPrefix + std::to_string(::getpid()) + "-" +
              std::to_string(g_temporaryCounter.fetch_add(1)) + kTemporarySuffix;
  OpenTemporaryFiles& files = OpenFiles();
  std::lock_guard lock(files.mutex);
  if (files.ending) return;
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    error_ = errno;
    return;
  }
  files.paths.insert(path);
  fd_ = fd;
  path_ = std::move(path);
}

TemporaryFile::~TemporaryFile() { Discard(); }

bool TemporaryFile::Write(const std::uint8_t* data, std::size_t size) {
  if (fd_ < 0 || failed_) return false;
  if (!WriteAll(fd_, data, size)) {
    failed_ = true;
    error_ = errno != 0 ? errno : EIO;
    return false;
  }
  size_ += size;
  return true;
}

bool TemporaryFile::Restart() {
  if (fd_ < 0 || failed_) return false;
  if (::ftruncate(fd_, 0) != 0 || ::lseek(fd_, 0, SEEK_SET) != 0) {
    failed_ = true;
    error_ = errno != 0 ? errno : EIO;
    return false;
  }
  size_ = 0;
  return true;
}

bool TemporaryFile::Commit(const Text& path) {
  if (fd_ < 0) return false;
  bool ok = !failed_ && !path.empty() && path.find('\0') == Text::npos;
  // The bytes reach the disk before the name does: otherwise a power cut can leave the final name on an empty file.
  const auto note = [this](bool done) {
    if (!done && error_ == 0) error_ = errno;
    return done;
  };
  if (ok) ok = note(::fsync(fd_) == 0);
  if (::close(fd_) != 0 && ok) ok = note(false);
  fd_ = -1;
  OpenTemporaryFiles& files = OpenFiles();
  {
    std::lock_guard lock(files.mutex);
    // A process that is ending has removed the file already; the rename then fails.
    ok = ok && !files.ending && note(std::rename(path_.c_str(), path.c_str()) == 0);
    if (!ok) ::unlink(path_.c_str());
    files.paths.erase(path_);
  }
  if (ok) SyncFolderOf(path);
  return ok;
}

void TemporaryFile::Discard() {
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
  OpenTemporaryFiles& files = OpenFiles();
  std::lock_guard lock(files.mutex);
  ::unlink(path_.c_str());
  files.paths.erase(path_);
}

bool WriteFileAtomically(const Text& path, const ByteSet& bytes) {
  if (path.empty() || path.find('\0') != Text::npos) return false;
  std::size_t slash = path.rfind('/');
  TemporaryFile file(slash == Text::npos ? Text(".") : path.substr(0, slash));
  return file.Valid() && file.Write(bytes.data(), bytes.size()) && file.Commit(path);
}

void RemoveOwnTemporaryFiles() {
  OpenTemporaryFiles& files = OpenFiles();
  std::lock_guard lock(files.mutex);
  files.ending = true;
  for (const Text& path : files.paths) ::unlink(path.c_str());
  files.paths.clear();
}

void RemoveStaleTemporaryFiles(const Text& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = ::readdir(dir)) {
    const Text name = entry->d_name;
    const pid_t owner = TemporaryOwner(name);
    if (owner <= 0) continue;
    // kill with signal 0 only asks whether the process exists.
    if (::kill(owner, 0) == 0 || errno != ESRCH) continue;
    ::unlinkat(::dirfd(dir), name.c_str(), 0);
  }
  ::closedir(dir);
}

}  // namespace tavrimo

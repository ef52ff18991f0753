// Saving downloaded media.
#include "download/video_file_writer.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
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

// Gives from the name to unless something is there. error gets errno on kFailed.
CommitOutcome NameWithoutReplacing(const Text& from, const Text& to, int& error) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
    return CommitOutcome::kCommitted;
  }
  if (errno == EEXIST) return CommitOutcome::kNameTaken;
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
    error = errno;
    return CommitOutcome::kFailed;
  }
  // Some file systems (FUSE ones among them) cannot rename without replacing; a second link is refused just the same
  // when the name is taken.
  if (::link(from.c_str(), to.c_str()) == 0) {
    ::unlink(from.c_str());  // the file is whole under its name either way
    return CommitOutcome::kCommitted;
  }
  if (errno == EEXIST) return CommitOutcome::kNameTaken;
  if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS) {
    error = errno;
    return CommitOutcome::kFailed;
  }
  // Nor links (FAT through FUSE): the name is looked at just before the rename, and only a file put there in that
  // moment is replaced.
  struct stat info {};
  if (::lstat(to.c_str(), &info) == 0) return CommitOutcome::kNameTaken;
  if (errno != ENOENT) {
    error = errno;
    return CommitOutcome::kFailed;
  }
  if (std::rename(from.c_str(), to.c_str()) == 0) return CommitOutcome::kCommitted;
  error = errno;
  return CommitOutcome::kFailed;
}

bool UsablePath(const Text& path) { return !path.empty() && path.find('\0') == Text::npos; }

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

bool TemporaryFile::Ready() {
  if (ready_) return true;
  if (fd_ < 0) return false;
  // The bytes reach the disk before the name does: otherwise a power cut can leave the final name on an empty file.
  const auto note = [this](bool done) {
    if (!done && error_ == 0) error_ = errno;
    return done;
  };
  struct stat info {};
  bool ok = !failed_ && note(::fsync(fd_) == 0) && note(::fstat(fd_, &info) == 0);
  if (::close(fd_) != 0 && ok) ok = note(false);
  fd_ = -1;
  if (!ok) {
    OpenTemporaryFiles& files = OpenFiles();
    std::lock_guard lock(files.mutex);
    ::unlink(path_.c_str());
    files.paths.erase(path_);
    return false;
  }
  device_ = info.st_dev;
  inode_ = info.st_ino;
  ready_ = true;
  return true;
}

CommitOutcome TemporaryFile::Name(const Text& path, bool replace) {
  if (!Valid()) return CommitOutcome::kFailed;
  if (!UsablePath(path)) {
    Discard();
    return CommitOutcome::kFailed;
  }
  if (!Ready()) return CommitOutcome::kFailed;
  CommitOutcome outcome = CommitOutcome::kFailed;
  OpenTemporaryFiles& files = OpenFiles();
  {
    std::lock_guard lock(files.mutex);
    // A process that is ending has removed the file already.
    if (!files.ending) {
      int error = 0;
      if (replace) {
        outcome = std::rename(path_.c_str(), path.c_str()) == 0 ? CommitOutcome::kCommitted : CommitOutcome::kFailed;
        error = errno;
      } else {
        outcome = NameWithoutReplacing(path_, path, error);
      }
      if (outcome == CommitOutcome::kFailed && error_ == 0) error_ = error;
    }
    if (outcome == CommitOutcome::kNameTaken) return outcome;
    if (outcome == CommitOutcome::kFailed) ::unlink(path_.c_str());
    files.paths.erase(path_);
  }
  ready_ = false;
  committed_ = outcome == CommitOutcome::kCommitted;
  if (committed_) SyncFolderOf(path);
  return outcome;
}

bool TemporaryFile::Commit(const Text& path) { return Name(path, true) == CommitOutcome::kCommitted; }

CommitOutcome TemporaryFile::CommitNew(const Text& path) { return Name(path, false); }

bool TemporaryFile::RemoveCommitted(const Text& path) {
  if (!committed_ || !UsablePath(path)) return false;
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || info.st_dev != device_ || info.st_ino != inode_) return false;
  if (::unlink(path.c_str()) != 0) return false;
  committed_ = false;
  SyncFolderOf(path);
  return true;
}

void TemporaryFile::Discard() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  } else if (!ready_) {
    return;
  }
  ready_ = false;
  OpenTemporaryFiles& files = OpenFiles();
  std::lock_guard lock(files.mutex);
  ::unlink(path_.c_str());
  files.paths.erase(path_);
}

CommitOutcome MoveWithoutReplacing(const Text& from, const Text& to) {
  if (!UsablePath(from) || !UsablePath(to)) {
    errno = EINVAL;
    return CommitOutcome::kFailed;
  }
  int error = 0;
  const CommitOutcome outcome = NameWithoutReplacing(from, to, error);
  if (outcome == CommitOutcome::kCommitted) SyncFolderOf(to);
  errno = error;
  return outcome;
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

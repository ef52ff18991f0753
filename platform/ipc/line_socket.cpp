// Lines over AF_UNIX stream sockets.
#include "platform/ipc/line_socket.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace tavrimo::ipc {
namespace {

Text ErrorText(const char* what) { return Text(what) + ": " + std::strerror(errno); }

// Makes path (parents with 0700 as well when missing) and sets it to 0700; it must be this user's folder.
Status MakePrivateFolder(const Text& path) {
  for (std::size_t slash = path.find('/', 1); ; slash = path.find('/', slash + 1)) {
    const Text part = slash == Text::npos ? path : path.substr(0, slash);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return Status::Failure(ErrorText(("mkdir " + part).c_str()));
    if (slash == Text::npos) break;
  }
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return Status::Failure(ErrorText(("stat " + path).c_str()));
  if (!S_ISDIR(info.st_mode)) return Status::Failure(path + " is not a folder");
  if (info.st_uid != ::getuid()) return Status::Failure(path + " belongs to another user");
  if ((info.st_mode & 0777) != 0700 && ::chmod(path.c_str(), 0700) != 0) {
    return Status::Failure(ErrorText(("chmod " + path).c_str()));
  }
  return Status::Success();
}

bool AddressOf(const Text& path, sockaddr_un& address) {
  address = {};
  address.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof(address.sun_path)) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

int NewSocket() { return ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0); }

// Waits until fd is ready for events; 1 ready, 0 time-out, -1 error.
int WaitFor(int fd, short events, int timeoutMs) {
  pollfd entry{fd, events, 0};
  for (;;) {
    const int ready = ::poll(&entry, 1, timeoutMs);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return ready;
    return 1;
  }
}

}  // namespace

Result<Text> PrivateSocketFolder(const Text& fallbackFolder) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const Text folder = runtime != nullptr && runtime[0] == '/' ? Text(runtime) + "/tavrimo" : fallbackFolder + "/run";
  if (folder.empty() || folder[0] != '/') return Result<Text>::Failure("no absolute folder for the socket");
  const Status made = MakePrivateFolder(folder);
  if (!made.Ok()) return Result<Text>::Failure(made.Error());
  return Result<Text>::Success(folder);
}

LineConnection::~LineConnection() {
  if (fd_ >= 0) ::close(fd_);
}

LineConnection::LineConnection(LineConnection&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), buffered_(std::move(other.buffered_)) {}

LineConnection& LineConnection::operator=(LineConnection&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    buffered_ = std::move(other.buffered_);
  }
  return *this;
}

Status LineConnection::WriteLine(const Text& line, int timeoutMs) {
  if (fd_ < 0) return Status::Failure("the connection is closed");
  if (line.size() > kMostLineBytes || line.find('\n') != Text::npos) return Status::Failure("not a line to send");
  const Text bytes = line + "\n";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || WaitFor(fd_, POLLOUT, static_cast<int>(left.count())) <= 0) {
      return Status::Failure("the other copy takes no more");
    }
    const ssize_t wrote = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (wrote < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      return Status::Failure(ErrorText("send"));
    }
    sent += static_cast<std::size_t>(wrote);
  }
  return Status::Success();
}

Result<std::optional<Text>> LineConnection::ReadLine(int timeoutMs) {
  using Answer = Result<std::optional<Text>>;
  if (fd_ < 0) return Answer::Failure("the connection is closed");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (const std::size_t end = buffered_.find('\n'); end != Text::npos) {
      Text line = buffered_.substr(0, end);
      buffered_.erase(0, end + 1);
      return Answer::Success(std::optional<Text>(std::move(line)));
    }
    if (buffered_.size() > kMostLineBytes) return Answer::Failure("a line longer than the protocol allows");
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return Answer::Failure("no answer in time");
    const int ready = WaitFor(fd_, POLLIN, static_cast<int>(left.count()));
    if (ready < 0) return Answer::Failure(ErrorText("poll"));
    if (ready == 0) return Answer::Failure("no answer in time");
    char chunk[4096];
    const ssize_t got = ::recv(fd_, chunk, sizeof(chunk), MSG_DONTWAIT);
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      return Answer::Failure(ErrorText("recv"));
    }
    if (got == 0) {
      if (!buffered_.empty()) return Answer::Failure("the stream ended inside a line");
      return Answer::Success(std::optional<Text>());
    }
    buffered_.append(chunk, static_cast<std::size_t>(got));
  }
}

bool LineConnection::PeerIsSameUser() const {
  ucred peer{};
  socklen_t size = sizeof(peer);
  if (fd_ < 0 || ::getsockopt(fd_, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) return false;
  return peer.uid == ::getuid();
}

void LineConnection::Shutdown() {
  if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
}

Result<std::optional<LineConnection>> ConnectLocal(const Text& path) {
  using Answer = Result<std::optional<LineConnection>>;
  sockaddr_un address;
  if (!AddressOf(path, address)) return Answer::Failure("the socket path is too long: " + path);
  const int fd = NewSocket();
  if (fd < 0) return Answer::Failure(ErrorText("socket"));
  LineConnection connection(fd);
  for (;;) {
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) {
      return Answer::Success(std::optional<LineConnection>(std::move(connection)));
    }
    if (errno == EINTR) continue;
    if (errno == ENOENT || errno == ECONNREFUSED) return Answer::Success(std::optional<LineConnection>());
    return Answer::Failure(ErrorText(("connect " + path).c_str()));
  }
}

LineListener::~LineListener() {
  Close();
  if (heldFd_ >= 0) ::close(heldFd_);
}

Status LineListener::Listen(const Text& path) {
  if (fd_ >= 0) return Status::Failure("already listening");
  sockaddr_un address;
  if (!AddressOf(path, address)) return Status::Failure("the socket path is too long: " + path);
  Result<std::optional<LineConnection>> existing = ConnectLocal(path);
  if (!existing.Ok()) return Status::Failure(existing.Error());
  if (existing.Value().has_value()) return Status::Failure("another copy of the tool listens at " + path);
  // Nobody answers there: a socket file left by a copy that ended goes.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return Status::Failure(ErrorText(("unlink " + path).c_str()));
  const int fd = NewSocket();
  if (fd < 0) return Status::Failure(ErrorText("socket"));
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
      ::chmod(path.c_str(), 0600) != 0 || ::listen(fd, 8) != 0) {
    const Status failed = Status::Failure(ErrorText(("listen at " + path).c_str()));
    ::close(fd);
    return failed;
  }
  heldFd_ = fd;
  path_ = path;
  fd_.store(fd);
  return Status::Success();
}

Result<std::optional<LineConnection>> LineListener::Accept(int timeoutMs) {
  using Answer = Result<std::optional<LineConnection>>;
  const int fd = fd_.load();
  if (fd < 0) return Answer::Success(std::optional<LineConnection>());
  const int ready = WaitFor(fd, POLLIN, timeoutMs);
  if (ready < 0) return Answer::Failure(ErrorText("poll"));
  if (ready == 0 || fd_.load() < 0) return Answer::Success(std::optional<LineConnection>());
  const int accepted = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
  if (accepted < 0) {
    if (errno == EINTR || errno == EAGAIN || errno == ECONNABORTED) return Answer::Success(std::optional<LineConnection>());
    return Answer::Failure(ErrorText("accept"));
  }
  return Answer::Success(std::optional<LineConnection>(LineConnection(accepted)));
}

void LineListener::Close() {
  if (fd_.exchange(-1) < 0) return;
  ::unlink(path_.c_str());
  // Wakes an Accept polling on another thread where the system does; its time-out ends it otherwise.
  ::shutdown(heldFd_, SHUT_RDWR);
}

bool LineListener::Listening() const { return fd_ >= 0; }

}  // namespace tavrimo::ipc

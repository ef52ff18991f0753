// A private local socket between copies of the tool on one machine: one user's AF_UNIX stream socket in a 0700
// folder, carrying lines of text. Plain POSIX; every call answers with a value, none throws.
#pragma once

#include <atomic>
#include <cstddef>
#include <optional>

#include "util/result.h"
#include "util/types.h"

namespace tavrimo::ipc {

// The longest line either side sends or takes; a longer one ends the connection as broken.
inline constexpr std::size_t kMostLineBytes = 64 * 1024;

// The folder of the tool's sockets: $XDG_RUNTIME_DIR/tavrimo when that variable names an absolute folder, else
// <fallbackFolder>/run; made (parents included) with mode 0700 when missing, and set to 0700 when it exists. Fails
// when it cannot be made or is not a folder of this user.
Result<Text> PrivateSocketFolder(const Text& fallbackFolder);

// One connected stream; closes it when destroyed. Reads and writes wait at most their time-out.
class LineConnection {
 public:
  LineConnection() = default;
  explicit LineConnection(int fd) : fd_(fd) {}
  ~LineConnection();
  LineConnection(LineConnection&& other) noexcept;
  LineConnection& operator=(LineConnection&& other) noexcept;
  LineConnection(const LineConnection&) = delete;
  LineConnection& operator=(const LineConnection&) = delete;

  bool Open() const { return fd_ >= 0; }
  // Sends line and a "\n"; line must hold no "\n" and be at most kMostLineBytes. Fails on a closed peer, on a
  // time-out or a refused write.
  Status WriteLine(const Text& line, int timeoutMs);
  // The next line without its "\n"; nothing when the peer closed the stream at a line's end. Fails on a time-out,
  // an error, a line over kMostLineBytes, or a stream that ends inside a line.
  Result<std::optional<Text>> ReadLine(int timeoutMs);
  // Whether the peer runs as this process's user (SO_PEERCRED).
  bool PeerIsSameUser() const;
  // Ends the stream at once; a reader or writer waiting on another thread returns.
  void Shutdown();

 private:
  int fd_ = -1;
  Text buffered_;  // bytes read past the last line handed out
};

// Connects to the socket at path. Nothing (no failure) when no copy listens there: no such socket, or one left by a
// copy that ended. Fails on any other error (a path too long for a socket address among them).
Result<std::optional<LineConnection>> ConnectLocal(const Text& path);

// Listens at path for copies of the tool. A socket file there that nobody answers on is taken over; one that a
// running copy answers on is not (Listen fails and says so). The file is removed when the listener closes.
class LineListener {
 public:
  LineListener() = default;
  ~LineListener();
  LineListener(const LineListener&) = delete;
  LineListener& operator=(const LineListener&) = delete;

  Status Listen(const Text& path);
  // The next connection; nothing on a time-out or once Close has been called. Fails on an accept error.
  Result<std::optional<LineConnection>> Accept(int timeoutMs);
  // Stops listening and removes the socket file; an Accept waiting on another thread returns within its time-out.
  void Close();
  bool Listening() const;

 private:
  std::atomic<int> fd_{-1};  // -1 once closed, read by an Accept on another thread
  int heldFd_ = -1;          // open until the object goes, so that no poll watches a number given out again
  Text path_;
};

}  // namespace tavrimo::ipc

// "--sync" between copies of the tool: the copy that runs serves syncs on its local socket, a later copy asks it and
// prints what it answers. The request is the line "sync"; the answer is lines "line <text>" of progress, then one
// "end <exit code>", after which the serving side closes.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/ipc/line_socket.h"
#include "runtime/executor.h"
#include "util/result.h"
#include "util/types.h"

namespace tavrimo {

inline constexpr char kSyncSocketName[] = "sync.sock";
inline constexpr char kSyncRequest[] = "sync";

// The socket of the copy that syncs for the others: <PrivateSocketFolder(dataFolder)>/sync.sock.
Result<Text> SyncSocketPath(const Text& dataFolder);

// Where a sync served to another copy tells how it goes. Any thread; calls after End are dropped.
class SyncReply {
 public:
  virtual ~SyncReply() = default;
  virtual void Line(const Text& text) = 0;
  // The sync's exit code; the last call.
  virtual void End(int exitCode) = 0;
};

// Starts a sync for another copy on the owning thread; it tells reply as it goes and calls End once when done (at
// once when it cannot start, a line saying why).
using SyncStarter = std::function<void(std::shared_ptr<SyncReply> reply)>;

// Accepts copies on a thread of its own and reads their request there; each accepted request is posted to owner, and
// each answer is written by a thread of that connection's, so that the owning thread (the GUI thread in the window)
// never waits on a socket. A connection that sends anything but "sync", or is of another user, is closed.
class SyncServer {
 public:
  SyncServer(Executor& owner, SyncStarter start) : owner_(owner), start_(std::move(start)) {}
  // Stops accepting; answers already under way go on on their own threads.
  ~SyncServer();
  SyncServer(const SyncServer&) = delete;
  SyncServer& operator=(const SyncServer&) = delete;

  // Listens at path (LineListener::Listen) and starts accepting.
  Status Start(const Text& path);
  void Stop();

 private:
  void AcceptLoop();

  Executor& owner_;
  SyncStarter start_;
  ipc::LineListener listener_;
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
};

// Asks the copy listening at path to sync and hands each progress line to onLine; the copy's exit code. Nothing
// when no copy listens there. Fails when the copy cannot be reached or answers out of protocol.
Result<std::optional<int>> AskRunningCopyToSync(const Text& path, const std::function<void(const Text&)>& onLine);

}  // namespace tavrimo

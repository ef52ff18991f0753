// Serving and asking syncs over the local socket.
#include "cli/sync_server.h"

#include <charconv>
#include <cstdio>

namespace tavrimo {
namespace {

constexpr int kAcceptWaitMs = 200;     // how soon a stopping server notices
constexpr int kRequestWaitMs = 5000;   // a copy that connects sends its request at once
constexpr int kWriteWaitMs = 10000;    // an asking copy that takes nothing for this long is given up
// A listing of a long homepage, or a pause, sends no line for minutes; an hour of silence means the copy is stuck.
constexpr int kAnswerWaitMs = 60 * 60 * 1000;
constexpr std::size_t kMostQueuedLines = 4096;  // progress lines beyond this are dropped; the end never is

// One answer's lines, written in order by a thread of its own.
class QueuedReply final : public SyncReply, public std::enable_shared_from_this<QueuedReply> {
 public:
  explicit QueuedReply(ipc::LineConnection connection) : connection_(std::move(connection)) {}

  void StartWriter() {
    std::thread([self = shared_from_this()] { self->Write(); }).detach();
  }
  void Line(const Text& text) override {
    Text line = "line " + text;
    for (char& c : line) {
      if (c == '\n' || c == '\r') c = ' ';
    }
    if (line.size() > ipc::kMostLineBytes) line.resize(ipc::kMostLineBytes);
    Push(std::move(line), false);
  }
  void End(int exitCode) override { Push("end " + std::to_string(exitCode), true); }

 private:
  void Push(Text line, bool last) {
    std::lock_guard<std::mutex> hold(mutex_);
    if (ended_ || (!last && lines_.size() >= kMostQueuedLines)) return;
    ended_ = last;
    lines_.push_back(std::move(line));
    changed_.notify_one();
  }
  void Write() {
    for (;;) {
      Text line;
      {
        std::unique_lock<std::mutex> hold(mutex_);
        changed_.wait(hold, [this] { return !lines_.empty(); });
        line = std::move(lines_.front());
        lines_.pop_front();
      }
      const bool last = line.rfind("end ", 0) == 0;
      if (!connection_.WriteLine(line, kWriteWaitMs).Ok() || last) return;
    }
  }

  ipc::LineConnection connection_;  // the writer thread's alone
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Text> lines_;
  bool ended_ = false;
};

}  // namespace

Result<Text> SyncSocketPath(const Text& dataFolder) {
  Result<Text> folder = ipc::PrivateSocketFolder(dataFolder);
  if (!folder.Ok()) return folder;
  return Result<Text>::Success(folder.Value() + "/" + kSyncSocketName);
}

SyncServer::~SyncServer() { Stop(); }

Status SyncServer::Start(const Text& path) {
  const Status listening = listener_.Listen(path);
  if (!listening.Ok()) return listening;
  acceptor_ = std::thread([this] { AcceptLoop(); });
  return Status::Success();
}

void SyncServer::Stop() {
  stopping_.store(true);
  listener_.Close();
  if (acceptor_.joinable()) acceptor_.join();
}

void SyncServer::AcceptLoop() {
  while (!stopping_.load()) {
    Result<std::optional<ipc::LineConnection>> accepted = listener_.Accept(kAcceptWaitMs);
    if (!accepted.Ok()) {
      std::fprintf(stderr, "tavrimo: the sync socket: %s\n", accepted.Error().c_str());
      return;
    }
    if (!accepted.Value().has_value()) continue;
    ipc::LineConnection connection = std::move(*std::move(accepted).Value());
    if (!connection.PeerIsSameUser()) continue;
    // The request is read here, bounded in size and time: a copy that sends nothing holds up the next one briefly.
    Result<std::optional<Text>> request = connection.ReadLine(kRequestWaitMs);
    if (!request.Ok() || !request.Value().has_value() || *request.Value() != kSyncRequest) continue;
    auto reply = std::make_shared<QueuedReply>(std::move(connection));
    reply->StartWriter();
    owner_.Post([start = start_, reply] { start(reply); });
  }
}

Result<std::optional<int>> AskRunningCopyToSync(const Text& path, const std::function<void(const Text&)>& onLine) {
  using Answer = Result<std::optional<int>>;
  Result<std::optional<ipc::LineConnection>> connected = ipc::ConnectLocal(path);
  if (!connected.Ok()) return Answer::Failure(connected.Error());
  if (!connected.Value().has_value()) return Answer::Success(std::optional<int>());
  ipc::LineConnection connection = std::move(*std::move(connected).Value());
  const Status asked = connection.WriteLine(kSyncRequest, kWriteWaitMs);
  if (!asked.Ok()) return Answer::Failure("the running copy takes no request: " + asked.Error());
  for (;;) {
    Result<std::optional<Text>> line = connection.ReadLine(kAnswerWaitMs);
    if (!line.Ok()) return Answer::Failure("the running copy's answer broke off: " + line.Error());
    if (!line.Value().has_value()) return Answer::Failure("the running copy ended the answer before its end");
    const Text& text = *line.Value();
    if (text.rfind("line ", 0) == 0) {
      onLine(text.substr(5));
      continue;
    }
    int code = 0;
    if (text.rfind("end ", 0) == 0) {
      const char* first = text.data() + 4;
      const char* last = text.data() + text.size();
      const auto [end, error] = std::from_chars(first, last, code);
      if (error == std::errc() && end == last && first != last && code >= 0 && code < 256) {
        return Answer::Success(std::optional<int>(code));
      }
    }
    return Answer::Failure("the running copy answered out of protocol: " + text.substr(0, 80));
  }
}

}  // namespace tavrimo

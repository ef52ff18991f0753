// The DevTools pipe: NUL-ended JSON messages both ways.
#include "platform/browser/devtools_connection.h"

#include "platform/browser/devtools_fields.h"

#include <errno.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <future>
#include <vector>

namespace tavrimo::devtools {
namespace {

constexpr char kClosedError[] = "browser closed";
constexpr char kTimedOutError[] = "timed out";
constexpr char kMalformedError[] = "malformed answer";

}  // namespace

DevToolsConnection::~DevToolsConnection() {
  Close();
  for (int* fd : {&readFd_, &wakeFd_}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
}

void DevToolsConnection::Open(int writeFd, int readFd) {
  writeFd_ = writeFd;
  readFd_ = readFd;
  wakeFd_ = ::eventfd(0, EFD_CLOEXEC);
  reader_ = std::thread([this] { ReadLoop(); });
  watcher_ = std::thread([this] { WatchTimeouts(); });
}

bool DevToolsConnection::Closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

void DevToolsConnection::Send(const std::string& method, Json params, const std::string& session,
                              CommandCallback done) {
  std::int64_t id = 0;
  {
    std::lock_guard lock(mutex_);
    // Nothing is added once Close has begun: its last step fails what is left, and nothing may come after that.
    if (!closed_ && !stopping_) {
      id = nextId_++;
      pending_[id] = Pending{std::move(done), std::chrono::steady_clock::now() + commandTimeout_};
    }
  }
  if (id == 0) {
    if (done) done(CommandResult{false, {}, kClosedError});
    return;
  }
  Json message{{"id", id}, {"method", method}, {"params", params.is_null() ? Json::object() : std::move(params)}};
  if (!session.empty()) message["sessionId"] = session;
  std::string text = message.dump(-1, ' ', false, Json::error_handler_t::replace);
  text.push_back('\0');
  if (WriteAll(text)) return;
  // The browser is gone: this command fails now, the others when the reader sees the end of the pipe.
  CommandCallback failed;
  {
    std::lock_guard lock(mutex_);
    auto it = pending_.find(id);
    if (it == pending_.end()) return;
    failed = std::move(it->second.done);
    pending_.erase(it);
  }
  if (failed) failed(CommandResult{false, {}, kClosedError});
}

CommandResult DevToolsConnection::Call(const std::string& method, Json params, const std::string& session) {
  auto answer = std::make_shared<std::promise<CommandResult>>();
  std::future<CommandResult> result = answer->get_future();
  Send(method, std::move(params), session, [answer](CommandResult r) { answer->set_value(std::move(r)); });
  return result.get();
}

bool DevToolsConnection::WriteAll(const std::string& message) {
  std::lock_guard lock(writeMutex_);
  if (writeFd_ < 0) return false;
  std::size_t written = 0;
  while (written < message.size()) {
    const ssize_t n = ::write(writeFd_, message.data() + written, message.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    written += static_cast<std::size_t>(n);
  }
  return true;
}

void DevToolsConnection::ReadLoop() {
  std::string buffer;
  std::vector<char> chunk(64 * 1024);
  for (;;) {
    pollfd fds[2] = {{readFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    const int ready = ::poll(fds, wakeFd_ >= 0 ? 2 : 1, -1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0 || (fds[1].revents & POLLIN) != 0) break;
    const ssize_t n = ::read(readFd_, chunk.data(), chunk.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    std::size_t start = buffer.size();
    buffer.append(chunk.data(), static_cast<std::size_t>(n));
    std::size_t from = 0;
    for (std::size_t end; (end = buffer.find('\0', start)) != std::string::npos; start = from = end + 1) {
      try {
        Dispatch(buffer.substr(from, end - from));
      } catch (const Json::exception&) {
        ++malformed_;  // a listener that read past what it checked: its message is dropped, the reader goes on
      }
    }
    buffer.erase(0, from);
    if (buffer.size() > kMaxMessageBytes) break;
  }
  FailAll(kClosedError);
  if (onClosed) onClosed();
}

void DevToolsConnection::Dispatch(const std::string& text) {
  const Json message = Json::parse(text, nullptr, false);  // a discarded value, never an exception, on bad JSON
  FieldReader fields(message);
  const std::string session = fields.String("sessionId");
  if (fields.Has("id")) {
    const std::int64_t id = fields.Integer("id");
    CommandResult result;
    if (fields.Has("error")) {
      FieldReader error(fields.Object("error"));
      result.error = error.String("message", "error");
      fields.Require(!error.Malformed());
    } else {
      result.ok = true;
      result.result = fields.Object("result");
      fields.Require(fields.Has("result"));
    }
    if (fields.Malformed()) ++malformed_;
    if (!message.find("id")->is_number_integer()) return;  // it names no command to fail: dropped
    CommandCallback done;
    {
      std::lock_guard lock(mutex_);
      auto it = pending_.find(id);
      if (it == pending_.end()) return;  // timed out already
      done = std::move(it->second.done);
      pending_.erase(it);
    }
    // Its command fails now: the browser answers each command once, so waiting on would only end in the time-out.
    if (fields.Malformed()) result = CommandResult{false, {}, kMalformedError};
    if (done) done(std::move(result));
    return;
  }
  const std::string method = fields.String("method");
  const Json& params = fields.Object("params");
  fields.Require(!method.empty());
  if (fields.Malformed()) {
    ++malformed_;
    return;
  }
  if (onEvent) onEvent(method, params, session);
}

void DevToolsConnection::FailAll(const std::string& why) {
  std::map<std::int64_t, Pending> failed;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    failed.swap(pending_);
  }
  changed_.notify_all();
  for (auto& [id, pending] : failed) {
    if (pending.done) pending.done(CommandResult{false, {}, why});
  }
}

void DevToolsConnection::WatchTimeouts() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    const auto now = std::chrono::steady_clock::now();
    std::vector<CommandCallback> late;
    for (auto it = pending_.begin(); it != pending_.end();) {
      if (it->second.deadline <= now) {
        late.push_back(std::move(it->second.done));
        it = pending_.erase(it);
      } else {
        ++it;
      }
    }
    if (!late.empty()) {
      lock.unlock();
      for (CommandCallback& done : late) {
        if (done) done(CommandResult{false, {}, kTimedOutError});
      }
      lock.lock();
      continue;
    }
    changed_.wait_for(lock, std::chrono::milliseconds(100));
  }
}

void DevToolsConnection::Close() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  {
    std::lock_guard lock(writeMutex_);
    if (writeFd_ >= 0) ::close(writeFd_);
    writeFd_ = -1;
  }
  // The reader may be blocked on a pipe that a child of the browser still holds open: wake it instead of waiting.
  if (wakeFd_ >= 0) {
    const std::uint64_t one = 1;
    [[maybe_unused]] ssize_t ignored = ::write(wakeFd_, &one, sizeof one);
  }
  for (std::thread* worker : {&reader_, &watcher_}) {
    if (!worker->joinable()) continue;
    // Never closed from one of its own callbacks: owners hand those to another thread first.
    if (worker->get_id() != std::this_thread::get_id()) worker->join();
  }
  FailAll(kClosedError);
}

}  // namespace tavrimo::devtools

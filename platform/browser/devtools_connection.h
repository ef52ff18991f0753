// One connection to a browser over its DevTools pipe: commands matched to their answers by id, events handed to one
// listener, a time-out on every command, and a closed pipe failing every command still waiting. A message whose
// fields have the wrong type is dropped and counted; an answer of that kind fails its command at once.
#pragma once

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace tavrimo::devtools {

using Json = nlohmann::json;

// A command's end: its result, or why there is none (an error of the browser, a time-out, a lost browser).
struct CommandResult {
  bool ok = false;
  Json result;        // the "result" object when ok
  std::string error;  // the browser's error message, "timed out", "browser closed" or "malformed answer"
};

using CommandCallback = std::function<void(CommandResult)>;

// Owns both ends of the pipe once Open is called. Send and Call may be called from any thread, also while another
// closes the connection; a caller on another thread holds the object (a shared_ptr) for as long as it uses it.
// Callbacks and events run on the connection's own reader thread, never under its lock; a listener that must touch the
// GUI hands the work over itself.
class DevToolsConnection {
 public:
  static constexpr std::chrono::milliseconds kCommandTimeout{10000};
  // The largest message read; a browser that writes more is treated as lost, so a runaway peer cannot exhaust memory.
  static constexpr std::size_t kMaxMessageBytes = 64u << 20;

  explicit DevToolsConnection(std::chrono::milliseconds commandTimeout = kCommandTimeout)
      : commandTimeout_(commandTimeout) {}
  // Closes, then releases the descriptors.
  ~DevToolsConnection();
  DevToolsConnection(const DevToolsConnection&) = delete;
  DevToolsConnection& operator=(const DevToolsConnection&) = delete;

  // Starts reading from readFd and writing to writeFd (both are closed by this object). Call once, before Send.
  void Open(int writeFd, int readFd);
  // Sends method with params on session ("" for the browser itself); done runs once, with the answer or an error
  // (at once, on the calling thread, when the connection is already closed).
  void Send(const std::string& method, Json params, const std::string& session, CommandCallback done);
  // Sends and waits for the answer; never call on a thread that the answer's delivery needs.
  CommandResult Call(const std::string& method, Json params, const std::string& session = {});

  // Every event: method, params and its session ("" for browser-level events).
  std::function<void(const std::string& method, const Json& params, const std::string& session)> onEvent;
  // Runs once when the pipe closes or breaks; every waiting command has failed before it runs.
  std::function<void()> onClosed;

  bool Closed() const;
  // Messages dropped because they are not of the protocol's shape (not JSON, or a field of the wrong type).
  std::uint64_t MalformedMessages() const { return malformed_.load(); }
  // Closes both ends and joins the threads; waiting commands fail. Safe to call more than once.
  void Close();

 private:
  struct Pending {
    CommandCallback done;
    std::chrono::steady_clock::time_point deadline;
  };
  void ReadLoop();
  void WatchTimeouts();
  void Dispatch(const std::string& text);
  void FailAll(const std::string& why);
  bool WriteAll(const std::string& message);

  const std::chrono::milliseconds commandTimeout_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::int64_t, Pending> pending_;
  std::int64_t nextId_ = 1;
  std::atomic<std::uint64_t> malformed_{0};
  bool closed_ = false;
  bool stopping_ = false;
  int writeFd_ = -1;
  int readFd_ = -1;
  int wakeFd_ = -1;  // written by Close to end the reader's wait
  std::mutex writeMutex_;
  std::thread reader_;
  std::thread watcher_;
};

}  // namespace tavrimo::devtools

// A stand-in for the browser program that the test itself speaks for: a shell script joins the pipe it is started
// with (fds 3 and 4) to two named pipes of the test, and a thread of the test answers each command as a browser
// would, or as the test tells it to. ChromiumBrowser starts, drives and ends it as it does the real one.
#pragma once

#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "browser_test_support.h"

namespace tavrimo::testing {

class ScriptedBrowser {
 public:
  using Json = nlohmann::json;
  // The whole message sent back for a command with its id; "" sends nothing.
  using Answer = std::function<std::string(const std::string& id, const Json& command)>;

  ScriptedBrowser() {
    const std::string commands = folder_.Path() + "/commands";
    const std::string answers = folder_.Path() + "/answers";
    program_ = folder_.Path() + "/browser";
    arguments_ = folder_.Path() + "/arguments";
    EXPECT_EQ(::mkfifo(commands.c_str(), 0600), 0);
    EXPECT_EQ(::mkfifo(answers.c_str(), 0600), 0);
    std::ofstream(program_) << "#!/bin/sh\nprintf '%s\\n' \"$@\" >'" << arguments_ << "'\ncat <&3 >'" << commands
                            << "' &\nexec cat '" << answers << "' >&4\n";
    EXPECT_EQ(::chmod(program_.c_str(), 0700), 0);
    // Read and write ends at once, so neither open waits for the script; the script's ends come and go with it.
    commands_ = ::open(commands.c_str(), O_RDWR | O_CLOEXEC);
    answers_ = ::open(answers.c_str(), O_RDWR | O_CLOEXEC);
    stop_ = ::eventfd(0, EFD_CLOEXEC);
    EXPECT_GE(commands_, 0);
    EXPECT_GE(answers_, 0);
    AnswerTheStart();
    server_ = std::thread([this] { Serve(); });
  }
  ~ScriptedBrowser() {
    const std::uint64_t one = 1;
    [[maybe_unused]] ssize_t ignored = ::write(stop_, &one, sizeof one);
    server_.join();
    for (int fd : {commands_, answers_, stop_}) ::close(fd);
  }
  ScriptedBrowser(const ScriptedBrowser&) = delete;
  ScriptedBrowser& operator=(const ScriptedBrowser&) = delete;

  const std::string& Program() const { return program_; }
  // The command line the program was last started with, after the program itself, one argument a line.
  std::vector<std::string> Arguments() const {
    std::vector<std::string> arguments;
    std::ifstream file(arguments_);
    for (std::string line; std::getline(file, line);) arguments.push_back(line);
    return arguments;
  }

  // The start-up commands answered as a browser with one page answers them: its session is "S1", its frame "F1".
  void AnswerTheStart() {
    Reply("Browser.getVersion", R"({"product":"Chrome/1","userAgent":"Mozilla/5.0 HeadlessChrome/1.0"})");
    Reply("Target.getTargets", R"({"targetInfos":[{"type":"page","targetId":"T1"}]})");
    Reply("Target.attachToTarget", R"({"sessionId":"S1"})");
    Reply("Page.getFrameTree", R"({"frameTree":{"frame":{"id":"F1","url":"about:blank"}}})");
    // A navigation answers, then its frame commits and loads, as the page of a real browser does.
    On("Page.navigate", [this](const std::string& id, const Json& command) {
      const std::string session = command.value("sessionId", "");
      const std::string address = command["params"].value("url", "");
      Write(R"({"id":)" + id + R"(,"result":{"frameId":"F1","loaderId":"L)" + id + R"("},"sessionId":")" + session +
            "\"}");
      Write(Json{{"method", "Page.frameNavigated"},
                 {"params", {{"frame", {{"id", "F1"}, {"loaderId", "L" + id}, {"url", address}}}}},
                 {"sessionId", session}}
                .dump());
      Write(Json{{"method", "Page.loadEventFired"}, {"params", {{"timestamp", 1}}}, {"sessionId", session}}.dump());
      return std::string();
    });
  }
  // How method is answered from now on; every command without one gets an empty result.
  void On(const std::string& method, Answer answer) {
    std::lock_guard lock(mutex_);
    answers_by_method_[method] = std::move(answer);
  }
  // method answered with this result, given as JSON text of any shape.
  void Reply(const std::string& method, const std::string& result) {
    On(method, [result](const std::string& id, const Json&) {
      return R"({"id":)" + id + R"(,"result":)" + result + "}";
    });
  }
  // A message sent unasked, as an event is.
  void Write(const std::string& message) {
    std::lock_guard lock(writeMutex_);
    const std::string framed = message + std::string(1, '\0');
    EXPECT_EQ(::write(answers_, framed.data(), framed.size()), static_cast<ssize_t>(framed.size()));
  }

 private:
  void Serve() {
    std::string buffer;
    char chunk[4096];
    for (;;) {
      pollfd fds[2] = {{commands_, POLLIN, 0}, {stop_, POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0 && errno == EINTR) continue;
      if ((fds[1].revents & POLLIN) != 0) return;
      const ssize_t n = ::read(commands_, chunk, sizeof chunk);
      if (n <= 0) continue;
      buffer.append(chunk, static_cast<std::size_t>(n));
      for (std::size_t end; (end = buffer.find('\0')) != std::string::npos; buffer.erase(0, end + 1)) {
        const Json command = Json::parse(buffer.substr(0, end), nullptr, false);
        if (!command.is_object() || !command.contains("id") || !command.contains("method")) continue;
        const std::string id = command["id"].dump();
        Answer answer;
        {
          std::lock_guard lock(mutex_);
          auto it = answers_by_method_.find(command["method"].get<std::string>());
          if (it != answers_by_method_.end()) answer = it->second;
        }
        const std::string text = answer ? answer(id, command) : R"({"id":)" + id + R"(,"result":{}})";
        if (!text.empty()) Write(text);
      }
    }
  }

  TemporaryFolder folder_;
  std::string program_;
  std::string arguments_;
  int commands_ = -1;
  int answers_ = -1;
  int stop_ = -1;
  std::mutex mutex_;
  std::map<std::string, Answer> answers_by_method_;
  std::mutex writeMutex_;
  std::thread server_;
};

}  // namespace tavrimo::testing

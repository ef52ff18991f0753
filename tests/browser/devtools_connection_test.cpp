// The DevTools pipe against a scripted peer on a pair of pipes: answers matched to commands by id whatever their
// order, events handed over, a command nobody answers failing after its time-out, and a closed or runaway peer
// failing every waiting command instead of hanging; a message of the wrong shape dropped and counted.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/browser/devtools_connection.h"

namespace tavrimo::devtools {
namespace {

using namespace std::chrono_literals;

// The browser's side of the pipe: reads our NUL-ended commands, writes whatever the test tells it to.
class ScriptedPeer {
 public:
  ScriptedPeer() {
    int toPeer[2], fromPeer[2];
    EXPECT_EQ(::pipe(toPeer), 0);
    EXPECT_EQ(::pipe(fromPeer), 0);
    peerIn_ = toPeer[0];
    ourOut = toPeer[1];
    ourIn = fromPeer[0];
    peerOut_ = fromPeer[1];
  }
  ~ScriptedPeer() {
    CloseWrite();
    if (peerIn_ >= 0) ::close(peerIn_);
  }
  // The next command we sent, as parsed JSON.
  Json ReadCommand() {
    std::string text;
    char c;
    while (::read(peerIn_, &c, 1) == 1 && c != '\0') text.push_back(c);
    return Json::parse(text, nullptr, false);
  }
  void Write(const std::string& message) {
    std::string framed = message + std::string(1, '\0');
    EXPECT_EQ(::write(peerOut_, framed.data(), framed.size()), static_cast<ssize_t>(framed.size()));
  }
  // Bytes with no message end, as far as the pipe takes them now; how many it took.
  ssize_t WriteSome(const std::string& bytes) {
    ::fcntl(peerOut_, F_SETFL, O_NONBLOCK);
    return ::write(peerOut_, bytes.data(), bytes.size());
  }
  void CloseWrite() {
    if (peerOut_ >= 0) ::close(peerOut_);
    peerOut_ = -1;
  }
  int ourOut = -1;
  int ourIn = -1;

 private:
  int peerIn_ = -1;
  int peerOut_ = -1;
};

TEST(DevToolsConnectionTest, AnswersFindTheirCommandsInAnyOrderAndEventsArriveWithTheirSession) {
  ScriptedPeer peer;
  DevToolsConnection connection;
  std::promise<std::string> event;
  connection.onEvent = [&](const std::string& method, const Json& params, const std::string& session) {
    event.set_value(method + "|" + params.value("url", std::string()) + "|" + session);
  };
  connection.Open(peer.ourOut, peer.ourIn);
  std::promise<CommandResult> first, second;
  connection.Send("Browser.getVersion", {}, "", [&](CommandResult r) { first.set_value(r); });
  connection.Send("Page.navigate", {{"url", "http://127.0.0.1/"}}, "S1", [&](CommandResult r) { second.set_value(r); });
  const Json a = peer.ReadCommand();
  const Json b = peer.ReadCommand();
  EXPECT_EQ(a["method"], "Browser.getVersion");
  EXPECT_FALSE(a.contains("sessionId"));
  EXPECT_EQ(b["method"], "Page.navigate");
  EXPECT_EQ(b["sessionId"], "S1");
  EXPECT_EQ(b["params"]["url"], "http://127.0.0.1/");
  // The second is answered first, with an error; an event comes in between.
  peer.Write(R"({"id":)" + b["id"].dump() + R"(,"error":{"code":-32000,"message":"Cannot navigate"}})");
  peer.Write(R"({"method":"Page.frameNavigated","params":{"url":"http://127.0.0.1/x"},"sessionId":"S1"})");
  peer.Write(R"({"id":)" + a["id"].dump() + R"(,"result":{"product":"Chrome/156"}})");
  const CommandResult secondResult = second.get_future().get();
  const CommandResult firstResult = first.get_future().get();
  EXPECT_FALSE(secondResult.ok);
  EXPECT_EQ(secondResult.error, "Cannot navigate");
  EXPECT_TRUE(firstResult.ok);
  EXPECT_EQ(firstResult.result["product"], "Chrome/156");
  EXPECT_EQ(event.get_future().get(), "Page.frameNavigated|http://127.0.0.1/x|S1");
}

TEST(DevToolsConnectionTest, ACommandWithoutAnAnswerEndsWithATimeOutNotAHang) {
  ScriptedPeer peer;
  DevToolsConnection connection(300ms);
  connection.Open(peer.ourOut, peer.ourIn);
  const auto start = std::chrono::steady_clock::now();
  const CommandResult result = connection.Call("Runtime.evaluate", {{"expression", "1"}});
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.error, "timed out");
  EXPECT_GE(took, 300ms);
  EXPECT_LT(took, 5s);
  // A late answer to it is dropped; the connection goes on.
  const Json sent = peer.ReadCommand();
  peer.Write(R"({"id":)" + sent["id"].dump() + R"(,"result":{}})");
  std::thread answer([&] {
    const Json next = peer.ReadCommand();
    peer.Write(R"({"id":)" + next["id"].dump() + R"(,"result":{"v":2}})");
  });
  const CommandResult next = connection.Call("Runtime.evaluate", {{"expression", "2"}});
  answer.join();
  EXPECT_TRUE(next.ok);
  EXPECT_EQ(next.result["v"], 2);
}

TEST(DevToolsConnectionTest, ALostPeerFailsEveryWaitingCommandAndEveryLaterOne) {
  struct Case {
    const char* name;
    bool runaway;  // the peer writes a message with no end past the limit instead of closing
  };
  for (const Case& c : {Case{"closed", false}, Case{"runaway", true}}) {
    SCOPED_TRACE(c.name);
    ScriptedPeer peer;
    DevToolsConnection connection;
    std::atomic<int> closedCalls{0};
    connection.onClosed = [&] { ++closedCalls; };
    connection.Open(peer.ourOut, peer.ourIn);
    std::vector<std::future<CommandResult>> waiting;
    for (int i = 0; i < 3; ++i) {
      auto promise = std::make_shared<std::promise<CommandResult>>();
      waiting.push_back(promise->get_future());
      connection.Send("Page.enable", {}, "S", [promise](CommandResult r) { promise->set_value(r); });
    }
    std::thread writer;
    if (c.runaway) {
      // Writes until the connection gives up reading, never blocking on a pipe that nobody empties any more.
      writer = std::thread([&] {
        const std::string chunk(1 << 16, 'x');
        while (!connection.Closed()) {
          if (peer.WriteSome(chunk) < 0) std::this_thread::sleep_for(1ms);
        }
      });
    }
    if (!c.runaway) peer.CloseWrite();
    for (auto& result : waiting) {
      ASSERT_EQ(result.wait_for(10s), std::future_status::ready);
      const CommandResult r = result.get();
      EXPECT_FALSE(r.ok);
      EXPECT_EQ(r.error, "browser closed");
    }
    if (writer.joinable()) writer.join();
    // The waiting commands fail first, then the loss is told, once.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (closedCalls.load() == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    EXPECT_EQ(closedCalls.load(), 1);
    EXPECT_TRUE(connection.Closed());
    const CommandResult later = connection.Call("Page.enable", {});
    EXPECT_FALSE(later.ok);
  }
}

// Every field the pipe reads, of the wrong type, or a message that is no object at all. An answer of the wrong shape
// fails its command at once (waiting for a second answer would only end in the time-out); any other such message is
// dropped. Either way it is counted, nothing of it is handed on, and the next good message is read as usual.
TEST(DevToolsConnectionTest, AMessageOfTheWrongShapeIsDroppedAndCountedAndTheNextOneIsRead) {
  struct Case {
    const char* name;
    std::string before;  // the whole message, or for one that answers the waiting command: up to its id
    const char* after;   // the rest of an answer to the waiting command
    bool failsCommand;
  };
  const Case cases[] = {
      {"id a string", R"({"id":"1","result":{}})", "", false},
      {"id a fraction", R"({"id":1.5,"result":{}})", "", false},
      {"id an object", R"({"id":{},"result":{}})", "", false},
      {"answer sessionId a number", R"({"id":)", R"(,"result":{},"sessionId":5})", true},
      {"result a number", R"({"id":)", R"(,"result":5})", true},
      {"result an array", R"({"id":)", R"(,"result":[]})", true},
      {"neither result nor error", R"({"id":)", R"(})", true},
      {"error a text", R"({"id":)", R"(,"error":"boom"})", true},
      {"error message a number", R"({"id":)", R"(,"error":{"code":-32000,"message":7}})", true},
      {"method a number", R"({"method":5,"params":{}})", "", false},
      {"params a number", R"({"method":"Page.loadEventFired","params":5})", "", false},
      {"params an array", R"({"method":"Page.loadEventFired","params":[]})", "", false},
      {"event sessionId a number", R"({"method":"Page.loadEventFired","params":{},"sessionId":5})", "", false},
      {"event sessionId null", R"({"method":"Page.loadEventFired","params":{},"sessionId":null})", "", false},
      {"neither id nor method", R"({"params":{}})", "", false},
      {"an array", R"([1,2])", "", false},
      {"not JSON", R"({"id":)", "", false},
      {"nested a million deep", std::string(1000000, '[') + std::string(1000000, ']'), "", false},
  };
  ScriptedPeer peer;
  DevToolsConnection connection;
  std::mutex eventsMutex;
  std::vector<std::string> events;
  connection.onEvent = [&](const std::string& method, const Json& params, const std::string& session) {
    std::lock_guard lock(eventsMutex);
    events.push_back(method + "|" + params.dump() + "|" + session);
  };
  connection.Open(peer.ourOut, peer.ourIn);
  std::uint64_t counted = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::promise<CommandResult> answered;
    connection.Send("Page.enable", {}, "S1", [&](CommandResult r) { answered.set_value(std::move(r)); });
    const std::string id = peer.ReadCommand()["id"].dump();
    std::future<CommandResult> answer = answered.get_future();
    peer.Write(c.failsCommand ? c.before + id + c.after : c.before);
    if (c.failsCommand) {
      ASSERT_EQ(answer.wait_for(10s), std::future_status::ready);
      const CommandResult r = answer.get();
      EXPECT_FALSE(r.ok);
      EXPECT_EQ(r.error, "malformed answer");
    } else {
      // Still waiting: the good answer that follows is its own, and a good event is handed on as usual.
      peer.Write(R"({"method":"Test.next","params":{"case":")" + std::string(c.name) + R"("},"sessionId":"S1"})");
      peer.Write(R"({"id":)" + id + R"(,"result":{"ok":true}})");
      ASSERT_EQ(answer.wait_for(10s), std::future_status::ready);
      const CommandResult r = answer.get();
      EXPECT_TRUE(r.ok) << r.error;
      EXPECT_EQ(r.result, Json({{"ok", true}}));
      std::lock_guard lock(eventsMutex);
      ASSERT_FALSE(events.empty());
      EXPECT_EQ(events.back(), "Test.next|{\"case\":\"" + std::string(c.name) + "\"}|S1");
    }
    EXPECT_EQ(connection.MalformedMessages(), ++counted);
  }
  {
    std::lock_guard lock(eventsMutex);
    for (const std::string& event : events) EXPECT_EQ(event.rfind("Test.next|", 0), 0u) << event;
  }
  EXPECT_FALSE(connection.Closed());
}

}  // namespace
}  // namespace tavrimo::devtools

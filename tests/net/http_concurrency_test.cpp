// Both HTTP clients called from several threads at once (the first calls also race for the one-time libcurl
// start). The server is a minimal one built into this test rather than cpp-httplib: ThreadSanitizer has to see
// every instruction of the process, and the prebuilt httplib library is not instrumented.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net/request_object_fetch.h"
#include "net/win_http_session.h"

namespace tavrimo {
namespace {

// The body for item id: its length and letter depend on the id.
std::string ItemBody(int id) { return std::string(20000 + id, static_cast<char>('a' + id % 26)); }

// One request per connection, one thread per connection; answers "GET /item/N" with ItemBody(N) and a cookie.
class TinyServer {
 public:
  TinyServer() {
    listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (listen_ < 0 || ::bind(listen_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&address), &length) != 0 || ::listen(listen_, 64) != 0) {
      return;
    }
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { AcceptLoop(); });
  }
  ~TinyServer() {
    stopping_ = true;
    if (acceptor_.joinable()) acceptor_.join();
    std::lock_guard<std::mutex> lock(mutex_);
    for (std::thread& worker : workers_) worker.join();
    if (listen_ >= 0) ::close(listen_);
  }
  int Port() const { return port_; }
  int Served() const { return served_.load(); }

 private:
  void AcceptLoop() {
    while (!stopping_) {
      pollfd waiting{listen_, POLLIN, 0};
      if (::poll(&waiting, 1, 50) <= 0) continue;
      int connection = ::accept(listen_, nullptr, nullptr);
      if (connection < 0) continue;
      std::lock_guard<std::mutex> lock(mutex_);
      workers_.emplace_back([this, connection] { Serve(connection); });
    }
  }
  void Serve(int connection) {
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
      ssize_t got = ::recv(connection, buffer, sizeof(buffer), 0);
      if (got <= 0) break;
      request.append(buffer, static_cast<std::size_t>(got));
    }
    std::size_t at = request.find(" /item/");
    int id = at == std::string::npos ? -1 : std::atoi(request.c_str() + at + 7);
    std::string body = id < 0 ? "no such item" : ItemBody(id);
    std::string response = std::string(id < 0 ? "HTTP/1.1 404 Not Found" : "HTTP/1.1 200 OK") +
                           "\r\nSet-Cookie: id=" + std::to_string(id) + "; Path=/\r\nContent-Length: " +
                           std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    // Counted before the answer goes out: a client that has its answer must find its request counted.
    ++served_;
    std::size_t sent = 0;
    while (sent < response.size()) {
      ssize_t wrote = ::send(connection, response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
      if (wrote <= 0) break;
      sent += static_cast<std::size_t>(wrote);
    }
    ::close(connection);
  }

  int listen_ = -1;
  int port_ = -1;
  std::atomic<bool> stopping_{false};
  std::atomic<int> served_{0};
  std::thread acceptor_;
  std::mutex mutex_;
  std::vector<std::thread> workers_;
};

TEST(HttpConcurrency, ParallelCallsShareNothing) {
  TinyServer server;
  ASSERT_GT(server.Port(), 0);
  constexpr int kThreads = 4;
  constexpr int kCallsPerThread = 8;
  std::vector<int> failures(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kCallsPerThread; ++i) {
        int id = t * 100 + i;
        std::string url = "http://127.0.0.1:" + std::to_string(server.Port()) + "/item/" + std::to_string(id);
        std::string cookie = "id=" + std::to_string(id);
        std::string cookies;
        int status = 0;
        ByteSet body = RequestObjectFetch(url, {.returnedCookies = &cookies, .statusCode = &status});
        if (TextFromBytes(body) != ItemBody(id) || status != 200 || cookies != cookie) ++failures[t];
        std::string statusText;
        if (WinHttpSession(url, {.returnedCookies = &cookies, .statusText = &statusText}) != ItemBody(id) ||
            statusText != "200 OK" || cookies != cookie) {
          ++failures[t];
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;
  EXPECT_EQ(server.Served(), kThreads * kCallsPerThread * 2);
}

}  // namespace
}  // namespace tavrimo

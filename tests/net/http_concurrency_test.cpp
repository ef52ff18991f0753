// Both HTTP clients called from several threads at once (the first calls also race for the one-time libcurl start).
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "local_http_server.h"
#include "net/request_object_fetch.h"
#include "net/win_http_session.h"

namespace tavrimo {
namespace {

TEST(HttpConcurrency, ParallelCallsShareNothing) {
  test::LocalHttpServer server;
  server.Route("/item/(\\d+)", [](const httplib::Request& request, httplib::Response& response) {
    std::string id = request.matches[1];
    response.set_header("Set-Cookie", "id=" + id);
    response.set_content(std::string(20000 + std::stoi(id), static_cast<char>('a' + std::stoi(id) % 26)),
                         "text/plain");
  });
  ASSERT_TRUE(server.Start());

  constexpr int kThreads = 4;
  constexpr int kCallsPerThread = 8;
  std::vector<int> failures(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kCallsPerThread; ++i) {
        int id = t * 100 + i;
        std::string url = server.Url("/item/" + std::to_string(id));
        std::string expected(20000 + id, static_cast<char>('a' + id % 26));
        std::string cookies;
        int status = 0;
        ByteSet body = RequestObjectFetch(url, {.returnedCookies = &cookies, .statusCode = &status});
        if (TextFromBytes(body) != expected || status != 200 || cookies != "id=" + std::to_string(id)) {
          ++failures[t];
        }
        std::string statusText;
        if (WinHttpSession(url, {.returnedCookies = &cookies, .statusText = &statusText}) != expected ||
            statusText != "200 OK" || cookies != "id=" + std::to_string(id)) {
          ++failures[t];
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;
  EXPECT_EQ(server.Requests().size(), static_cast<std::size_t>(kThreads * kCallsPerThread * 2));
}

}  // namespace
}  // namespace tavrimo

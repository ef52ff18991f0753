// Script engines on several threads at once: each document and matcher has its own heap and shares nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/video_list_fixture.h"
#include "script/json_document.h"
#include "script/regex_matcher.h"

namespace tavrimo {
namespace {

// Four threads run ten rounds each over one read-only JSON answer, and every round builds its own
// document and matcher. The threads share nothing else but an atomic counter: a mismatch adds to
// it, and the main thread checks the total after all have finished.
TEST(ScriptThreads, DocumentsAndMatchersOnSeveralThreads) {
  const std::string answer = fixtures::VideoListFixtureJson(20, "http://127.0.0.1:8080");
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 10; ++round) {
        JsonDocument document;
        if (!document.Parse(answer) || document.Count("aweme_list") != 20) ++failures;
        // Each thread starts at another video, so the paths differ between threads: thread 0 reads
        // 0 to 9, thread 3 reads 3 to 12.
        const int k = (t + round) % 20;
        const Text title =
            document.GetValue("['aweme_list'][" + std::to_string(k) + "]['share_info']['share_desc']");
        if (title != fixtures::FixtureVideoTitle(k)) ++failures;

        RegexMatcher matcher;
        const Text head = "<meta charset=\"gb2312\"><p>" + std::to_string(t) + "</p>";
        if (!matcher.Search("<meta.+?charset=[^\\w]?([-\\w]+)", head) || matcher.GetSubMatch(1, 1) != "gb2312") {
          ++failures;
        }
      }
    });
  }
  // The lambdas hold references to locals of this test, so every thread must end before the count
  // is read and the locals go.
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace
}  // namespace tavrimo

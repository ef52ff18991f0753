// Asking the page for one post again, against a page that answers as the test says.
#include "download/page_post_refresher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace tavrimo {
namespace {

using namespace std::chrono_literals;

// A detail answer of post id with one play address.
Text DetailOf(const Text& id, const Text& play) {
  return "{\"status_code\":0,\"aweme_detail\":{\"aweme_id\":\"" + id +
         "\",\"desc\":\"标题\",\"aweme_type\":0,\"images\":null,\"video\":{\"cdn_url_expired\":1800000000,"
         "\"play_addr\":{\"url_list\":[\"" + play + "\"]}}}}";
}

// One answer the page gives to a request it was asked to send: the address it reports and the body; nothing: the
// page never answers.
struct PageAnswer {
  Text address;
  Text body;
};

// A page that answers each request on a thread of its own after a short while, as the browser reports answers, with
// what answerFor makes of the address it was asked to send; it signs the address as the page's scripts do.
class FakePage final : public PageRequestSender {
 public:
  ~FakePage() override { Join(); }
  void SendFromPage(const Text& address) override {
    std::lock_guard lock(mutex_);
    sent.push_back(address);
    const int now = ++outstanding_;
    if (now > mostOutstanding) mostOutstanding = now;
    const std::vector<PageAnswer> answers = answerFor(address + "&msToken=tok&a_bogus=sig");
    threads_.emplace_back([this, answers] {
      std::this_thread::sleep_for(30ms);
      --outstanding_;
      for (const PageAnswer& answer : answers) {
        const bool taken = refresher->OnPageAnswer(answer.address, answer.body);
        std::lock_guard noted(mutex_);
        (taken ? takenAnswers : leftAnswers).push_back(answer.address);
      }
    });
  }
  void Join() {
    std::vector<std::thread> threads;
    {
      std::lock_guard lock(mutex_);
      threads.swap(threads_);
    }
    for (std::thread& thread : threads) thread.join();
  }

  PagePostRefresher* refresher = nullptr;
  std::function<std::vector<PageAnswer>(const Text& signedAddress)> answerFor;
  std::vector<Text> sent;
  std::vector<Text> takenAnswers;  // the answers the refresher took as its own, and the ones it left to others
  std::vector<Text> leftAnswers;
  int mostOutstanding = 0;

 private:
  std::mutex mutex_;
  std::atomic<int> outstanding_{0};
  std::vector<std::thread> threads_;
};

TEST(PagePostRefresherTest, SendsTheDetailRequestFromThePageAndReadsItsAnswer) {
  FakePage page;
  PagePostRefresher refresher(page, 2s);
  page.refresher = &refresher;
  page.answerFor = [](const Text& address) {
    // Answers to other requests of the page come first and are passed over.
    return std::vector<PageAnswer>{
        {"/aweme/v1/web/aweme/post/?aweme_id=7301&max_cursor=0", "{\"aweme_list\":[]}"},
        {"/aweme/v1/web/aweme/detail/?aweme_id=9999", DetailOf("9999", "https://v/other")},
        {address, DetailOf("7301", "https://v/fresh?x-expires=1800000000")},
    };
  };
  const Result<ListedPost> post = refresher.Refresh("7301");
  ASSERT_TRUE(post.Ok()) << post.Error();
  EXPECT_EQ(post.Value().media.postId, "7301");
  EXPECT_EQ(post.Value().address, "https://v/fresh?x-expires=1800000000");
  EXPECT_EQ(post.Value().media.addressesEnd, 1800000000);
  ASSERT_EQ(page.sent.size(), 1u);
  EXPECT_EQ(page.sent[0], PagePostRefresher::DetailAddress("7301"));
  EXPECT_EQ(page.sent[0].rfind("/aweme/v1/web/aweme/detail/?", 0), 0u);
  EXPECT_NE(page.sent[0].find("aweme_id=7301"), Text::npos);
  page.Join();
  EXPECT_EQ(page.takenAnswers, (std::vector<Text>{page.sent[0] + "&msToken=tok&a_bogus=sig"}));
  EXPECT_EQ(page.leftAnswers, (std::vector<Text>{"/aweme/v1/web/aweme/post/?aweme_id=7301&max_cursor=0",
                                                 "/aweme/v1/web/aweme/detail/?aweme_id=9999"}));
  // With no refresh waiting, a detail answer is anyone else's.
  EXPECT_FALSE(refresher.OnPageAnswer(page.sent[0], DetailOf("7301", "https://v/again")));
}

TEST(PagePostRefresherTest, FailsOnEveryAnswerThatHoldsNoFreshPost) {
  const struct Case {
    const char* what;
    Text id;
    std::function<std::vector<PageAnswer>(const Text&)> answers;
    bool sent;
  } cases[] = {
      {"the page's request was refused: an empty answer", "7301",
       [](const Text& a) { return std::vector<PageAnswer>{{a, ""}}; }, true},
      {"no such post", "7301",
       [](const Text& a) { return std::vector<PageAnswer>{{a, "{\"status_code\":0,\"aweme_detail\":null}"}}; }, true},
      {"not JSON", "7301", [](const Text& a) { return std::vector<PageAnswer>{{a, "<html>"}}; }, true},
      {"the detail of another post under this id", "7301",
       [](const Text& a) { return std::vector<PageAnswer>{{a, DetailOf("9999", "https://v/x")}}; }, true},
      {"only another post's answer: the wait times out", "7301",
       [](const Text&) {
         return std::vector<PageAnswer>{{"/aweme/v1/web/aweme/detail/?aweme_id=9999", DetailOf("9999", "https://v")}};
       },
       true},
      {"the same id under another path: the wait times out", "7301",
       [](const Text&) {
         return std::vector<PageAnswer>{{"/aweme/v1/web/aweme/related/?aweme_id=7301", DetailOf("7301", "https://v")}};
       },
       true},
      {"no answer at all", "7301", [](const Text&) { return std::vector<PageAnswer>{}; }, true},
      {"an id that is no post's: nothing is sent", "73&x=1", [](const Text&) { return std::vector<PageAnswer>{}; },
       false},
      {"an empty id: nothing is sent", "", [](const Text&) { return std::vector<PageAnswer>{}; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakePage page;
    PagePostRefresher refresher(page, 300ms);
    page.refresher = &refresher;
    page.answerFor = c.answers;
    const auto start = std::chrono::steady_clock::now();
    const Result<ListedPost> post = refresher.Refresh(c.id);
    EXPECT_FALSE(post.Ok());
    EXPECT_FALSE(post.Error().empty());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    EXPECT_EQ(page.sent.size(), c.sent ? 1u : 0u);
    page.Join();
  }
}

TEST(PagePostRefresherTest, AsksOnePostAtATimeAndTakesNoLateAnswerForTheNext) {
  FakePage page;
  PagePostRefresher refresher(page, 2s);
  page.refresher = &refresher;
  page.answerFor = [](const Text& address) {
    const Text id = address.substr(address.find("aweme_id=") + 9, 4);
    return std::vector<PageAnswer>{{address, DetailOf(id, "https://v/" + id)}};
  };
  std::vector<std::thread> callers;
  std::mutex mutex;
  std::vector<Text> got;
  for (const Text id : {"1001", "1002", "1003", "1004"}) {
    callers.emplace_back([&, id] {
      const Result<ListedPost> post = refresher.Refresh(id);
      std::lock_guard lock(mutex);
      got.push_back(post.Ok() ? post.Value().media.postId + " " + post.Value().address : post.Error());
    });
  }
  for (std::thread& caller : callers) caller.join();
  page.Join();
  EXPECT_EQ(page.mostOutstanding, 1);
  EXPECT_EQ(page.sent.size(), 4u);
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<Text>{"1001 https://v/1001", "1002 https://v/1002", "1003 https://v/1003",
                                    "1004 https://v/1004"}));

  // An answer that arrives after its wait timed out is not taken for the next post's.
  PagePostRefresher late(page, 100ms);
  page.refresher = &late;
  page.answerFor = [](const Text&) { return std::vector<PageAnswer>{}; };
  EXPECT_FALSE(late.Refresh("2001").Ok());
  page.answerFor = [](const Text& address) {
    return std::vector<PageAnswer>{{PagePostRefresher::DetailAddress("2001"), DetailOf("2001", "https://v/old")},
                                   {address, DetailOf("2002", "https://v/2002")}};
  };
  const Result<ListedPost> next = late.Refresh("2002");
  ASSERT_TRUE(next.Ok()) << next.Error();
  EXPECT_EQ(next.Value().address, "https://v/2002");
}

}  // namespace
}  // namespace tavrimo

// Asking the hidden browser's page for one post again: the page sends the post's detail request itself, so that its
// scripts sign it, and its answer comes back with the page's other answers.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

#include "download/post_refresher.h"
#include "runtime/executor.h"
#include "runtime/page.h"

namespace tavrimo {

// The path of a post's detail request; its answer is {"aweme_detail": {…the post…}}.
inline constexpr char kDetailPath[] = "/aweme/v1/web/aweme/detail/";

// What the refresher asks of the page. The program gives it the hidden browser's page.
class PageRequestSender {
 public:
  virtual ~PageRequestSender() = default;
  // Sends a GET of address (relative to the page's own site) from inside the page, as the page's own request, so
  // that its scripts sign it. Any thread but the GUI thread; returns once the page was asked, not answered.
  virtual void SendFromPage(const Text& address) = 0;
};

// The hidden browser's page as a sender for download workers: each send is handed to the page's own thread.
class PageSenderFromWorkers final : public PageRequestSender {
 public:
  PageSenderFromWorkers(Page& page, Executor& pageThread) : page_(page), pageThread_(pageThread) {}
  void SendFromPage(const Text& address) override {
    pageThread_.Post([&page = page_, address] { page.SendFromPage(address); });
  }

 private:
  Page& page_;
  Executor& pageThread_;
};

// True for the page's requests of a post's detail, whose answers a refresher waits for.
bool IsDetailRequest(const Text& address);

class PagePostRefresher final : public PostRefresher {
 public:
  static constexpr std::chrono::seconds kAnswerTimeout{20};

  explicit PagePostRefresher(PageRequestSender& page, std::chrono::milliseconds timeout = kAnswerTimeout)
      : page_(page), timeout_(timeout) {}
  PagePostRefresher(const PagePostRefresher&) = delete;
  PagePostRefresher& operator=(const PagePostRefresher&) = delete;

  // Sends the detail request of postId (digits only) from the page and waits for the page's answer to it, up to the
  // time-out. One post at a time: a second caller waits for the first. Failures: an id that is not digits, no
  // answer in time, an empty answer (the page's request was refused), an answer without the post.
  Result<ListedPost> Refresh(const Text& postId) override;

  // One answer the page received, with the address it asked (signed, as it left) and the body as received. Any
  // thread. The answer to the detail request of the post being asked for ends the wait, and true: it was this
  // refresher's, for no one else to read. Every other answer is left alone: false.
  bool OnPageAnswer(const Text& address, const Text& body);

  // The address Refresh sends for postId.
  static Text DetailAddress(const Text& postId);

 private:
  PageRequestSender& page_;
  const std::chrono::milliseconds timeout_;
  std::mutex asking_;  // held for a whole refresh: one post at a time
  std::mutex mutex_;   // guards what follows
  std::condition_variable answered_;
  Text waitingFor_;            // the post asked for now; "" between refreshes
  std::optional<Text> answer_;  // its answer's body, once it came
};

}  // namespace tavrimo

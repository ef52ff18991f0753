// Asking the page for one post again.
#include "download/page_post_refresher.h"

#include "listing/list_request.h"

#include <algorithm>

#include "util/web_address.h"

namespace tavrimo {
namespace {

// The bound of an answer kept for reading: a post's detail is tens of kilobytes.
constexpr std::size_t kLongestAnswer = 4 * 1024 * 1024;

bool IsPostId(const Text& id) {
  return !id.empty() && id.size() <= 32 && std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The post a page answer is the detail of; "" when it is no detail answer.
Text DetailIdOf(const Text& address) {
  const std::optional<WebAddress> parsed = WebAddress::ParseReference(address);
  if (!parsed || parsed->Path() != kDetailPath) return Text();
  return parsed->QueryValue("aweme_id").value_or(Text());
}

}  // namespace

bool IsDetailRequest(const Text& address) { return AddressPath(address) == kDetailPath; }

Text PagePostRefresher::DetailAddress(const Text& postId) {
  return Text(kDetailPath) + "?device_platform=webapp&aid=6383&channel=channel_pc_web&aweme_id=" + postId;
}

Result<ListedPost> PagePostRefresher::Refresh(const Text& postId) {
  if (!IsPostId(postId)) return Result<ListedPost>::Failure("作品编号无效");
  std::lock_guard asking(asking_);
  {
    std::lock_guard lock(mutex_);
    waitingFor_ = postId;
    answer_.reset();
  }
  page_.SendFromPage(DetailAddress(postId));
  std::optional<Text> body;
  {
    std::unique_lock lock(mutex_);
    answered_.wait_for(lock, timeout_, [this] { return answer_.has_value(); });
    body = std::move(answer_);
    answer_.reset();
    waitingFor_.clear();
  }
  if (!body) return Result<ListedPost>::Failure("页面没有及时回应");
  if (body->empty()) return Result<ListedPost>::Failure("页面的请求被拒绝");
  ListAnswer read = ReadDetailAnswer(*body);
  if (read.reading != ListAnswer::Reading::kList || read.posts.empty()) {
    return Result<ListedPost>::Failure("回应中没有这个作品");
  }
  ListedPost& post = read.posts.front();
  if (post.media.postId != postId) return Result<ListedPost>::Failure("回应中没有这个作品");
  return Result<ListedPost>::Success(std::move(post));
}

bool PagePostRefresher::OnPageAnswer(const Text& address, const Text& body) {
  const Text id = DetailIdOf(address);
  if (id.empty()) return false;
  std::lock_guard lock(mutex_);
  if (waitingFor_.empty() || id != waitingFor_ || answer_) return false;
  // An answer past the bound is no post's: it is read as a refusal.
  answer_ = body.size() <= kLongestAnswer ? body : Text();
  answered_.notify_all();
  return true;
}

}  // namespace tavrimo

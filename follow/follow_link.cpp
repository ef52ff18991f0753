// The source a pasted link follows.
#include "follow/follow_link.h"

#include <optional>
#include <utility>

#include "follow/follow_list.h"
#include "listing/link_resolution.h"
#include "listing/pasted_link.h"

namespace tavrimo {
namespace {

constexpr char kNoLinkMessage[] = "未找到主页链接";

// Pasted links and resolved short links both end here, so FollowableSource decides for both. The
// target holds the source it returns, not `named`.
Result<FollowTarget> TargetOf(const ListSource& named, const Text& link) {
  const std::optional<ListSource> source = FollowableSource(named);
  if (!source) return Result<FollowTarget>::Failure(kNotFollowableMessage);
  return Result<FollowTarget>::Success(FollowTarget{*source, link});
}

}  // namespace

Result<std::optional<FollowTarget>> ReadFollowTarget(const Text& pasted) {
  using Answer = Result<std::optional<FollowTarget>>;
  const PastedSource read = ReadPastedSource(pasted);
  switch (read.kind) {
    case PastedSource::Kind::kNone:
      return Answer::Failure(kNoLinkMessage);
    case PastedSource::Kind::kShortLink:
      // Success without a value means "resolve first", so callers must check has_value() as well
      // as Ok().
      return Answer::Success(std::nullopt);
    case PastedSource::Kind::kSource:
      break;
  }
  Result<FollowTarget> target = TargetOf(read.source, read.link);
  if (!target.Ok()) return Answer::Failure(target.ToStatus());
  return Answer::Success(std::move(target).Value());
}

void FindFollowTarget(Executor& executor, const Text& pasted, std::function<void(Result<FollowTarget>)> done) {
  Result<std::optional<FollowTarget>> read = ReadFollowTarget(pasted);
  if (!read.Ok() || read.Value().has_value()) {
    Result<FollowTarget> answer = read.Ok() ? Result<FollowTarget>::Success(*read.Value())
                                            : Result<FollowTarget>::Failure(read.ToStatus());
    // Posted even though the answer is ready, so both paths deliver `done` through the executor.
    executor.Post([done = std::move(done), answer = std::move(answer)] { done(answer); });
    return;
  }
  // The text is read again because the empty answer does not carry the short link.
  const Text link = ReadPastedSource(pasted).link;
  // `link` and `done` are held by value since the worker may run after this call has returned and
  // `pasted` is gone. mutable lets `done` be moved on into the post.
  executor.StartDetached([&executor, link, done = std::move(done)]() mutable {
    const Text address = ResolveShortLink(link);
    // An empty address counts as a failed lookup. Otherwise the resolved address, not the short
    // link, is what the target keeps, and it can still be refused, for example when it names one
    // post.
    Result<FollowTarget> answer = address.empty() ? Result<FollowTarget>::Failure(kNoLinkMessage)
                                                  : TargetOf(SourceOfAddress(address), address);
    executor.Post([done = std::move(done), answer = std::move(answer)] { done(answer); });
  });
}

}  // namespace tavrimo

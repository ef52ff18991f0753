// What a link (anything the edit box takes, a share text included) follows: the source it names and the address a
// sync opens, a short link resolved first on a worker. For "--follow LINK" and for following what a link names
// without listing it.
#pragma once

#include <functional>
#include <optional>

#include "listing/list_source.h"
#include "runtime/executor.h"
#include "util/result.h"
#include "util/types.h"

namespace tavrimo {

inline constexpr char kNotFollowableMessage[] = "只能关注主页或合集的链接";

struct FollowTarget {
  ListSource source;  // a homepage with its sec_uid, or a mix
  Text link;          // the address a sync opens
};

// The target of pasted text when it needs no lookup: its first web link names a homepage or a mix itself. Nothing
// when the link is a short link to resolve first (FindFollowTarget does), and a failure when the text holds no link
// or names what cannot be followed (one post, the own likes or collections).
Result<std::optional<FollowTarget>> ReadFollowTarget(const Text& pasted);

// The target of pasted text, a short link resolved on a detached worker (ResolveShortLink); done runs later on the
// executor's owning thread, with the target or the reason there is none. The executor must outlive the lookup.
void FindFollowTarget(Executor& executor, const Text& pasted, std::function<void(Result<FollowTarget>)> done);

}  // namespace tavrimo

// Asking the service for one post again, for addresses that are still served once the ones a run began with ended.
#pragma once

#include "listing/list_answer.h"
#include "util/result.h"
#include "util/types.h"

namespace tavrimo {

class PostRefresher {
 public:
  virtual ~PostRefresher() = default;
  // The post postId as the service gives it now: its cell address and its media, read as a listing reads them. Called
  // on a run's worker, which it blocks until the post arrives, the answer fails or a time-out passes (a failure
  // then, its text saying why). Callers ask one post at a time.
  virtual Result<ListedPost> Refresh(const Text& postId) = 0;
};

}  // namespace tavrimo

// What a sync says as it goes, in lines for a terminal, a log, or the copy that asked the running one.
#pragma once

#include <functional>

#include "follow/sync_all.h"

namespace tavrimo {

// "[2/5] 同步 <name> (<link>)".
Text SourceStartedLine(const FollowedSource& source, int index, int count);
// "<name>: 3 new, 3 saved, 0 failed, 正常" (the state is the error after a failed check).
Text SourceEndedLine(const FollowedSource& source, const SourceResult& result);

// A SyncObserver that hands each step to line as text and the totals to ended.
class LineSyncObserver final : public SyncObserver {
 public:
  LineSyncObserver(std::function<void(const Text&)> line, std::function<void(const SyncTotals&)> ended)
      : line_(std::move(line)), ended_(std::move(ended)) {}
  void SourceStarted(const FollowedSource& source, int index, int count) override;
  void SourceEnded(const FollowedSource& source, const SourceResult& result) override;
  void Pausing(int pauseMs) override;
  void SyncEnded(const SyncTotals& totals) override;

 private:
  std::function<void(const Text&)> line_;
  std::function<void(const SyncTotals&)> ended_;
};

}  // namespace tavrimo

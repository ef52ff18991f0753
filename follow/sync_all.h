// "全部同步": each followed source in turn with a pause between them, one outcome for the window, the tray and the
// command line to read.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "follow/follow_list.h"
#include "follow/source_sync.h"
#include "runtime/executor.h"
#include "settings/download_settings.h"

namespace tavrimo {

// The exit codes of the command line's sync.
inline constexpr int kSyncExitDone = 0;
inline constexpr int kSyncExitFailures = 1;
inline constexpr int kSyncExitNeedsPerson = 2;

// How a whole sync ended.
struct SyncTotals {
  int sources = 0;         // sources meant to be synced
  int sourcesSynced = 0;   // sources whose sync ended without a halt
  int sourcesWithNew = 0;  // sources that saved at least one new post
  int newPostsSaved = 0;
  int failedPosts = 0;     // posts that failed to download
  int failedSources = 0;   // sources whose check ended in an error (their state is the error)
  ListingHalt halt = ListingHalt::kNone;  // the check or the login wall stopped the sync with nobody to act
  bool stopped = false;    // Stop cut it short
  bool operator==(const SyncTotals&) const = default;
};

// Told on the owning thread as a sync goes.
class SyncObserver {
 public:
  virtual ~SyncObserver() = default;
  // Source index (from 0) of count starts.
  virtual void SourceStarted(const FollowedSource& /*source*/, int /*index*/, int /*count*/) {}
  virtual void SourceEnded(const FollowedSource& /*source*/, const SourceResult& /*result*/) {}
  // The sync waits pauseMs before the next source.
  virtual void Pausing(int /*pauseMs*/) {}
  virtual void SyncEnded(const SyncTotals& /*totals*/) {}
};

// The pause before the next source: base +-50 %, unit a random number in [0, 1) (0 gives half the base, near 1 one
// and a half); never below 0.
int SyncPauseMs(int baseMs, double unit);

// The tray's notification after a sync that saved something: "同步完成：3个主页共12个新作品"; "" when nothing new
// was saved.
Text SyncNotificationText(const SyncTotals& totals);
// The command line's exit code: 2 when a sign-in or the check is needed, else 1 when a post or a source failed, else 0.
int SyncExitCode(const SyncTotals& totals);
// One line for a terminal or a log: what was synced, saved and failed, and what the person must do after a halt.
Text SyncSummaryText(const SyncTotals& totals);

struct SyncAllOptions {
  std::function<int()> basePauseMs{};  // read when each pause starts; empty: kDefaultSyncPauseSeconds
  std::function<double()> random{};    // in [0, 1); empty: the standard library's generator
};

// Owning thread: every call, and every observer call.
class SyncAll {
 public:
  SyncAll(Executor& executor, FollowList& follows, SourceSyncer& syncer, SyncAllOptions options = {});
  ~SyncAll();
  SyncAll(const SyncAll&) = delete;
  SyncAll& operator=(const SyncAll&) = delete;

  // Syncs every followed source in the follow list's order, or only the entries of only (in that order; ids no
  // longer followed are left out), telling observer (may be null; must outlive the sync). A halt stops it at that
  // source. False, nothing started, while a sync goes on already or when the follow list cannot be read.
  bool Start(SyncObserver* observer, const std::vector<std::int64_t>& only = {});
  // Cuts the sync short: the source under way is stopped, no further one starts; SyncEnded still comes.
  void Stop();
  bool Running() const { return running_; }

 private:
  void Next();
  void SourceDone(const SourceResult& result);
  void End();

  Executor& executor_;
  FollowList& follows_;
  SourceSyncer& syncer_;
  SyncAllOptions options_;
  bool running_ = false;
  bool stopping_ = false;
  SyncObserver* observer_ = nullptr;
  std::vector<FollowedSource> sources_;
  std::size_t next_ = 0;
  std::uint64_t pauseTimer_ = 0;
  SyncTotals totals_;
};

}  // namespace tavrimo

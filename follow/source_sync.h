// A sync of one followed source: its page opened with the program's listing, paged from the newest post until a page
// holds only known posts, then the new posts downloaded with the engine and settings of a run, recorded, noted as known,
// and the source's check kept in the follow list.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_set>
#include <vector>

#include "download/download_all.h"
#include "follow/follow_list.h"
#include "listing/listing_session.h"

namespace tavrimo {

class SavedPosts;

// How one source's sync ended.
struct SourceResult {
  int listed = 0;        // posts the listing listed
  int newFound = 0;      // of those, the ones this sync meant to download
  int saved = 0;         // of those, the ones saved
  int failed = 0;        // of those, the ones that failed (tried again by the next sync)
  ListingHalt halt = ListingHalt::kNone;  // the check or the login wall with nobody to act
  Text state = kFollowStateNormal;        // as recorded: kFollowState*, or the error
};

// What a sync works with; each must outlive the sync. The listing and the list are the program's own: a sync fills
// the list as a listing does, so the window shows what it lists and downloads.
struct SyncPorts {
  ListingPorts listing;
  ListingSession& session;
  DownloadContext& download;  // its list must be listing.list; its record the record below
  FollowList& follows;
  SavedPosts& record;
  std::function<std::int64_t()> now{};  // Unix seconds; empty: the system clock
  int listingTimeoutMs = 600000;        // a listing that neither finishes nor ends by then is given up
};

// What syncs one source; SyncAll goes through it, so a test may put another in its place. Owning thread.
class SourceSyncer {
 public:
  virtual ~SourceSyncer() = default;
  // Syncs source and calls done once, later, on the owning thread, with how it went.
  virtual void Sync(const FollowedSource& source, std::function<void(const SourceResult&)> done) = 0;
  // Cuts the sync under way short: no further page is asked for, the download is stopped; done still comes.
  virtual void Stop() = 0;
};

class SourceSync final : public SourceSyncer {
 public:
  explicit SourceSync(SyncPorts ports);
  ~SourceSync() override;
  SourceSync(const SourceSync&) = delete;
  SourceSync& operator=(const SourceSync&) = delete;

  void Sync(const FollowedSource& source, std::function<void(const SourceResult&)> done) override;
  void Stop() override;

 private:
  struct Running;
  void Watch();
  void Listed();
  void Downloaded(std::uint64_t number, const RunEnd& end);
  void Finish(SourceResult result);

  SyncPorts ports_;
  std::unique_ptr<Running> running_;
  std::uint64_t syncs_ = 0;  // numbers each sync, so that a late report of an earlier one is dropped
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // false once the sync object is gone
};

// Which listed posts a sync downloads, from what is known of each (one per listed post, in the list's order).
struct ListedPostFacts {
  Text postId;
  std::int64_t createTime = 0;  // Unix seconds; 0 unknown
  bool known = false;           // noted for this source by an earlier sync
  bool ignored = false;         // marked "不再下载"
  bool everSaved = false;       // the record saved it once
  bool onDisk = false;          // the record holds it with every file on disk (IsSaved)
};
struct SyncPlan {
  std::vector<int> download;      // indexes into the facts: the posts to download
  std::vector<Text> settle;       // post ids to note as known now, whatever the download does
};
// The plan of one sync of source: an ignored post is never taken; a post saved once is taken again only when
// redownloadDeleted and its files are not all on disk; a known post otherwise not; nor a post made before the cut
// (SyncCut; a post of unknown time counts as new); the first sync of kFromNow takes nothing. Posts on disk and posts
// the cut or the choice leaves out are settled.
SyncPlan PlanSync(const std::vector<ListedPostFacts>& facts, const FollowedSource& source, bool redownloadDeleted,
                  std::int64_t now);

// The cut of a sync of source at now: the first sync's (FirstSyncCut), then the one it kept (takesFrom).
std::int64_t SyncCut(const FollowedSource& source, std::int64_t now);

// The create_time before which a first sync with choice takes nothing (now for kFromNow); 0 when it takes everything.
std::int64_t FirstSyncCut(const FirstSyncChoice& choice, std::int64_t now);

}  // namespace tavrimo

// The follow list ("关注列表"): the homepages and mixes a person follows, how each one's last check went, and which
// posts each one's syncs have settled already, so that the next sync stops paging there. Kept in the record's SQLite
// file (saved_posts.sqlite in the data folder) beside the saved posts, shared by the threads and copies of the program.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

#include "listing/list_source.h"
#include "platform/database/database.h"
#include "util/result.h"
#include "util/types.h"

namespace tavrimo {

// The states a source's last check leaves; any other state text is the error that check ended with.
inline constexpr char kFollowStateNormal[] = "正常";
inline constexpr char kFollowStateNeedsLogin[] = "需要登录";
inline constexpr char kFollowStateNeedsCheck[] = "需要验证";

// What the first sync of a newly followed source takes.
enum class FirstSyncKind {
  kEverything,  // every post it lists (the default)
  kFromNow,     // nothing: what it lists is only noted as known, later syncs take what comes after
  kLastDays,    // the posts made in the last `days` days, by their create_time
};

struct FirstSyncChoice {
  FirstSyncKind kind = FirstSyncKind::kEverything;
  int days = 0;  // kLastDays only: at least 1
  bool operator==(const FirstSyncChoice&) const = default;
};

struct FollowedSource {
  std::int64_t id = 0;        // the entry's own number, never reused
  ListSource source;          // a homepage (its sec_uid) or a mix (its mix_id)
  Text link;                  // the address a sync opens
  Text name;                  // the author's or the mix's name; "" until a listing said it
  FirstSyncChoice firstSync;
  std::int64_t followedAt = 0;     // Unix seconds
  std::int64_t lastCheckedAt = 0;  // Unix seconds of the last check; 0: never checked (its first sync is to come)
  int newPostsFound = 0;           // new posts the last check found
  std::int64_t postsSaved = 0;     // posts its syncs saved, all together
  Text state;                      // after the last check: kFollowState*, or an error text; "" before any
  // Unix seconds: posts made before this are left by every sync, as the first sync's choice ("only from now on",
  // "the last N days") set it; 0: none.
  std::int64_t takesFrom = 0;
  bool operator==(const FollowedSource&) const = default;
};

// How one check of a source went, as RecordCheck keeps it.
struct CheckOutcome {
  std::int64_t checkedAt = 0;  // Unix seconds
  int newPostsFound = 0;
  int postsSaved = 0;          // added to the source's total
  Text state = kFollowStateNormal;
  Text name;                   // the name the listing showed; "" keeps the one known
  std::int64_t takesFrom = 0;  // the first sync's cut (FollowedSource::takesFrom); 0 keeps the one known
};

// Every call is safe from any thread; two copies of the program may use the file at once (WAL, and a writer waits for
// another's short transaction). Writes take turns on one connection, questions on another, as SavedPosts does.
class FollowList {
 public:
  // Opens (creating it when missing) the record file at path and brings its tables up to this program's version, as
  // SavedPosts::Open does; the two may be open on one file at once.
  static Result<std::unique_ptr<FollowList>> Open(const Text& path);

  // Follows source (kHomepage with a non-empty id, or kMix): a new entry, or the entry that follows it already, whose
  // link and (when not empty) name are brought up to these and whose first-sync choice and counts are kept. Fails for
  // another kind, an empty id, an empty link, or kLastDays with days below 1.
  Result<FollowedSource> Follow(const ListSource& source, const Text& link, const Text& name,
                                const FirstSyncChoice& firstSync, std::int64_t followedAt);
  // Removes the entry and what its syncs noted as known; an unknown id is no failure.
  Status Unfollow(std::int64_t id);

  // Every entry, in the order they were followed (oldest first).
  Result<std::vector<FollowedSource>> All() const;
  Result<std::optional<FollowedSource>> Find(std::int64_t id) const;
  Result<std::optional<FollowedSource>> FindSource(const ListSource& source) const;

  // Keeps how a check of entry id went: its time, new posts, state, and adds its saved posts to the total. Fails for
  // an unknown id.
  Status RecordCheck(std::int64_t id, const CheckOutcome& outcome);

  // Notes postIds as settled by a sync of entry id (saved, or left out by its first-sync choice): the next sync of it
  // stops paging at a page of such posts. Notes for an entry that is gone are dropped.
  Status MarkKnown(std::int64_t id, const std::vector<Text>& postIds);
  // The posts noted for entry id.
  Result<std::unordered_set<Text>> KnownPosts(std::int64_t id) const;

 private:
  FollowList(database::Database writer, database::Database reader)
      : writer_(std::move(writer)), reader_(std::move(reader)) {}

  std::mutex writeMutex_;
  database::Database writer_;
  mutable std::mutex readMutex_;
  mutable database::Database reader_;
};

// The ListSource of a followed link and whether it can be followed: a homepage naming its person, or a mix. One post,
// the own likes and collections cannot: nothing.
std::optional<ListSource> FollowableSource(const ListSource& listed);

}  // namespace tavrimo

// The rules of a sync without a browser: which listed posts it downloads, where its paging stops, the pause between
// sources, the texts and exit codes of its end, and how "全部同步" walks the sources, pauses and halts.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fixtures/owner_thread_queue.h"
#include "follow/source_sync.h"
#include "follow/sync_all.h"
#include "listing/paging_rule.h"

namespace tavrimo {
namespace {

// All times in these tests are offsets in seconds from this fixed moment, so no result depends on
// the real clock.
constexpr std::int64_t kNow = 1'800'000'000;
constexpr std::int64_t kDay = 86400;

// The default time is 100 seconds before the sync, inside any last-days cut but already before a
// cut set at kNow.
ListedPostFacts Post(const Text& id, std::int64_t createTime = kNow - 100) { return {id, createTime}; }

// A followed source as a sync finds it: never checked (its first sync), or checked, with the cut it kept.
FollowedSource Source(FirstSyncChoice choice, bool checked, std::int64_t takesFrom = 0) {
  FollowedSource source;
  source.id = 1;
  source.firstSync = choice;
  // A check time of 0 is what makes a sync the source's first; any other value makes PlanSync use
  // the kept cut in takesFrom instead of working one out from the choice.
  source.lastCheckedAt = checked ? kNow - kDay : 0;
  source.takesFrom = takesFrom;
  return source;
}

std::vector<Text> Chosen(const std::vector<ListedPostFacts>& facts, const SyncPlan& plan) {
  std::vector<Text> ids;
  // A plan names its downloads by their index in the facts and its settled posts by id. Turning
  // the indexes into ids lets both be compared with readable lists, in the plan's order.
  for (int index : plan.download) ids.push_back(facts[static_cast<std::size_t>(index)].postId);
  return ids;
}

TEST(PlanSync, TakesWhatIsNewAndNeverWhatIsIgnored) {
  std::vector<ListedPostFacts> facts = {Post("new"), Post("known"), Post("ignored"), Post("deleted"),
                                        Post("onDisk"), Post("ignoredDeleted")};
  // The flags build up one case each. A deleted post is one known and saved before but not on
  // disk; "ignoredDeleted" would qualify for a repeated download too if its mark did not come
  // first.
  facts[1].known = true;
  facts[2].ignored = true;
  facts[3].known = true;
  facts[3].everSaved = true;
  facts[4].known = true;
  facts[4].everSaved = true;
  facts[4].onDisk = true;
  facts[5].ignored = true;
  facts[5].everSaved = true;
  const struct {
    bool redownload;
    std::vector<Text> chosen;
  } cases[] = {
      {false, {"new"}},
      {true, {"new", "deleted"}},
  };
  for (const auto& c : cases) {
    const SyncPlan plan = PlanSync(facts, Source({}, true), c.redownload, kNow);
    EXPECT_EQ(Chosen(facts, plan), c.chosen) << "redownload " << c.redownload;
    // Only the post whose file is on disk is settled. The deleted one is not, even with redownload
    // off, and neither are the ignored ones.
    EXPECT_EQ(plan.settle, std::vector<Text>{"onDisk"}) << "redownload " << c.redownload;
  }
  // A post saved by a run before any sync knew it is left as the run left it; its file gone, it is not fetched.
  std::vector<ListedPostFacts> runSaved = {Post("a")};
  runSaved[0].everSaved = true;
  // This is a first sync that takes everything, so nothing but everSaved can hold the post back.
  EXPECT_TRUE(PlanSync(runSaved, Source({}, false), false, kNow).download.empty());
}

TEST(PlanSync, TheFirstSyncTakesWhatItsChoiceSays) {
  // Two of the times sit close to a cut to pin its edge: "yesterday" is one second too old for a
  // cut of 1 day, and "lastWeek" is ten seconds inside a cut of 7 days. A time of 0 means the time
  // is unknown.
  const std::vector<ListedPostFacts> facts = {Post("today", kNow - 3600), Post("yesterday", kNow - kDay - 1),
                                              Post("lastWeek", kNow - 7 * kDay + 10), Post("old", kNow - 30 * kDay),
                                              Post("undated", 0)};
  // In each case the chosen and the settled posts together make up all five, so a post is either
  // downloaded or noted as dealt with. An undated post is never held to be before a cut; only the
  // first sync of "from now on", which takes nothing, settles it.
  const struct {
    FirstSyncChoice choice;
    bool firstSync;
    std::vector<Text> chosen;
    std::vector<Text> settled;
  } cases[] = {
      {{}, true, {"today", "yesterday", "lastWeek", "old", "undated"}, {}},
      {{FirstSyncKind::kFromNow, 0}, true, {}, {"today", "yesterday", "lastWeek", "old", "undated"}},
      {{FirstSyncKind::kLastDays, 1}, true, {"today", "undated"}, {"yesterday", "lastWeek", "old"}},
      {{FirstSyncKind::kLastDays, 7}, true, {"today", "yesterday", "lastWeek", "undated"}, {"old"}},
      // Later syncs take whatever is new after the cut the first one kept, and all that is new without one.
      {{FirstSyncKind::kFromNow, 0}, false, {"today", "undated"}, {"yesterday", "lastWeek", "old"}},
      {{FirstSyncKind::kLastDays, 1}, false, {"today", "undated"}, {"yesterday", "lastWeek", "old"}},
      {{}, false, {"today", "yesterday", "lastWeek", "old", "undated"}, {}},
  };
  for (const auto& c : cases) {
    // The first sync a day ago kept its cut; a later sync's own time does not move it.
    const std::int64_t kept = c.firstSync ? 0 : c.choice.kind == FirstSyncKind::kEverything ? 0 : kNow - kDay;
    // The plan gets the cut as the source kept it. With kNow - kDay, "today" at one hour old is
    // taken, and "yesterday", one second before the cut, is settled.
    const SyncPlan plan = PlanSync(facts, Source(c.choice, !c.firstSync, kept), false, kNow);
    EXPECT_EQ(Chosen(facts, plan), c.chosen) << static_cast<int>(c.choice.kind) << " " << c.firstSync;
    EXPECT_EQ(plan.settle, c.settled) << static_cast<int>(c.choice.kind) << " " << c.firstSync;
  }
  // A cut of 0 means no cut. Three days before kNow is 1800000000 - 259200 = 1799740800.
  EXPECT_EQ(FirstSyncCut({}, kNow), 0);
  EXPECT_EQ(FirstSyncCut({FirstSyncKind::kFromNow, 0}, kNow), kNow);
  EXPECT_EQ(FirstSyncCut({FirstSyncKind::kLastDays, 3}, kNow), kNow - 3 * kDay);
  EXPECT_EQ(SyncCut(Source({FirstSyncKind::kLastDays, 3}, false), kNow), kNow - 3 * kDay);
  // Once a source has been checked, its kept cut is returned as it is: 12345 has nothing to do
  // with the three days of its choice.
  EXPECT_EQ(SyncCut(Source({FirstSyncKind::kLastDays, 3}, true, 12345), kNow), 12345);
  EXPECT_EQ(SyncCut(Source({}, true), kNow), 0);
}

// A readable list page holding just the id and time of each post, the two things the stop looks
// at. It says by default that more pages follow, so an end of paging in the tests comes from the
// stop and not from the list running out.
ListAnswer Page(const std::vector<std::pair<Text, std::int64_t>>& posts, std::int64_t cursor, bool more = true) {
  ListAnswer answer;
  answer.reading = ListAnswer::Reading::kList;
  for (const auto& [id, time] : posts) {
    ListedPost post;
    post.media.postId = id;
    post.media.createTime = time;
    answer.posts.push_back(post);
  }
  answer.hasMore = more;
  answer.maxCursor = cursor;
  return answer;
}

// The paging stop: pages go on until one whose posts are each known or before the cut, on sources listed newest
// first; a mix appends its new episodes at its end and is read whole.
TEST(PagingStopRule, StopsAtTheFirstPageOfKnownOrOlderPostsOnly) {
  const std::set<Text> known = {"k1", "k2", "k3"};
  PagingStop stop;
  // The lambda refers to known, so the set has to outlive the stop and every rule the stop is
  // given to.
  stop.known = [&known](const PostMedia& media) { return known.count(media.postId) != 0; };
  // The comparison is strict: 1000 is not before the cut and 900 is. A time of 0 counts as
  // unknown, not as very old, so such a post keeps the paging going.
  stop.olderThan = 1000;
  const struct {
    const char* what;
    SourceKind kind;
    std::vector<std::pair<Text, std::int64_t>> posts;
    bool stops;
  } cases[] = {
      {"all known", SourceKind::kHomepage, {{"k1", 5000}, {"k2", 4000}}, true},
      {"one new", SourceKind::kHomepage, {{"n1", 5000}, {"k2", 4000}}, false},
      {"all before the cut", SourceKind::kHomepage, {{"n1", 900}, {"n2", 800}}, true},
      {"one after the cut", SourceKind::kHomepage, {{"n1", 1000}, {"n2", 800}}, false},
      {"one of unknown time", SourceKind::kHomepage, {{"n1", 0}, {"n2", 800}}, false},
      {"each known or old", SourceKind::kHomepage, {{"k1", 5000}, {"n2", 800}}, true},
      {"one neither known nor old", SourceKind::kHomepage, {{"k1", 5000}, {"n2", 800}, {"n3", 2000}}, false},
      {"an empty page", SourceKind::kHomepage, {}, false},
      {"the likes", SourceKind::kLikes, {{"k1", 5000}}, true},
      {"a mix", SourceKind::kMix, {{"k1", 5000}, {"k2", 900}}, false},
  };
  for (const auto& c : cases) {
    // Each case is tried twice, on the bare rule and through a PagingRule, so that a rule that is
    // right but not applied fails as well. The PagingRule is made anew because it remembers having
    // stopped early.
    EXPECT_EQ(StopsAt(stop, c.kind, Page(c.posts, 77)), c.stops) << c.what;
    PagingRule rule(c.kind);
    rule.SetStop(stop);
    const TakenPage taken = rule.Take(Page(c.posts, 77), "https://a.test/list?max_cursor=0&cursor=0", false, 100);
    // For an empty page only the stop itself is checked; it must not count as a page of known
    // posts merely because no post in it is new.
    if (c.posts.empty()) continue;
    EXPECT_EQ(taken.step, c.stops ? PageStep::kLast : PageStep::kAskNext) << c.what;
    EXPECT_EQ(rule.StoppedEarly(), c.stops) << c.what;
    // The page that ends the paging still hands over all its posts, since a new post older than
    // the cut can sit on it and has to reach the plan to be settled.
    EXPECT_EQ(taken.fresh.size(), c.posts.size()) << c.what << ": the page's posts are still listed";
  }
  // Without a stop, paging is as it always was.
  PagingRule plain;
  EXPECT_EQ(plain.Take(Page({{"k1", 5000}}, 77), "https://a.test/list?max_cursor=0", false, 100).step,
            PageStep::kAskNext);
  EXPECT_FALSE(plain.StoppedEarly());
}

TEST(SyncPause, IsTheBaseGivenOrTakenHalfAtRandom) {
  const struct {
    int base;
    double unit;
    int pause;
  } cases[] = {
      {10000, 0.0, 5000}, {10000, 0.5, 10000}, {10000, 0.25, 7500}, {10000, 0.999999, 15000},
      {10000, 1.0, 15000}, {10000, -1.0, 5000}, {10000, 7.0, 15000}, {0, 0.7, 0}, {-5, 0.7, 0}, {1, 0.0, 1},
  };
  for (const auto& c : cases) EXPECT_EQ(SyncPauseMs(c.base, c.unit), c.pause) << c.base << " " << c.unit;
}

TEST(SyncEnd, TextsAndExitCodes) {
  SyncTotals totals;
  totals.sources = 4;
  totals.sourcesSynced = 4;
  totals.sourcesWithNew = 3;
  totals.newPostsSaved = 12;
  // The text counts the sources that had something new, 3, and not the 4 that were synced.
  EXPECT_EQ(SyncNotificationText(totals), "同步完成：3个主页共12个新作品");
  EXPECT_EQ(SyncExitCode(totals), kSyncExitDone);
  SyncTotals nothing;
  nothing.sources = 2;
  nothing.sourcesSynced = 2;
  EXPECT_EQ(SyncNotificationText(nothing), "") << "nothing new, no notification";
  // The codes are written as plain numbers to pin the values behind the named constants. A halt
  // outranks failures: 3 failed posts and a failed source with a halt still give 2.
  const struct {
    int failedPosts;
    int failedSources;
    ListingHalt halt;
    int code;
  } cases[] = {
      {0, 0, ListingHalt::kNone, 0},        {1, 0, ListingHalt::kNone, 1},
      {0, 1, ListingHalt::kNone, 1},        {0, 0, ListingHalt::kNeedsLogin, 2},
      {3, 1, ListingHalt::kNeedsCheck, 2},
  };
  for (const auto& c : cases) {
    // Each case starts from a copy, so a halt or failure set for one does not leak into the next.
    SyncTotals t = totals;
    t.failedPosts = c.failedPosts;
    t.failedSources = c.failedSources;
    t.halt = c.halt;
    EXPECT_EQ(SyncExitCode(t), c.code) << c.failedPosts << " " << c.failedSources << " " << static_cast<int>(c.halt);
  }
  SyncTotals walled = totals;
  walled.halt = ListingHalt::kNeedsLogin;
  EXPECT_NE(SyncSummaryText(walled).find("登录"), Text::npos) << SyncSummaryText(walled);
}

// The owning thread's queue and timers, run by hand: every timer's delay is kept, and time moves only when a timer
// fires.
class HandExecutor final : public Executor {
 public:
  // A posted routine is queued and not run on the spot, so whoever posts it returns first, as with
  // a real event loop.
  void Post(std::function<void()> routine) override { posted_.push_back(std::move(routine)); }
  std::uint64_t StartTimer(int delayMs, std::function<void()> routine) override {
    delays.push_back(delayMs);
    // Ids start at 1 and grow, so the map's order is the order in which the timers were started.
    // RunAll fires them in that order and ignores their delays.
    timers_[++last_] = std::move(routine);
    return last_;
  }
  void CancelTimer(std::uint64_t id) override { timers_.erase(id); }
  void StartDetached(std::function<void()> routine) override { routine(); }
  // Runs what is posted, then the earliest timer, until nothing is left.
  void RunAll() {
    // Posted work comes before timers, and after each routine the queue is looked at again. The
    // bound turns routines that keep posting each other into a test failure instead of a hang.
    for (int guard = 0; guard < 10000; ++guard) {
      if (!posted_.empty()) {
        std::function<void()> next = std::move(posted_.front());
        posted_.pop_front();
        next();
        continue;
      }
      if (timers_.empty()) return;
      // The timer leaves the map before its routine runs, so the routine can start or cancel
      // timers without meeting itself there.
      std::function<void()> next = std::move(timers_.begin()->second);
      timers_.erase(timers_.begin());
      next();
    }
    ADD_FAILURE() << "the executor never ran dry";
  }
  std::vector<int> delays;

 private:
  std::deque<std::function<void()>> posted_;
  std::map<std::uint64_t, std::function<void()>> timers_;
  std::uint64_t last_ = 0;
};

// Each source's result by its link, answered as a later event; every source asked is kept in order.
class ScriptedSyncer final : public SourceSyncer {
 public:
  explicit ScriptedSyncer(Executor& executor) : executor_(executor) {}
  void Sync(const FollowedSource& source, std::function<void(const SourceResult&)> done) override {
    asked.push_back(source.link);
    // A source with no script gets a default result: nothing found, nothing failed, no halt.
    // Looking with count() first keeps results free of entries the test did not make.
    const SourceResult result = results.count(source.link) ? results[source.link] : SourceResult{};
    // The answer is posted, so done runs after Sync has returned. The result is captured by value
    // because the test may change results before then.
    executor_.Post([done = std::move(done), result] { done(result); });
  }
  void Stop() override { ++stops; }
  std::map<Text, SourceResult> results;
  std::vector<Text> asked;
  int stops = 0;

 private:
  Executor& executor_;
};

// Calls are kept as short strings, so one comparison of the list checks their order, their
// arguments and that none is missing or extra. The end is counted apart, which shows a sync that
// ends twice or not at all.
class RecordingObserver final : public SyncObserver {
 public:
  void SourceStarted(const FollowedSource& source, int index, int count) override {
    events.push_back("start " + source.link + " " + std::to_string(index) + "/" + std::to_string(count));
  }
  void SourceEnded(const FollowedSource& source, const SourceResult& result) override {
    events.push_back("end " + source.link + " " + std::to_string(result.saved));
  }
  void Pausing(int pauseMs) override { events.push_back("pause " + std::to_string(pauseMs)); }
  void SyncEnded(const SyncTotals& t) override {
    totals = t;
    ++ended;
  }
  std::vector<Text> events;
  SyncTotals totals;
  int ended = 0;
};

// The follow list is a real one in a temporary folder; only the syncing of a source and the
// passing of time are played. The list gives the order in which a sync without chosen ids takes
// its sources.
class SyncAllTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Result<std::unique_ptr<FollowList>> opened = FollowList::Open(folder.Path() + "/saved_posts.sqlite");
    ASSERT_TRUE(opened.Ok()) << opened.Error();
    follows = std::move(opened).Value();
    for (const char* link : {"a", "b", "c"}) {
      Result<FollowedSource> entry = follows->Follow({SourceKind::kHomepage, link}, link, "", {}, 1);
      ASSERT_TRUE(entry.Ok()) << entry.Error();
      // The ids are kept in the order of the links, so ids[0] is "a" and ids[2] is "c".
      ids.push_back(entry.Value().id);
    }
  }
  static SourceResult Saved(int saved, int failed = 0) {
    SourceResult result;
    result.saved = saved;
    // A post that failed was still found, so Saved(3, 1) reports 4 new.
    result.newFound = saved + failed;
    result.failed = failed;
    return result;
  }

  testing::TemporaryFolder folder;
  std::unique_ptr<FollowList> follows;
  std::vector<std::int64_t> ids;
  HandExecutor executor;
  // The syncer holds a reference to the executor, which therefore has to be declared above it.
  ScriptedSyncer syncer{executor};
  RecordingObserver observer;
};

TEST_F(SyncAllTest, SyncsEachSourceInTurnWithARandomPauseBetween) {
  // One value for each pause expected between three sources: 2000 * (0.5 + 0.0) = 1000 and 2000 *
  // (0.5 + 0.9) = 2800. There is no third value, so a pause after the last source would draw from
  // an empty queue.
  std::deque<double> units = {0.0, 0.9};
  SyncAllOptions options;
  options.basePauseMs = [] { return 2000; };
  options.random = [&units] {
    const double unit = units.front();
    units.pop_front();
    return unit;
  };
  SyncAll sync(executor, *follows, syncer, options);
  syncer.results["a"] = Saved(2);
  syncer.results["c"] = Saved(3, 1);
  ASSERT_TRUE(sync.Start(&observer));
  // Nothing has run the executor yet, so the first sync is still going on. The refused call must
  // not disturb it, which the complete list of events below confirms.
  EXPECT_FALSE(sync.Start(&observer)) << "a second sync while one goes on";
  executor.RunAll();
  EXPECT_EQ(syncer.asked, (std::vector<Text>{"a", "b", "c"}));
  EXPECT_EQ(executor.delays, (std::vector<int>{1000, 2800})) << "one pause between each two sources, none after";
  EXPECT_EQ(observer.events, (std::vector<Text>{"start a 0/3", "end a 2", "pause 1000", "start b 1/3", "end b 0",
                                                "pause 2800", "start c 2/3", "end c 3"}));
  ASSERT_EQ(observer.ended, 1);
  // "b" found nothing, so two sources have something new, with 2 + 3 posts saved. Comparing the
  // whole struct also shows that no halt and no stop was recorded.
  SyncTotals expected;
  expected.sources = 3;
  expected.sourcesSynced = 3;
  expected.sourcesWithNew = 2;
  expected.newPostsSaved = 5;
  expected.failedPosts = 1;
  EXPECT_EQ(observer.totals, expected);
  EXPECT_FALSE(sync.Running());
  // All three sources were synced, but a single failed post is enough for the failure code.
  EXPECT_EQ(SyncExitCode(observer.totals), kSyncExitFailures);
}

TEST_F(SyncAllTest, AHaltWithNobodyThereStopsTheWholeSyncAtThatSource) {
  for (ListingHalt halt : {ListingHalt::kNeedsCheck, ListingHalt::kNeedsLogin}) {
    SyncAll sync(executor, *follows, syncer, {[] { return 0; }, [] { return 0.5; }});
    // The syncer and the observer belong to the fixture and live through both rounds, so what they
    // recorded in the first is cleared before the second.
    syncer.asked.clear();
    observer = RecordingObserver();
    syncer.results["a"] = Saved(1);
    // operator[] makes the result for "b" in the first round; in the second the same entry gets
    // the other halt and state.
    syncer.results["b"].halt = halt;
    syncer.results["b"].state = halt == ListingHalt::kNeedsCheck ? kFollowStateNeedsCheck : kFollowStateNeedsLogin;
    ASSERT_TRUE(sync.Start(&observer));
    executor.RunAll();
    EXPECT_EQ(syncer.asked, (std::vector<Text>{"a", "b"})) << "the sync went on past the wall";
    ASSERT_EQ(observer.ended, 1);
    EXPECT_EQ(observer.totals.halt, halt);
    // The source that halted does not count as synced, but what "a" saved before it stays in the
    // totals.
    EXPECT_EQ(observer.totals.sourcesSynced, 1);
    EXPECT_EQ(observer.totals.newPostsSaved, 1);
    EXPECT_EQ(SyncExitCode(observer.totals), kSyncExitNeedsPerson);
  }
}

TEST_F(SyncAllTest, SyncsOnlyTheSourcesAskedForAndStopsWhenTold) {
  SyncAll sync(executor, *follows, syncer, {[] { return 10000; }, [] { return 0.5; }});
  // Given ids choose the sources and set their order. 424242 belongs to none of them and is passed
  // over, so the total is 2 sources and not 3.
  ASSERT_TRUE(sync.Start(&observer, {ids[2], 424242, ids[0]}));
  executor.RunAll();
  EXPECT_EQ(syncer.asked, (std::vector<Text>{"c", "a"})) << "in the order asked, a source not followed left out";
  EXPECT_EQ(observer.totals.sources, 2);

  // Stopped in the pause after the first source: no further source starts, and the end still comes.
  syncer.asked.clear();
  RecordingObserver stopped;
  // This observer calls Stop from inside the sync's own callback, at the point where the next
  // source is due but not started. It passes on only the pause and the end, so the starts have to
  // be read from syncer.asked.
  struct StopInPause : SyncObserver {
    SyncAll* sync = nullptr;
    RecordingObserver* inner = nullptr;
    void Pausing(int pauseMs) override {
      inner->Pausing(pauseMs);
      sync->Stop();
    }
    void SyncEnded(const SyncTotals& totals) override { inner->SyncEnded(totals); }
  } stopper;
  stopper.sync = &sync;
  stopper.inner = &stopped;
  // The same SyncAll is started again after its first sync ended. Without ids it would go through
  // all three sources if it were not stopped.
  ASSERT_TRUE(sync.Start(&stopper));
  executor.RunAll();
  EXPECT_EQ(syncer.asked, std::vector<Text>{"a"});
  // Stopping in a pause must still report the end, and just once; otherwise a caller waiting for
  // it would wait forever.
  ASSERT_EQ(stopped.ended, 1);
  EXPECT_TRUE(stopped.totals.stopped);
  EXPECT_FALSE(sync.Running());
}

}  // namespace
}  // namespace tavrimo

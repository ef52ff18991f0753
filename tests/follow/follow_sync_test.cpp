// Syncs end to end with no window: the system's hidden Chromium behind a BrowserPage, an event loop on the test's
// thread, prompts with no person, the rows in a VideoListStore, one record file holding the saved posts and the follow
// list, against the fake service whose authors post while the tool runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "download/download_all.h"
#include "download/ignored_rows.h"
#include "fake_service/fake_video_service.h"
#include "fixtures/file_contents.h"
#include "fixtures/saved_files.h"
#include "fixtures/owner_thread_queue.h"
#include "fixtures/sync_program.h"
#include "follow/follow_list.h"
#include "follow/source_sync.h"
#include "follow/sync_all.h"
#include "listing/listing_session.h"
#include "record/saved_posts.h"
#include "runtime/row_status.h"

namespace tavrimo {
namespace {

namespace fs = std::filesystem;
using fixtures::FilesIn;
using fake::FakeMix;
using fake::FakeUser;
using fake::FakeVideo;
using fake::FakeVideoService;
using fixtures::KeptObserver;
using fixtures::SyncProgram;

// count video posts with ids from base, titles "<prefix>k" (k from 1), of growing sizes.
std::vector<FakeVideo> Videos(unsigned long long base, const std::string& prefix, int count, int from = 1) {
  std::vector<FakeVideo> videos;
  // Ids, titles and sizes all follow k, and from shifts the whole range: with from 100 and count 2
  // the ids end in 100 and 101 and the sizes are 21300 and 21313. A later batch on the same base
  // must not overlap the earlier range, or its posts would pass for ones already known.
  for (int k = from; k < from + count; ++k) {
    videos.push_back(fake::VideoPost(std::to_string(base + static_cast<unsigned long long>(k)),
                                     prefix + std::to_string(k), 20000 + static_cast<std::size_t>(k) * 13));
  }
  return videos;
}

// Pages hold five posts, and the list request counts expected below rest on that: twelve posts
// make pages of 5, 5 and 2. The list is taken by value, so a caller that passes a named one still
// has it for its expectations.
FakeUser Homepage(std::vector<FakeVideo> videos, const std::string& nickname) {
  FakeUser user;
  user.generation = fake::Generation::kToday;
  user.pageSize = 5;
  user.videos = std::move(videos);
  user.nickname = nickname;
  return user;
}

// The files the videos leave, by name, with the fake's bytes.
std::map<std::string, std::string> FilesOf(const std::vector<FakeVideo>& videos) {
  std::map<std::string, std::string> files;
  for (const FakeVideo& video : videos) {
    // The title is dereferenced, so each video must have one. It is also the key: two videos with
    // the same title would fold into a single expected file.
    files[*video.title + ".mp4"] = FakeVideoService::MediaBytes(video.id, video.mediaSize);
  }
  return files;
}

// The count adds up over the whole test, so it is compared either with 0, for a post that must not
// be fetched at all, or with a count taken before the sync in question.
int BodyRequests(const FakeVideoService& service, const FakeVideo& video) {
  return service.RequestsOf("/media/" + video.id + ".mp4");
}

// Each test gets its own fixture object, and with it an empty folder, its own service and a new
// record file. The syncs within one test share all of these, which is what lets a later sync find
// what an earlier one recorded.
class FollowSyncTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A failed ASSERT in SetUp keeps the test body from running, but TearDown still runs. The
    // program may be null by then, which reset() accepts.
    ASSERT_FALSE(data.Path().empty());
    ASSERT_TRUE(fs::create_directory(downloads));
    service.CloseEachConnection();
    ASSERT_TRUE(service.Start());
    // The program is given kNow as its time instead of reading a clock, so a check time can be
    // compared exactly and the last-day cut falls between the same two posts on every run.
    program = std::make_unique<SyncProgram>(data.Path() + "/profile", downloads.string(),
                                            data.Path() + "/saved_posts.sqlite", kNow);
    ASSERT_NE(program->record, nullptr);
    ASSERT_NE(program->follows, nullptr);
    ASSERT_TRUE(program->StartBrowser()) << program->BrowserError();
  }
  void TearDown() override {
    // The program goes first, so the service is still there to answer while the browser shuts
    // down.
    program.reset();
    service.Stop();
  }

  // A day and an hour after the fake's newest post: a "last day" cut takes its posts of the last 24 hours.
  static inline const std::int64_t kNow = FakeVideoService::PostCreateTime(0) + 3600;
  // Members are initialized in the order they are declared. The initializer of downloads reads
  // data.Path(), so data has to stay above it.
  testing::TemporaryFolder data;
  fs::path downloads = fs::path(data.Path()) / "downloads";
  FakeVideoService service;
  std::unique_ptr<SyncProgram> program;
};

// Two syncs run over the same four sources. The first shows what each choice takes; then two of
// the sources get new posts, the request counts are noted, and the second sync is judged by the
// differences alone.
TEST_F(FollowSyncTest, TheFirstSyncTakesEachChoiceAndTheSecondOnlyWhatIsNewAtOneRequestPerQuietSource) {
  const std::string everything = "MS4wLjABAAAAZm9sbG93LWV2ZXJ5dGhpbmc";
  const std::string fromNow = "MS4wLjABAAAAZm9sbG93LWZyb20tbm93";
  const std::string lastDay = "MS4wLjABAAAAZm9sbG93LWxhc3QtZGF5";
  const std::string mixId = "7290000000000004321";
  // The bases lie far enough apart that ids of different sources cannot meet. The title prefixes
  // differ for a similar reason: all sources save into one folder, and the titles become the file
  // names.
  const std::vector<FakeVideo> everythingPosts = Videos(7410000000000000000ull, "全部", 12);
  const std::vector<FakeVideo> fromNowPosts = Videos(7420000000000000000ull, "从现在", 12);
  const std::vector<FakeVideo> lastDayPosts = Videos(7430000000000000000ull, "最近", 12);
  const std::vector<FakeVideo> mixPosts = Videos(7440000000000000000ull, "合集第", 7);
  service.AddUser(everything, Homepage(everythingPosts, "甲"));
  service.AddUser(fromNow, Homepage(fromNowPosts, "乙"));
  service.AddUser(lastDay, Homepage(lastDayPosts, "丙"));
  FakeMix mix;
  mix.name = "跟着的合集";
  mix.videos = mixPosts;
  mix.pageSize = 3;
  service.AddMix(mixId, mix);

  // No choice is passed here, which leaves the source at taking everything, as the 12 posts
  // expected of it show.
  const FollowedSource a = program->Follow({SourceKind::kHomepage, everything}, service.ProfileLink(everything));
  const FollowedSource b =
      program->Follow({SourceKind::kHomepage, fromNow}, service.ProfileLink(fromNow), {FirstSyncKind::kFromNow, 0});
  const FollowedSource c = program->Follow({SourceKind::kHomepage, lastDay}, service.ProfileLink(lastDay),
                                           {FirstSyncKind::kLastDays, 1});
  const FollowedSource m = program->Follow({SourceKind::kMix, mixId}, service.MixPage(mixId));
  // An id of 0 marks a source that could not be followed. The later lookups go by id, so the test
  // ends here rather than failing on each of them.
  for (const FollowedSource& source : {a, b, c, m}) ASSERT_NE(source.id, 0) << "not followed: " << source.link;

  KeptObserver first;
  const std::optional<SyncTotals> firstTotals = program->Sync(first);
  ASSERT_TRUE(firstTotals.has_value()) << "the first sync did not end";
  // Within the last day (posts 7 hours apart, the newest an hour ago): the first 4.
  const std::vector<FakeVideo> lastDayTaken(lastDayPosts.begin(), lastDayPosts.begin() + 4);
  std::map<std::string, std::string> expected = FilesOf(everythingPosts);
  for (const auto& files : {FilesOf(lastDayTaken), FilesOf(mixPosts)}) expected.insert(files.begin(), files.end());
  std::map<std::string, std::string> saved = FilesIn(downloads);
  EXPECT_EQ(saved.size(), expected.size());
  for (const auto& [name, bytes] : expected) {
    // The count is tested before the subscript because operator[] would add an empty entry for a
    // missing name, and saved serves again below as the picture of the folder before the second
    // sync.
    EXPECT_TRUE(saved.count(name) == 1 && saved[name] == bytes) << "missing or wrong: " << name;
  }
  EXPECT_EQ(firstTotals->newPostsSaved, 12 + 4 + 7);
  // The "from now on" source is synced as well but saves nothing, so three of the four have
  // something new.
  EXPECT_EQ(firstTotals->sourcesWithNew, 3);
  EXPECT_EQ(firstTotals->failedPosts, 0);
  EXPECT_EQ(firstTotals->halt, ListingHalt::kNone);
  for (const FakeVideo& video : fromNowPosts) EXPECT_EQ(BodyRequests(service, video), 0) << video.id;
  // "From now on" notes its first page and stops there; "the last day" stops at its first page all before the cut.
  EXPECT_EQ(service.ListRequestsOf(fromNow), 1);
  // The posts are 1, 8, 15, 22 and 29 hours old on the first page. Four of them are inside the
  // cut, so paging goes on; the second page, 36 to 64 hours old, lies wholly before it, and the
  // third page is not asked for.
  EXPECT_EQ(service.ListRequestsOf(lastDay), 2);
  EXPECT_EQ(program->Entry(a.id).postsSaved, 12);
  EXPECT_EQ(program->Entry(a.id).name, "甲") << "the name the listing showed";
  EXPECT_EQ(program->Entry(m.id).name, "跟着的合集");
  EXPECT_EQ(program->Entry(b.id).postsSaved, 0);
  EXPECT_EQ(program->Entry(c.id).postsSaved, 4);
  for (const FollowedSource& source : {a, b, c, m}) {
    // The entry is read again because source is a copy made when it was followed, before the sync
    // wrote its state and check time.
    const FollowedSource entry = program->Entry(source.id);
    EXPECT_EQ(entry.state, kFollowStateNormal) << source.link;
    EXPECT_EQ(entry.lastCheckedAt, kNow) << source.link;
  }

  // The authors post: 2 on the "from now on" homepage, an episode at the mix's end.
  const std::vector<FakeVideo> newPosts = Videos(7420000000000000000ull, "新作品", 2, 100);
  const std::vector<FakeVideo> newEpisode = Videos(7440000000000000000ull, "新一集", 1, 100);
  service.AddPostsToUser(fromNow, newPosts);
  service.AddPostsToMix(mixId, newEpisode);
  // The service's counts are running totals, so what the second sync costs is the difference from
  // these.
  const int aBefore = service.ListRequestsOf(everything);
  const int bBefore = service.ListRequestsOf(fromNow);
  const int cBefore = service.ListRequestsOf(lastDay);
  std::map<const FakeVideo*, int> bodiesBefore;
  // The loop goes over pointers to the lists, not over the lists: the map's keys are addresses of
  // videos, and copies made for the loop would be gone when the keys are used after the sync.
  for (const auto* posts : {&everythingPosts, &fromNowPosts, &lastDayPosts, &mixPosts}) {
    for (const FakeVideo& video : *posts) bodiesBefore[&video] = BodyRequests(service, video);
  }

  KeptObserver second;
  const std::optional<SyncTotals> secondTotals = program->Sync(second);
  ASSERT_TRUE(secondTotals.has_value()) << "the second sync did not end";
  EXPECT_EQ(secondTotals->newPostsSaved, 3);
  EXPECT_EQ(secondTotals->sourcesWithNew, 2);
  EXPECT_EQ(SyncNotificationText(*secondTotals), "同步完成：2个主页共3个新作品");
  EXPECT_EQ(SyncExitCode(*secondTotals), kSyncExitDone);
  // Exactly the three new files came, byte for byte; nothing else changed.
  std::map<std::string, std::string> now = FilesIn(downloads);
  std::map<std::string, std::string> added;
  for (const auto& [name, bytes] : now) {
    if (saved.count(name) == 0) added[name] = bytes;
  }
  std::map<std::string, std::string> expectedNew = FilesOf(newPosts);
  const std::map<std::string, std::string> episode = FilesOf(newEpisode);
  expectedNew.insert(episode.begin(), episode.end());
  // Comparing the maps checks names and bytes at once, so a missing, extra or damaged file all
  // fail here. EXPECT_TRUE keeps the media bytes out of the failure message.
  EXPECT_TRUE(added == expectedNew) << added.size() << " new files";
  // A file that vanished reads as an empty string through operator[], so this catches deletions as
  // well as changes.
  for (const auto& [name, bytes] : saved) EXPECT_TRUE(now[name] == bytes) << name << " changed";
  for (const auto& [video, before] : bodiesBefore) {
    EXPECT_EQ(BodyRequests(service, *video), before) << "an old post was fetched again: " << video->id;
  }
  // A homepage with nothing new costs one list request; the one with new posts pages on to the first page of posts
  // known (or made before its first sync).
  EXPECT_EQ(service.ListRequestsOf(everything) - aBefore, 1);
  EXPECT_EQ(service.ListRequestsOf(lastDay) - cBefore, 1);
  // The first page now holds the 2 new posts and 3 that the first sync noted, so it cannot stop
  // the paging. The second holds the other 2 noted posts and 3 made before the cut; each is one or
  // the other, and the paging ends there.
  EXPECT_EQ(service.ListRequestsOf(fromNow) - bBefore, 2);
  EXPECT_EQ(second.results[b.link].newFound, 2);
  EXPECT_EQ(second.results[m.link].newFound, 1);
  EXPECT_EQ(second.results[a.link].newFound, 0);
  EXPECT_EQ(program->Entry(b.id).newPostsFound, 2);
  EXPECT_EQ(program->Entry(b.id).postsSaved, 2);
  // postsSaved adds up over syncs, here 7 and then 1.
  EXPECT_EQ(program->Entry(m.id).postsSaved, 8);
  // This source has 12 posts saved and still shows 0, so newPostsFound is no running total.
  EXPECT_EQ(program->Entry(a.id).newPostsFound, 0);
}

// One source goes through three syncs and two runs of the download over its rows, and each stage
// depends on the files and marks the one before it left. The file name alone cannot show that
// nothing was fetched, so the body requests are checked too.
TEST_F(FollowSyncTest, ADeletedFileStaysDeletedUnlessAskedAndAnIgnoredPostIsNeverFetched) {
  const std::string secUid = "MS4wLjABAAAAZm9sbG93LWRlbGV0ZWQ";
  const std::vector<FakeVideo> posts = Videos(7450000000000000000ull, "删除", 4);
  service.AddUser(secUid, Homepage(posts, "丁"));
  const FollowedSource source = program->Follow({SourceKind::kHomepage, secUid}, service.ProfileLink(secUid));
  ASSERT_NE(source.id, 0);
  KeptObserver first;
  ASSERT_TRUE(program->Sync(first).has_value());
  ASSERT_EQ(first.totals.newPostsSaved, 4);
  const fs::path deleted = downloads / (*posts[0].title + ".mp4");
  ASSERT_TRUE(fs::remove(deleted));

  // A new post the person marks "不再下载" before any sync sees it, and a saved one marked too, its file gone.
  const std::vector<FakeVideo> unwanted = Videos(7450000000000000000ull, "不要", 1, 50);
  service.AddPostsToUser(secUid, unwanted);
  // The mark goes by post id and needs no earlier record of the post: unwanted[0] has not been
  // listed by any sync yet.
  ASSERT_TRUE(program->record->SetIgnored({unwanted[0].id, posts[1].id}, true).Ok());
  ASSERT_TRUE(fs::remove(downloads / (*posts[1].title + ".mp4")));
  const int deletedBodies = BodyRequests(service, posts[0]);

  KeptObserver second;
  ASSERT_TRUE(program->Sync(second).has_value());
  // All five posts have a reason to be left alone: one was deleted, one is ignored and was not
  // saved before, one is ignored with its file gone, and two are still on disk.
  EXPECT_EQ(second.totals.newPostsSaved, 0);
  EXPECT_FALSE(fs::exists(deleted)) << "a sync fetched again what the person deleted";
  EXPECT_EQ(BodyRequests(service, posts[0]), deletedBodies);
  EXPECT_EQ(BodyRequests(service, unwanted[0]), 0) << "an ignored post was fetched";

  // With "同步时重新下载被删除的作品" on, the deleted post comes back; the ignored ones still do not.
  program->settings.redownloadDeletedOnSync = true;
  KeptObserver third;
  ASSERT_TRUE(program->Sync(third).has_value());
  // Two saved posts have lost their files, but only one comes back, because the ignore mark
  // outweighs the setting.
  EXPECT_EQ(third.totals.newPostsSaved, 1);
  ASSERT_TRUE(fs::exists(deleted));
  EXPECT_TRUE(fixtures::FileContents(deleted) == FakeVideoService::MediaBytes(posts[0].id, posts[0].mediaSize));
  EXPECT_FALSE(fs::exists(downloads / (*posts[1].title + ".mp4")));
  EXPECT_EQ(BodyRequests(service, unwanted[0]), 0);
  // The 4 posts of the first sync and the one fetched again make 5, so a repeated download counts
  // once more.
  EXPECT_EQ(program->Entry(source.id).postsSaved, 5);

  // "全部下载" repairs a missing file as always, and skips the ignored posts, whose rows say so.
  program->settings.redownloadDeletedOnSync = false;
  // The file is removed again with the setting off, so that its return can only be the work of the
  // download run.
  ASSERT_TRUE(fs::remove(deleted));
  program->ListFrom(service.ProfileShortLink(secUid));
  // Ignored posts are still listed, so the rows are the 4 first posts and the unwanted one.
  ASSERT_EQ(program->rows.RowCount(), 5) << ListingStateName(program->listing.State());
  for (int row = 0; row < program->rows.RowCount(); ++row) {
    const Text id = program->rows.RowMedia(row).postId;
    const bool ignored = id == unwanted[0].id || id == posts[1].id;
    // Comparing with a bool checks both directions: an ignored row must show the status, and any
    // other row must not.
    EXPECT_EQ(program->rows.CellText(row, kStatusColumn) == RowStatusText(RowStatus::kIgnored), ignored)
        << "row " << row << " lists as " << program->rows.CellText(row, kStatusColumn);
  }
  ASSERT_TRUE(program->DownloadAll());
  EXPECT_TRUE(fs::exists(deleted)) << "全部下载 did not repair the missing file";
  EXPECT_EQ(BodyRequests(service, unwanted[0]), 0);
  EXPECT_FALSE(fs::exists(downloads / (*posts[1].title + ".mp4")));
  EXPECT_EQ(program->prompts.Messages().back(), CompletionText(RunTally{1, 0, 2, false}));
  // The statuses are read again after the run, since a run that wrote its own result into these
  // rows would hide the mark.
  for (int row = 0; row < program->rows.RowCount(); ++row) {
    const Text id = program->rows.RowMedia(row).postId;
    if (id == unwanted[0].id || id == posts[1].id) {
      EXPECT_EQ(program->rows.CellText(row, kStatusColumn), RowStatusText(RowStatus::kIgnored)) << "row " << row;
    }
  }

  // Undone on the row, the mark goes: the next run fetches the post.
  int unwantedRow = -1;
  for (int row = 0; row < program->rows.RowCount(); ++row) {
    if (program->rows.RowMedia(row).postId == unwanted[0].id) unwantedRow = row;
  }
  // The row stays -1 when the post is not listed, and that must not reach SetRowsIgnored as a row
  // number.
  ASSERT_GE(unwantedRow, 0);
  // The call is given both the rows and the record, so the cell clears at once and the next run
  // can follow without listing again.
  ASSERT_TRUE(SetRowsIgnored(program->rows, program->rows.Listing(), *program->record, {unwantedRow}, false).Ok());
  EXPECT_EQ(program->rows.CellText(unwantedRow, kStatusColumn), "");
  ASSERT_TRUE(program->DownloadAll());
  // This is the first fetch of that post in the whole test, so the total itself is 1.
  EXPECT_EQ(BodyRequests(service, unwanted[0]), 1);
  EXPECT_TRUE(fs::exists(downloads / (*unwanted[0].title + ".mp4")));
}

// The blocked source is followed between two ordinary ones. The one before it must end normally
// and the one after it must stay untouched, which tells a halt of the whole sync from a failure of
// one source.
TEST_F(FollowSyncTest, TheCheckOrTheLoginWallWithNobodyThereStopsTheSyncAtThatSource) {
  const std::string quiet = "MS4wLjABAAAAZm9sbG93LXF1aWV0";
  const std::string checked = "MS4wLjABAAAAZm9sbG93LWNoZWNrZWQ";
  const std::string walled = "MS4wLjABAAAAZm9sbG93LXdhbGxlZA";
  const std::string after = "MS4wLjABAAAAZm9sbG93LWFmdGVy";
  service.AddUser(quiet, Homepage(Videos(7460000000000000000ull, "安静", 2), "戊"));
  FakeUser checkedUser = Homepage(Videos(7470000000000000000ull, "验证", 3), "己");
  checkedUser.verification = true;
  service.AddUser(checked, checkedUser);
  FakeUser walledUser = Homepage(Videos(7480000000000000000ull, "登录", 12), "庚");
  walledUser.loginWall = true;
  service.AddUser(walled, walledUser);
  service.AddUser(after, Homepage(Videos(7490000000000000000ull, "之后", 2), "辛"));

  const struct {
    std::string blocked;
    ListingHalt halt;
    const char* state;
  } cases[] = {
      {checked, ListingHalt::kNeedsCheck, kFollowStateNeedsCheck},
      {walled, ListingHalt::kNeedsLogin, kFollowStateNeedsLogin},
  };
  for (const auto& c : cases) {
    // The second case must not meet the sources of the first, whose states and order would mix
    // with its own. Unfollowing them all lets each case follow three sources with no state yet.
    Result<std::vector<FollowedSource>> all = program->follows->All();
    ASSERT_TRUE(all.Ok());
    for (const FollowedSource& entry : all.Value()) ASSERT_TRUE(program->follows->Unfollow(entry.id).Ok());
    const FollowedSource first = program->Follow({SourceKind::kHomepage, quiet}, service.ProfileLink(quiet));
    const FollowedSource blocked = program->Follow({SourceKind::kHomepage, c.blocked}, service.ProfileLink(c.blocked));
    const FollowedSource last = program->Follow({SourceKind::kHomepage, after}, service.ProfileLink(after));
    for (const FollowedSource& source : {first, blocked, last}) ASSERT_NE(source.id, 0) << source.link;
    // The service lives through both cases, so the requests are compared with the count at the
    // start of this one.
    const int afterRequests = service.ListRequestsOf(after);

    KeptObserver observer;
    const std::optional<SyncTotals> totals = program->Sync(observer);
    ASSERT_TRUE(totals.has_value()) << c.state;
    EXPECT_EQ(totals->halt, c.halt) << c.state;
    EXPECT_EQ(SyncExitCode(*totals), kSyncExitNeedsPerson) << c.state;
    EXPECT_EQ(program->Entry(blocked.id).state, c.state);
    EXPECT_EQ(program->Entry(blocked.id).postsSaved, 0) << c.state;
    EXPECT_EQ(program->Entry(first.id).state, kFollowStateNormal) << c.state;
    // count() looks without adding an entry, as operator[] would.
    EXPECT_EQ(observer.results.count(last.link), 0u) << "the sync went on past " << c.state;
    // An empty state is that of a source no sync has checked yet.
    EXPECT_EQ(program->Entry(last.id).state, "") << c.state;
    EXPECT_EQ(service.ListRequestsOf(after), afterRequests) << c.state;
    // Both counts stay at 0 in both cases: the sync ends because nobody answers, not because the
    // check or the login was passed.
    EXPECT_EQ(service.VerificationsCompleted(), 0);
    EXPECT_EQ(service.Logins(), 0);
  }
}

}  // namespace
}  // namespace tavrimo

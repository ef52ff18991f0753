// The follow list in the record's file: following, unfollowing, the order, a check's outcome, the known posts of each
// source, the ignored marks and "saved once" beside it, an older record brought up, and two copies at once.
#include "follow/follow_list.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/owner_thread_queue.h"
#include "platform/database/database.h"
#include "record/saved_posts.h"
#include "record/saved_posts_schema.h"

namespace tavrimo {
namespace {

namespace fs = std::filesystem;

// Shared by the tests below. The two differ in both kind and id, so an entry of one cannot be
// mistaken for the other.
const ListSource kHomepage{SourceKind::kHomepage, "MS4wLjABAAAAZm9sbG93LWxpc3QtaG9tZXBhZ2U"};
const ListSource kMix{SourceKind::kMix, "7290000000000005678"};

// Gives each test a follow list over a database file in a folder of its own. The order of the
// fields matters: path is built from folder, so folder must be declared first, and follows comes
// last so that it is destroyed before the folder its file lies in.
class FollowListTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so the tests use follows without
  // checking it for null.
  void SetUp() override {
    ASSERT_FALSE(folder.Path().empty());
    Result<std::unique_ptr<FollowList>> opened = FollowList::Open(path);
    ASSERT_TRUE(opened.Ok()) << opened.Error();
    follows = std::move(opened).Value();
  }
  // Reads the whole list for a test. It returns a value, where the ASSERT macros cannot be used,
  // so a failed read is reported by EXPECT and answered with an empty list. A test that expects an
  // empty list still fails then, through that EXPECT.
  std::vector<FollowedSource> All() {
    Result<std::vector<FollowedSource>> all = follows->All();
    EXPECT_TRUE(all.Ok()) << all.Error();
    return all.Ok() ? all.Value() : std::vector<FollowedSource>{};
  }

  testing::TemporaryFolder folder;
  std::string path = folder.Path() + "/data/saved_posts.sqlite";
  std::unique_ptr<FollowList> follows;
};

// Three entries of differing kind and first-sync choice go in, the middle one is taken out and
// followed again. Removing the middle one shows that its neighbours keep their ids and their
// order.
TEST_F(FollowListTest, FollowsInOrderKeepsEachChoiceAndUnfollows) {
  Result<FollowedSource> homepage =
      follows->Follow(kHomepage, "https://www.example.test/user/" + kHomepage.id, "作者甲", {}, 1000);
  ASSERT_TRUE(homepage.Ok()) << homepage.Error();
  Result<FollowedSource> mix = follows->Follow(kMix, "https://www.example.test/collection/" + kMix.id, "",
                                               {FirstSyncKind::kLastDays, 7}, 2000);
  ASSERT_TRUE(mix.Ok()) << mix.Error();
  const ListSource other{SourceKind::kHomepage, "MS4wLjABAAAAb3RoZXI"};
  Result<FollowedSource> third = follows->Follow(other, "https://www.example.test/user/x", "乙",
                                                 {FirstSyncKind::kFromNow, 0}, 3000);
  ASSERT_TRUE(third.Ok()) << third.Error();

  std::vector<FollowedSource> all = All();
  ASSERT_EQ(all.size(), 3u);
  // Whole entries are compared, so what Follow returns must equal what a later read of the list
  // gives, in every field the comparison covers.
  EXPECT_EQ(all[0], homepage.Value());
  EXPECT_EQ(all[1], mix.Value());
  EXPECT_EQ(all[2], third.Value());
  EXPECT_EQ(all[0].source, kHomepage);
  EXPECT_EQ(all[0].name, "作者甲");
  EXPECT_EQ(all[0].firstSync, FirstSyncChoice{});
  EXPECT_EQ(all[0].followedAt, 1000);
  // Zero stands for an entry that has not been checked yet, and its state is empty until the first
  // RecordCheck.
  EXPECT_EQ(all[0].lastCheckedAt, 0);
  EXPECT_EQ(all[0].state, "");
  EXPECT_EQ(all[1].source, kMix);
  EXPECT_EQ(all[1].firstSync, (FirstSyncChoice{FirstSyncKind::kLastDays, 7}));
  EXPECT_EQ(all[2].firstSync.kind, FirstSyncKind::kFromNow);
  EXPECT_LT(all[0].id, all[1].id);
  EXPECT_LT(all[1].id, all[2].id);

  // Gives the mix two known posts before it goes, so that the empty set expected after following
  // it again proves they were not carried over.
  ASSERT_TRUE(follows->MarkKnown(mix.Value().id, {"1", "2"}).Ok());
  ASSERT_TRUE(follows->Unfollow(mix.Value().id).Ok());
  all = All();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].id, homepage.Value().id);
  EXPECT_EQ(all[1].id, third.Value().id);
  // Looking up an entry that is gone succeeds with an empty optional. An error is kept for a
  // failed read, which is why Ok() is asserted before the value is looked at.
  Result<std::optional<FollowedSource>> gone = follows->Find(mix.Value().id);
  ASSERT_TRUE(gone.Ok());
  EXPECT_FALSE(gone.Value().has_value());
  // Following it again starts afresh: a new entry, nothing known of it.
  Result<FollowedSource> again = follows->Follow(kMix, "https://www.example.test/collection/" + kMix.id, "", {}, 4000);
  ASSERT_TRUE(again.Ok()) << again.Error();
  // The new id lies past the last entry's and does not fill the gap, so an id kept from before the
  // unfollow does not come to name the new entry.
  EXPECT_GT(again.Value().id, third.Value().id);
  Result<std::unordered_set<Text>> known = follows->KnownPosts(again.Value().id);
  ASSERT_TRUE(known.Ok());
  EXPECT_TRUE(known.Value().empty());
  EXPECT_TRUE(follows->Unfollow(987654).Ok()) << "an unknown entry is no failure";
}

TEST_F(FollowListTest, TheSameSourceTwiceIsOneEntryWhoseCountsAndChoiceStay) {
  Result<FollowedSource> first = follows->Follow(kHomepage, "https://a.test/user/1", "旧名字", {}, 1000);
  ASSERT_TRUE(first.Ok()) << first.Error();
  // The values are the time of the check, new posts found, posts saved, the state and the name
  // learnt. The count of 3 must survive the second Follow below.
  ASSERT_TRUE(follows->RecordCheck(first.Value().id, {5000, 3, 3, kFollowStateNormal, ""}).Ok());
  Result<FollowedSource> second =
      follows->Follow(kHomepage, "https://a.test/user/2", "新名字", {FirstSyncKind::kFromNow, 0}, 9000);
  ASSERT_TRUE(second.Ok()) << second.Error();
  // Following again updates the entry in place: link and name are replaced, while the id, the
  // first-sync choice, the count and the follow time of 1000 stay, although the call passes 9000.
  EXPECT_EQ(second.Value().id, first.Value().id);
  EXPECT_EQ(second.Value().link, "https://a.test/user/2");
  EXPECT_EQ(second.Value().name, "新名字");
  EXPECT_EQ(second.Value().firstSync, FirstSyncChoice{}) << "the first sync happened under the first choice";
  EXPECT_EQ(second.Value().followedAt, 1000);
  EXPECT_EQ(second.Value().postsSaved, 3);
  // An empty name keeps the one known.
  Result<FollowedSource> third = follows->Follow(kHomepage, "https://a.test/user/2", "", {}, 9500);
  ASSERT_TRUE(third.Ok());
  EXPECT_EQ(third.Value().name, "新名字");
  EXPECT_EQ(All().size(), 1u);
  // The same id as a mix is another source.
  ASSERT_TRUE(follows->Follow({SourceKind::kMix, kHomepage.id}, "https://a.test/collection/1", "", {}, 1).Ok());
  // Kind and id together identify a source, so the homepage's id under kMix adds a second entry.
  EXPECT_EQ(All().size(), 2u);
}

TEST_F(FollowListTest, RefusesWhatCannotBeFollowed) {
  // The first three rows have kinds that cannot be followed; likes and collections also have empty
  // ids, so only the kPost row tests the kind alone. The others each break one rule: an empty id,
  // an empty link, and a last-days choice of 0 or -3 days, where at least one is needed.
  const struct {
    ListSource source;
    Text link;
    FirstSyncChoice choice;
  } refused[] = {
      {{SourceKind::kPost, "7400000000000000001"}, "https://a.test/video/1", {}},
      {{SourceKind::kLikes, ""}, "https://a.test/user/self?showTab=like", {}},
      {{SourceKind::kCollections, ""}, "https://a.test/user/self", {}},
      {{SourceKind::kHomepage, ""}, "https://a.test/user/", {}},
      {kHomepage, "", {}},
      {kHomepage, "https://a.test/user/1", {FirstSyncKind::kLastDays, 0}},
      {kMix, "https://a.test/collection/1", {FirstSyncKind::kLastDays, -3}},
  };
  for (const auto& c : refused) {
    EXPECT_FALSE(follows->Follow(c.source, c.link, "", c.choice, 1).Ok()) << c.link;
  }
  // A refusal must leave no row behind, whichever rule caused it.
  EXPECT_TRUE(All().empty());
  // The same rule on kinds can be asked without a list: the answer is the source itself, or
  // nothing when it cannot be followed.
  EXPECT_FALSE(FollowableSource({SourceKind::kPost, "1"}).has_value());
  EXPECT_EQ(FollowableSource(kMix), kMix);
}

TEST_F(FollowListTest, ACheckKeepsItsTimeCountsStateAndTheNameItLearnt) {
  Result<FollowedSource> entry = follows->Follow(kHomepage, "https://a.test/user/1", "", {}, 1000);
  ASSERT_TRUE(entry.Ok());
  const std::int64_t id = entry.Value().id;
  ASSERT_TRUE(follows->RecordCheck(id, {2000, 4, 3, kFollowStateNormal, "作者"}).Ok());
  // The second check differs in every value. Saved posts add up, 3 + 2 = 5; new posts are
  // replaced, 4 by 2; time and state are the later ones; and the empty name leaves the one learnt
  // before.
  ASSERT_TRUE(follows->RecordCheck(id, {3000, 2, 2, kFollowStateNeedsLogin, ""}).Ok());
  Result<std::optional<FollowedSource>> found = follows->Find(id);
  ASSERT_TRUE(found.Ok() && found.Value().has_value());
  EXPECT_EQ(found.Value()->lastCheckedAt, 3000);
  EXPECT_EQ(found.Value()->newPostsFound, 2) << "the last check's, not a sum";
  EXPECT_EQ(found.Value()->postsSaved, 5) << "every sync's saved posts together";
  EXPECT_EQ(found.Value()->state, kFollowStateNeedsLogin);
  EXPECT_EQ(found.Value()->name, "作者");
  Result<std::optional<FollowedSource>> bySource = follows->FindSource(kHomepage);
  ASSERT_TRUE(bySource.Ok() && bySource.Value().has_value());
  EXPECT_EQ(*bySource.Value(), *found.Value());
  // Unlike Unfollow and MarkKnown, which accept an id without an entry, RecordCheck reports it as
  // a failure.
  EXPECT_FALSE(follows->RecordCheck(id + 100, {1, 0, 0, kFollowStateNormal, ""}).Ok()) << "an unknown entry";
}

TEST_F(FollowListTest, KnownPostsArePerSourceAndGoWithTheirSource) {
  Result<FollowedSource> a = follows->Follow(kHomepage, "https://a.test/user/1", "", {}, 1);
  Result<FollowedSource> b = follows->Follow(kMix, "https://a.test/collection/1", "", {}, 2);
  ASSERT_TRUE(a.Ok() && b.Ok());
  // The repeated 11 must be accepted and kept once. The later call with 13 adds to the set and
  // does not replace it, which gives 11, 12 and 13.
  ASSERT_TRUE(follows->MarkKnown(a.Value().id, {"11", "12", "11"}).Ok());
  ASSERT_TRUE(follows->MarkKnown(b.Value().id, {"21"}).Ok());
  ASSERT_TRUE(follows->MarkKnown(a.Value().id, {"13"}).Ok());
  ASSERT_TRUE(follows->MarkKnown(b.Value().id + 50, {"99"}).Ok()) << "notes for an entry that went are dropped";
  Result<std::unordered_set<Text>> knownA = follows->KnownPosts(a.Value().id);
  Result<std::unordered_set<Text>> knownB = follows->KnownPosts(b.Value().id);
  ASSERT_TRUE(knownA.Ok() && knownB.Ok());
  EXPECT_EQ(knownA.Value(), (std::unordered_set<Text>{"11", "12", "13"}));
  EXPECT_EQ(knownB.Value(), (std::unordered_set<Text>{"21"}));
  // The dropped note must not be readable afterwards either: the unknown id gives an empty set,
  // not an error and not 99.
  Result<std::unordered_set<Text>> stray = follows->KnownPosts(b.Value().id + 50);
  ASSERT_TRUE(stray.Ok());
  EXPECT_TRUE(stray.Value().empty());
}

TEST_F(FollowListTest, AThousandSourcesListFast) {
  for (int i = 0; i < 1000; ++i) {
    ASSERT_TRUE(follows->Follow({SourceKind::kHomepage, "sec" + std::to_string(i)}, "https://a.test/user/" +
                                std::to_string(i), "作者" + std::to_string(i), {}, i).Ok());
  }
  // Only the listing is timed; the thousand Follow calls are done by now. The steady clock is not
  // moved by changes to the system time.
  const auto listed = std::chrono::steady_clock::now();
  std::vector<FollowedSource> all = All();
  const auto elapsed = std::chrono::steady_clock::now() - listed;
  ASSERT_EQ(all.size(), 1000u);
  // Checks the follow order and not the order of the ids as text, which would put sec10 before
  // sec2.
  for (int i = 0; i < 1000; ++i) EXPECT_EQ(all[static_cast<std::size_t>(i)].source.id, "sec" + std::to_string(i));
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count(), 200)
      << "listing 1,000 sources took too long";
}

// The posts' marks beside the saved posts: "不再下载", and "saved once", which stays when the file goes.
TEST_F(FollowListTest, IgnoredMarksAndSavedOnceLiveInTheSameFile) {
  // Opens the saved posts on the file that the fixture's follow list still holds open, so both
  // work on it side by side.
  Result<std::unique_ptr<SavedPosts>> opened = SavedPosts::Open(path);
  ASSERT_TRUE(opened.Ok()) << opened.Error();
  SavedPosts& record = *opened.Value();
  const std::string file = folder.Path() + "/a.mp4";
  // The temporary stream closes at the end of this statement, so all four bytes are in the file
  // before it is recorded with size 4.
  std::ofstream(file) << "abcd";
  ASSERT_TRUE(record.Record({"A", "", "", "a", {{file, 4}}, 1}).Ok());
  // One file is recorded out of the 3 the post has, which makes it a post saved in part.
  ASSERT_TRUE(record.Record({"P", "", "", "p", {{folder.Path() + "/p_1.jpg", 1}}, 1, 3}).Ok());  // in part

  // A failed read is reported by the EXPECT and then answered as false, so the checks that expect
  // false cannot pass unnoticed on an error.
  const auto ever = [&](const Text& id) {
    Result<bool> saved = record.WasEverSaved(id);
    EXPECT_TRUE(saved.Ok()) << saved.Error();
    return saved.Ok() && saved.Value();
  };
  EXPECT_TRUE(ever("A"));
  EXPECT_FALSE(ever("P")) << "a post saved in part was never saved";
  EXPECT_FALSE(ever("unknown"));
  fs::remove(file);
  // IsSaved depends on the file still being there, while WasEverSaved below keeps its answer.
  Result<bool> onDisk = record.IsSaved("A");
  ASSERT_TRUE(onDisk.Ok());
  EXPECT_FALSE(onDisk.Value());
  EXPECT_TRUE(ever("A")) << "deleting the file does not undo that it was saved";

  ASSERT_TRUE(record.SetIgnored({"X", "Y"}, true).Ok());
  ASSERT_TRUE(record.SetIgnored({"X"}, true).Ok()) << "marking twice is no failure";
  // The valid Z comes before the empty id, so this shows that one bad id refuses the whole call
  // and not just itself.
  EXPECT_FALSE(record.SetIgnored({"Z", ""}, true).Ok()) << "an empty id";
  Result<bool> z = record.IsIgnored("Z");
  ASSERT_TRUE(z.Ok());
  EXPECT_FALSE(z.Value()) << "a refused mark writes nothing";
  Result<std::unordered_set<Text>> ignored = record.IgnoredPosts();
  ASSERT_TRUE(ignored.Ok());
  EXPECT_EQ(ignored.Value(), (std::unordered_set<Text>{"X", "Y"}));
  ASSERT_TRUE(record.SetIgnored({"X"}, false).Ok());
  Result<bool> x = record.IsIgnored("X");
  Result<bool> y = record.IsIgnored("Y");
  ASSERT_TRUE(x.Ok() && y.Ok());
  EXPECT_FALSE(x.Value());
  EXPECT_TRUE(y.Value());
}

// A record the previous version wrote: its posts stay, those recorded whole count as saved once, and the follow list
// starts empty beside them.
TEST(FollowListFile, AnOlderRecordIsBroughtUp) {
  testing::TemporaryFolder folder;
  const std::string path = folder.Path() + "/saved_posts.sqlite";
  const std::string whole = folder.Path() + "/whole.mp4";
  // Five bytes, matching the size in the row for W below. IsSaved is expected to find this post
  // intact after the upgrade.
  std::ofstream(whole) << "12345";
  {
    // The block ends this plain connection before the follow list opens the file, so the upgrade
    // meets a finished old record.
    Result<database::Database> opened = database::Database::Open(path);
    ASSERT_TRUE(opened.Ok()) << opened.Error();
    database::Database& db = opened.Value();
    ASSERT_TRUE(db.Execute("PRAGMA journal_mode = WAL").Ok());
    // The tables as version 1 made them.
    ASSERT_TRUE(db.Execute(
                      "CREATE TABLE posts (post_id TEXT PRIMARY KEY NOT NULL, author_id TEXT NOT NULL, author_name "
                      "TEXT NOT NULL, title TEXT NOT NULL, saved_at INTEGER NOT NULL, file_count INTEGER NOT NULL);"
                      "CREATE TABLE files (path TEXT PRIMARY KEY NOT NULL, post_id TEXT NOT NULL REFERENCES "
                      "posts(post_id), position INTEGER NOT NULL, size INTEGER NOT NULL);"
                      "CREATE INDEX files_of_post ON files(post_id, position);"
                      "INSERT INTO posts VALUES ('W', 'sec', '作者', '整', 10, 1);"
                      "INSERT INTO files VALUES ('" + whole + "', 'W', 0, 5);"
                      "INSERT INTO posts VALUES ('H', 'sec', '作者', '半', 11, 3);"
                      "INSERT INTO files VALUES ('" + folder.Path() + "/h_1.jpg', 'H', 0, 2);"
                      "PRAGMA user_version = 1;")
                    .Ok());
  }
  // The follow list is the first to open the old file, so the upgrade must not depend on
  // SavedPosts having been opened before it.
  Result<std::unique_ptr<FollowList>> follows = FollowList::Open(path);
  ASSERT_TRUE(follows.Ok()) << follows.Error();
  Result<std::vector<FollowedSource>> all = follows.Value()->All();
  ASSERT_TRUE(all.Ok()) << all.Error();
  EXPECT_TRUE(all.Value().empty());
  Result<std::unique_ptr<SavedPosts>> record = SavedPosts::Open(path);
  ASSERT_TRUE(record.Ok()) << record.Error();
  Result<bool> saved = record.Value()->IsSaved("W");
  Result<bool> everW = record.Value()->WasEverSaved("W");
  Result<bool> everH = record.Value()->WasEverSaved("H");
  ASSERT_TRUE(saved.Ok() && everW.Ok() && everH.Ok());
  EXPECT_TRUE(saved.Value()) << "the old post is still saved";
  // W has one file row for a file_count of 1 and so counts as saved once; H has one row for a
  // count of 3 and does not.
  EXPECT_TRUE(everW.Value());
  EXPECT_FALSE(everH.Value()) << "a post recorded in part was not saved";
  Result<database::Database> reopened = database::Database::Open(path);
  ASSERT_TRUE(reopened.Ok());
  Result<std::int64_t> version = reopened.Value().QueryInt64("PRAGMA user_version");
  ASSERT_TRUE(version.Ok());
  EXPECT_EQ(version.Value(), kSavedPostsSchemaVersion);
  // Pins the number itself, so raising the schema version fails here until this test is looked at
  // again.
  EXPECT_EQ(kSavedPostsSchemaVersion, 2);
}

// Two copies of the program, each with its own connections, follow and record at once: nothing is lost and each
// sees the other's entries.
TEST(FollowListFile, TwoCopiesAtOnce) {
  testing::TemporaryFolder folder;
  const std::string path = folder.Path() + "/saved_posts.sqlite";
  std::unique_ptr<FollowList> copies[2];
  // Both open the new file at the same moment, as two programs started together do.
  std::thread opening[2];
  // Each thread writes only to its own slot of copies and openedStatus, so no lock is needed. The
  // error is kept to be shown by the check after the joins.
  Status openedStatus[2] = {Status::Success(), Status::Success()};
  for (int c = 0; c < 2; ++c) {
    // c is captured by value because the loop goes on changing it while the thread runs.
    opening[c] = std::thread([&, c] {
      Result<std::unique_ptr<FollowList>> opened = FollowList::Open(path);
      if (opened.Ok()) {
        copies[c] = std::move(opened).Value();
      } else {
        openedStatus[c] = opened.ToStatus();
      }
    });
  }
  // Both threads are joined before the first ASSERT, which may leave the test: destroying a thread
  // that is still joinable ends the program.
  for (std::thread& t : opening) t.join();
  for (int c = 0; c < 2; ++c) ASSERT_NE(copies[c], nullptr) << openedStatus[c].Error();

  constexpr int kEach = 40;
  std::thread writers[2];
  std::vector<Text> failures[2];
  for (int c = 0; c < 2; ++c) {
    writers[c] = std::thread([&, c] {
      for (int i = 0; i < kEach; ++i) {
        // The copy's number is part of the id, so the two write 80 different sources, copy0-0 to
        // copy1-39, and none is followed twice.
        const ListSource source{SourceKind::kHomepage, "copy" + std::to_string(c) + "-" + std::to_string(i)};
        Result<FollowedSource> entry = copies[c]->Follow(source, "https://a.test/user/" + source.id, "", {}, i);
        if (!entry.Ok()) {
          failures[c].push_back(entry.Error());
          // Without an entry there is no id for the two calls that follow.
          continue;
        }
        if (Status known = copies[c]->MarkKnown(entry.Value().id, {"p" + std::to_string(i)}); !known.Ok()) {
          failures[c].push_back(known.Error());
        }
        // i + 1 keeps the time of the first check from being 0, the value of an entry never
        // checked.
        if (Status checked = copies[c]->RecordCheck(entry.Value().id, {i + 1, 1, 1, kFollowStateNormal, ""});
            !checked.Ok()) {
          failures[c].push_back(checked.Error());
        }
      }
    });
  }
  for (std::thread& t : writers) t.join();
  // The message is evaluated only when the expectation fails, so front() is not called on an empty
  // vector.
  for (int c = 0; c < 2; ++c) EXPECT_TRUE(failures[c].empty()) << failures[c].front();
  for (int c = 0; c < 2; ++c) {
    Result<std::vector<FollowedSource>> all = copies[c]->All();
    ASSERT_TRUE(all.Ok()) << all.Error();
    // Each copy must see its own 40 entries and the other's 40.
    ASSERT_EQ(all.Value().size(), 2u * kEach) << "copy " << c << " misses entries";
    for (const FollowedSource& entry : all.Value()) {
      // One check and one known post were written for each entry; another number would mean a
      // write was lost or landed on the wrong entry.
      EXPECT_EQ(entry.postsSaved, 1) << entry.source.id;
      Result<std::unordered_set<Text>> known = copies[c]->KnownPosts(entry.id);
      ASSERT_TRUE(known.Ok());
      EXPECT_EQ(known.Value().size(), 1u) << entry.source.id;
    }
  }
}

}  // namespace
}  // namespace tavrimo

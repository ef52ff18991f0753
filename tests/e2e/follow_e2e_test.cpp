// Following through the window, against the fake: three homepages and a mix followed by "关注" with different
// first-sync choices, synced by "全部同步" in "关注列表"; then posts added while the program runs, and a second sync
// that saves exactly those, byte-exact, at one list request for each source with nothing new; the notification of
// each sync seen on a session bus of the test's own.
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableView>
#include <QTimer>
#include <ctime>
#include <filesystem>
#include <optional>

#include "app/follow_program.h"
#include "app/qt_program.h"
#include "e2e_app.h"
#include "fixtures/file_contents.h"
#include "fixtures/notification_bus.h"
#include "ui/first_sync_dialog.h"
#include "ui/follow_table_model.h"
#include "ui/follow_window.h"
#include "ui/main_window.h"

namespace tavrimo::e2e {
namespace {


// The session bus must be there before the program first reaches for it (the tray's check does, when it starts).
testing::NotificationBus* g_bus = nullptr;
// GoogleTest runs SetUp once, ahead of every fixture in the binary, so g_bus is set before any
// test body reads it. A fatal failure here keeps the tests from running at all.
class BusEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    g_bus = new testing::NotificationBus();
    const QString started = g_bus->Start();
    // Start and Serve return an error text, and an empty one means success. Serve comes second
    // because it works on the bus that Start brought up.
    ASSERT_TRUE(started.isEmpty()) << started.toStdString();
    const QString served = g_bus->Serve();
    ASSERT_TRUE(served.isEmpty()) << served.toStdString();
  }
};
// The initializer does the work: it registers the environment during static initialization, before
// the tests are run. GoogleTest takes ownership of the pointer, so nothing here may delete it.
[[maybe_unused]] const ::testing::Environment* const kBus = ::testing::AddGlobalTestEnvironment(new BusEnvironment);

// Builds count videos with consecutive ids, titles numbered from 1 and sizes that grow by 7 bytes.
// For example, count 4 gives sizes 5000, 5007, 5014 and 5021, so a file saved under the wrong
// title fails the byte comparison. Callers keep their id ranges apart and their prefixes
// different, because the titles become file names in Saved.
std::vector<FakeVideo> Videos(unsigned long long firstId, int count, const std::string& prefix) {
  std::vector<FakeVideo> videos;
  for (int i = 0; i < count; ++i) {
    videos.emplace_back(std::to_string(firstId + static_cast<unsigned long long>(i)), prefix + std::to_string(i + 1), 3,
                        5000 + static_cast<std::size_t>(i) * 7);
  }
  return videos;
}

// Gives the files a sync should leave for these videos, keyed by file name with the full expected
// bytes as value. Each video must have a title, since it is dereferenced unchecked, and two equal
// titles would collapse into one entry.
std::map<std::string, std::string> Saved(const std::vector<FakeVideo>& videos) {
  std::map<std::string, std::string> files;
  for (const FakeVideo& video : videos) {
    files[*video.title + ".mp4"] = FakeVideoService::MediaBytes(video.id, video.mediaSize);
  }
  return files;
}

class FollowE2eTest : public E2eTest {
 protected:
  FollowE2eTest() { usesDayFolder = true; }

  FollowProgram& Following() { return *ProgramFollowing(); }

  // Reads the follows afresh on every call. A failed read is recorded as a test failure and yields
  // an empty list, so callers can go on without checking.
  std::vector<FollowedSource> Followed() {
    Result<std::vector<FollowedSource>> all = Following().Follows()->All();
    EXPECT_TRUE(all.Ok()) << all.Error();
    return all.Ok() ? all.Value() : std::vector<FollowedSource>{};
  }

  // "关注" on what the list holds, answering the dialog with choice.
  void Follow(const FirstSyncChoice& choice) {
    // Taken before the menu is used, so that the wait below can recognise the new follow by the
    // count growing by exactly one.
    const std::size_t before = Followed().size();
    ASSERT_TRUE(Window().PopupMenu()->actions().size() > 0);
    bool answered = false;
    // The dialog appears only after the menu item is chosen, so a timer polls for it and must
    // already be running by then. The lambda captures locals by reference; driver is a local too,
    // so it stops when this method returns.
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
      FirstSyncDialog* dialog = VisibleTopLevel<FirstSyncDialog>();
      if (dialog == nullptr || answered) return;
      // Set before the click, so a tick that arrives while the click is being handled does not
      // answer a second time.
      answered = true;
      switch (choice.kind) {
        case FirstSyncKind::kEverything: dialog->EverythingButton()->setChecked(true); break;
        case FirstSyncKind::kFromNow: dialog->FromNowButton()->setChecked(true); break;
        case FirstSyncKind::kLastDays:
          dialog->LastDaysButton()->setChecked(true);
          dialog->DaysBox()->setValue(choice.days);
          break;
      }
      dialog->OkButton()->click();
    });
    driver.start(10);
    // An ASSERT inside a helper only leaves that helper, so the wrapper is needed to stop here as
    // well.
    ASSERT_NO_FATAL_FAILURE(ChooseMenuItem("关注"));
    ASSERT_TRUE(ProcessEventsUntil([&] { return answered && Followed().size() == before + 1; }, 20s))
        << "answered " << answered;
    // Relies on All() listing the newest follow last.
    EXPECT_EQ(Followed().back().firstSync, choice);
  }

  // "全部同步" in the follow window; waits for its end.
  void SyncAll() {
    FollowWindow* window = Following().FollowWindowOf();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(ProcessEventsUntil([&] { return window->SyncAllButton()->isEnabled(); }, 10s));
    window->SyncAllButton()->click();
    // Checked straight after the click: if no sync had begun, the wait below would succeed at once
    // and the test would compare files too early.
    ASSERT_TRUE(Following().Syncing());
    ASSERT_TRUE(ProcessEventsUntil([&] { return !Following().Syncing(); }, 240s)) << "the sync did not end";
    EXPECT_TRUE(WaitForPoolStopped(60s));
  }
};

TEST_F(FollowE2eTest, TheFirstSyncTakesWhatEachChoiceSaysAndTheNextOnlyWhatCameSince) {
  DownloadSettings settings;
  settings.syncPauseSeconds = 0;
  UseDownloadSettings(settings);

  const std::string everyId = "MS4wLjABAAAAZm9sbG93LWV2ZXJ5dGhpbmc";
  const std::string fromNowId = "MS4wLjABAAAAZm9sbG93LWZyb20tbm93";
  const std::string recentId = "MS4wLjABAAAAZm9sbG93LXJlY2VudA";
  constexpr char kMixId[] = "7290000000000007777";
  FakeUser every, fromNow, recent;
  for (FakeUser* user : {&every, &fromNow, &recent}) user->generation = fake::Generation::kToday;
  every.nickname = "全都要";
  every.videos = Videos(7394000000000001000ull, 4, "全部作品 ");
  fromNow.nickname = "从现在起";
  fromNow.videos = Videos(7394000000000001100ull, 3, "旧作品 ");
  recent.nickname = "最近几天";
  recent.videos = Videos(7394000000000001200ull, 8, "近期作品 ");
  fake::FakeMix mix;
  mix.name = "跟随合集";
  mix.videos = Videos(7394000000000001300ull, 3, "合集集 ");
  service.AddMix(kMixId, mix);

  // The last N days that reach the fake's fifth post of the recent homepage: the posts from that cut on are taken.
  const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
  // The division rounds down, so the cut lands on or after the fifth post's time. An age of 10.5
  // days gives 10 days, and a cut half a day later than that post.
  const int days = static_cast<int>((now - FakeVideoService::PostCreateTime(4, 0)) / 86400);
  const std::int64_t cut = now - static_cast<std::int64_t>(days) * 86400;
  std::vector<FakeVideo> recentTaken;
  for (std::size_t i = 0; i < recent.videos.size(); ++i) {
    // Index i is both the position in the homepage's list and the post number the fake derives its
    // time from. A post exactly at the cut counts as taken.
    if (FakeVideoService::PostCreateTime(i, 0) >= cut) recentTaken.push_back(recent.videos[i]);
  }
  // The cut must split the homepage. With none or all of the posts taken, this choice could not be
  // told from the other two.
  ASSERT_GE(recentTaken.size(), 1u);
  ASSERT_LT(recentTaken.size(), recent.videos.size());

  // "关注" is offered once the list holds a homepage or a mix.
  ListUser(everyId, every);
  // The order of the four follows fixes the table rows checked later: 0 everything, 1 from now, 2
  // last days, 3 the mix.
  ASSERT_NO_FATAL_FAILURE(Follow({FirstSyncKind::kEverything, 0}));
  ListUser(fromNowId, fromNow);
  ASSERT_NO_FATAL_FAILURE(Follow({FirstSyncKind::kFromNow, 0}));
  ListUser(recentId, recent);
  ASSERT_NO_FATAL_FAILURE(Follow({FirstSyncKind::kLastDays, days}));
  TypeLinkAndClickStart(TypedLink(service.MixPage(kMixId)));
  ASSERT_TRUE(WaitForSettledRows(3, 30s, 1500ms));
  ASSERT_NO_FATAL_FAILURE(Follow({FirstSyncKind::kEverything, 0}));
  ASSERT_EQ(Followed().size(), 4u);

  // The window lists them, read off the GUI thread.
  ChooseMenuItem("关注列表");
  ASSERT_TRUE(ProcessEventsUntil([&] { return Following().FollowWindowOf() != nullptr; }, 10s));
  FollowWindow* window = Following().FollowWindowOf();
  ASSERT_TRUE(ProcessEventsUntil([&] { return window->isVisible() && window->Model()->rowCount() == 4; }, 10s));
  EXPECT_EQ(window->Model()->index(0, FollowTableModel::kName).data().toString().toStdString(), "全都要");
  EXPECT_EQ(window->Model()->index(3, FollowTableModel::kName).data().toString().toStdString(), "跟随合集");
  EXPECT_EQ(window->Model()->index(0, FollowTableModel::kState).data().toString().toStdString(), "未同步");

  ASSERT_NO_FATAL_FAILURE(SyncAll());
  // The from-now homepage is left out on purpose: its three old posts must not be saved, and the
  // equality below fails if one is.
  std::map<std::string, std::string> expected = Saved(every.videos);
  expected.merge(Saved(recentTaken));
  expected.merge(Saved(mix.videos));
  const std::map<std::string, std::string> first = DayTreeFiles();
  EXPECT_TRUE(first == expected) << ::testing::PrintToString(Names(first)) << "\nexpected "
                                 << ::testing::PrintToString(Names(expected));
  const std::size_t firstSaved = every.videos.size() + recentTaken.size() + mix.videos.size();
  ASSERT_TRUE(ProcessEventsUntil([&] { return g_bus->Seen().size() == 1; }, 10s)) << "no notification";
  // Three of the four sources are counted, because the from-now homepage brought nothing new.
  EXPECT_EQ(g_bus->Seen()[0].body.toStdString(), "同步完成：3个主页共" + std::to_string(firstSaved) + "个新作品");
  ASSERT_TRUE(ProcessEventsUntil(
      [&] {
        for (int row = 0; row < 4; ++row) {
          if (window->Model()->index(row, FollowTableModel::kState).data().toString() != QStringLiteral("正常")) {
            return false;
          }
        }
        return true;
      },
      10s));
  EXPECT_EQ(window->Model()->index(0, FollowTableModel::kSaved).data().toString().toStdString(),
            std::to_string(every.videos.size()));
  EXPECT_EQ(window->Model()->index(1, FollowTableModel::kSaved).data().toString().toStdString(), "0");

  // While the program runs: two posts on the from-now homepage, one more episode of the mix.
  const std::vector<FakeVideo> newPosts = Videos(7394000000000001400ull, 2, "新作品 ");
  const std::vector<FakeVideo> newEpisode = Videos(7394000000000001500ull, 1, "新一集 ");
  service.AddPostsToUser(fromNowId, newPosts);
  service.AddPostsToMix(kMixId, newEpisode);
  // Earlier listing and syncing already made requests, so only the difference across the second
  // sync is meaningful.
  const int everyBefore = service.ListRequestsOf(everyId);
  const int recentBefore = service.ListRequestsOf(recentId);

  ASSERT_NO_FATAL_FAILURE(SyncAll());
  std::map<std::string, std::string> added = DayTreeFiles();
  // Each file of the first sync must still be there with the same bytes, and is then removed,
  // which leaves in added only what the second sync wrote.
  for (const auto& [name, bytes] : first) {
    ASSERT_TRUE(added.count(name)) << name << " went";
    EXPECT_TRUE(added.at(name) == bytes) << name << " changed";
    added.erase(name);
  }
  std::map<std::string, std::string> expectedAdded = Saved(newPosts);
  expectedAdded.merge(Saved(newEpisode));
  EXPECT_TRUE(added == expectedAdded) << ::testing::PrintToString(Names(added));
  EXPECT_EQ(service.ListRequestsOf(everyId) - everyBefore, 1) << "nothing new costs one list request";
  EXPECT_EQ(service.ListRequestsOf(recentId) - recentBefore, 1) << "nothing new costs one list request";
  ASSERT_TRUE(ProcessEventsUntil([&] { return g_bus->Seen().size() == 2; }, 10s)) << "no second notification";
  // Two sources had news, with 2 posts and 1 episode making 3. The status label below counts all
  // four synced sources instead.
  EXPECT_EQ(g_bus->Seen()[1].body.toStdString(), "同步完成：2个主页共3个新作品");
  EXPECT_EQ(g_bus->Seen()[1].appName.toStdString(), "Tavrimo");
  EXPECT_EQ(window->StatusLabel()->text().toStdString(), "同步了4/4个关注，新下载3个作品");
  window->close();
}

}  // namespace
}  // namespace tavrimo::e2e

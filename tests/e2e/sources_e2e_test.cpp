// Listing by source through the real window and browser, against the fake: one post by each kind of link, a mix in
// pages, the signed-in person's likes and collections from the menu; each saved byte-exact, and a post saved from a
// mix is skipped on its author's homepage, whose listing takes none of the likes or collections the same page asks for.
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QMenu>
#include <QTest>
#include <filesystem>
#include <memory>
#include <optional>

#include "app/qt_program.h"
#include "e2e_app.h"
#include "fixtures/file_contents.h"
#include "platform/browser/chromium_browser.h"
#include "runtime/row_status.h"
#include "ui/live_view_window.h"
#include "ui/main_window.h"
#include "util/program_texts.h"

namespace tavrimo::e2e {
namespace {


constexpr std::size_t kMediaSize = 6000;

// count plain videos with ids from firstId on, titled prefix + number.
std::vector<FakeVideo> Videos(unsigned long long firstId, int count, const std::string& prefix) {
  std::vector<FakeVideo> videos;
  for (int i = 0; i < count; ++i) {
    FakeVideo video(std::to_string(firstId + static_cast<unsigned long long>(i)), prefix + std::to_string(i + 1), 3,
                    kMediaSize + static_cast<std::size_t>(i));
    video.desc = "说明 " + *video.title;
    videos.push_back(video);
  }
  return videos;
}

// The files that saving videos makes, under folder ("" for the day folder itself): "<title>.mp4" -> its bytes.
std::map<std::string, std::string> Saved(const std::vector<FakeVideo>& videos, const std::string& folder = "") {
  std::map<std::string, std::string> files;
  for (const FakeVideo& video : videos) {
    files[(folder.empty() ? "" : folder + "/") + *video.title + ".mp4"] =
        FakeVideoService::MediaBytes(video.id, video.mediaSize);
  }
  return files;
}

class SourcesE2eTest : public E2eTest {
 protected:
  SourcesE2eTest() { usesDayFolder = true; }

  QtProgram& Program() { return AppUnderTest::Get().Program(); }
  std::string Holding() { return Window().HoldingLabel()->text().toStdString(); }
  std::vector<std::string> Titles() {
    std::vector<std::string> titles;
    for (const VideoRow& row : Rows()) titles.push_back(row.title);
    return titles;
  }
  QAction* MenuItem(const char* text) {
    for (QAction* action : Window().PopupMenu()->actions()) {
      if (action->text() == QString::fromUtf8(text)) return action;
    }
    return nullptr;
  }
  bool LiveViewShows(const char* title) {
    LiveViewWindow* view = Program().LiveViewOf();
    return view != nullptr && view->isVisible() && view->windowTitle() == QString::fromUtf8(title);
  }
  // "登录" from the menu and a person's click on the site's login; the site is the fake's once a page of it was
  // listed.
  void SignIn() {
    boxes->SetPolicy([](const SeenBox&) { return true; });
    ChooseMenuItem("登录");
    ASSERT_TRUE(ProcessEventsUntil([&] { return LiveViewShows("登录"); }, 20s));
    ASSERT_TRUE(ProcessEventsUntil([&] { return Browser().PageAddress() == service.HomePage(); }, 20s));
    ASSERT_TRUE(ProcessEventsUntil([&] { return PageShowsLogin(); }, 10s)) << "the home page shows no login";
    // The overlay covers the whole page: a click anywhere in the window signs in, whether or not a picture of the
    // page came yet (a page that shows nothing new sends none).
    LiveViewWindow* view = Program().LiveViewOf();
    ASSERT_NE(view, nullptr);
    QTest::mouseClick(view, Qt::LeftButton, {}, view->rect().center());
    ASSERT_TRUE(ProcessEventsUntil([&] { return !LiveViewShows("登录"); }, 20s)) << "the login window stayed";
    ASSERT_TRUE(ProcessEventsUntil([&] { return Window().SessionLabel()->text() == kSignedInText; }, 10s));
    ASSERT_EQ(service.Logins(), 1);
  }
};

TEST_F(SourcesE2eTest, EachKindOfPostLinkListsThatOnePostAndSavesIt) {
  FakeUser author;
  author.generation = fake::Generation::kToday;
  author.nickname = "单条作者";
  author.videos = Videos(7394000000000000100ull, 4, "单条作品 ");
  service.AddUser("MS4wLjABAAAAc2luZ2xlLXBvc3QtYXV0aG9y", author);
  const std::vector<FakeVideo>& v = author.videos;
  const struct {
    const char* what;
    std::string pasted;
    const FakeVideo& post;
  } cases[] = {
      {"video link", TypedLink(service.PostPage(v[0].id)), v[0]},
      {"note link", TypedLink(service.BaseUrl() + "/note/" + v[1].id), v[1]},
      {"short link", service.PostShortLink(v[2].id), v[2]},
      {"share text", "2.05 复制打开抖音，看看【单条作者的作品】" + *v[3].title + " " + service.PostShortLink(v[3].id) +
                         " t@R.kb 07/19 ",
       v[3]},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RemoveDayFolder();
    PasteAndClickStart(c.pasted);
    ASSERT_TRUE(WaitForSettledRows(1, 30s, 1500ms)) << Store().RowCount();
    EXPECT_EQ(Titles(), std::vector<std::string>{*c.post.title});
    EXPECT_EQ(Store().RowMedia(0).postId, c.post.id);
    EXPECT_EQ(Holding(), "单条作者");
    ASSERT_TRUE(DownloadAllAndWait());
    EXPECT_EQ(Statuses(), std::vector<std::string>{kSaved});
    EXPECT_TRUE(DayTreeFiles() == Saved({c.post})) << DayTreeFiles().size() << " files";
  }
  EXPECT_EQ(service.SourcePagesServed(), 0) << "no post here is in a mix";
  EXPECT_TRUE(boxes->WithText(kNoHomepageLink).empty());
}

TEST_F(SourcesE2eTest, AMixIsListedWholeInItsOrderAndItsPostsAreSkippedOnTheAuthorsHomepage) {
  constexpr char kMixId[] = "7290000000000005555";
  fake::FakeMix mix;
  mix.name = "四十集合集";
  mix.videos = Videos(7394000000000000200ull, 40, "合集第 ");
  mix.pageSize = 10;
  service.AddMix(kMixId, mix);
  DownloadSettings settings;
  settings.nameTemplate = "{mix}/{title}";
  UseDownloadSettings(settings);

  TypeLinkAndClickStart(TypedLink(service.MixPage(kMixId)));
  ASSERT_TRUE(WaitForSettledRows(40, 60s, 1500ms)) << Store().RowCount();
  std::vector<std::string> titles;
  for (const FakeVideo& video : mix.videos) titles.push_back(*video.title);
  EXPECT_EQ(Titles(), titles) << "the mix in its order";
  EXPECT_EQ(Holding(), mix.name);
  EXPECT_EQ(Store().RowMedia(39).sourceName, mix.name);
  EXPECT_GE(service.SourcePagesServed(), 4);
  ASSERT_TRUE(DownloadAllAndWait(120s));
  EXPECT_TRUE(DayTreeFiles() == Saved(mix.videos, mix.name)) << DayTreeFiles().size() << " files";

  // The author's homepage holds three posts of the mix and two others: only the two are saved.
  FakeUser author;
  author.generation = fake::Generation::kToday;
  author.nickname = mix.nickname;
  author.videos = {mix.videos[0], mix.videos[1], mix.videos[2]};
  const std::vector<FakeVideo> others = Videos(7394000000000000300ull, 2, "合集外 ");
  author.videos.insert(author.videos.end(), others.begin(), others.end());
  UseDownloadSettings(DownloadSettings{});
  ListUser(mix.secUid, author);
  EXPECT_EQ(Holding(), mix.nickname);
  const std::string already = RowStatusText(RowStatus::kAlreadySaved);
  EXPECT_EQ(Statuses(), (std::vector<std::string>{already, already, already, "", ""}));
  ASSERT_TRUE(DownloadAllAndWait());
  std::map<std::string, std::string> expected = Saved(mix.videos, mix.name);
  expected.merge(Saved(others));
  EXPECT_TRUE(DayTreeFiles() == expected) << DayTreeFiles().size() << " files";
}

TEST_F(SourcesE2eTest, TheOwnListsAreGreyedOutUntilSignedInThenListAndSaveAndNoHomepageTakesThem) {
  fake::FakeOwnLists lists;
  lists.likes = Videos(7394000000000000400ull, 14, "喜欢的 ");
  lists.collections = Videos(7394000000000000500ull, 13, "收藏的 ");
  service.SetOwnLists(lists);
  FakeUser someone;
  someone.generation = fake::Generation::kToday;
  someone.nickname = "某人";
  someone.videos = Videos(7394000000000000600ull, 5, "某人的 ");

  // Not signed in: both items are greyed out. The homepage makes the fake the site to sign in to.
  ListUser("MS4wLjABAAAAc29tZW9uZS1lbHNlLW9mLXRoZS1kZW1v", someone);
  ASSERT_TRUE(ProcessEventsUntil([&] { return Window().SessionLabel()->text() == kSignedOutText; }, 10s));
  ASSERT_NE(MenuItem(kLikesListName), nullptr);
  ASSERT_NE(MenuItem(kCollectionsListName), nullptr);
  EXPECT_FALSE(MenuItem(kLikesListName)->isEnabled());
  EXPECT_FALSE(MenuItem(kCollectionsListName)->isEnabled());
  ASSERT_NO_FATAL_FAILURE(SignIn());
  // The visitor's homepage asked for the collections too, and was refused; from now on nothing is.
  const int refusalsSignedIn = service.OwnListRefusals();
  EXPECT_TRUE(MenuItem(kLikesListName)->isEnabled());
  EXPECT_TRUE(MenuItem(kCollectionsListName)->isEnabled());

  const struct {
    const char* item;
    const std::vector<FakeVideo>& posts;
  } cases[] = {{kLikesListName, lists.likes}, {kCollectionsListName, lists.collections}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    RemoveDayFolder();
    ChooseMenuItem(c.item);
    ASSERT_TRUE(WaitForSettledRows(static_cast<int>(c.posts.size()), 60s, 1500ms)) << Store().RowCount();
    std::vector<std::string> titles;
    for (const FakeVideo& video : c.posts) titles.push_back(*video.title);
    EXPECT_EQ(Titles(), titles) << "the list in its order, without the own posts its page asks for too";
    EXPECT_EQ(Holding(), c.item);
    ASSERT_TRUE(DownloadAllAndWait(120s));
    EXPECT_TRUE(DayTreeFiles() == Saved(c.posts)) << DayTreeFiles().size() << " files";
  }
  EXPECT_EQ(service.OwnListRefusals(), refusalsSignedIn);

  // Signed in, another homepage asks for its favourites and the person's own collections too (which the service
  // then serves); its listing lists its own posts alone.
  const int favouritesBefore = RequestsTo("/aweme/v1/web/aweme/favorite/");
  const int collectionsBefore = RequestsTo("/aweme/v1/web/aweme/listcollection/");
  FakeUser other;
  other.generation = fake::Generation::kToday;
  other.nickname = "另一人";
  other.videos = Videos(7394000000000000700ull, 4, "另一人的 ");
  ListUser("MS4wLjABAAAAYW5vdGhlci1wZXJzb24tb2YtdGhlLWRlbW8", other);
  EXPECT_GT(RequestsTo("/aweme/v1/web/aweme/favorite/"), favouritesBefore) << "the page asked for no favourites";
  EXPECT_GT(RequestsTo("/aweme/v1/web/aweme/listcollection/"), collectionsBefore) << "the page asked for no collections";
  std::vector<std::string> titles;
  for (const FakeVideo& video : other.videos) titles.push_back(*video.title);
  EXPECT_EQ(Titles(), titles);
  EXPECT_EQ(Holding(), "另一人");
}

}  // namespace
}  // namespace tavrimo::e2e

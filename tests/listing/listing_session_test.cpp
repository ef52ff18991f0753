// A listing across pages, driven through a fake runtime whose clock the test moves: which answers reach the list,
// when the next page is asked for, when it stops, the check window, and the cut between two listings.
#include <gtest/gtest.h>

#include "fake_service/fake_video_service.h"
#include "fakes/fake_host.h"
#include "fixtures/video_list_fixture.h"
#include "listing/link_resolution.h"
#include "listing/list_request.h"
#include "listing/listing_session.h"
#include "listing_pages.h"
#include "platform/kernel/pending_events.h"
#include "runtime/video_list_store.h"

#include <atomic>
#include <functional>
#include <thread>

namespace tavrimo {
namespace {

using fixtures::JsonString;

using listing_pages::kToday;
using listing_pages::Signed;

// An answer listing the posts ids (titles "t<id>").
Text Page(const std::vector<std::string>& ids, const char* hasMore, std::int64_t cursor) {
  std::string list;
  for (const std::string& id : ids) {
    list += (list.empty() ? "" : ",") + std::string("{\"aweme_id\":") + JsonString(id) + ",\"desc\":" +
            JsonString("t" + id) + ",\"video\":{\"play_addr\":{\"url_list\":[\"a\"," + JsonString("https://v/" + id) +
            "]}},\"images\":null}";
  }
  return "{\"status_code\":0,\"min_cursor\":0,\"max_cursor\":" + std::to_string(cursor) + ",\"has_more\":" + hasMore +
         ",\"aweme_list\":[" + list + "]}";
}

class ListingSessionTest : public ::testing::Test {
 public:
  void SetUp() override {
    gui.observesPageAnswers = true;
    session.Begin();
  }
  std::vector<std::string> Column(int column) {
    std::vector<std::string> cells;
    for (const VideoRow& row : gui.list.Rows())
      cells.push_back(column == 0 ? row.number : column == 1 ? row.title : row.downloadAddress);
    return cells;
  }
  // The page asks for and receives one page.
  void PageArrives(std::int64_t cursor, int signing, const Text& body) {
    session.OnRequest(Signed(cursor, signing));
    session.OnPageAnswer(Signed(cursor, signing), body);
  }
  ListingSession& Session() { return session; }

  testing::FakeHost gui;
  ListingSession session{gui.Ports()};
};

TEST_F(ListingSessionTest, PagesAppendInOrderOnceEachWithConsecutiveNumbers) {
  PageArrives(0, 1, Page({"1", "2", "3"}, "1", 1712000000003));
  EXPECT_EQ(gui.scrolls, 1) << "a page with more scrolls the document to its end";
  EXPECT_TRUE(Session().Paging());
  // The page asks for the next page by itself within 3 s: the program sends nothing.
  gui.AdvanceMs(2900);
  PageArrives(1712000000003, 2, Page({"3", "4"}, "true", 1712000000001));  // "3" overlaps the first page
  PageArrives(1712000000001, 3, Page({"5"}, "0", 0));
  EXPECT_EQ(Column(0), (std::vector<std::string>{"1", "2", "3", "4", "5"}));
  EXPECT_EQ(Column(1), (std::vector<std::string>{"t1", "t2", "t3", "t4", "t5"}));
  EXPECT_EQ(Column(2)[3], "https://v/4");
  EXPECT_EQ(gui.list.RowMedia(3).postId, "4");
  EXPECT_EQ(gui.list.RowMedia(3).playAddresses, (std::vector<Text>{"a", "https://v/4"}));
  EXPECT_TRUE(gui.sentFromPage.empty());
  EXPECT_FALSE(Session().Paging()) << "has_more 0 ends the paging";
  gui.AdvanceMs(60000);
  EXPECT_TRUE(gui.sentFromPage.empty());
  EXPECT_TRUE(gui.messageBoxes.empty());
}

TEST_F(ListingSessionTest, WithoutARequestWithin3SecondsTheNextPageIsSentThroughThePage) {
  PageArrives(0, 1, Page({"1"}, "1", 4294967296123));
  gui.AdvanceMs(2999);
  EXPECT_TRUE(gui.sentFromPage.empty());
  gui.AdvanceMs(1);
  ASSERT_EQ(gui.sentFromPage.size(), 1u);
  EXPECT_EQ(gui.sentFromPage[0],
            "https://127.0.0.1:1/aweme/v1/web/aweme/post/?device_platform=webapp&aid=6383&sec_user_id=MS4wLjABAAAAu"
            "&max_cursor=4294967296123&count=18");
  // The page signs what was sent; its answer is the next page.
  session.OnPageAnswer(Signed(4294967296123, 2), Page({"2"}, "1", 7));
  EXPECT_EQ(Column(1), (std::vector<std::string>{"t1", "t2"}));
  gui.AdvanceMs(3000);
  ASSERT_EQ(gui.sentFromPage.size(), 2u);
  EXPECT_EQ(QueryValue(gui.sentFromPage[1], "max_cursor"), "7");
}

TEST_F(ListingSessionTest, PagingStopsAtEachOfItsEnds) {
  const struct {
    const char* name;
    std::function<void(ListingSessionTest&)> drive;
    std::size_t rows;
  } cases[] = {
      {"has_more false", [](ListingSessionTest& t) { t.PageArrives(0, 1, Page({"1"}, "false", 5)); }, 1},
      {"has_more missing",
       [](ListingSessionTest& t) { t.PageArrives(0, 1, "{\"max_cursor\":5,\"aweme_list\":[{\"aweme_id\":\"1\"}]}"); },
       1},
      {"no cursor in the answer",
       [](ListingSessionTest& t) {
         t.PageArrives(0, 1, "{\"has_more\":1,\"aweme_list\":[{\"aweme_id\":\"1\"}]}");
       },
       1},
      {"the answer's cursor is the request's",
       [](ListingSessionTest& t) {
         t.PageArrives(0, 1, Page({"1", "2"}, "1", 5));
         t.PageArrives(5, 2, Page({"3"}, "1", 5));
       },
       3},
      {"an empty first page that does not move", [](ListingSessionTest& t) { t.PageArrives(0, 1, Page({}, "1", 0)); },
       0},
      {"15 s without a page",
       [](ListingSessionTest& t) {
         t.PageArrives(0, 1, Page({"1"}, "1", 5));
         t.gui.AdvanceMs(14999);
         EXPECT_TRUE(t.Session().Paging());
         t.gui.AdvanceMs(1);
       },
       1},
      {"2000 pages",
       [](ListingSessionTest& t) {
         for (int page = 0; page < 2001; ++page) {
           t.PageArrives(page, page + 1, Page({std::to_string(page)}, "1", page + 1));
         }
       },
       2000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    session.Begin();
    gui.list.DeleteAllRows();
    c.drive(*this);
    EXPECT_EQ(gui.list.Rows().size(), c.rows);
    EXPECT_FALSE(Session().Paging());
    const std::size_t sent = gui.sentFromPage.size();
    gui.AdvanceMs(60000);
    EXPECT_EQ(gui.sentFromPage.size(), sent) << "nothing asked after the end";
  }
}

// A page asked twice (our own send and the page's scroll crossed) answers with posts already listed: that answer is
// skipped and paging goes on; so does an empty page whose cursor moves on.
TEST_F(ListingSessionTest, AnAnswerOfPostsAlreadyListedIsSkippedAndPagingGoesOn) {
  PageArrives(0, 1, Page({"1", "2"}, "1", 9));
  PageArrives(9, 2, Page({"3", "4"}, "1", 7));
  PageArrives(9, 3, Page({"3", "4"}, "1", 7));
  EXPECT_TRUE(Session().Paging()) << "the repeated page did not end paging";
  PageArrives(7, 4, Page({}, "1", 5));
  EXPECT_TRUE(Session().Paging()) << "an empty page whose cursor moves did not end paging";
  PageArrives(5, 5, Page({"5"}, "0", 0));
  EXPECT_EQ(Column(0), (std::vector<std::string>{"1", "2", "3", "4", "5"}));
  EXPECT_EQ(Column(1), (std::vector<std::string>{"t1", "t2", "t3", "t4", "t5"}));
  EXPECT_FALSE(Session().Paging());
}

// An answer whose cursor cannot be used ends paging: the first page is never asked again, so its posts are never
// listed twice.
TEST_F(ListingSessionTest, WithoutAUsableCursorTheFirstPageIsNeverAskedTwice) {
  for (const char* cursor : {"", ",\"max_cursor\":0", ",\"max_cursor\":\"x\""}) {
    SCOPED_TRACE(cursor);
    session.Begin();
    gui.list.DeleteAllRows();
    gui.sentFromPage.clear();
    const int scrollsBefore = gui.scrolls;
    PageArrives(0, 1, std::string("{\"has_more\":1") + cursor + ",\"aweme_list\":[{\"aweme_id\":\"1\"}]}");
    gui.AdvanceMs(60000);
    EXPECT_TRUE(gui.sentFromPage.empty()) << gui.sentFromPage.front();
    EXPECT_EQ(gui.scrolls, scrollsBefore);
    EXPECT_EQ(gui.list.Rows().size(), 1u);
  }
}

// The listing appends into the real row store while another thread reads it, as "全部下载" plans a run during paging:
// no row is ever seen without its cells or its post.
TEST(ListingIntoTheStore, AReaderNeverSeesAHalfWrittenRow) {
  testing::FakeHost gui;
  VideoListStore store;
  ListingSession session({gui, gui, gui, store});
  gui.observesPageAnswers = true;
  session.Begin();
  std::atomic<bool> done{false};
  std::atomic<int> halfWritten{0}, looks{0};
  std::thread reader([&] {
    while (!done.load()) {
      const int rows = store.RowCount();
      if (rows == 0) continue;
      const VideoRow row = store.Row(rows - 1);
      const PostMedia media = store.RowMedia(rows - 1);
      if (row.number.empty() || row.title.empty() || row.downloadAddress.empty() || media.postId.empty()) ++halfWritten;
      ++looks;
    }
  });
  constexpr int kPages = 200;
  for (int page = 0; page < kPages; ++page) {
    std::vector<std::string> ids;
    for (int i = 0; i < 18; ++i) ids.push_back(std::to_string(page * 18 + i + 1));
    const Text address = Signed(page == 0 ? 0 : kPages + 1 - page, page + 1);
    session.OnRequest(address);
    session.OnPageAnswer(address, Page(ids, "1", kPages - page));
  }
  done = true;
  reader.join();
  EXPECT_EQ(store.RowCount(), kPages * 18);
  EXPECT_GT(looks.load(), 0);
  EXPECT_EQ(halfWritten.load(), 0);
}

TEST_F(ListingSessionTest, OnlyListAnswersAreListedAndOtherRequestsAreNeverFetched) {
  const Text decoys[] = {
      "https://127.0.0.1:1/aweme/v1/web/aweme/favorite/?sec_user_id=MS4wLjABAAAAu&max_cursor=0&a_bogus=f",
      "https://127.0.0.1:1/aweme/v1/web/user/profile/other/?sec_user_id=MS4wLjABAAAAu&a_bogus=p",
  };
  for (const Text& decoy : decoys) {
    session.OnRequest(decoy);
    session.OnPageAnswer(decoy, Page({"x", "y"}, "1", 5));
  }
  EXPECT_EQ(gui.list.RowCount(), 0);
  EXPECT_EQ(gui.scrolls, 0);
  // A single-use list request is never fetched by the program (127.0.0.1:1 answers nothing, so a fetch would fail
  // with the message); its rows come from the page's answer only.
  session.OnRequest(Signed(0, 1));
  EXPECT_TRUE(gui.messageBoxes.empty());
  EXPECT_EQ(gui.list.RowCount(), 0);
}

TEST_F(ListingSessionTest, UnreadableFirstPageShowsTheMessageOnlyWhenItIsNotJson) {
  PageArrives(0, 1, "");
  EXPECT_EQ(gui.messageBoxes, (std::vector<Text>{"解析失败!"}));
  PageArrives(0, 2, "{\"status_code\":8}");
  EXPECT_EQ(gui.messageBoxes.size(), 1u);
  EXPECT_EQ(gui.list.RowCount(), 0);
  // A later page that cannot be read keeps what was listed, without a message; paging still ends in time.
  PageArrives(0, 3, Page({"1"}, "1", 5));
  PageArrives(5, 4, "");
  EXPECT_EQ(gui.messageBoxes.size(), 1u);
  EXPECT_EQ(gui.list.RowCount(), 1);
  gui.AdvanceMs(15000);
  EXPECT_FALSE(Session().Paging());
}

TEST_F(ListingSessionTest, ANewListingCutsTheOldOneOff) {
  PageArrives(0, 1, Page({"1"}, "1", 5));
  const std::uint64_t old = gui.browserListing;
  gui.linkText = "https://127.0.0.1:1/user/MS4wLjABAAAAnext";  // opened as typed: a new homepage
  testing::ClickStart(gui, session);
  EXPECT_GT(gui.browserListing, old) << "the browser drops reports of the old page from now on";
  EXPECT_EQ(gui.list.RowCount(), 0);
  gui.AdvanceMs(60000);
  EXPECT_TRUE(gui.sentFromPage.empty()) << "the old listing's next page is never asked for";
  // The new homepage lists from 1, even a post the old one listed.
  PageArrives(0, 2, Page({"1", "9"}, "0", 0));
  EXPECT_EQ(Column(0), (std::vector<std::string>{"1", "2"}));
}

TEST_F(ListingSessionTest, CheckWindowShowsAfter20SecondsWithoutAListRequestAndClosingGivesUp) {
  session.OnPageLoaded("about:blank");
  gui.AdvanceMs(30000);
  EXPECT_EQ(gui.verificationShows, 0) << "only a loaded web page is waited on";

  session.OnPageLoaded("https://127.0.0.1:1/user/MS4wLjABAAAAu");
  gui.AdvanceMs(19999);
  EXPECT_FALSE(gui.verificationShown);
  gui.AdvanceMs(1);
  EXPECT_TRUE(gui.verificationShown);
  // The person completes the check: the list requests come, the window goes, the listing goes on.
  PageArrives(0, 1, Page({"1"}, "1", 5));
  EXPECT_FALSE(gui.verificationShown);
  EXPECT_EQ(gui.list.RowCount(), 1);

  // Another homepage whose check is given up: the window is closed by the person.
  session.Begin();
  gui.list.DeleteAllRows();
  session.OnPageLoaded("https://127.0.0.1:1/user/MS4wLjABAAAAv");
  gui.AdvanceMs(20000);
  ASSERT_TRUE(gui.verificationShown);
  gui.verificationShown = false;
  session.OnVerificationClosed();
  EXPECT_EQ(gui.openedAddresses.back(), "about:blank");
  PageArrives(0, 2, Page({"2"}, "1", 5));
  session.OnPageLoaded("https://127.0.0.1:1/user/MS4wLjABAAAAv");
  gui.AdvanceMs(60000);
  EXPECT_EQ(gui.list.RowCount(), 0);
  EXPECT_EQ(gui.verificationShows, 2);
  EXPECT_TRUE(gui.messageBoxes.empty());
  EXPECT_TRUE(gui.sentFromPage.empty());
}

// Nobody is there to complete the check or to sign in: the listing ends as when that window is closed, without a
// word, keeps its rows, asks for nothing more, and says why it halted until the next listing begins.
TEST(ListingWithNobodyThere, TheCheckAndTheWallEndTheListingQuietlyAndSayWhy) {
  constexpr char kHomepage[] = "https://127.0.0.1:1/user/MS4wLjABAAAAu";
  const struct {
    const char* name;
    // Brings the listing to the window nobody can act in.
    std::function<void(testing::FakeHost&, ListingSession&)> reach;
    ListingHalt halt;
    int rows;
    std::vector<Text> opened;  // what the page was told to open
  } cases[] = {
      {"the check",
       [&](testing::FakeHost&, ListingSession& listing) { listing.OnPageLoaded(kHomepage); },
       ListingHalt::kNeedsCheck, 0, {kHomepage, "about:blank"}},
      {"the login wall",
       [](testing::FakeHost& host, ListingSession& listing) {
         listing.OnRequest(Signed(0, 1));
         listing.OnPageAnswer(Signed(0, 1), Page({"1", "2"}, "1", 18));
         host.AdvanceMs(3000);  // the page does not ask: the program sends, and the send is refused
         ASSERT_EQ(host.sentFromPage.size(), 1u);
         listing.OnRequest(Signed(18, 2));
         listing.OnPageAnswer(Signed(18, 2), "{\"status_code\":0}");
       },
       ListingHalt::kNeedsLogin, 2, {kHomepage}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::FakeHost host;
    host.observesPageAnswers = true;
    host.personPresent = false;
    host.windows.AddWindow({true, testing::FakeWindowSystem::kOwnProcess, "TavrimoV1.0", "MainWindow"});
    ListingSession listing(host.Ports());
    listing.Begin();
    listing.Open(kHomepage);
    c.reach(host, listing);
    host.AdvanceMs(20000);
    EXPECT_EQ(listing.Halt(), c.halt);
    EXPECT_FALSE(listing.Paging());
    EXPECT_EQ(host.verificationShows, 0);
    EXPECT_EQ(host.list.RowCount(), c.rows) << "the rows listed stay";
    EXPECT_EQ(host.openedAddresses, c.opened);
    // What the page still sends is not listed, and nothing more is asked of it.
    const std::size_t sent = host.sentFromPage.size();
    listing.OnRequest(Signed(0, 3));
    listing.OnPageAnswer(Signed(0, 3), Page({"7", "8", "9"}, "1", 40));
    host.AdvanceMs(60000);
    EXPECT_EQ(host.list.RowCount(), c.rows);
    EXPECT_EQ(host.sentFromPage.size(), sent);
    EXPECT_TRUE(host.windows.Boxes().empty()) << host.windows.Boxes().front().text;
    EXPECT_TRUE(host.messageBoxes.empty());
    listing.Begin();
    EXPECT_EQ(listing.Halt(), ListingHalt::kNone) << "a new listing starts afresh";
  }
}

// The browser ends while the listing pages: lost (it died), the listing says so; its own window closed by the person,
// it ends without a word, as closing the check window does. Either way the rows listed stay and no page is asked for
// again.
TEST_F(ListingSessionTest, ABrowserThatEndsMidListingIsSaidOnlyWhenItWasLost) {
  const struct {
    const char* how;
    void (ListingSession::*end)();
    std::vector<Text> boxes;
  } cases[] = {
      {"lost", &ListingSession::OnBrowserLost, {"浏览器意外退出，请重试"}},
      {"its window closed", &ListingSession::OnBrowserClosed, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    testing::FakeHost runtime;
    runtime.observesPageAnswers = true;
    // The program's window, which owns its boxes.
    runtime.windows.AddWindow({true, testing::FakeWindowSystem::kOwnProcess, "TavrimoV1.0", "MainWindow"});
    ListingSession listing(runtime.Ports());
    listing.Begin();
    listing.Open("https://127.0.0.1:1/user/MS4wLjABAAAAu");
    listing.OnRequest(Signed(0, 1));
    listing.OnPageAnswer(Signed(0, 1), Page({"1", "2"}, "1", 5));
    ASSERT_TRUE(listing.Paging());
    (listing.*c.end)();
    EXPECT_FALSE(listing.Paging());
    runtime.AdvanceMs(60000);
    EXPECT_TRUE(runtime.sentFromPage.empty()) << "the ended listing's next page is never asked for";
    EXPECT_EQ(runtime.list.RowCount(), 2) << "the rows listed stay";
    std::vector<Text> boxes;
    for (const auto& box : runtime.windows.Boxes()) boxes.push_back(box.text);
    EXPECT_EQ(boxes, c.boxes);
    EXPECT_TRUE(runtime.messageBoxes.empty());
  }
}

// Today's homepage behind the login wall, raced as a loaded machine races it. The page asks for a page by itself only
// once it has drawn the one before; a scroll that comes earlier moves nothing, so after 3 s the program asks.
class LoginWallTest : public ListingSessionTest {
 public:
  // A runtime whose session the test decides; the wall is only recorded.
  struct WallRuntime : testing::FakeHost {
    bool signedIn = false;
    bool wallShown = false;
    int scrollsAtWall = -1;  // the scrolls made when the wall was last shown
    void CheckSignedIn(std::function<void(bool)> done) override { done(signedIn); }
    bool ShowLoginWall() override {
      wallShown = true;
      scrollsAtWall = scrolls;
      return true;
    }
    void HideLoginWall() override { wallShown = false; }
  };
  static constexpr char kHomepage[] = "https://127.0.0.1:1/user/MS4wLjABAAAAu";
  static constexpr std::int64_t kAfterFirst = 18, kAfterSecond = 36;  // the cursors after each page

  void SetUp() override {
    wall.observesPageAnswers = true;
    walled.Begin();
    walled.Open(kHomepage);
  }
  // Posts [from, to) as one answer; more: whether pages follow.
  static Text Posts(int from, int to, bool more) {
    std::vector<std::string> ids;
    for (int id = from; id < to; ++id) ids.push_back(std::to_string(id));
    return Page(ids, more ? "1" : "0", to);
  }
  void Arrives(std::int64_t cursor, int signing, const Text& body) {
    walled.OnRequest(Signed(cursor, signing));
    walled.OnPageAnswer(Signed(cursor, signing), body);
  }
  // The program's own send for the next page, signed by the page, and its answer.
  void OwnSendAnswered(int signing, const Text& body) {
    ASSERT_FALSE(wall.sentFromPage.empty());
    const std::optional<Text> cursor = QueryValue(wall.sentFromPage.back(), "max_cursor");
    ASSERT_TRUE(cursor.has_value());
    Arrives(std::stoll(*cursor), signing, body);
  }
  int Rows() { return wall.list.RowCount(); }

  WallRuntime wall;
  ListingSession walled{wall.Ports()};
};

// The scroll after a page came before the page had drawn it, so the program sent for the next page itself; the
// refusal answered that send, not the page, which then never shows its login. The page is scrolled again at the
// wall so that it asks by itself and shows the login a person can click.
TEST_F(LoginWallTest, AVisitorsWallComesWithThePagesOwnLoginWhenTheProgramsSendWasRefused) {
  Arrives(0, 1, Posts(3, 21, true));
  EXPECT_EQ(wall.scrolls, 1);
  wall.AdvanceMs(3000);
  ASSERT_EQ(wall.sentFromPage.size(), 1u) << "the page did not ask: the program sends";
  OwnSendAnswered(2, "{\"status_code\":0}");
  ASSERT_TRUE(wall.wallShown);
  EXPECT_EQ(Rows(), 18);
  EXPECT_GT(wall.scrollsAtWall, 1) << "the page was not asked to scroll to its end with the wall";
  // The page's own refused request and its reload after the sign-in list nothing while the wall is shown.
  Arrives(kAfterFirst, 3, "{\"status_code\":0}");
  Arrives(0, 4, Posts(0, 18, true));
  EXPECT_EQ(Rows(), 18);
  wall.AdvanceMs(60000);
  EXPECT_TRUE(wall.wallShown) << "the wall waits for the person";
  EXPECT_EQ(wall.sentFromPage.size(), 1u);
}

// After the sign-in the list starts again and must reach every post, whatever order the page's answers come in.
// Each race ends with an answer of a page listed already, after a request of the page that stopped the program's
// wait for the next page: the listing has to go on from there.
TEST_F(LoginWallTest, SignedInTheWholeHomepageIsListedWhateverTheRaceOfThePagesAnswers) {
  const struct {
    const char* name;
    std::function<void(LoginWallTest&)> race;  // from the sign-in up to the duplicate answer
  } races[] = {
      {"the program's send and the page's scroll cross",
       [](LoginWallTest& t) {
         t.Arrives(0, 10, Posts(0, 18, true));
         t.wall.AdvanceMs(3000);  // the page had not drawn the first page when it was scrolled
         t.OwnSendAnswered(11, Posts(18, 36, true));
         // The scroll after the second page finds the first one drawn: the page asks for the second one itself.
         t.Arrives(kAfterFirst, 12, Posts(18, 36, true));
       }},
      {"the page's reload and the program's new navigation both list",
       [](LoginWallTest& t) {
         // The page reloaded itself after the new listing had begun: its first page comes, then the homepage the
         // program opened replaces it and asks for its first page once more.
         t.Arrives(0, 10, Posts(0, 18, true));
         t.Arrives(0, 20, Posts(0, 18, true));
       }},
      {"the reload lists two pages before the program's navigation replaces it",
       [](LoginWallTest& t) {
         t.Arrives(0, 10, Posts(0, 18, true));
         t.Arrives(kAfterFirst, 11, Posts(18, 36, true));
         t.Arrives(0, 20, Posts(0, 18, true));
       }},
  };
  for (const auto& r : races) {
    SCOPED_TRACE(r.name);
    walled.Begin();
    walled.Open(kHomepage);
    wall.list.DeleteAllRows();
    wall.sentFromPage.clear();
    wall.signedIn = false;
    Arrives(0, 1, Posts(3, 21, true));
    Arrives(kAfterFirst, 2, "{\"status_code\":0}");
    ASSERT_TRUE(wall.wallShown);
    wall.signedIn = true;
    walled.OnSignedIn();
    EXPECT_FALSE(wall.wallShown);
    EXPECT_EQ(wall.openedAddresses.back(), kHomepage);
    EXPECT_EQ(Rows(), 0) << "the list starts again";
    r.race(*this);
    // Nothing more comes of the page by itself: the program asks for what is left.
    const std::size_t sent = wall.sentFromPage.size();
    wall.AdvanceMs(3000);
    ASSERT_GT(wall.sentFromPage.size(), sent) << "paging stalled after the duplicate answer, at " << Rows() << " rows";
    const std::optional<Text> cursor = QueryValue(wall.sentFromPage.back(), "max_cursor");
    ASSERT_TRUE(cursor.has_value());
    const bool third = *cursor == std::to_string(kAfterSecond);
    OwnSendAnswered(30, third ? Posts(36, 41, false) : Posts(18, 36, true));
    if (!third) {
      wall.AdvanceMs(3000);
      OwnSendAnswered(31, Posts(36, 41, false));
    }
    EXPECT_EQ(Rows(), 41);
    std::vector<std::string> expected;
    for (int id = 0; id < 41; ++id) expected.push_back("t" + std::to_string(id));
    std::vector<std::string> titles;
    for (const VideoRow& row : wall.list.Rows()) titles.push_back(row.title);
    EXPECT_EQ(titles, expected) << "the newest first, every post once";
    EXPECT_FALSE(walled.Paging());
    wall.AdvanceMs(60000);
    EXPECT_TRUE(wall.windows.Boxes().empty()) << wall.windows.Boxes().front().text;
  }
}

// The road of signed addresses that may be fetched again, against the fake service.
class FetchAgainTest : public ListingSessionTest {
 protected:
  void SetUp() override {
    ListingSessionTest::SetUp();
    fake::FakeUser user;
    user.videos = {{"a1", "一", 3, 10, "", std::nullopt, 0}, {"a2", "二", 3, 10, "", std::nullopt, 0}};
    service.AddUser("42", user);
    ASSERT_TRUE(service.Start());
  }
  Text Address() {
    return service.BaseUrl() + "/web/api/v2/aweme/post/?user_id=42&count=21&max_cursor=0&aid=1128&_signature=" +
           fake::FakeVideoService::Signature("42");
  }
  void BreakTheAnswer(const std::string& body) {
    fake::Fault fault;
    fault.kind = fake::Fault::Kind::kBody;
    fault.status = 200;
    fault.body = body;
    service.SetFault("/web/api/v2/aweme/post/", fault);
  }
  fake::FakeVideoService service;
};

TEST_F(FetchAgainTest, AnUnreadableAnswerFallsBackToThePagesOwn) {
  const struct {
    const char* name;
    std::string fetched;
    bool ownFirst;  // the page's answer came before the fetch ended
  } cases[] = {
      {"empty, own answer later", "", false},
      {"not JSON, own answer earlier", "<html>busy</html>", true},
      {"no list, own answer later", "{\"status_code\":2154}", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    session.Begin();
    gui.list.DeleteAllRows();
    BreakTheAnswer(c.fetched);
    if (c.ownFirst) session.OnPageAnswer(Address(), Page({"a1", "a2"}, "0", 0));
    session.OnRequest(Address());
    gui.Settle();
    if (!c.ownFirst) {
      EXPECT_EQ(gui.list.RowCount(), 0);
      session.OnPageAnswer(Address(), Page({"a1", "a2"}, "0", 0));
    }
    EXPECT_EQ(Column(1), (std::vector<std::string>{"ta1", "ta2"}));
    gui.AdvanceMs(60000);
    EXPECT_TRUE(gui.messageBoxes.empty());
  }
}

TEST_F(FetchAgainTest, WithoutAUsableOwnAnswerTheMessageComesOnce) {
  const struct {
    const char* name;
    std::string fetched;
    std::optional<std::string> own;  // nothing: the page's answer never comes
    std::size_t messages;
  } cases[] = {
      {"not JSON, own answer not JSON either", "", std::string("<html>403</html>"), 1},
      {"not JSON, no own answer within 10 s", "busy", std::nullopt, 1},
      {"no list, own answer without list", "{}", std::string("{}"), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    session.Begin();
    gui.messageBoxes.clear();
    BreakTheAnswer(c.fetched);
    session.OnRequest(Address());
    gui.Settle();
    gui.AdvanceMs(9999);
    EXPECT_TRUE(gui.messageBoxes.empty());
    if (c.own) session.OnPageAnswer(Address(), *c.own);
    gui.AdvanceMs(60000);
    EXPECT_EQ(gui.messageBoxes, std::vector<Text>(c.messages, "解析失败!"));
    EXPECT_EQ(gui.list.RowCount(), 0);
  }
}

TEST_F(FetchAgainTest, ReadableFetchIsUsedAndThePagesOwnAnswerIgnored) {
  session.OnRequest(Address());
  gui.Settle();
  session.OnPageAnswer(Address(), Page({"zz"}, "0", 0));
  EXPECT_EQ(Column(1), (std::vector<std::string>{"一", "二"}));
  EXPECT_EQ(service.ListRequests(), 1);
}

// A page whose signature may be used again signs only the requests it builds: the next page sent for it keeps it.
TEST_F(ListingSessionTest, NextPageSentForAReusableSignatureKeepsIt) {
  const Text first = "http://127.0.0.1:1/web/api/v2/aweme/post/?sec_uid=MS4wLjABAAAAu&count=21&max_cursor=0&aid=1128"
                     "&_signature=sig";
  // The page's own answer alone lists nothing on this road; it is kept in case the program's fetch cannot be read,
  // as here, where 127.0.0.1:1 answers nothing.
  session.OnPageAnswer(first, Page({"x"}, "1", 5));
  EXPECT_EQ(gui.list.RowCount(), 0);
  session.OnRequest(first);
  gui.Settle();
  ASSERT_EQ(gui.list.RowCount(), 1);
  gui.AdvanceMs(3000);
  ASSERT_EQ(gui.sentFromPage.size(), 1u);
  EXPECT_EQ(gui.sentFromPage[0],
            "http://127.0.0.1:1/web/api/v2/aweme/post/?sec_uid=MS4wLjABAAAAu&count=21&max_cursor=5&aid=1128"
            "&_signature=sig");
}

// A click while the program's own fetch is on its way: the old answer never reaches the new list.
TEST_F(FetchAgainTest, AFetchEndingAfterANewClickAddsNothing) {
  gui.linkText = "https://127.0.0.1:1/user/MS4wLjABAAAAnext";  // opened as typed: a new homepage
  session.OnRequest(Address());
  testing::ClickStart(gui, session);
  gui.Settle();
  EXPECT_EQ(service.ListRequests(), 1) << "the fetch did reach the service";
  EXPECT_EQ(gui.list.RowCount(), 0);
  EXPECT_TRUE(gui.messageBoxes.empty());
  EXPECT_EQ(gui.openedAddresses.back(), "https://127.0.0.1:1/user/MS4wLjABAAAAnext");
}

}  // namespace
}  // namespace tavrimo

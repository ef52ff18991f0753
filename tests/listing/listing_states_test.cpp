// The listing's states against the events that come in each: which move it on, and which must change nothing (a late
// answer after the end, a check window closed twice, a sign-in when no wall is shown). Driven through a fake runtime
// whose clock and session the test decides.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "fake_service/fake_video_service.h"
#include "fakes/fake_host.h"
#include "listing/list_request.h"
#include "listing/listing_session.h"
#include "listing_pages.h"

namespace tavrimo {
namespace {

using listing_pages::kHomepage;
using listing_pages::kToday;
using listing_pages::Signed;

// An answer listing one post, id, whose next page is at cursor.
Text OnePost(const std::string& id, bool more, std::int64_t cursor) {
  return "{\"status_code\":0,\"max_cursor\":" + std::to_string(cursor) + ",\"has_more\":" + (more ? "1" : "0") +
         ",\"aweme_list\":[{\"aweme_id\":\"" + id + "\",\"desc\":\"t" + id +
         "\",\"video\":{\"play_addr\":{\"url_list\":[\"a\",\"https://v/" + id + "\"]}}}]}";
}

// The session is decided by the test; CheckSignedIn answers at once unless held, then the test answers it.
struct StateRuntime : testing::FakeHost {
  bool signedIn = false;
  bool holdSessionAnswer = false;
  std::function<void(bool)> heldAnswer;
  bool wallShown = false;
  int wallShows = 0, wallHides = 0;
  void CheckSignedIn(std::function<void(bool)> done) override {
    if (holdSessionAnswer) {
      heldAnswer = std::move(done);
    } else {
      done(signedIn);
    }
  }
  bool ShowLoginWall() override {
    wallShown = true;
    ++wallShows;
    return true;
  }
  void HideLoginWall() override {
    wallShown = false;
    ++wallHides;
  }
};

const ListingState kAllStates[] = {
    ListingState::kIdle,   ListingState::kAwaitingList, ListingState::kAwaitingCheck, ListingState::kAwaitingFirstPage,
    ListingState::kPaging, ListingState::kFinished,     ListingState::kAtLoginWall,   ListingState::kEnded,
};

class ListingStatesTest : public ::testing::Test {
 public:
  void SetUp() override {
    gui.observesPageAnswers = true;
    // The program's window, which owns its boxes.
    gui.windows.AddWindow({true, testing::FakeWindowSystem::kOwnProcess, "TavrimoV1.0", "MainWindow"});
  }

  void Arrives(std::int64_t cursor, int signing, const Text& body) {
    session.OnRequest(Signed(cursor, signing));
    session.OnPageAnswer(Signed(cursor, signing), body);
  }

  // Brings a new listing of kHomepage into state the way the program gets there.
  void DriveTo(ListingState state) {
    session.Begin();
    gui.list.DeleteAllRows();
    session.Open(kHomepage);
    switch (state) {
      case ListingState::kIdle:
        break;
      case ListingState::kAwaitingList:
        session.OnPageLoaded(kHomepage);
        break;
      case ListingState::kAwaitingCheck:
        session.OnPageLoaded(kHomepage);
        gui.AdvanceMs(session.Limits().verificationMs);
        break;
      case ListingState::kAwaitingFirstPage:
        session.OnRequest(Signed(0, 1));
        break;
      case ListingState::kPaging:
        Arrives(0, 1, OnePost("1", true, 5));
        break;
      case ListingState::kFinished:
        Arrives(0, 1, OnePost("1", false, 0));
        break;
      case ListingState::kAtLoginWall:
        gui.signedIn = false;
        Arrives(0, 1, OnePost("1", true, 5));
        Arrives(5, 2, "{\"status_code\":0}");  // the next page refused: blocked, not signed in
        break;
      case ListingState::kEnded:
        // Given up at the check: what comes after, the window's second close included, must change nothing.
        session.OnPageLoaded(kHomepage);
        gui.AdvanceMs(session.Limits().verificationMs);
        gui.verificationShown = false;  // closed by the person
        session.OnVerificationClosed();
        break;
    }
    ASSERT_STREQ(ListingStateName(session.State()), ListingStateName(state));
  }

  // What the listing has done to the program and the page so far.
  std::string Trace() {
    return "opened " + std::to_string(gui.openedAddresses.size()) + ", check shown " +
           std::to_string(gui.verificationShows) + (gui.verificationShown ? " (up)" : "") + ", wall shown " +
           std::to_string(gui.wallShows) + " hidden " + std::to_string(gui.wallHides) + ", boxes " +
           std::to_string(gui.windows.Boxes().size()) + "+" + std::to_string(gui.messageBoxes.size()) + ", rows " +
           std::to_string(gui.list.RowCount()) + ", sent " + std::to_string(gui.sentFromPage.size()) + ", scrolls " +
           std::to_string(gui.scrolls) + ", timers " + std::to_string(gui.PendingTimers()) + ", listing " +
           std::to_string(session.Generation()) + "/" + std::to_string(gui.browserListing);
  }

  StateRuntime gui;
  ListingSession session{gui.Ports()};
};

// Each event in each state: the state it leads to, or "=" when it must be ignored: the same state and nothing done.
TEST_F(ListingStatesTest, EachEventMovesOnOrIsIgnoredInEachState) {
  using S = ListingState;
  const struct {
    const char* event;
    std::function<void(ListingStatesTest&)> fire;
    std::map<S, const char*> next;  // the states not named ignore the event
  } events[] = {
      {"a late page promising more",
       [](ListingStatesTest& t) { t.Arrives(5, 7, OnePost("late", true, 9)); },
       {{S::kIdle, "kPaging"},
        {S::kAwaitingList, "kPaging"},
        {S::kAwaitingCheck, "kPaging"},
        {S::kAwaitingFirstPage, "kPaging"},
        {S::kPaging, "kPaging"},
        {S::kFinished, "kPaging"}}},
      {"a list request",
       [](ListingStatesTest& t) { t.session.OnRequest(Signed(5, 7)); },
       {{S::kIdle, "kAwaitingFirstPage"},
        {S::kAwaitingList, "kAwaitingFirstPage"},
        {S::kAwaitingCheck, "kAwaitingFirstPage"},
        {S::kAwaitingFirstPage, "kAwaitingFirstPage"},
        {S::kPaging, "kPaging"},  // the nudge waits no more, which the trace does not show
        {S::kFinished, "kFinished"}}},
      {"a web page loaded",
       [](ListingStatesTest& t) { t.session.OnPageLoaded(kHomepage); },
       {{S::kIdle, "kAwaitingList"}, {S::kAwaitingList, "kAwaitingList"}}},
      {"the check window closed",
       [](ListingStatesTest& t) { t.session.OnVerificationClosed(); },
       {{S::kAwaitingCheck, "kEnded"}}},
      {"the session appeared", [](ListingStatesTest& t) { t.session.OnSignedIn(); }, {{S::kAtLoginWall, "kIdle"}}},
      {"the login wall closed",
       [](ListingStatesTest& t) { t.session.OnLoginWallClosed(); },
       {{S::kAtLoginWall, "kFinished"}}},
  };
  for (const auto& e : events) {
    for (const S state : kAllStates) {
      SCOPED_TRACE(std::string(e.event) + " in " + ListingStateName(state));
      DriveTo(state);
      const std::string before = Trace();
      e.fire(*this);
      const auto next = e.next.find(state);
      if (next == e.next.end()) {
        EXPECT_STREQ(ListingStateName(session.State()), ListingStateName(state));
        EXPECT_EQ(Trace(), before) << "an ignored event did something";
      } else {
        EXPECT_STREQ(ListingStateName(session.State()), next->second);
      }
    }
  }
}

// What the events that act in one state only do there.
TEST_F(ListingStatesTest, TheCheckAndTheWallEndAsTheirEventsSay) {
  DriveTo(ListingState::kAwaitingCheck);
  const std::uint64_t checked = session.Generation();
  gui.verificationShown = false;  // closed by the person
  session.OnVerificationClosed();
  EXPECT_EQ(gui.openedAddresses.back(), "about:blank");
  EXPECT_GT(session.Generation(), checked) << "the browser's reports of the given-up page are dropped";
  EXPECT_EQ(gui.PendingTimers(), 0u);

  DriveTo(ListingState::kAtLoginWall);
  session.OnLoginWallClosed();
  ASSERT_FALSE(gui.windows.Boxes().empty());
  EXPECT_EQ(gui.windows.Boxes().back().text, "未登录，只获取到1个作品");
  EXPECT_EQ(gui.wallHides, 0) << "the person closed the wall already";
  EXPECT_EQ(gui.list.RowCount(), 1) << "the rows listed stay";

  DriveTo(ListingState::kAtLoginWall);
  const std::size_t opened = gui.openedAddresses.size();
  session.OnSignedIn();
  EXPECT_FALSE(gui.wallShown);
  EXPECT_EQ(gui.list.RowCount(), 0) << "the list starts again";
  ASSERT_EQ(gui.openedAddresses.size(), opened + 1);
  EXPECT_EQ(gui.openedAddresses.back(), kHomepage);
}

// A new listing, or one given up, leaves nothing of the last one running or shown, whatever state it was in; a lost
// browser says so only when it cut a started listing short.
TEST_F(ListingStatesTest, EndingInAnyStateLeavesNoTimerNorWindow) {
  const struct {
    const char* how;
    void (ListingSession::*end)();
    ListingState after;
  } ends[] = {
      {"Begin", &ListingSession::Begin, ListingState::kIdle},
      {"EndQuietly", &ListingSession::EndQuietly, ListingState::kEnded},
      {"OnBrowserClosed", &ListingSession::OnBrowserClosed, ListingState::kEnded},
      {"OnBrowserLost", &ListingSession::OnBrowserLost, ListingState::kEnded},
  };
  // A lost browser cut the listing short while it still waited for pages.
  const std::map<ListingState, bool> cutShort = {
      {ListingState::kIdle, true}, {ListingState::kAwaitingList, true}, {ListingState::kAwaitingCheck, true},
      {ListingState::kAwaitingFirstPage, true}, {ListingState::kPaging, true}, {ListingState::kFinished, false},
      {ListingState::kAtLoginWall, false}, {ListingState::kEnded, false},
  };
  for (const auto& end : ends) {
    for (const ListingState state : kAllStates) {
      SCOPED_TRACE(std::string(end.how) + " in " + ListingStateName(state));
      DriveTo(state);
      const std::size_t boxes = gui.windows.Boxes().size();
      const std::uint64_t generation = session.Generation();
      (session.*end.end)();
      EXPECT_STREQ(ListingStateName(session.State()), ListingStateName(end.after));
      EXPECT_GT(session.Generation(), generation);
      EXPECT_EQ(gui.browserListing, session.Generation());
      EXPECT_EQ(gui.PendingTimers(), 0u);
      EXPECT_FALSE(gui.verificationShown);
      EXPECT_FALSE(gui.wallShown);
      const bool said = end.end == &ListingSession::OnBrowserLost && cutShort.at(state);
      EXPECT_EQ(gui.windows.Boxes().size(), boxes + (said ? 1 : 0));
      const std::size_t sent = gui.sentFromPage.size();
      gui.AdvanceMs(60000);
      EXPECT_EQ(gui.sentFromPage.size(), sent);
      EXPECT_EQ(gui.verificationShows, state == ListingState::kAwaitingCheck || state == ListingState::kEnded ? 1 : 0)
          << "no check window after the end";
      gui.verificationShows = 0;
    }
  }
}

// The session is asked once paging is blocked, and answers later: the wall shows only while that listing is still
// past its block, and showing it stops any paging that began meanwhile.
TEST_F(ListingStatesTest, TheSessionsLateAnswerShowsTheWallOnlyWhileItsListingWaitsOnIt) {
  const struct {
    const char* meanwhile;
    std::function<void(ListingStatesTest&)> act;
    bool wall;
  } cases[] = {
      {"nothing", [](ListingStatesTest&) {}, true},
      {"a late page started paging again", [](ListingStatesTest& t) { t.Arrives(9, 4, OnePost("2", true, 11)); },
       true},
      {"the listing was ended", [](ListingStatesTest& t) { t.session.EndQuietly(); }, false},
      {"a new listing began", [](ListingStatesTest& t) { t.session.Begin(); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.meanwhile);
    gui.holdSessionAnswer = true;
    DriveTo(ListingState::kPaging);
    Arrives(5, 2, "{\"status_code\":0}");
    ASSERT_TRUE(gui.heldAnswer) << "a blocked paging asks for the session";
    EXPECT_STREQ(ListingStateName(session.State()), "kFinished");
    c.act(*this);
    const ListingState before = session.State();
    const int shows = gui.wallShows;
    std::exchange(gui.heldAnswer, nullptr)(false);
    EXPECT_EQ(gui.wallShows, shows + (c.wall ? 1 : 0));
    EXPECT_STREQ(ListingStateName(session.State()), c.wall ? "kAtLoginWall" : ListingStateName(before));
    if (c.wall) {
      const std::size_t sent = gui.sentFromPage.size();
      gui.AdvanceMs(60000);
      EXPECT_EQ(gui.sentFromPage.size(), sent) << "nothing is asked for behind the wall";
      EXPECT_TRUE(gui.wallShown);
    }
    // A second block in the same listing asks no more.
    if (c.wall) {
      session.OnLoginWallClosed();
      Arrives(11, 5, OnePost("3", true, 13));
      Arrives(13, 6, "{\"status_code\":0}");
      EXPECT_FALSE(gui.heldAnswer);
    }
  }
}

// The program's own fetch of a reusable list request may end after the wall came up: like the page's own answers
// then, it lists nothing and asks for no page behind the wall.
TEST_F(ListingStatesTest, AFetchEndingBehindTheWallListsNothing) {
  fake::FakeVideoService service;
  fake::FakeUser user;
  user.videos = {{"a1", "一", 3, 10, "", std::nullopt, 0}};
  service.AddUser("42", user);
  ASSERT_TRUE(service.Start());
  const Text reusable = service.BaseUrl() + "/web/api/v2/aweme/post/?user_id=42&count=21&max_cursor=0&aid=1128"
                                            "&_signature=" + fake::FakeVideoService::Signature("42");
  session.Begin();
  session.Open(kHomepage);
  session.OnRequest(reusable);  // the fetch leaves; its answer waits for the GUI thread
  Arrives(0, 1, OnePost("1", true, 5));
  Arrives(5, 2, "{\"status_code\":0}");
  ASSERT_STREQ(ListingStateName(session.State()), "kAtLoginWall");
  gui.Settle();
  EXPECT_EQ(service.ListRequests(), 1) << "the fetch did reach the service";
  EXPECT_EQ(gui.list.RowCount(), 1);
  EXPECT_STREQ(ListingStateName(session.State()), "kAtLoginWall");
  const int scrolls = gui.scrolls;
  gui.AdvanceMs(60000);
  EXPECT_TRUE(gui.sentFromPage.empty());
  EXPECT_EQ(gui.scrolls, scrolls);
  EXPECT_TRUE(gui.wallShown);
}

}  // namespace
}  // namespace tavrimo

// What the status line hears of a listing: its steps as pages come, and each way it ends in its own words; the check
// recognised as soon as the page shows it, and never shown over a page saying the user does not exist.
#include "listing/listing_activity.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/fake_host.h"
#include "listing/list_request.h"
#include "listing/listing_session.h"
#include "listing_pages.h"

namespace tavrimo {
namespace {

using listing_pages::kHomepage;
using listing_pages::kToday;
using listing_pages::Signed;

// An answer listing posts first..first+count-1, whose next page is at cursor when more is promised.
Text Posts(int first, int count, bool more, std::int64_t cursor) {
  Text list;
  for (int id = first; id < first + count; ++id) {
    list += (list.empty() ? "" : ",") + ("{\"aweme_id\":\"" + std::to_string(id) + "\",\"desc\":\"t" +
                                         std::to_string(id) + "\",\"video\":{\"play_addr\":{\"url_list\":[\"https://v/" +
                                         std::to_string(id) + "\"]}}}");
  }
  return "{\"status_code\":0,\"max_cursor\":" + std::to_string(cursor) + ",\"has_more\":" + (more ? "1" : "0") +
         ",\"aweme_list\":[" + list + "]}";
}

TEST(ListingWords, TextsOfEachStep) {
  EXPECT_EQ(OpeningText(ListSource{}), "正在打开主页…");
  EXPECT_EQ(OpeningText(ListSource{SourceKind::kMix, "7"}), "正在打开合集…");
  EXPECT_EQ(PagesListedText(36, 2), "已获取36个作品（第2页）");
  EXPECT_EQ(ListingFinishedText(ListSource{}, 41), "获取完成，共41个作品");
  EXPECT_EQ(ListingFinishedText(ListSource{}, 0), "获取完成，该主页没有作品");
  EXPECT_EQ(ListingFinishedText(ListSource{SourceKind::kLikes, ""}, 0), "获取完成，我的喜欢中没有作品");
}

TEST(ListingWords, WhatAShownPageSays) {
  const struct {
    Text shown;
    ShownPage says;
  } cases[] = {
      {"", ShownPage::kOther},
      {"演示用户\n关注 粉丝", ShownPage::kOther},
      {"用户不存在", ShownPage::kNoSuchUser},
      {"抖音\n用户不存在\n返回首页", ShownPage::kNoSuchUser},
      {"请完成下列验证后继续\n按住左边按钮拖动完成上方拼图", ShownPage::kCheck},
      {"请完成验证", ShownPage::kCheck},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadShownPage(c.shown), c.says) << c.shown;
}

class ListingActivityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gui.observesPageAnswers = true;
    gui.windows.AddWindow({true, testing::FakeWindowSystem::kOwnProcess, "TavrimoV1.0", "MainWindow"});
    session.onActivity = [this](const Text& text) { said.push_back(text); };
  }
  void Start() {
    session.Begin();
    gui.list.DeleteAllRows();
    session.Open(kHomepage);
  }
  void Arrives(std::int64_t cursor, int signing, const Text& body) {
    session.OnRequest(Signed(cursor, signing));
    session.OnPageAnswer(Signed(cursor, signing), body);
  }

  testing::FakeHost gui;
  ListingSession session{gui.Ports()};
  std::vector<Text> said;
};

TEST_F(ListingActivityTest, PagesAreCountedAsTheyComeAndTheEndSaysHowMany) {
  Start();
  Arrives(0, 1, Posts(1, 18, true, 5));
  Arrives(5, 2, Posts(19, 18, true, 9));
  Arrives(9, 3, Posts(37, 5, false, 0));
  EXPECT_EQ(said, (std::vector<Text>{"正在打开主页…", "已获取18个作品（第1页）", "已获取36个作品（第2页）",
                                     "获取完成，共41个作品"}));
}

TEST_F(ListingActivityTest, AHomepageWithoutPostsSaysSo) {
  Start();
  Arrives(0, 1, Posts(1, 0, false, 0));
  ASSERT_FALSE(said.empty());
  EXPECT_EQ(said.back(), "获取完成，该主页没有作品");
  EXPECT_EQ(gui.verificationShows, 0);
}

// A page that cannot load ends the listing before any timer runs out; a failure after the first page leaves it.
TEST_F(ListingActivityTest, APageThatFailsToLoadSaysTheSiteCannotBeReached) {
  Start();
  session.OnPageFailed(kHomepage, "net::ERR_CONNECTION_REFUSED");
  EXPECT_EQ(said.back(), kSiteUnreachableText);
  EXPECT_EQ(session.Halt(), ListingHalt::kUnreachable);
  EXPECT_EQ(session.State(), ListingState::kEnded);
  EXPECT_EQ(gui.PendingTimers(), 0u);
  gui.AdvanceMs(session.Limits().verificationMs);
  EXPECT_EQ(gui.verificationShows, 0);

  Start();
  Arrives(0, 1, Posts(1, 3, true, 5));
  session.OnPageFailed(kHomepage, "net::ERR_CONNECTION_REFUSED");
  EXPECT_EQ(session.State(), ListingState::kPaging) << "a listed page was cut off by a later failure";
  EXPECT_EQ(gui.list.RowCount(), 3);
}

TEST_F(ListingActivityTest, AMissingUserEndsWithoutTheCheck) {
  Start();
  gui.shownText = "用户不存在";
  session.OnPageLoaded(kHomepage);
  gui.AdvanceMs(0);
  EXPECT_EQ(said.back(), kNoSuchUserText);
  EXPECT_EQ(session.Halt(), ListingHalt::kNoSuchUser);
  gui.AdvanceMs(session.Limits().verificationMs);
  EXPECT_EQ(gui.verificationShows, 0) << "the check opened over a page saying the user does not exist";
}

// The check shows as soon as the page shows it, not after the check time; a page that shows nothing keeps the old
// rule and shows the check once the time is out.
TEST_F(ListingActivityTest, TheCheckShowsAsSoonAsThePageShowsIt) {
  Start();
  session.OnPageLoaded(kHomepage);
  gui.AdvanceMs(3 * session.Limits().shownTextPollMs);
  EXPECT_EQ(gui.verificationShows, 0);
  gui.shownText = "请完成下列验证后继续";
  gui.AdvanceMs(session.Limits().shownTextPollMs);
  EXPECT_EQ(gui.verificationShows, 1);
  EXPECT_EQ(said.back(), kCheckShownText);

  gui.verificationShown = false;
  session.OnVerificationClosed();
  EXPECT_EQ(said.back(), kCheckClosedText);

  gui.shownText.clear();
  Start();
  session.OnPageLoaded(kHomepage);
  gui.AdvanceMs(session.Limits().verificationMs - 1);
  EXPECT_EQ(gui.verificationShows, 1);
  gui.AdvanceMs(1);
  EXPECT_EQ(gui.verificationShows, 2);
}

TEST_F(ListingActivityTest, NobodyForTheCheckOrTheWallSaysWhatIsNeeded) {
  gui.personPresent = false;
  gui.shownText = "请完成下列验证后继续";
  Start();
  session.OnPageLoaded(kHomepage);
  gui.AdvanceMs(0);
  EXPECT_EQ(session.Halt(), ListingHalt::kNeedsCheck);
  EXPECT_EQ(said.back(), kNeedsCheckText);

  gui.shownText.clear();
  Start();
  Arrives(0, 1, Posts(1, 3, true, 5));
  Arrives(5, 2, "{\"status_code\":0}");
  EXPECT_EQ(session.Halt(), ListingHalt::kNeedsLogin);
  EXPECT_EQ(said.back(), kNeedsLoginText);
}

}  // namespace
}  // namespace tavrimo

// The listing road end to end: a link typed into the window, the button clicked, the real browser running the fake
// homepage's script, the signed request captured and the list filled; with the times it takes.
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <cstdio>

#include "e2e_app.h"
#include "platform/browser/chromium_browser.h"
#include "ui/main_window.h"
#include "ui/video_list_model.h"

namespace tavrimo::e2e {
namespace {

using fake::Fault;

// Four videos: an emoji title, the blank default title, quotes and markup, no share description and one play
// address only.
FakeUser MixedUser() {
  FakeUser user;
  user.videos = {{"la1", "海边日落🌅 #旅行", 3, 100, ""},
                 {"la2", kBlankTitle, 3, 100, ""},
                 {"la3", "第三个 \"引号\" <b>粗</b>", 2, 100, ""},
                 {"la4", std::nullopt, 1, 100, ""}};
  return user;
}

FakeUser TwoVideos() {
  FakeUser user;
  user.videos = {{"lb1", "另一个用户的视频", 3, 100, ""}, {"lb2", "第二条", 3, 100, ""}};
  return user;
}

using ListingE2eTest = E2eTest;

TEST_F(ListingE2eTest, ShortLinkFillsTheListWithNumbersTitlesAndSecondPlayAddresses) {
  service.AddUser("1001", MixedUser());
  TypeLinkAndClickStart(service.ShortLink("1001"));
  ASSERT_TRUE(WaitForSettledRows(4)) << "rows: " << Store().RowCount();
  EXPECT_EQ(Cells(Rows()), Cells(ExpectedRows(MixedUser(), service)));
  // The view shows what the store holds.
  EXPECT_EQ(Window().VideoList()->data(Window().VideoList()->index(1, 1)).toString().toStdString(),
            std::string(kBlankTitle) + kBlankTitleNote + "1");
  EXPECT_TRUE(boxes->Seen().empty());
  EXPECT_EQ(RequestsTo("/s/1001"), 1);
  // One list request by the page itself and one by the program, nothing more.
  EXPECT_EQ(service.ListRequests(), 2);
}

TEST_F(ListingE2eTest, HomepageLinkIsOpenedAsTypedAndFillsTheSameList) {
  service.AddUser("1001", MixedUser());
  TypeLinkAndClickStart(TypedHomepageLink(service, "1001"));
  ASSERT_TRUE(WaitForSettledRows(4)) << "rows: " << Store().RowCount();
  EXPECT_EQ(Cells(Rows()), Cells(ExpectedRows(MixedUser(), service)));
  EXPECT_EQ(RequestsTo("/s/"), 0) << "no short-link request of the program's own";
  EXPECT_EQ(RequestsTo("/share/user/1001"), 1);
  EXPECT_TRUE(boxes->Seen().empty());
}

TEST_F(ListingE2eTest, EachClickEmptiesTheListBeforeItFillsAgain) {
  service.AddUser("1001", MixedUser());
  service.AddUser("1002", TwoVideos());
  TypeLinkAndClickStart(service.ShortLink("1001"));
  ASSERT_TRUE(WaitForSettledRows(4));

  // The same link again: emptied at the click, then the same four rows, not eight.
  TypeLinkAndClickStart(service.ShortLink("1001"));
  EXPECT_EQ(Store().RowCount(), 0) << "the click empties the list at once";
  ASSERT_TRUE(WaitForSettledRows(4)) << "rows: " << Store().RowCount();
  EXPECT_EQ(Cells(Rows()), Cells(ExpectedRows(MixedUser(), service)));

  // Another user: only that user's rows, numbered from 1.
  TypeLinkAndClickStart(TypedHomepageLink(service, "1002"));
  EXPECT_EQ(Store().RowCount(), 0);
  ASSERT_TRUE(WaitForSettledRows(2)) << "rows: " << Store().RowCount();
  EXPECT_EQ(Cells(Rows()), Cells(ExpectedRows(TwoVideos(), service)));
  EXPECT_TRUE(boxes->Seen().empty());
}

TEST_F(ListingE2eTest, WrongUserOrBrokenAnswerShowsParseFailedAndAddsNothing) {
  service.AddUser("1001", MixedUser());
  Fault broken;
  broken.kind = Fault::Kind::kBody;
  broken.status = 200;
  broken.contentType = "application/json";
  broken.body = "{\"status_code\":0,\"aweme_list\":[{\"share_info\":{\"share_desc\":\"半";
  const struct {
    const char* name;
    std::string link;
    bool breakTheAnswer;
  } cases[] = {
      {"unknown user, short link", service.ShortLink("9999"), false},
      {"unknown user, homepage link", TypedHomepageLink(service, "9998"), false},
      {"answer cut short", service.ShortLink("1001"), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Rows of an earlier listing are there when the click comes.
    TypeLinkAndClickStart(service.ShortLink("1001"));
    ASSERT_TRUE(WaitForSettledRows(4));
    service.ClearFaults();
    if (c.breakTheAnswer) service.SetFault("/web/api/v2/aweme/post/", broken);
    const std::size_t before = boxes->WithText(kParseFailed).size();
    TypeLinkAndClickStart(c.link);
    ASSERT_TRUE(ProcessEventsUntil([&] { return boxes->WithText(kParseFailed).size() > before; }, 30s))
        << "no \"解析失败!\" box";
    ASSERT_TRUE(ProcessEventsUntil([&] { return !boxes->AnyOpen(); }, 5s));
    EXPECT_TRUE(WaitForSettledRows(0)) << "rows: " << Store().RowCount();
    EXPECT_EQ(boxes->WithText(kParseFailed).size(), before + 1) << "one box per failed answer";
    service.ClearFaults();
  }
}

TEST_F(ListingE2eTest, PageIssuingTwoSignedRequestsAppendsBothRuns) {
  FakeUser user = MixedUser();
  user.signedRequests = 2;
  service.AddUser("1003", user);
  TypeLinkAndClickStart(service.ShortLink("1003"));
  ASSERT_TRUE(WaitForSettledRows(8, 30s, 1500ms)) << "rows: " << Store().RowCount();
  std::vector<VideoRow> expected = ExpectedRows(user, service, 1);
  std::vector<VideoRow> second = ExpectedRows(user, service, 5);  // the blank-title index starts at 0 again
  expected.insert(expected.end(), second.begin(), second.end());
  EXPECT_EQ(Cells(Rows()), Cells(expected));
  EXPECT_EQ(service.ListRequests(), 4) << "two by the page, two by the program";
  EXPECT_TRUE(boxes->Seen().empty());
}

// Click-to-list times of the whole road, and the part the page itself takes before it issues its signed request.
// Printed for the record, never asserted.
TEST_F(ListingE2eTest, MeasuresClickToListTimes) {
  service.AddUser("1001", MixedUser());
  QElapsedTimer clock;
  qint64 signedAt = -1;
  std::function<void(const Text&)> original = Browser().onRequest;
  Browser().onRequest = [&](const Text& address) {
    if (signedAt < 0 && address.find("_signature=") != Text::npos) signedAt = clock.elapsed();
    original(address);
  };
  std::vector<qint64> toList, toSigned, signedToList;
  for (const std::string& link : {service.ShortLink("1001"), TypedHomepageLink(service, "1001"),
                                  service.ShortLink("1001"), TypedHomepageLink(service, "1001"),
                                  service.ShortLink("1001")}) {
    signedAt = -1;
    QLineEdit* edit = Window().HomepageLinkEdit();
    edit->setText(QString::fromStdString(link));
    clock.start();
    Window().StartButton()->click();
    bool filled = ProcessEventsUntil([&] { return Store().RowCount() == 4; }, 30s);
    const qint64 filledAt = clock.elapsed();
    ASSERT_TRUE(filled);
    ASSERT_GE(signedAt, 0);
    toList.push_back(filledAt);
    toSigned.push_back(signedAt);
    signedToList.push_back(filledAt - signedAt);
    ASSERT_TRUE(WaitForSettledRows(4, 5s, 300ms));
    EXPECT_EQ(Cells(Rows()), Cells(ExpectedRows(MixedUser(), service)));
  }
  Browser().onRequest = original;
  std::printf("listing.click_to_list_ms: %lld (median of %zu; runs %s)\n", static_cast<long long>(MedianOf(toList)),
              toList.size(), JoinedValues(toList).c_str());
  std::printf("listing.click_to_signed_request_ms: %lld (median; runs %s)\n",
              static_cast<long long>(MedianOf(toSigned)), JoinedValues(toSigned).c_str());
  std::printf("listing.signed_request_to_list_ms: %lld (median; runs %s)\n",
              static_cast<long long>(MedianOf(signedToList)), JoinedValues(signedToList).c_str());
  std::fflush(stdout);
}

}  // namespace
}  // namespace tavrimo::e2e

// The listing road against the fake service and a fake host: link resolution, capture of the signed
// request and the rows it produces.
#include <gtest/gtest.h>

#include "fake_service/fake_video_service.h"
#include "fakes/fake_host.h"
#include "listing/link_resolution.h"
#include "listing/listing_session.h"
#include <algorithm>

namespace tavrimo {
namespace {

using fake::FakeUser;
using fake::FakeVideo;
using fake::FakeVideoService;

FakeUser ThreeVideos() {
  FakeUser user;
  user.videos = {{"a1", "海边日落🌅", 3, 100, ""}, {"a2", "第二个", 3, 100, ""}, {"a3", "第三个 \"引号\"", 3, 100, ""}};
  return user;
}

class ListingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    service.AddUser("42", ThreeVideos());
    FakeUser mixed;
    mixed.videos = {
        {"m0", "抖音-原创音乐短视频社区", 3, 10, ""},          // blank title: gets the note and its index
        {"m1", "一个视频", 1, 10, ""},                           // a single play address: the cell takes it
        {"m2", std::nullopt, 3, 10, ""},                         // no share description
        {"m3", "我爱抖音-原创音乐短视频社区", 3, 10, ""},      // merely contains the default title
        {"m4", "抖音-原创音乐短视频社区", 2, 10, ""},
    };
    service.AddUser("77", mixed);
    service.AddUser("0", FakeUser{});
    mainWindow = gui.windows.AddWindow({true, testing::FakeWindowSystem::kOwnProcess, "TavrimoV1.0", "MainWindow"});
    ASSERT_TRUE(service.Start());
  }
  Text SignedListAddress(const std::string& userId) {
    return service.BaseUrl() + "/web/api/v2/aweme/post/?user_id=" + userId +
           "&count=21&max_cursor=0&aid=1128&_signature=" + FakeVideoService::Signature(userId);
  }
  std::vector<std::string> Column(int column) {
    std::vector<std::string> cells;
    for (const VideoRow& row : gui.list.Rows())
      cells.push_back(column == 0 ? row.number : column == 1 ? row.title : column == 2 ? row.downloadAddress
                                                                                      : row.status);
    return cells;
  }

  FakeVideoService service;
  testing::FakeHost gui;
  ListingSession session{gui.Ports()};
  WindowHandle mainWindow = 0;
};

TEST_F(ListingTest, ShortLinkOpensTheFirstAnchorOfItsRedirectPage) {
  gui.list.AddRow({"1", "old", "x", ""});
  gui.linkText = service.ShortLink("42");
  testing::ClickStart(gui, session);
  gui.Settle();
  EXPECT_EQ(gui.list.RowCount(), 0);
  ASSERT_EQ(gui.openedAddresses.size(), 1u);
  EXPECT_EQ(gui.openedAddresses[0], service.HomepageLink("42"));
  // The redirect was not followed: the homepage itself was never asked for by the tool.
  for (const std::string& line : service.RequestLog()) EXPECT_EQ(line.find("/share/user/"), std::string::npos) << line;
}

TEST_F(ListingTest, ShareTextTakesItsLinkAndLeavesItInTheEditBox) {
  const Text shareText = "长按复制此条消息，打开抖音搜索，查看TA的更多作品。 " + service.ShortLink("42") + " a@B.tx 12/31";
  gui.linkText = shareText;
  testing::ClickStart(gui, session);
  gui.Settle();
  EXPECT_EQ(gui.linkText, service.ShortLink("42"));
  EXPECT_EQ(gui.openedAddresses, std::vector<Text>{service.HomepageLink("42")});
  EXPECT_TRUE(gui.windows.Boxes().empty());
}

TEST_F(ListingTest, OtherWebLinksAreOpenedAsTyped) {
  const Text upper = "HTTP" + service.HomepageLink("42").substr(4);
  const Text cases[] = {upper, "Http" + service.ShortLink("42").substr(4),
                        "https://www.iesdouyin.com/share/user/1?share_type=link"};
  for (const Text& link : cases) {
    gui.openedAddresses.clear();
    gui.linkText = "看看 " + link + "，";
    testing::ClickStart(gui, session);
    gui.Settle();
    EXPECT_EQ(gui.linkText, link);
    EXPECT_EQ(gui.openedAddresses, std::vector<Text>{link});
  }
  EXPECT_TRUE(service.RequestLog().empty());
  EXPECT_TRUE(gui.windows.Boxes().empty());
}

// Each refusal shows the timed box and opens nothing else. Text without a link leaves the list and the page as they
// were; a short link that leads nowhere empties the list and loads a blank page (no earlier homepage keeps adding
// rows). Redirect pages name a page script, a local file, a data page or nothing.
TEST_F(ListingTest, NoWebLinkKeepsTheListAndShowsTheTimedBox) {
  const struct {
    const char* name;
    Text pasted;
    const char* redirectPage;  // served at the short link instead of its own page; nullptr: none
  } cases[] = {
      {"empty box", "", nullptr},
      {"no link", "abc", nullptr},
      {"scheme only", "http://", nullptr},
      {"page script typed", "javascript:alert(1)", nullptr},
      {"local file typed", "file:///etc/passwd", nullptr},
      {"other scheme typed", "ftp://127.0.0.1/x", nullptr},
      {"unreachable short link", "http://127.0.0.1:1/s/x/", nullptr},
      {"anchor runs a page script", service.BaseUrl() + "/s/js/", "<a href=\"javascript:alert(1)\">x</a>"},
      {"anchor names a local file", service.BaseUrl() + "/s/file/", "<a href=\"file:///etc/passwd\">x</a>"},
      {"anchor names a data page", service.BaseUrl() + "/s/data/",
       "<a href=\"data:text/html,<script>alert(1)</script>\">x</a>"},
      {"anchor is empty", service.BaseUrl() + "/s/empty/", "<a href=\"\">x</a>"},
      {"page without anchor", service.BaseUrl() + "/s/none/", "<html><body>moved</body></html>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.redirectPage != nullptr) {
      fake::Fault page;
      page.kind = fake::Fault::Kind::kBody;
      page.body = c.redirectPage;
      service.SetFault(c.pasted.substr(service.BaseUrl().size()), page);
    }
    gui.list.AddRow({"1", "old", "x", ""});
    gui.openedAddresses.clear();
    const std::size_t boxesBefore = gui.windows.Boxes().size();
    gui.linkText = c.pasted;
    testing::ClickStart(gui, session);
    gui.Settle();
    const bool shortLink = c.pasted.rfind("http://127.0.0.1", 0) == 0;
    if (shortLink) {
      EXPECT_EQ(gui.list.RowCount(), 0);
      EXPECT_EQ(gui.openedAddresses, std::vector<Text>{"about:blank"});
    } else {
      ASSERT_EQ(gui.list.RowCount(), 1) << "a paste without a link emptied the list";
      EXPECT_EQ(gui.list.CellText(0, 1), "old");
      EXPECT_EQ(gui.openedAddresses, std::vector<Text>{});
      gui.list.DeleteAllRows();
    }
    const auto boxes = gui.windows.Boxes();
    ASSERT_EQ(boxes.size(), boxesBefore + 1);
    EXPECT_EQ(boxes.back().text, "未找到主页链接");
    EXPECT_EQ(boxes.back().title, "TavrimoV1.0");
    EXPECT_EQ(boxes.back().timeoutMs, 5000u);
    EXPECT_EQ(boxes.back().owner, mainWindow);
  }
}

TEST_F(ListingTest, SignedAnswerFillsNumberedRowsWithSecondPlayAddress) {
  session.OnRequest(SignedListAddress("42"));
  gui.Settle();
  EXPECT_EQ(Column(0), (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(Column(1), (std::vector<std::string>{"海边日落🌅", "第二个", "第三个 \"引号\""}));
  EXPECT_EQ(Column(2), (std::vector<std::string>{service.PlayAddress("a1"), service.PlayAddress("a2"),
                                                  service.PlayAddress("a3")}));
  EXPECT_EQ(Column(3), (std::vector<std::string>{"", "", ""}));
  EXPECT_TRUE(gui.messageBoxes.empty());

  // A second signed request appends, numbered on from the row count; blank-title indices start again at 0.
  session.OnRequest(SignedListAddress("77"));
  gui.Settle();
  EXPECT_EQ(Column(0), (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7", "8"}));
  auto titles = Column(1);
  EXPECT_EQ(titles[3], "抖音-原创音乐短视频社区标题为空白,请自己手动修改标题0");
  EXPECT_EQ(titles[4], "一个视频");
  EXPECT_EQ(titles[5], "");
  EXPECT_EQ(titles[6], "我爱抖音-原创音乐短视频社区");
  EXPECT_EQ(titles[7], "抖音-原创音乐短视频社区标题为空白,请自己手动修改标题4");
  auto addresses = Column(2);
  EXPECT_EQ(addresses[4], service.PlayAddress("m1"));  // its only play address
  EXPECT_EQ(addresses[7], service.PlayAddress("m4"));
}

TEST_F(ListingTest, OnlyAddressesCarryingTheExactMarkerAreFetched) {
  session.OnRequest(service.BaseUrl() + "/static/page.css");
  gui.Settle();
  session.OnRequest(service.BaseUrl() + "/web/api/v2/aweme/post/?user_id=42&_SIGNATURE=" +
                            FakeVideoService::Signature("42"));
  gui.Settle();
  EXPECT_EQ(gui.list.RowCount(), 0);
  EXPECT_EQ(service.ListRequests(), 0);
  EXPECT_TRUE(gui.messageBoxes.empty());
}

TEST_F(ListingTest, AnswersThatAreNotJsonShowTheMessageAndAddNothing) {
  gui.list.AddRow({"1", "kept", "x", ""});
  const Text cases[] = {
      service.BaseUrl() + "/web/api/v2/aweme/post/?user_id=42&_signature=wrong",  // an HTML error page
      SignedListAddress("999"),                                                    // unknown user
      "http://127.0.0.1:1/web/api/v2/aweme/post/?_signature=x",                    // nothing answers
  };
  for (const Text& address : cases) {
    session.OnRequest(address);
    gui.Settle();
  }
  EXPECT_EQ(gui.messageBoxes, (std::vector<Text>(3, "解析失败!")));
  EXPECT_EQ(gui.list.RowCount(), 1);
  EXPECT_EQ(gui.list.CellText(0, 1), "kept");
}

TEST_F(ListingTest, JsonWithoutVideosAddsNothingSilently) {
  Text notAList = service.BaseUrl() + "/web/api/v2/user/info/?user_id=1&_signature=x";
  session.OnRequest(notAList);
  gui.Settle();            // JSON without "aweme_list"
  session.OnRequest(SignedListAddress("0"));
  gui.Settle();  // an empty "aweme_list"
  EXPECT_EQ(gui.list.RowCount(), 0);
  EXPECT_TRUE(gui.messageBoxes.empty());
}

// Two fetches in flight at once, each on its worker: both answers are listed, numbered on without a gap, and the
// window is never held up by either.
TEST_F(ListingTest, TwoFetchesInFlightBothAppendWithConsecutiveNumbers) {
  session.OnRequest(SignedListAddress("42"));
  session.OnRequest(SignedListAddress("77"));
  EXPECT_EQ(gui.list.RowCount(), 0) << "the answers come back as events, not while the request is handled";
  gui.Settle();
  auto numbers = Column(0);
  ASSERT_EQ(numbers.size(), 8u);
  for (std::size_t i = 0; i < numbers.size(); ++i) EXPECT_EQ(numbers[i], std::to_string(i + 1));
  auto titles = Column(1);
  EXPECT_EQ(std::count(titles.begin(), titles.end(), "海边日落🌅"), 1);
  EXPECT_EQ(std::count(titles.begin(), titles.end(), "一个视频"), 1);
}

}  // namespace
}  // namespace tavrimo

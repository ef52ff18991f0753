// A listing by its source, driven through a fake host: of the many list requests one page makes, each source takes
// only its own; a mix pages by cursor, one post is one page; rows carry their source's name; a pasted link and the
// own-list menu items open the right page for the right source.
#include <gtest/gtest.h>

#include "fakes/fake_host.h"
#include "fixtures/video_list_fixture.h"
#include "listing/link_resolution.h"
#include "listing/list_request.h"
#include "listing/list_source.h"
#include "listing/listing_session.h"

#include <string>
#include <vector>

namespace tavrimo {
namespace {

using fixtures::JsonString;

constexpr char kHost[] = "https://127.0.0.1:1";
constexpr char kSigned[] = "&msToken=tok&a_bogus=b";

// One post: author "作者<id>", in mix "合集<id>" when mix is set.
std::string Post(const std::string& id, bool mix = false) {
  return "{\"aweme_id\":" + JsonString(id) + ",\"aweme_type\":0,\"desc\":" + JsonString("t" + id) +
         ",\"author\":{\"nickname\":" + JsonString("作者" + id) + "}" +
         (mix ? ",\"mix_info\":{\"mix_id\":\"9\",\"mix_name\":" + JsonString("合集" + id) + "}" : std::string()) +
         ",\"video\":{\"play_addr\":{\"url_list\":[\"a\"," + JsonString("https://v/" + id) + "]}},\"images\":null}";
}

std::string List(const std::vector<std::string>& ids, const char* cursorField, std::int64_t cursor, int hasMore,
                 bool mix = false) {
  std::string list;
  for (const std::string& id : ids) list += (list.empty() ? "" : ",") + Post(id, mix);
  return "{\"status_code\":0,\"" + std::string(cursorField) + "\":" + std::to_string(cursor) +
         ",\"has_more\":" + std::to_string(hasMore) + ",\"aweme_list\":[" + list + "]}";
}

// Every list request the pages of the service make, each answered with one post of its own.
struct PageRequest {
  const char* what;
  Text address;
  Text body;
};
std::vector<PageRequest> EveryListRequest() {
  const Text h = kHost;
  return {
      {"homepage", h + "/aweme/v1/web/aweme/post/?sec_user_id=MS4u&max_cursor=0&count=18" + kSigned,
       List({"h1"}, "max_cursor", 0, 0)},
      {"post 11", h + "/aweme/v1/web/aweme/detail/?aid=6383&aweme_id=11" + kSigned,
       "{\"status_code\":0,\"aweme_detail\":" + Post("11", true) + "}"},
      {"post 12", h + "/aweme/v1/web/aweme/detail/?aid=6383&aweme_id=12" + kSigned,
       "{\"status_code\":0,\"aweme_detail\":" + Post("12") + "}"},
      {"mix 9", h + "/aweme/v1/web/mix/aweme/?mix_id=9&cursor=0&count=10" + kSigned,
       List({"x1"}, "cursor", 0, 0, true)},
      {"mix 8", h + "/aweme/v1/web/mix/aweme/?mix_id=8&cursor=0&count=10" + kSigned,
       List({"y1"}, "cursor", 0, 0, true)},
      {"likes", h + "/aweme/v1/web/aweme/favorite/?sec_user_id=MS4me&max_cursor=0&count=18" + kSigned,
       List({"l1"}, "max_cursor", 0, 0)},
      {"collections", h + "/aweme/v1/web/aweme/listcollection/?cursor=0&count=10" + kSigned,
       List({"c1"}, "cursor", 0, 0)},
  };
}

class ListingSourcesTest : public ::testing::Test {
 public:
  void SetUp() override {
    gui.observesPageAnswers = true;
    session.onHolding = [this](const Text& holding) { holdings.push_back(holding); };
    session.Begin();
  }
  std::vector<std::string> Ids() {
    std::vector<std::string> ids;
    for (int row = 0; row < gui.list.RowCount(); ++row) ids.push_back(gui.list.RowMedia(row).postId);
    return ids;
  }
  void Arrives(const Text& address, const Text& body) {
    session.OnRequest(address);
    session.OnPageAnswer(address, body);
  }

  testing::FakeHost gui;
  ListingSession session{gui.Ports()};
  std::vector<Text> holdings;
};

TEST_F(ListingSourcesTest, EachSourceListsOnlyItsOwnRequestsAndNamesItsRows) {
  const struct {
    ListSource source;
    std::vector<std::string> ids;
    Text sourceName;
    Text holding;
  } cases[] = {
      {{SourceKind::kHomepage, "MS4u"}, {"h1"}, "作者h1", "作者h1"},
      {{SourceKind::kPost, "11"}, {"11"}, "作者11", "作者11"},
      {{SourceKind::kMix, "9"}, {"x1"}, "合集x1", "合集x1"},
      {{SourceKind::kLikes, ""}, {"l1"}, kLikesSourceName, kLikesListName},
      {{SourceKind::kCollections, ""}, {"c1"}, kCollectionsSourceName, kCollectionsListName},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.source.kind));
    holdings.clear();
    session.Begin();
    gui.list.DeleteAllRows();
    session.Open(Text(kHost) + "/somewhere", c.source);
    for (const PageRequest& request : EveryListRequest()) Arrives(request.address, request.body);
    EXPECT_EQ(Ids(), c.ids);
    ASSERT_EQ(gui.list.RowCount(), 1);
    EXPECT_EQ(gui.list.RowMedia(0).sourceName, c.sourceName);
    EXPECT_EQ(holdings, (std::vector<Text>{"", c.holding}));
    EXPECT_FALSE(session.Paging());
  }
}

// The browser keeps the answers of these requests for the listing; the page's other requests it lets pass.
TEST(AnySourceRequest, IsEveryListRequestOfEverySourceAndNothingElse) {
  for (const PageRequest& request : EveryListRequest()) EXPECT_TRUE(IsAnySourceRequest(request.address)) << request.what;
  const Text others[] = {
      Text(kHost) + "/aweme/v1/web/comment/list/?aweme_id=11" + kSigned,
      Text(kHost) + "/aweme/v1/web/user/profile/other/?sec_user_id=MS4u" + kSigned,
      Text(kHost) + "/aweme/v1/web/mix/list/?sec_user_id=MS4u" + kSigned,
      Text(kHost) + "/video/11",
  };
  for (const Text& other : others) EXPECT_FALSE(IsAnySourceRequest(other)) << other;
}

TEST_F(ListingSourcesTest, AMixPagesByCursorInItsOrderAndDropsTheSignature) {
  session.Open(Text(kHost) + "/collection/9", {SourceKind::kMix, "9"});
  const Text first = Text(kHost) + "/aweme/v1/web/mix/aweme/?mix_id=9&cursor=0&count=10" + kSigned;
  Arrives(first, List({"x1", "x2"}, "cursor", 2, 1, true));
  ASSERT_TRUE(session.Paging());
  gui.AdvanceMs(3000);
  ASSERT_EQ(gui.sentFromPage.size(), 1u);
  EXPECT_EQ(gui.sentFromPage[0], Text(kHost) + "/aweme/v1/web/mix/aweme/?mix_id=9&cursor=2&count=10");
  // An answer carrying a max_cursor but no cursor does not move a mix on.
  Arrives(gui.sentFromPage[0] + kSigned,
          "{\"max_cursor\":99,\"has_more\":1,\"aweme_list\":[" + Post("x3", true) + "]}");
  EXPECT_EQ(Ids(), (std::vector<std::string>{"x1", "x2", "x3"}));
  EXPECT_FALSE(session.Paging()) << "a cursor that does not move ends the paging";
}

TEST_F(ListingSourcesTest, TheLikesPageByMaxCursor) {
  session.Open(Text(kHost) + "/user/self?showTab=like", {SourceKind::kLikes, ""});
  Arrives(Text(kHost) + "/aweme/v1/web/aweme/favorite/?sec_user_id=me&max_cursor=0&count=18" + kSigned,
          List({"l1"}, "max_cursor", 1700, 1));
  gui.AdvanceMs(3000);
  ASSERT_EQ(gui.sentFromPage.size(), 1u);
  EXPECT_EQ(QueryValue(gui.sentFromPage[0], "max_cursor"), "1700");
  EXPECT_EQ(QueryValue(gui.sentFromPage[0], "cursor"), std::nullopt);
}

TEST_F(ListingSourcesTest, OnePostIsOnePageWhateverItsAnswerSays) {
  session.Open(Text(kHost) + "/video/11", {SourceKind::kPost, "11"});
  const Text detail = Text(kHost) + "/aweme/v1/web/aweme/detail/?aweme_id=11" + kSigned;
  Arrives(detail, "{\"has_more\":1,\"cursor\":5,\"aweme_detail\":" + Post("11") + "}");
  Arrives(detail, "{\"aweme_detail\":" + Post("11") + "}");
  EXPECT_EQ(Ids(), (std::vector<std::string>{"11"}));
  EXPECT_FALSE(session.Paging());
  EXPECT_EQ(gui.scrolls, 0);
  gui.AdvanceMs(60000);
  EXPECT_TRUE(gui.sentFromPage.empty());
}

TEST_F(ListingSourcesTest, APastedLinkOpensAsTypedAndListsWhatItNames) {
  const Text h = kHost;
  const struct {
    Text pasted;
    Text opened;
    std::vector<std::string> ids;
  } cases[] = {
      {"看看这个作品 " + h + "/video/11?previous_page=app_code_link 复制此链接", h + "/video/11?previous_page=app_code_link",
       {"11"}},
      {h + "/note/12", h + "/note/12", {"12"}},
      {h + "/user/MS4u?modal_id=12", h + "/user/MS4u?modal_id=12", {"12"}},
      {"【合集】" + h + "/collection/9，", h + "/collection/9", {"x1"}},
      {h + "/user/MS4u", h + "/user/MS4u", {"h1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pasted);
    gui.openedAddresses.clear();
    gui.linkText = c.pasted;
    testing::ClickStart(gui, session);
    EXPECT_EQ(gui.linkText, c.opened);
    EXPECT_EQ(gui.openedAddresses, std::vector<Text>{c.opened});
    for (const PageRequest& request : EveryListRequest()) Arrives(request.address, request.body);
    EXPECT_EQ(Ids(), c.ids);
  }
}

TEST_F(ListingSourcesTest, TheOwnListItemsOpenTheirPageOnTheSite) {
  const struct {
    SourceKind kind;
    Text opened;
    std::string id;
  } cases[] = {
      {SourceKind::kLikes, Text(kHost) + "/user/self?showTab=like", "l1"},
      {SourceKind::kCollections, Text(kHost) + "/user/self?showTab=favorite_collection", "c1"},
  };
  for (const auto& c : cases) {
    gui.openedAddresses.clear();
    gui.list.AddRow({"1", "old", "x", ""});
    ListOwnList(gui.Ports(), session, c.kind, Text(kHost) + "/");
    EXPECT_EQ(gui.openedAddresses, std::vector<Text>{c.opened});
    for (const PageRequest& request : EveryListRequest()) Arrives(request.address, request.body);
    EXPECT_EQ(Ids(), std::vector<std::string>{c.id});
  }
  EXPECT_EQ(OwnListAddress(kHost, SourceKind::kLikes), Text(kHost) + "/user/self?showTab=like");
}

TEST_F(ListingSourcesTest, ASignInAtTheWallListsTheSameSourceAgain) {
  const Text page = Text(kHost) + "/collection/9";
  session.Open(page, {SourceKind::kMix, "9"});
  const Text first = Text(kHost) + "/aweme/v1/web/mix/aweme/?mix_id=9&cursor=0&count=10" + kSigned;
  Arrives(first, List({"x1"}, "cursor", 1, 1, true));
  // The next page comes without a list: paging is blocked and, nobody signed in, the wall shows.
  Arrives(Text(kHost) + "/aweme/v1/web/mix/aweme/?mix_id=9&cursor=1&count=10" + kSigned, "{\"status_code\":8}");
  gui.Settle();
  ASSERT_EQ(session.State(), ListingState::kAtLoginWall);
  gui.openedAddresses.clear();
  session.OnSignedIn();
  EXPECT_EQ(gui.openedAddresses, std::vector<Text>{page});
  Arrives(Text(kHost) + "/aweme/v1/web/aweme/post/?sec_user_id=MS4u&max_cursor=0" + kSigned,
          List({"h1"}, "max_cursor", 0, 0));
  Arrives(first, List({"x1", "x2"}, "cursor", 2, 0, true));
  EXPECT_EQ(Ids(), (std::vector<std::string>{"x1", "x2"}));
}

}  // namespace
}  // namespace tavrimo

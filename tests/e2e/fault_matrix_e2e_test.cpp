// The fault matrix end to end, through the window: list answers, short-link pages, redirect lookups and media that
// misbehave, addresses of other schemes, awkward titles and download runs that overlap. In every case the program
// must not crash or hang, must show the right message or status, must not report a file saved that was not, and
// must leave the other rows alone.
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QSignalSpy>
#include <QTableView>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <set>

#include "app/globals.h"
#include "e2e_app.h"
#include "platform/browser/chromium_browser.h"
#include "ui/main_window.h"
#include "ui/video_list_model.h"

namespace tavrimo::e2e {
namespace {

using fake::VideoPost;
using fake::Fault;

constexpr char kListPath[] = "/web/api/v2/aweme/post/";

Fault StatusFault(int status) {
  Fault fault;
  fault.kind = Fault::Kind::kStatus;
  fault.status = status;
  return fault;
}

Fault BodyFault(std::string body, std::string contentType, int status = 200) {
  Fault fault;
  fault.kind = Fault::Kind::kBody;
  fault.status = status;
  fault.body = std::move(body);
  fault.contentType = std::move(contentType);
  return fault;
}

Fault KindFault(Fault::Kind kind, std::string body = "") {
  Fault fault;
  fault.kind = kind;
  fault.body = std::move(body);
  fault.contentType = "video/mp4";
  return fault;
}

// A list answer of the service's shape: `before` (members ending in a comma) ahead of "aweme_list", one element per
// (title, second play address).
std::string ListBody(const std::vector<std::pair<std::string, std::string>>& videos, const std::string& before = "") {
  std::string json = "{" + before + "\"status_code\":0,\"aweme_list\":[";
  for (std::size_t i = 0; i < videos.size(); ++i) {
    json += (i ? "," : "") + std::string("{\"share_info\":{\"share_desc\":\"") + videos[i].first +
            "\"},\"video\":{\"play_addr\":{\"url_list\":[\"http://127.0.0.1:9/first\",\"" + videos[i].second +
            "\"]}}}";
  }
  return json + "]}";
}

std::vector<std::vector<std::string>> RowsOf(const std::vector<std::pair<std::string, std::string>>& videos) {
  std::vector<std::vector<std::string>> rows;
  for (std::size_t i = 0; i < videos.size(); ++i) {
    rows.push_back({std::to_string(i + 1), videos[i].first, videos[i].second, ""});
  }
  return rows;
}

// A listener that stands where an ftp:// address points and counts who connects.
class CountingListener {
 public:
  CountingListener() {
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        ++connections_;
        socket->write("220 ready\r\n");
        socket->disconnectFromHost();
      }
    });
  }
  bool Listening() const { return server_.isListening(); }
  std::string Address(const std::string& path) const {
    return "ftp://127.0.0.1:" + std::to_string(server_.serverPort()) + path;
  }
  int Connections() const { return connections_; }

 private:
  QTcpServer server_;
  int connections_ = 0;
};

// ---------------------------------------------------------------------------------------------------------------
// List answers: status codes, answers that are not the list, very large and very deep answers, declared charsets.

class ListAnswerFaultTest : public E2eTest {};

TEST_F(ListAnswerFaultTest, EveryAnswerEndsInTheRightRowsOrInParseFailed) {
  FakeUser user;
  user.videos = {VideoPost("fa1", "正常的一条", 10)};
  service.AddUser("3001", user);
  const std::vector<std::pair<std::string, std::string>> three = {
      {"第一条 🌅", "http://127.0.0.1:9/play/1"}, {"第二条", "http://127.0.0.1:9/play/2"}, {"第三条", "http://127.0.0.1:9/play/3"}};
  // "中文视频" and "标题" in GBK.
  const std::vector<std::pair<std::string, std::string>> gbk = {{"\xD6\xD0\xCE\xC4\xCA\xD3\xC6\xB5", "http://127.0.0.1:9/g/1"},
                                                                {"\xB1\xEA\xCC\xE2", "http://127.0.0.1:9/g/2"}};
  const std::vector<std::pair<std::string, std::string>> gbkAsUtf8 = {{"中文视频", "http://127.0.0.1:9/g/1"},
                                                                      {"标题", "http://127.0.0.1:9/g/2"}};
  const std::string deep = std::string(10000, '[') + std::string(10000, ']');
  std::string deepObject;
  for (int i = 0; i < 10000; ++i) deepObject += "{\"a\":";
  deepObject += "0" + std::string(10000, '}');
  const std::string padding(50u << 20, 'x');
  Fault drop = KindFault(Fault::Kind::kDropMidBody, ListBody(three));
  drop.contentType = "application/json";

  const struct {
    const char* name;
    Fault fault;
    bool parseFailed;                                  // "解析失败!" and no row
    std::vector<std::vector<std::string>> rows;        // otherwise exactly these rows
  } cases[] = {
      {"404", StatusFault(404), true, {}},
      {"500", StatusFault(500), true, {}},
      {"not JSON", BodyFault("this is not JSON at all {", "application/json"), true, {}},
      {"HTML error page",
       BodyFault("<!DOCTYPE html><html><head><title>502 Bad Gateway</title></head><body><h1>Bad Gateway</h1>"
                 "<p>nginx</p></body></html>",
                 "text/html"),
       true, {}},
      {"empty 200", BodyFault("", "application/json"), true, {}},
      {"dropped mid body", drop, true, {}},
      {"JSON without aweme_list", BodyFault("{\"status_code\":0,\"has_more\":false}", "application/json"), false, {}},
      {"empty aweme_list", BodyFault(ListBody({}), "application/json"), false, {}},
      {"50 MB answer", BodyFault(ListBody(three, "\"padding\":\"" + padding + "\","), "application/json"), false,
       RowsOf(three)},
      // Deeper than the JSON reader goes: refused like any unreadable answer, without harm.
      {"array nested 10,000 deep", BodyFault(ListBody(three, "\"deep\":" + deep + ","), "application/json"), true,
       {}},
      {"object nested 10,000 deep", BodyFault(ListBody(three, "\"deep\":" + deepObject + ","), "application/json"),
       true, {}},
      {"bogus charset",
       BodyFault(ListBody(three, "\"page\":\"<meta charset=\\\"x-no-such-charset\\\">\","), "text/html"), false,
       RowsOf(three)},
      {"overlong charset name",
       BodyFault(ListBody(three, "\"page\":\"<meta charset=\\\"" + std::string(600, 'z') + "\\\">\","), "text/html"),
       false, RowsOf(three)},
      {"empty charset", BodyFault(ListBody(three, "\"page\":\"<meta charset=\\\"\\\">\","), "text/html"), false,
       RowsOf(three)},
      {"GBK answer declaring gbk",
       BodyFault(ListBody(gbk, "\"page\":\"<meta http-equiv=\\\"Content-Type\\\" content=\\\"text/html; "
                               "charset=gbk\\\">\","),
                 "text/html"),
       false, RowsOf(gbkAsUtf8)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    service.ClearFaults();
    service.SetFault(kListPath, c.fault);
    const int listRequestsBefore = RequestsTo(kListPath);
    const std::size_t boxesBefore = boxes->WithText(kParseFailed).size();
    QElapsedTimer clock;
    clock.start();
    const std::uint64_t loadsBefore = Browser().LoadsFinished();
    const std::size_t logBefore = service.RequestLog().size();
    TypeLinkAndClickStart(TypedHomepageLink(service, "3001"));
    // The page's request and the program's own, then the program's answer handled. When they do not come, what the
    // browser and the service saw since the click tells where the road stopped.
    ASSERT_TRUE(ProcessEventsUntil([&] { return RequestsTo(kListPath) >= listRequestsBefore + 2; }, 60s))
        << "page " << Browser().PageAddress() << ", loads finished " << Browser().LoadsFinished() - loadsBefore
        << "; requests since the click:" << [&] {
             std::string seen;
             const std::vector<std::string> log = service.RequestLog();
             for (std::size_t i = logBefore; i < log.size(); ++i) seen += "\n  " + log[i].substr(0, 120);
             return seen;
           }();
    qint64 outcomeMs = -1;  // when the box or the last row appeared
    if (c.parseFailed) {
      ASSERT_TRUE(ProcessEventsUntil([&] { return boxes->WithText(kParseFailed).size() > boxesBefore; }, 60s))
          << "no \"解析失败!\" box";
      outcomeMs = clock.elapsed();
      EXPECT_TRUE(WaitForSettledRows(0));
    } else {
      const int rows = static_cast<int>(c.rows.size());
      if (rows > 0 && ProcessEventsUntil([&] { return Store().RowCount() >= rows; }, 60s)) outcomeMs = clock.elapsed();
      EXPECT_TRUE(WaitForSettledRows(static_cast<int>(c.rows.size()), 60s, 1000ms))
          << "rows: " << Store().RowCount();
      EXPECT_EQ(Cells(Rows()), c.rows);
    }
    ProcessEventsUntil([&] { return !boxes->AnyOpen(); }, 5s);
    EXPECT_EQ(boxes->WithText(kParseFailed).size(), boxesBefore + (c.parseFailed ? 1 : 0));
    EXPECT_EQ(boxes->Seen().size(), boxes->WithText(kParseFailed).size()) << "no other box";
    if (outcomeMs >= 0) {
      std::printf("list answer \"%s\": click to outcome %lld ms\n", c.name, static_cast<long long>(outcomeMs));
    }
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Short-link redirect pages: the first anchor written in double quotes is the homepage; anything else opens a blank
// page and says that no homepage link was found.

class ShortLinkPageFaultTest : public E2eTest {};

TEST_F(ShortLinkPageFaultTest, OnlyTheFirstDoubleQuotedAnchorIsOpened) {
  FakeUser first;
  first.videos = {VideoPost("sa1", "第一个用户", 10), VideoPost("sa2", "第一个用户的第二条", 10)};
  FakeUser second;
  second.videos = {VideoPost("sb1", "第二个用户", 10)};
  service.AddUser("3101", first);
  service.AddUser("3102", second);
  const std::string homeA = service.HomepageLink("3101");
  const std::string homeB = service.HomepageLink("3102");
  const struct {
    const char* name;
    Fault page;
    int rows;  // 0: nothing is opened
  } cases[] = {
      {"no anchor", BodyFault("<html><body>Moved somewhere.</body></html>", "text/html", 302), 0},
      {"anchor in single quotes", BodyFault("<html><body><a href='" + homeA + "'>here</a></body></html>", "text/html", 302),
       0},
      {"two anchors", BodyFault("<a href=\"" + homeA + "\">one</a> <a href=\"" + homeB + "\">two</a>", "text/html", 302),
       2},
      {"short link answering 404", StatusFault(404), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    service.ClearFaults();
    service.SetFault("/s/3101", c.page);
    const int homepagesBefore = RequestsTo("/share/user/");
    const std::size_t boxesBefore = boxes->Seen().size();
    const std::uint64_t loadsBefore = Browser().LoadsFinished();
    TypeLinkAndClickStart(service.ShortLink("3101"));
    if (c.rows > 0) {
      ASSERT_TRUE(WaitForSettledRows(c.rows)) << "rows: " << Store().RowCount();
      EXPECT_EQ(Cells(Rows()), Cells(ExpectedRows(first, service)));
      EXPECT_EQ(RequestsTo("/share/user/3101"), 1);
      EXPECT_EQ(RequestsTo("/share/user/3102"), 0) << "the second anchor was opened";
      EXPECT_EQ(boxes->Seen().size(), boxesBefore);
    } else {
      // The decision is made in the click: once its box is gone and the blank page has loaded, nothing else opens.
      ASSERT_TRUE(ProcessEventsUntil([&] { return boxes->Seen().size() > boxesBefore && !boxes->AnyOpen(); }, 30s));
      ASSERT_TRUE(ProcessEventsUntil([&] { return Browser().LoadsFinished() > loadsBefore && Browser().PageAddress() == "about:blank"; }, 30s));
      EXPECT_EQ(boxes->Seen().back().text, kNoHomepageLink);
      EXPECT_EQ(boxes->Seen().size(), boxesBefore + 1);
      EXPECT_EQ(RequestsTo("/share/user/"), homepagesBefore) << "a homepage was opened";
      EXPECT_EQ(Store().RowCount(), 0);
    }
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Download faults: one run over rows whose redirect lookups and media misbehave, between two rows that work.

class DownloadFaultTest : public E2eTest {
 protected:
  DownloadFaultTest() { usesDayFolder = true; }
  // One body at a time ("同时下载数" 1): these runs also check that no two bodies overlap.
  void SetUp() override {
    E2eTest::SetUp();
    UseDownloadSettings(OneBodyAtATime());
  }
};

struct RowCase {
  const char* name;
  std::function<void(FakeVideoService& service, const std::string& id, const CountingListener& ftp)> setUp;
  const char* finalStatus;
};

TEST_F(DownloadFaultTest, FailingRowsEndHonestlyAndTheOthersAreSaved) {
  CountingListener ftp;
  ASSERT_TRUE(ftp.Listening());
  // Each case sets every play address of its post, so that no other address of the post can stand in for it.
  auto ownPlay = [](FakeVideoService& s, const std::string& id) { s.SetEveryPlayAddress(id, s.OwnPlayAddress(id)); };
  auto playFault = [ownPlay](Fault fault) {
    return [ownPlay, fault](FakeVideoService& s, const std::string& id, const CountingListener&) {
      ownPlay(s, id);
      s.SetFault("/play/" + id, fault);
    };
  };
  auto mediaFault = [](Fault fault) {
    return [fault](FakeVideoService& s, const std::string& id, const CountingListener&) {
      s.SetFault("/media/" + id, fault);
    };
  };
  auto playAddress = [](std::function<std::string(const FakeVideoService&, const std::string&, const CountingListener&)>
                            address) {
    return [address](FakeVideoService& s, const std::string& id, const CountingListener& listener) {
      s.SetEveryPlayAddress(id, address(s, id, listener));
    };
  };
  auto location = [playFault](std::function<std::string(const FakeVideoService&, const std::string&,
                                                         const CountingListener&)> target) {
    return [playFault, target](FakeVideoService& s, const std::string& id, const CountingListener& listener) {
      playFault(KindFault(Fault::Kind::kLocation, target(s, id, listener)))(s, id, listener);
    };
  };
  auto mediaRedirect = [](std::function<std::string(const CountingListener&)> target) {
    return [target](FakeVideoService& s, const std::string& id, const CountingListener& listener) {
      s.SetFault("/media/" + id, KindFault(Fault::Kind::kLocation, target(listener)));
    };
  };
  Fault emptyOk = KindFault(Fault::Kind::kBody, "");
  emptyOk.status = 200;
  Fault shortBody = KindFault(Fault::Kind::kShortBody, FakeVideoService::MediaBytes("short", 300000));
  shortBody.missingBytes = 1;
  const RowCase rows[] = {
      {"works (first)", nullptr, kSaved},
      {"connection dropped mid media body",
       mediaFault(KindFault(Fault::Kind::kDropMidBody, FakeVideoService::MediaBytes("drop", 2000000))), kSaveFailed},
      {"media 404", mediaFault(StatusFault(404)), kSaveFailed},
      {"media 500", mediaFault(StatusFault(500)), kSaveFailed},
      {"redirect lookup 404", playFault(StatusFault(404)), kResolveFailed},
      {"redirect lookup 500", playFault(StatusFault(500)), kResolveFailed},
      {"media redirecting to itself", mediaFault(KindFault(Fault::Kind::kRedirectLoop)), kSaveFailed},
      // A play address that answers 2xx is the video itself; an empty one is no video.
      {"play address answering an empty 200", playFault(emptyOk), kSaveFailed},
      {"media body one byte short of its length", mediaFault(shortBody), kSaveFailed},
      {"play address file://", playAddress([](auto&, auto&, auto&) { return std::string("file:///etc/passwd"); }),
       kResolveFailed},
      {"play address ftp://", playAddress([](auto&, auto&, const CountingListener& f) { return f.Address("/p.mp4"); }),
       kResolveFailed},
      {"play address javascript:",
       playAddress([](auto&, auto&, auto&) { return std::string("javascript:alert(document.cookie)"); }),
       kResolveFailed},
      {"play address relative",
       playAddress([](auto&, const std::string& id, auto&) { return "/play/?video_id=" + id + "&line=0"; }),
       kResolveFailed},
      {"Location file://", location([](auto&, auto&, auto&) { return std::string("file:///etc/passwd"); }),
       kSaveFailed},
      {"Location ftp://", location([](auto&, auto&, const CountingListener& f) { return f.Address("/l.mp4"); }),
       kSaveFailed},
      {"Location javascript:", location([](auto&, auto&, auto&) { return std::string("javascript:alert(1)"); }),
       kSaveFailed},
      {"Location relative",
       location([](auto&, const std::string& id, auto&) { return "/media/" + id + ".mp4"; }), kSaved},
      {"media redirecting to file://", mediaRedirect([](auto&) { return std::string("file:///etc/passwd"); }),
       kSaveFailed},
      {"media redirecting to ftp://", mediaRedirect([](const CountingListener& f) { return f.Address("/m.mp4"); }),
       kSaveFailed},
      {"works (last)", nullptr, kSaved},
  };
  FakeUser user;
  std::map<std::string, std::string> expectedFiles;
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    FakeVideo video = VideoPost("fx" + std::to_string(i) + "_", "行" + std::to_string(i) + " " + rows[i].name,
                                200000 + 1000 * i);
    if (rows[i].finalStatus == std::string(kSaved)) {
      expectedFiles[*video.title + ".mp4"] = FakeVideoService::MediaBytes(video.id, video.mediaSize);
    }
    if (rows[i].setUp) rows[i].setUp(service, video.id, ftp);
    user.videos.push_back(video);
  }
  service.AddUser("3201", user);
  TypeLinkAndClickStart(service.ShortLink("3201"));
  ASSERT_TRUE(WaitForSettledRows(static_cast<int>(std::size(rows))));

  ASSERT_TRUE(DownloadAllAndWait(120s));
  std::vector<std::string> statuses = Statuses();
  ASSERT_EQ(statuses.size(), std::size(rows));
  for (std::size_t i = 0; i < std::size(rows); ++i) EXPECT_EQ(statuses[i], rows[i].finalStatus) << rows[i].name;
  EXPECT_EQ(DayFiles(), expectedFiles) << "only the rows that say so were saved, whole";
  EXPECT_EQ(ftp.Connections(), 0) << "an ftp:// address was fetched";
  EXPECT_EQ(service.MaxConcurrentMedia(), 1);
  std::vector<SeenBox> done = boxes->WithPrefix(kDonePrefix);
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].text, "下载完成,一共下载了" + std::to_string(expectedFiles.size()) + "个视频.");
}

// ---------------------------------------------------------------------------------------------------------------
// Preview of rows whose redirect lookup fails or leads elsewhere than http(s): the player window opens with the
// row's title, and the player is never handed an address of another scheme that the service chose.

class PreviewFaultTest : public E2eTest {};

TEST_F(PreviewFaultTest, PlayerIsNeverGivenAnAddressOfAnotherSchemeThanHttp) {
  CountingListener ftp;
  ASSERT_TRUE(ftp.Listening());
  const struct {
    const char* name;
    std::optional<Fault> playFault;           // on the row's own play address
    std::optional<std::string> playAddress;   // the listed address itself, instead of the own play address
  } cases[] = {
      {"lookup answering 404", StatusFault(404), std::nullopt},
      {"lookup answering 200 without Location", KindFault(Fault::Kind::kNoLocation), std::nullopt},
      {"play address file://", std::nullopt, std::string("file:///etc/passwd")},
      {"Location file://", KindFault(Fault::Kind::kLocation, "file:///etc/passwd"), std::nullopt},
      {"Location ftp://", KindFault(Fault::Kind::kLocation, ftp.Address("/clip.mp4")), std::nullopt},
      {"Location javascript:", KindFault(Fault::Kind::kLocation, "javascript:alert(1)"), std::nullopt},
      {"Location data:", KindFault(Fault::Kind::kLocation, "data:video/mp4;base64,AAAAIGZ0eXBpc29t"), std::nullopt},
      {"Location a bare path", KindFault(Fault::Kind::kLocation, "/etc/passwd"), std::nullopt},
  };
  FakeUser user;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const std::string id = "pf" + std::to_string(i) + "_";
    user.videos.push_back(VideoPost(id, std::string("预览 ") + cases[i].name, 1000));
    service.SetPlayAddress(id, cases[i].playAddress.value_or(service.OwnPlayAddress(id)));
    if (cases[i].playFault) service.SetFault("/play/" + id, *cases[i].playFault);
  }
  service.AddUser("3501", user);
  TypeLinkAndClickStart(service.ShortLink("3501"));
  ASSERT_TRUE(WaitForSettledRows(static_cast<int>(std::size(cases))));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    SelectRow(static_cast<int>(i));
    ASSERT_EQ(Store().SelectedRow(), static_cast<int>(i));
    PlayerVisit visit = PreviewAndClose(false);
    EXPECT_TRUE(visit.opened);
    EXPECT_EQ(visit.caption, *user.videos[i].title);
    const QUrl source(QString::fromStdString(visit.source));
    EXPECT_TRUE(source.isEmpty() || source.scheme() == QStringLiteral("http") ||
                source.scheme() == QStringLiteral("https"))
        << "the player was handed " << visit.source << " (URL property " << visit.url << ")";
  }
  // Each player window has opened and closed, and its source is checked above: a player handed the ftp:// address
  // is what would have connected.
  EXPECT_EQ(ftp.Connections(), 0);
  EXPECT_TRUE(boxes->Seen().empty());
}

// ---------------------------------------------------------------------------------------------------------------
// Titles as file names: only the nine characters go, names are fitted to the file system and never collide or
// leave today's folder.

TEST_F(DownloadFaultTest, AwkwardTitlesAreSavedUnderFittedDistinctNamesInsideTodaysFolder) {
  std::string threeHundred;
  for (int i = 0; i < 100; ++i) threeHundred += "长";  // 300 bytes
  std::string fitted;
  for (int i = 0; i < 83; ++i) fitted += "长";  // 249 bytes: the most whole characters beside ".mp4" in 255
  FakeUser user;
  user.videos = {VideoPost("ti0", "\\/:*?\"<>|", 1001),
                 VideoPost("ti1", "行一\n行二\r\t控制\x01\x1f字符", 1002),
                 VideoPost("ti2", threeHundred, 1003),
                 VideoPost("ti3", "同名视频", 1004),
                 VideoPost("ti4", "同名视频", 1005),
                 VideoPost("ti5", "../../逃逸", 1006),
                 VideoPost("ti6", "..", 1007)};
  service.AddUser("3301", user);
  TypeLinkAndClickStart(service.ShortLink("3301"));
  ASSERT_TRUE(WaitForSettledRows(7));
  ASSERT_TRUE(DownloadAllAndWait(60s));

  EXPECT_EQ(Statuses(), std::vector<std::string>(7, kSaved));
  auto bytes = [&](int i) { return FakeVideoService::MediaBytes(user.videos[i].id, user.videos[i].mediaSize); };
  std::map<std::string, std::string> files = DayFiles();
  // A title that cleans to nothing, or to dots alone, is named by its row number, never hidden; control characters
  // and line breaks become one space.
  const std::map<std::string, std::string> fixed = {{std::string(kBlankTitleNote) + "1.mp4", bytes(0)},
                                                    {"行一 行二 控制 字符.mp4", bytes(1)},
                                                    {fitted + ".mp4", bytes(2)},
                                                    {"逃逸.mp4", bytes(5)},
                                                    {std::string(kBlankTitleNote) + "7.mp4", bytes(6)}};
  for (const auto& [name, content] : fixed) {
    ASSERT_EQ(files.count(name), 1u) << name;
    EXPECT_EQ(files[name], content) << name;
  }
  // The two equal titles: both videos kept, the first listed under the title and the second numbered.
  ASSERT_EQ(files.count("同名视频.mp4"), 1u);
  ASSERT_EQ(files.count("同名视频 (2).mp4"), 1u);
  EXPECT_TRUE(files["同名视频.mp4"] == bytes(3));
  EXPECT_TRUE(files["同名视频 (2).mp4"] == bytes(4));
  EXPECT_EQ(files.size(), 7u);
  namespace fs = std::filesystem;
  const fs::path runDirectory = fs::path(DayFolder()).parent_path();
  EXPECT_FALSE(fs::exists(runDirectory / "逃逸.mp4"));
  EXPECT_FALSE(fs::exists(runDirectory.parent_path() / "逃逸.mp4"));
}

// ---------------------------------------------------------------------------------------------------------------
// "全部下载" chosen again just as the first run's last task is finishing: either refused while the pool still
// runs, or a second whole run once it has closed; never a hang, a lost row or two bodies at once.

TEST_F(DownloadFaultTest, DownloadAllChosenAgainAsTheLastTaskFinishes) {
  FakeUser user;
  user.videos = {VideoPost("ag1", "再来一次一", 300000), VideoPost("ag2", "再来一次二", 300000),
                 VideoPost("ag3", "再来一次三", 300000)};
  service.AddUser("3401", user);
  TypeLinkAndClickStart(service.ShortLink("3401"));
  ASSERT_TRUE(WaitForSettledRows(3));
  const struct {
    const char* name;
    const char* lastRowStatus;  // choose again when the last row shows this
    int delayMs;
  } moments[] = {{"while the last body downloads", "正在下载!", 0},
                 {"as the last row is saved", kSaved, 0},
                 {"20 ms after the last row is saved", kSaved, 20},
                 {"60 ms after the last row is saved", kSaved, 60}};
  for (const auto& moment : moments) {
    SCOPED_TRACE(moment.name);
    RemoveDayFolder();
    for (int row = 0; row < 3; ++row) Store().SetCellText(row, 3, "");
    // The view has caught up with the emptied statuses, so no earlier change reaches the watcher below.
    ASSERT_TRUE(ProcessEventsUntil(
        [this] {
          for (int row = 0; row < 3; ++row) {
            if (!Window().VideoList()->data(Window().VideoList()->index(row, 3)).toString().isEmpty()) return false;
          }
          return true;
        },
        5s));
    const int mediaBefore = service.MediaRequestsStarted();
    const std::size_t doneBefore = boxes->WithPrefix(kDonePrefix).size();
    const std::size_t refusedBefore = boxes->WithText(kPoolRefused).size();
    bool chosenAgain = false;
    QMetaObject::Connection watch = QObject::connect(
        Window().VideoList(), &QAbstractItemModel::dataChanged, [&](const QModelIndex& cell) {
          // Model updates can arrive after the store has moved on (a loaded machine): a status that went by
          // unseen counts as reached once the row is saved, so the second choice always happens.
          const Text status = Store().CellText(2, 3);
          if (chosenAgain || cell.row() != 2 || (status != moment.lastRowStatus && status != kSaved)) return;
          chosenAgain = true;
          QTimer::singleShot(moment.delayMs, [this] { Window().onDownloadAllChosen(); });
        });
    ChooseMenuItem("全部下载");
    ASSERT_TRUE(ProcessEventsUntil(
        [&] {
          std::size_t done = boxes->WithPrefix(kDonePrefix).size() - doneBefore;
          std::size_t refused = boxes->WithText(kPoolRefused).size() - refusedBefore;
          return chosenAgain && done + refused >= 2 && !boxes->AnyOpen() && DownloadPool->State() == kStopped;
        },
        60s))
        << "chosen again " << chosenAgain << ", done boxes " << boxes->WithPrefix(kDonePrefix).size() - doneBefore
        << ", refused boxes " << boxes->WithText(kPoolRefused).size() - refusedBefore << ", a box open "
        << boxes->AnyOpen() << ", pool state " << DownloadPool->State() << ", busy " << DownloadPool->BusyCount()
        << ", queued " << DownloadPool->QueuedCount() << ", workers " << DownloadPool->WorkerCount()
        << ", statuses " << ::testing::PrintToString(Statuses());
    QObject::disconnect(watch);
    const std::size_t done = boxes->WithPrefix(kDonePrefix).size() - doneBefore;
    const std::size_t refused = boxes->WithText(kPoolRefused).size() - refusedBefore;
    const int media = service.MediaRequestsStarted() - mediaBefore;
    // A second run that starts finds every post saved by the first: it fetches nothing and marks the rows.
    EXPECT_EQ(media, 3);
    if (refused == 1) {
      EXPECT_EQ(done, 1u);
      EXPECT_EQ(Statuses(), std::vector<std::string>(3, kSaved));
    } else {
      EXPECT_EQ(done, 2u) << "the second choice neither refused nor completed";
      // The two runs' coordinators end on threads of their own: the second run's box may come before the first's.
      std::vector<std::string> texts;
      const std::vector<SeenBox> all = boxes->WithPrefix(kDonePrefix);
      for (std::size_t i = doneBefore; i < all.size(); ++i) texts.push_back(all[i].text);
      std::sort(texts.begin(), texts.end());
      EXPECT_EQ(texts, (std::vector<std::string>{"下载完成,一共下载了0个视频.\n跳过3个已下载的作品",
                                                 "下载完成,一共下载了3个视频."}));
      EXPECT_EQ(Statuses(), std::vector<std::string>(3, "已下载"));
    }
    std::printf("chosen again %s: %s\n", moment.name, refused == 1 ? "refused" : "ran a second time");
    EXPECT_EQ(DayFiles().size(), 3u);
    EXPECT_EQ(service.MaxConcurrentMedia(), 1);
  }
}

// A new listing while a run downloads: the list is emptied and refilled with another user's rows under the running
// tasks. Whatever the tasks then do, a file must hold the video its name says, and a row may say "下载成功!" only
// when its own video was saved.
TEST_F(DownloadFaultTest, ListingAgainDuringARunNeverSavesOneVideoUnderAnothersTitle) {
  FakeUser first;
  FakeUser second;
  std::map<std::string, std::string> bytesByTitle;
  for (int i = 0; i < 3; ++i) {
    FakeVideo a = VideoPost("rl_a" + std::to_string(i), "先列出的" + std::to_string(i), 300000);
    FakeVideo b = VideoPost("rl_b" + std::to_string(i), "后列出的" + std::to_string(i), 300000);
    Fault slow;
    slow.kind = Fault::Kind::kTrickle;
    slow.contentType = "video/mp4";
    slow.body = FakeVideoService::MediaBytes(a.id, a.mediaSize);
    slow.pieceBytes = 30000;
    slow.stallMs = 50;
    service.SetFault("/media/" + a.id, slow);
    bytesByTitle[*a.title] = FakeVideoService::MediaBytes(a.id, a.mediaSize);
    bytesByTitle[*b.title] = FakeVideoService::MediaBytes(b.id, b.mediaSize);
    first.videos.push_back(a);
    second.videos.push_back(b);
  }
  service.AddUser("3601", first);
  service.AddUser("3602", second);
  TypeLinkAndClickStart(service.ShortLink("3601"));
  ASSERT_TRUE(WaitForSettledRows(3));
  ChooseMenuItem("全部下载");
  ASSERT_TRUE(ProcessEventsUntil([&] { return Store().CellText(0, 3) == "正在下载!"; }, 30s));

  TypeLinkAndClickStart(service.ShortLink("3602"));
  ASSERT_TRUE(ProcessEventsUntil([&] { return !boxes->WithPrefix(kDonePrefix).empty() && !boxes->AnyOpen(); }, 60s));
  ASSERT_TRUE(WaitForPoolStopped(10s));
  // The run's tasks give up once the list is another listing's, so on a busy machine the run may end before the
  // second listing has brought its rows in: they are waited for, not read as they happen to be.
  ASSERT_TRUE(WaitForSettledRows(3)) << "rows: " << Store().RowCount();
  const std::map<std::string, std::string> files = DayFiles();
  // How many were saved is what the run itself reports; every file is then checked.
  EXPECT_EQ(boxes->WithPrefix(kDonePrefix).back().text, kDonePrefix + std::to_string(files.size()) + "个视频.");
  for (const auto& [name, content] : files) {
    ASSERT_GT(name.size(), 4u);
    const std::string title = name.substr(0, name.size() - 4);
    ASSERT_EQ(bytesByTitle.count(title), 1u) << name;
    EXPECT_TRUE(content == bytesByTitle[title]) << name << " holds another video's bytes";
  }
  for (int row = 0; row < 3; ++row) {
    const VideoRow shown = Store().Row(row);
    if (shown.status == kSaved) {
      EXPECT_EQ(files.count(shown.title + ".mp4"), 1u) << "row " << row << " says saved";
      EXPECT_TRUE(files.count(shown.title + ".mp4") == 0 || files.at(shown.title + ".mp4") == bytesByTitle[shown.title])
          << "row " << row << " (" << shown.title << ") says saved, but its file holds another video";
    }
  }
  std::printf("after listing again mid-run: statuses");
  for (const std::string& status : Statuses()) std::printf(" [%s]", status.c_str());
  std::printf(", %zu files:", files.size());
  for (const auto& file : files) std::printf(" [%s]", file.first.c_str());
  std::printf("\n");
}

// "全部下载" on an empty list: nothing runs and the box says none were downloaded.
// "全部下载" on an empty list is greyed out: choosing it starts no run and shows no box.
TEST_F(DownloadFaultTest, DownloadAllOnAnEmptyListIsGreyedOut) {
  ASSERT_EQ(Store().RowCount(), 0);
  ASSERT_TRUE(TriggerGreyedMenuItem("全部下载"));
  ProcessEventsUntil([this] { return !boxes->Seen().empty(); }, 2s);
  EXPECT_TRUE(boxes->Seen().empty()) << boxes->Seen().front().text;
  EXPECT_EQ(DownloadPool->State(), kStopped);
  EXPECT_EQ(service.MediaRequestsStarted(), 0);
  EXPECT_TRUE(DayFiles().empty());
}

}  // namespace
}  // namespace tavrimo::e2e

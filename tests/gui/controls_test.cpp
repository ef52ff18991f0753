// The platform controls against a local web server: the hidden browser reports every request of a page without
// holding it up, and the player plays the address it is given by itself.
#include <gtest/gtest.h>
#include <httplib.h>

#include <QDir>
#include <QMediaPlayer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <atomic>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "fixtures/test_clip.h"
#include "gui_test_support.h"
#include "platform/gui/browser_control.h"
#include "platform/gui/player_control.h"
#include "ui/main_window.h"

namespace tavrimo {
namespace {

using namespace std::chrono_literals;
using testing::ProcessEventsUntil;

// An HTTP server on 127.0.0.1 with an ephemeral port, running on its own thread.
class LocalServer {
 public:
  LocalServer() = default;
  ~LocalServer() { Stop(); }
  httplib::Server& Routes() { return server_; }
  bool Start() {
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) return false;
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    for (int i = 0; i < 500 && !server_.is_running(); ++i) std::this_thread::sleep_for(10ms);
    return server_.is_running();
  }
  void Stop() {
    server_.stop();
    if (thread_.joinable()) thread_.join();
  }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
};

constexpr char kHomepage[] = R"(<!doctype html><html><head><title>loading</title></head><body>
<script>
  var request = new XMLHttpRequest();
  request.onload = function () { document.title = 'answered:' + request.responseText; };
  request.open('GET', '/web/api/v2/aweme/post/?user_id=1234567890&count=21&_signature=ab%2Fcd_EF');
  request.send();
</script></body></html>)";

TEST(BrowserControl, ReportsEveryRequestOfThePageOnTheGuiThreadWithoutHoldingItUp) {
  LocalServer server;
  std::atomic<int> listRequests{0};
  server.Routes().Get("/share/user/1234567890", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(kHomepage, "text/html");
  });
  server.Routes().Get("/web/api/v2/aweme/post/", [&](const httplib::Request&, httplib::Response& response) {
    listRequests.fetch_add(1);
    response.set_content("ok", "text/plain");
  });
  ASSERT_TRUE(server.Start());

  VideoListStore store;
  MainWindow window(store);
  std::vector<Text> reported;
  bool allOnGuiThread = true;
  window.onBrowserRequest = [&](const Text& address) {
    allOnGuiThread = allOnGuiThread && QThread::currentThread() == window.thread();
    reported.push_back(address);
  };
  window.show();

  BrowserControl* browser = window.Browser();
  const std::string homepage = server.Url("/share/user/1234567890?share_type=link");
  const std::string signedRequest = server.Url("/web/api/v2/aweme/post/?user_id=1234567890&count=21&_signature=ab%2Fcd_EF");
  browser->OpenAddress(QString::fromStdString(homepage));
  QWebEnginePage* page = browser->View()->page();
  ASSERT_TRUE(ProcessEventsUntil([&] { return page->title().startsWith(QStringLiteral("answered:")); }, 60s))
      << page->title().toStdString();
  ProcessEventsUntil([&] { return std::count(reported.begin(), reported.end(), signedRequest) > 0; }, 10s);

  // The page's own request went through unchanged and got the server's answer.
  EXPECT_EQ(page->title().toStdString(), "answered:ok");
  EXPECT_EQ(listRequests.load(), 1);
  EXPECT_TRUE(allOnGuiThread);
  ASSERT_FALSE(reported.empty());
  EXPECT_EQ(reported.front(), homepage);
  EXPECT_EQ(std::count(reported.begin(), reported.end(), signedRequest), 1) << "full address text, as requested";
}

TEST(BrowserControl, UsesItsOwnOffTheRecordProfile) {
  BrowserControl browser;
  QWebEngineProfile* profile = browser.View()->page()->profile();
  EXPECT_TRUE(profile->isOffTheRecord());
  EXPECT_NE(profile, QWebEngineProfile::defaultProfile());
  EXPECT_EQ(profile->persistentCookiesPolicy(), QWebEngineProfile::NoPersistentCookies);
  browser.OpenAddress(QString());  // nothing to open: nothing happens
  EXPECT_TRUE(browser.View()->url().isEmpty());
}

// The bytes of the test clip made in directory; empty when ffmpeg is missing or fails.
QByteArray TestClipBytes(const QTemporaryDir& directory) {
  QFile file(QString::fromStdString(testing::MakeTestClip(directory.path().toStdString())));
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(PlayerControl, PlaysTheAddressItIsGivenByItself) {
  QTemporaryDir directory;
  QByteArray clip = TestClipBytes(directory);
  if (clip.isEmpty()) GTEST_SKIP() << "ffmpeg is missing or could not make the test clip";
  LocalServer server;
  server.Routes().Get("/media/clip.mp4", [&](const httplib::Request&, httplib::Response& response) {
    response.set_content(clip.constData(), static_cast<std::size_t>(clip.size()), "video/mp4");
  });
  ASSERT_TRUE(server.Start());

  PlayerControl player;
  player.resize(320, 440);
  player.show();
  const QString address = QString::fromStdString(server.Url("/media/clip.mp4"));
  player.SetUrl(address);
  EXPECT_EQ(player.Url(), address);
  EXPECT_EQ(player.Player()->source(), QUrl(address));
  ASSERT_TRUE(ProcessEventsUntil([&] { return player.Player()->position() > 0; }, 60s))
      << "status " << player.Player()->mediaStatus() << ", error " << player.Player()->errorString().toStdString();
  EXPECT_EQ(player.Player()->playbackState(), QMediaPlayer::PlayingState);

  player.SetUrl(QString());
  EXPECT_TRUE(player.Player()->source().isEmpty());
  EXPECT_EQ(player.Player()->playbackState(), QMediaPlayer::StoppedState);
}

}  // namespace
}  // namespace tavrimo

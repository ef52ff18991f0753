// The platform controls against a local web server: the hidden browser reports every request of a page without
// holding it up, and the player plays the address it is given by itself.
#include <gtest/gtest.h>
#include <httplib.h>

#include <QDir>
#include <QMediaPlayer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "fixtures/test_clip.h"
#include "gui_test_support.h"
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

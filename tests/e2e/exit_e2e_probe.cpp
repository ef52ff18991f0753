// Test-only build of the program for the end-to-end exit test: the real start and end sequences, with a hook that
// lists the fake service's videos through the window, chooses "全部下载" on media that trickles in, and closes the
// main window while the run is going.
// Usage: tavrimo_e2e_exit_probe started|body|second-body
//   started      close as soon as the download pool runs
//   body         close while the first video body is coming
//   second-body  close while a later video body is coming, after one video was saved
#include <QAction>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>
#include <cstring>

#include "app/app_shell.h"
#include "app/globals.h"
#include "app/qt_program.h"
#include "fake_service/fake_video_service.h"
#include "ui/main_window.h"
#include "ui/video_list_model.h"

namespace {

using tavrimo::fake::FakeUser;
using tavrimo::fake::FakeVideo;
using tavrimo::fake::FakeVideoService;
using tavrimo::fake::Fault;
using tavrimo::fake::VideoPost;

constexpr int kVideos = 4;
constexpr char kUserId[] = "5001";

// Four videos whose bodies come in 16 KB pieces 40 ms apart: about a second each.
void ServeSlowVideos(FakeVideoService& service) {
  FakeUser user;
  for (int i = 0; i < kVideos; ++i) {
    FakeVideo video = VideoPost("exit" + std::to_string(i), "退出测试" + std::to_string(i), 400000);
    Fault slow;
    slow.kind = Fault::Kind::kTrickle;
    slow.contentType = "video/mp4";
    slow.body = FakeVideoService::MediaBytes(video.id, video.mediaSize);
    slow.pieceBytes = 16384;
    slow.stallMs = 40;
    service.SetFault("/media/" + video.id, slow);
    user.videos.push_back(video);
  }
  service.AddUser(kUserId, user);
}

int CountStatus(tavrimo::VideoListView& list, const char* status) {
  int count = 0;
  for (int row = 0; row < list.RowCount(); ++row) count += list.CellText(row, 3) == status ? 1 : 0;
  return count;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string moment = argc > 1 ? argv[1] : "body";
  // Lives until the process ends; its threads are cut off with the program's.
  auto* service = new FakeVideoService();
  ServeSlowVideos(*service);
  if (!service->Start()) {
    std::printf("fake-service-failed\n");
    return 2;
  }

  tavrimo::ShellTestHooks hooks;
  hooks.mainWindowShown = [service, moment](tavrimo::MainWindow& window, tavrimo::QtProgram& program) {
    window.HomepageLinkEdit()->setText(QString::fromStdString(service->ShortLink(kUserId)));
    QTimer::singleShot(0, &window, [&window] { window.StartButton()->click(); });
    auto* clock = new QElapsedTimer();
    clock->start();
    auto* poll = new QTimer(&window);
    poll->setInterval(20);
    auto stage = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, &window, [&window, &program, service, moment, poll, clock, stage] {
      tavrimo::VideoListView& list = program.VideoList();
      // "全部下载" acts once the window shows the rows, as a person sees them.
      if (*stage == 0 && list.RowCount() == kVideos && window.VideoList()->rowCount() == kVideos) {
        std::printf("rows=%d\n", list.RowCount());
        for (QAction* action : window.PopupMenu()->actions()) {
          if (action->text() == QStringLiteral("全部下载")) action->trigger();
        }
        *stage = 1;
      }
      bool running = tavrimo::DownloadPool->State() == tavrimo::kRunning;
      bool bodyComing = service->MediaRequestsStarted() >= 1 && CountStatus(list, "正在下载!") >= 1;
      bool closeNow = *stage == 1 && running &&
                      (moment == "started" ||
                       (moment == "body" && bodyComing) ||
                       (moment == "second-body" && bodyComing && CountStatus(list, "下载成功!") >= 1));
      if (closeNow || clock->elapsed() > 60000) {
        std::printf("downloads-running=%d\n", closeNow ? 1 : 0);
        std::printf("saved-before-close=%d\n", CountStatus(list, "下载成功!"));
        std::fflush(stdout);
        poll->stop();
        window.close();
        // A close during a run asks first; the person answers "是".
        auto* answer = new QTimer(&window);
        answer->setInterval(10);
        QObject::connect(answer, &QTimer::timeout, &window, [&window, answer] {
          QMessageBox* question = window.CloseQuestion();
          if (question == nullptr || !question->isVisible()) return;
          answer->stop();
          question->button(QMessageBox::Yes)->click();
        });
        answer->start();
      }
    });
    poll->start();
  };
  tavrimo::RunApplication(argc, argv, &hooks);
}

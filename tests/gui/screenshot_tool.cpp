// Takes PNG screenshots of the windows, skinned, with a few sample rows in the list (scripts/screenshots.sh).
// Usage: tavrimo_screenshots OUTPUT_DIRECTORY [CLIP]   (CLIP: a video file the player window shows a frame of)
#include <QApplication>
#include <QDir>
#include <QItemSelectionModel>
#include <QElapsedTimer>
#include <QMediaPlayer>
#include <QUrl>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

#include "runtime/video_list_store.h"
#include "ui/about_window.h"
#include "platform/gui/player_control.h"
#include "ui/main_window.h"
#include "ui/player_window.h"
#include "ui/settings_window.h"
#include "ui/video_list_model.h"
#include "ui/skin_installer.h"

namespace {

void Settle() {
  for (int i = 0; i < 20; ++i) QApplication::processEvents();
}

// On a real display (e.g. Xvfb) the screen's pixels are taken, so a playing video shows; elsewhere the widget is
// rendered by itself.
QPixmap Picture(QWidget& window) {
  QScreen* screen = window.screen();
  if (QGuiApplication::platformName() == QStringLiteral("xcb") && screen != nullptr) {
    QRect area = window.frameGeometry();
    return screen->grabWindow(0, area.x(), area.y(), area.width(), area.height());
  }
  return window.grab();
}

bool Save(QWidget& window, const QDir& directory, const char* name) {
  window.show();
  window.raise();
  Settle();
  QString path = directory.filePath(QString::fromLatin1(name));
  bool saved = Picture(window).save(path, "PNG");
  std::printf("%s %s\n", saved ? "wrote" : "FAILED", qPrintable(path));
  return saved;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: %s OUTPUT_DIRECTORY [CLIP]\n", argv[0]);
    return 2;
  }
  QDir output(QString::fromLocal8Bit(argv[1]));
  QTemporaryDir skinDirectory;
  if (!skinDirectory.isValid() || tavrimo::InstallSkinIn(skinDirectory.path()).kitResult != 1) {
    std::fprintf(stderr, "the skin could not be installed\n");
    return 1;
  }

  tavrimo::VideoListStore store;
  const char* titles[] = {"海边的日落延时摄影", "周末做一道红烧肉", "城市夜景航拍", "[标题为空]",
                          "小猫第一次见到雪"};
  for (int i = 0; i < 5; ++i) {
    int row = store.AppendRow();
    store.SetCellText(row, 0, std::to_string(row + 1));
    store.SetCellText(row, 1, titles[i]);
    store.SetCellText(row, 2, "http://127.0.0.1:8080/play/?video_id=v0" + std::to_string(200 + i) + "&ratio=720p");
  }
  store.SetCellText(0, 3, "下载成功!");
  store.SetCellText(1, 3, "下载成功!");
  store.SetCellText(2, 3, "正在下载!");
  store.SetCellText(3, 3, "下载开始");
  store.SetCellText(4, 3, "等待中");

  bool ok = true;
  tavrimo::MainWindow main(store);
  main.show();
  Settle();
  main.VideoListView()->selectRow(2);
  main.ShowActivity(QStringLiteral("获取完成，共5个作品"));
  ok &= Save(main, output, "main_window.png");

  // The popup menu over the list, drawn into the main window's picture where a right click would open it.
  QMenu* menu = main.PopupMenu();
  menu->popup(main.mapToGlobal(QPoint(230, 60)));
  Settle();
  QPixmap withMenu = main.grab();
  {
    QPainter painter(&withMenu);
    painter.drawPixmap(QPoint(230, 60), menu->grab());
  }
  menu->hide();
  QString menuPath = output.filePath(QStringLiteral("main_window_menu.png"));
  ok &= withMenu.save(menuPath, "PNG");
  std::printf("wrote %s\n", qPrintable(menuPath));

  // The same list in a maximised window, several rows selected: the list takes the room.
  {
    tavrimo::MainWindow maximized(store);
    maximized.showMaximized();
    Settle();
    QElapsedTimer waited;
    waited.start();
    const QRect screenArea = maximized.screen()->availableGeometry();
    while (maximized.frameGeometry().size() != screenArea.size() && waited.elapsed() < 2000) {
      QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    // Without a window manager (a bare Xvfb) nothing maximises a window: it is given the screen's free area itself.
    if (maximized.frameGeometry().size() != screenArea.size()) {
      maximized.setGeometry(screenArea);
      Settle();
    }
    // A run under way: its progress beside the name in the title and in the status line; the title column wide.
    store.SetCellText(1, 1, "周末做一道红烧肉，从选肉、焯水到收汁的每一步都拍下来了，跟着做一次就会 #家常菜 #美食教程");
    store.SetRunProgress(2, 5);
    Settle();
    maximized.VideoListView()->selectRow(1);
    maximized.VideoListView()->selectionModel()->select(
        maximized.VideoList()->index(3, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    ok &= Save(maximized, output, "main_window_maximized.png");
    store.SetRunProgress(0, 0);
    store.SetCellText(1, 1, titles[1]);
  }

  {
    tavrimo::DownloadSettings settings;
    settings.nameTemplate = "{date}/{title}_{n}";
    tavrimo::SettingsWindow settingsWindow(settings, QStringLiteral("/home/user/Videos/Tavrimo"), nullptr, &main);
    ok &= Save(settingsWindow, output, "settings_window.png");
  }

  // Titles with emoji, as the service's posts often have: they show only with a colour emoji font installed.
  tavrimo::VideoListStore emojiStore;
  const char* emojiTitles[] = {"周末去海边看日落🌅 #旅行", "家常红烧肉的做法，简单又好吃😋", "猫咪的一天 🐱",
                               "城市夜景延时摄影✨🌃"};
  for (const char* title : emojiTitles) {
    int row = emojiStore.AppendRow();
    emojiStore.SetCellText(row, 0, std::to_string(row + 1));
    emojiStore.SetCellText(row, 1, title);
    emojiStore.SetCellText(row, 2, "http://127.0.0.1:8080/play/?video_id=v0" + std::to_string(300 + row) + "&ratio=720p");
    emojiStore.SetCellText(row, 3, "下载成功!");
  }
  {
    tavrimo::MainWindow emojiWindow(emojiStore);
    ok &= Save(emojiWindow, output, "emoji_titles.png");
  }

  tavrimo::AboutWindow about(&main);
  ok &= Save(about, output, "about_window.png");
  about.hide();

  tavrimo::PlayerWindow player(&main);
  player.setWindowTitle(QString::fromUtf8(titles[0]));
  if (argc == 3) {
    player.show();
    QMediaPlayer* media = player.Player()->Player();
    player.Player()->SetUrl(QUrl::fromLocalFile(QString::fromLocal8Bit(argv[2])).toString());
    QElapsedTimer waited;
    waited.start();
    while (media->position() < 800 && waited.elapsed() < 20000) QApplication::processEvents(QEventLoop::AllEvents, 20);
    media->pause();
    QElapsedTimer shown;  // let the paused frame reach the screen
    shown.start();
    while (shown.elapsed() < 500) QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  ok &= Save(player, output, "player_window.png");
  return ok ? 0 : 1;
}

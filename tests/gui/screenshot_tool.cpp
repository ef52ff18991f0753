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
#include <QRadioButton>
#include <QScreen>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>

#include "runtime/video_list_store.h"
#include "ui/about_window.h"
#include "ui/first_sync_dialog.h"
#include "ui/follow_table_model.h"
#include "ui/follow_window.h"
#include "platform/gui/player_control.h"
#include "ui/main_window.h"
#include "ui/filter_bar.h"
#include "ui/video_list_proxy.h"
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
    // What a listed post brings: its date, length and likes fill the columns after the designed four.
    tavrimo::PostMedia media;
    media.postId = "74" + std::to_string(100 + i);
    media.createTime = 1717990000 - i * 86400 * 3;
    media.details.durationMs = 15000 + i * 41000;
    media.details.likes = 12 + i * 917;
    store.SetRowMedia(row, media);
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
  // Tall enough for the whole menu, which has grown past the designed window's height.
  const int shownHeight = main.height();
  main.resize(main.width(), std::max(main.height(), 60 + menu->sizeHint().height() + 8));
  Settle();
  menu->popup(main.mapToGlobal(QPoint(230, 60)));
  Settle();
  QPixmap withMenu = main.grab();
  {
    QPainter painter(&withMenu);
    painter.drawPixmap(QPoint(230, 60), menu->grab());
  }
  menu->hide();
  main.resize(main.width(), shownHeight);
  Settle();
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
        maximized.ListProxy()->mapFromSource(maximized.VideoList()->index(3, 0)), QItemSelectionModel::Select | QItemSelectionModel::Rows);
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

  // "关注列表" with sources in each state, one of them being synced, and the first-sync choice of "关注".
  {
    const std::int64_t checked = 1767261600;
    const struct {
      const char* name;
      const char* id;
      std::int64_t at;
      int found;
      int saved;
      const char* state;
    } rows[] = {{"海边摄影师", "MS4wLjABAAAAaGFpYmlhbg", checked, 3, 128, "正常"},
                {"家常菜日记", "MS4wLjABAAAAamlhY2hhbmc", checked - 900, 0, 64, "正常"},
                {"城市夜景合集", "7290000000000001234", checked - 1800, 1, 22, "正常"},
                {"小猫的日常", "MS4wLjABAAAAeGlhb21hbw", checked - 3600, 0, 9, "需要验证"},
                {"旅行vlog", "MS4wLjABAAAAbHV4aW5n", 0, 0, 0, ""}};
    std::vector<tavrimo::FollowedSource> sources;
    for (const auto& row : rows) {
      tavrimo::FollowedSource source;
      source.id = static_cast<std::int64_t>(sources.size()) + 1;
      const bool mix = row.id[0] == '7';
      source.source = {mix ? tavrimo::SourceKind::kMix : tavrimo::SourceKind::kHomepage, row.id};
      source.link = mix ? std::string("https://www.douyin.com/collection/") + row.id
                        : std::string("https://www.douyin.com/user/") + row.id;
      source.name = row.name;
      source.lastCheckedAt = row.at;
      source.newPostsFound = row.found;
      source.postsSaved = row.saved;
      source.state = row.state;
      sources.push_back(source);
    }
    tavrimo::FollowWindow follow;
    follow.Model()->SetSources(sources);
    follow.Model()->SetActivity(5, QStringLiteral("同步中…"));
    follow.SetSyncRunning(true);
    follow.SetStatusText(QStringLiteral("正在同步 5/5：旅行vlog"));
    follow.Table()->selectRow(3);
    ok &= Save(follow, output, "follow_window.png");
    tavrimo::FirstSyncDialog choice(QStringLiteral("海边摄影师"), &main);
    choice.LastDaysButton()->setChecked(true);
    ok &= Save(choice, output, "first_sync_dialog.png");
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

  // The post's columns and the filter bar: a list of posts of several kinds and days, sorted by likes, narrowed to
  // one word of the titles.
  tavrimo::VideoListStore postStore;
  {
    const char* postTitles[] = {"海边的日落延时摄影", "山里的秋天 图集", "海风和浪花 实况", "城市夜景航拍",
                                "海鲜大排档探店", "周末做一道红烧肉", "海岛旅行 图集"};
    for (int i = 0; i < 7; ++i) {
      tavrimo::PostMedia media;
      media.postId = "73810000000000000" + std::to_string(10 + i);
      media.kind = i == 1 || i == 2 || i == 6 ? tavrimo::PostMedia::Kind::kImages : tavrimo::PostMedia::Kind::kVideo;
      if (i == 2) media.imageClips = {"http://127.0.0.1:8080/clip/1.mp4"};
      media.createTime = 1718000000 - i * 190000;
      media.details.durationMs = media.kind == tavrimo::PostMedia::Kind::kVideo ? 15000 + i * 41000 : 0;
      media.details.likes = (i * 7919) % 5000 + 12;
      postStore.AppendRow(tavrimo::VideoRow{std::to_string(i + 1), postTitles[i],
                                            "http://127.0.0.1:8080/play/?video_id=v0" + std::to_string(400 + i),
                                            i < 2 ? "下载成功!" : ""},
                          media);
    }
  }
  {
    tavrimo::MainWindow postWindow(postStore);
    postWindow.resize(980, 330);
    postWindow.show();
    Settle();
    postWindow.VideoListView()->setColumnWidth(1, 190);
    postWindow.VideoListView()->setColumnWidth(2, 160);
    postWindow.VideoListView()->sortByColumn(tavrimo::kFirstPostColumn + 3, Qt::DescendingOrder);
    ok &= Save(postWindow, output, "list_columns.png");
    tavrimo::ListFilter filter;
    filter.text = QStringLiteral("海");
    postWindow.ListFilterBar()->SetFilter(filter);
    ok &= Save(postWindow, output, "list_filter_bar.png");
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

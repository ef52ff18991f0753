// The windows as designed: geometry, captions, controls, list columns and selection, popup menu, About text, and the
// created events of the About and player windows.
#include <gtest/gtest.h>

#include <QAction>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <iterator>
#include <vector>

#include "app/globals.h"
#include "app/qt_program.h"
#include "download/preview.h"
#include "gui_test_support.h"
#include "platform/gui/player_control.h"
#include "ui/about_text.h"
#include "ui/about_window.h"
#include "ui/main_window.h"
#include "ui/player_window.h"
#include "ui/video_list_model.h"
#include "ui/window_handlers.h"

namespace tavrimo {
namespace {

using testing::ProcessEventsUntil;
using testing::VisibleTopLevel;

struct ControlCase {
  const char* name;
  QRect geometry;
  const char* text;  // the label's, button's or edit box's text; null when not checked here
};

// Shows window and waits until the platform's frame has been fitted around the design.
void ShowAtDesign(QWidget& window, const QRect& design) {
  window.show();
  EXPECT_TRUE(ProcessEventsUntil([&] { return window.frameGeometry() == design; }, std::chrono::seconds(5)))
      << window.frameGeometry().x() << "," << window.frameGeometry().y() << " " << window.frameGeometry().width()
      << "x" << window.frameGeometry().height();
}

template <typename Window>
void ExpectControls(const Window& window, std::initializer_list<ControlCase> cases) {
  for (const ControlCase& c : cases) {
    auto* control = window.template findChild<QWidget*>(QString::fromUtf8(c.name));
    ASSERT_NE(control, nullptr) << c.name;
    EXPECT_EQ(control->geometry(), c.geometry) << c.name;
    if (c.text == nullptr) continue;
    QString text;
    if (auto* label = qobject_cast<QLabel*>(control)) text = label->text();
    if (auto* button = qobject_cast<QPushButton*>(control)) text = button->text();
    EXPECT_EQ(text.toStdString(), c.text) << c.name;
  }
}

class MainWindowTest : public ::testing::Test {
 protected:
  VideoListStore store;
  MainWindow window{store};
};

TEST_F(MainWindowTest, HasTheDesignedGeometryCaptionAndControls) {
  ShowAtDesign(window, QRect(50, 50, 611, 372));
  EXPECT_EQ(window.windowTitle().toStdString(), "TavrimoV1.0");
  EXPECT_TRUE(window.findChildren<QMenuBar*>().isEmpty());
  ExpectControls(window, {
                             {"透明标签1", QRect(56, 13, 80, 24), "个人主页链接"},
                             {"编辑框_个人主页链接", QRect(136, 16, 280, 20), nullptr},
                             {"按钮_开始获取", QRect(432, 8, 80, 32), "开始获取"},
                             {"超级列表框1", QRect(-1, 48, 605, 296), nullptr},
                         });
  // The hidden browser is a process of its own, not a control of the window.
  EXPECT_EQ(window.findChild<QWidget*>(QStringLiteral("Web浏览器1")), nullptr);
}

TEST_F(MainWindowTest, EditBoxHoldsASampleFullHomepageLink) {
  QString link = window.HomepageLinkEdit()->text();
  QRegularExpression form(QStringLiteral("^https://www\\.iesdouyin\\.com/share/user/[0-9]+\\?share_type=link$"));
  EXPECT_TRUE(form.match(link).hasMatch()) << link.toStdString();
}

// The designed four columns first, then the post's date, kind, duration and likes.
TEST_F(MainWindowTest, ListIsInReportStyleWithTheDesignedFourColumnsFirstAndNoRows) {
  QTableView* list = window.VideoListView();
  QAbstractItemModel* model = list->model();
  ASSERT_EQ(model->columnCount(), 8);
  EXPECT_EQ(model->rowCount(), 0);
  EXPECT_TRUE(list->horizontalHeader()->isVisibleTo(list));
  EXPECT_FALSE(list->verticalHeader()->isVisibleTo(list));
  EXPECT_EQ(list->selectionBehavior(), QAbstractItemView::SelectRows);
  const struct {
    const char* header;
    int width;
  } columns[] = {{"序号", 40},   {"视频标题", 200}, {"视频下载地址", 200}, {"下载处理", 150},
                 {"发布时间", 110}, {"类型", 44},      {"时长", 48},          {"点赞", 60}};
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(model->headerData(i, Qt::Horizontal).toString().toStdString(), columns[i].header) << i;
    EXPECT_EQ(list->columnWidth(i), columns[i].width) << i;
  }
}

// The designed items first, in their order; the download and settings items below a separator, the own lists below
// another, following below a third, the sign-in items below a fourth. "视频预览" needs a selected video row,
// "全部下载" a row, "下载选中", "不再下载" and "恢复下载" a selected row, "关注" a list that holds a homepage or a mix,
// "停止下载" a run going on and the own lists a signed-in person; none is there at first.
TEST_F(MainWindowTest, PopupMenuHoldsTheDesignedItemsFirstThenTheNewOnes) {
  QMenu* menu = window.PopupMenu();
  EXPECT_EQ(menu->title().toStdString(), "菜单");
  const struct {
    const char* text;  // null: a separator
    bool enabled;
  } expected[] = {{"视频预览", false}, {"全部下载", false}, {nullptr, true},         {"关于", true},
                  {nullptr, true},    {"下载选中", false}, {"停止下载", false},     {"打开下载文件夹", true},
                  {"设置", true},     {nullptr, true},    {"我的喜欢", false},     {"我的收藏", false},
                  {nullptr, true},    {"关注", false},    {"关注列表", true},     {"不再下载", false},
                  {"恢复下载", false}, {nullptr, true},    {"登录", true},         {"退出登录", true},
                  {nullptr, true},    {"下载筛选结果", false}, {"导出列表", false}};
  QList<QAction*> items = menu->actions();
  ASSERT_EQ(items.size(), static_cast<qsizetype>(std::size(expected)));
  for (int i = 0; i < items.size(); ++i) {
    EXPECT_EQ(items[i]->isSeparator(), expected[i].text == nullptr) << i;
    if (expected[i].text != nullptr) {
      EXPECT_EQ(items[i]->text().toStdString(), expected[i].text) << i;
    }
    EXPECT_EQ(items[i]->isEnabled(), expected[i].enabled) << i;
  }
}

TEST_F(MainWindowTest, TheOwnListsAndTheSessionLabelFollowTheSession) {
  QList<QAction*> items = window.PopupMenu()->actions();
  QAction* likes = items[10];
  QAction* collections = items[11];
  ASSERT_EQ(likes->text().toStdString(), "我的喜欢");
  ASSERT_EQ(collections->text().toStdString(), "我的收藏");
  int likesChosen = 0;
  window.onLikesChosen = [&] { ++likesChosen; };
  for (const bool signedIn : {true, false, true}) {
    window.SetSignedIn(signedIn);
    EXPECT_EQ(likes->isEnabled(), signedIn);
    EXPECT_EQ(collections->isEnabled(), signedIn);
    EXPECT_EQ(window.SessionLabel()->text().toStdString(), signedIn ? "已登录" : "未登录");
  }
  likes->trigger();
  QCoreApplication::processEvents();  // the item's handler is queued
  EXPECT_EQ(likesChosen, 1);
  EXPECT_TRUE(window.HoldingLabel()->text().isEmpty()) << "an empty list holds nothing yet";
}

TEST_F(MainWindowTest, StopItemFollowsTheRunAndDownloadSelectedFollowsTheSelection) {
  QList<QAction*> items = window.PopupMenu()->actions();
  QAction* downloadSelected = items[5];
  QAction* stop = items[6];
  window.SetRunGoingOn(true);
  EXPECT_TRUE(stop->isEnabled());
  window.SetRunGoingOn(false);
  EXPECT_FALSE(stop->isEnabled());

  store.AppendRow();
  store.AppendRow();
  ASSERT_TRUE(ProcessEventsUntil([&] { return window.VideoList()->rowCount() == 2; }));
  window.VideoListView()->selectRow(1);
  EXPECT_TRUE(downloadSelected->isEnabled());
  window.VideoListView()->clearSelection();
  EXPECT_FALSE(downloadSelected->isEnabled());
  window.VideoListView()->selectRow(0);
  store.DeleteAllRows();  // a new listing drops the rows and the selection with them
  ASSERT_TRUE(ProcessEventsUntil([&] { return window.VideoList()->rowCount() == 0; }));
  EXPECT_FALSE(downloadSelected->isEnabled());
}

// Plain, Shift and Ctrl clicks on the list: the store keeps every selected row, ascending, the first as SelectedRow.
TEST_F(MainWindowTest, CtrlAndShiftClicksSelectSeveralRows) {
  for (int i = 0; i < 6; ++i) store.AppendRow();
  window.show();
  QTableView* list = window.VideoListView();
  ASSERT_TRUE(ProcessEventsUntil([&] { return window.VideoList()->rowCount() == 6; }));
  const struct {
    int row;
    Qt::KeyboardModifiers modifiers;
    std::vector<int> selected;
  } clicks[] = {
      {1, Qt::NoModifier, {1}},
      {3, Qt::ShiftModifier, {1, 2, 3}},
      {5, Qt::ControlModifier, {1, 2, 3, 5}},
      {2, Qt::ControlModifier, {1, 3, 5}},  // a Ctrl click on a selected row lets it go
      {0, Qt::ControlModifier, {0, 1, 3, 5}},
      {4, Qt::NoModifier, {4}},
  };
  for (const auto& click : clicks) {
    QPoint at = list->visualRect(list->model()->index(click.row, kTitleColumn)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, click.modifiers, at);
    EXPECT_EQ(store.SelectedRows(), click.selected) << "row " << click.row;
    EXPECT_EQ(store.SelectedRow(), click.selected.front()) << "row " << click.row;
  }
}

TEST_F(MainWindowTest, RightClickPopsTheMenuUpAtTheCursorWithoutTestingTheSelection) {
  BindWindowHandlers(window);
  int chosen = 0;
  window.onPreviewChosen = window.onDownloadAllChosen = [&] { ++chosen; };
  window.show();
  QCursor::setPos(QPoint(300, 200));
  QWidget* viewport = window.VideoListView()->viewport();
  QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(20, 20), viewport->mapToGlobal(QPoint(20, 20)));
  QApplication::sendEvent(viewport, &click);
  QMenu* menu = window.PopupMenu();
  ASSERT_TRUE(ProcessEventsUntil([&] { return menu->isVisible(); }));
  EXPECT_EQ(menu->pos(), QCursor::pos());
  menu->hide();  // closed without a choice
  QApplication::processEvents();
  EXPECT_EQ(chosen, 0);
  EXPECT_EQ(store.RowCount(), 0);
}

TEST_F(MainWindowTest, EventsRunTheirBoundHandlers) {
  int start = 0, preview = 0, downloadAll = 0, about = 0, downloadSelected = 0, stop = 0, openFolder = 0, settings = 0;
  window.onStartClicked = [&] { ++start; };
  window.onPreviewChosen = [&] { ++preview; };
  window.onDownloadAllChosen = [&] { ++downloadAll; };
  window.onAboutChosen = [&] { ++about; };
  window.onDownloadSelectedChosen = [&] { ++downloadSelected; };
  window.onStopDownloadChosen = [&] { ++stop; };
  window.onOpenFolderChosen = [&] { ++openFolder; };
  window.onSettingsChosen = [&] { ++settings; };
  store.AppendRow();
  store.SetCellText(0, kAddressColumn, "https://v/1");  // a video to preview
  ASSERT_TRUE(ProcessEventsUntil([&] { return window.VideoList()->rowCount() == 1; }));
  window.VideoListView()->selectRow(0);
  window.SetRunGoingOn(true);
  window.StartButton()->click();
  QList<QAction*> items = window.PopupMenu()->actions();
  items[0]->trigger();
  items[1]->trigger();
  items[1]->trigger();
  items[5]->trigger();
  items[6]->trigger();
  items[7]->trigger();
  items[8]->trigger();
  items[8]->trigger();
  items[3]->trigger();
  ASSERT_TRUE(ProcessEventsUntil([&] { return about == 1; }));
  EXPECT_EQ(start, 1);
  EXPECT_EQ(preview, 1);
  EXPECT_EQ(downloadAll, 2);
  EXPECT_EQ(downloadSelected, 1);
  EXPECT_EQ(stop, 1);
  EXPECT_EQ(openFolder, 1);
  EXPECT_EQ(settings, 2);
  window.SetRunGoingOn(false);
}

// "关于" loads the About window modally over the main window; a second choice shows the same content again.
TEST_F(MainWindowTest, AboutItemOpensTheAboutWindowModallyEachTime) {
  BindWindowHandlers(window);
  window.show();
  std::vector<QString> texts;
  for (int round = 0; round < 2; ++round) {
    bool inspected = false;
    QTimer::singleShot(0, [&] {
      ProcessEventsUntil([] { return VisibleTopLevel<AboutWindow>() != nullptr; });
      AboutWindow* about = VisibleTopLevel<AboutWindow>();
      ASSERT_NE(about, nullptr);
      EXPECT_EQ(QApplication::activeModalWidget(), about);
      EXPECT_EQ(about->parentWidget(), &window);
      texts.push_back(about->DescriptionLabel()->text());
      inspected = true;
      about->close();
    });
    OnAboutChosen(window);  // returns when the About window has been closed
    EXPECT_TRUE(inspected);
    EXPECT_EQ(VisibleTopLevel<AboutWindow>(), nullptr);
  }
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0], texts[1]);
}

TEST(AboutWindow, HasTheDesignedGroupPicturesAndDescription) {
  AboutWindow about;
  ShowAtDesign(about, QRect(50, 50, 552, 248));
  EXPECT_EQ(about.windowTitle().toStdString(), "关于");
  QGroupBox* group = about.NotesGroup();
  EXPECT_EQ(group->objectName().toStdString(), "分组框1");
  EXPECT_EQ(group->title().toStdString(), "说明");
  EXPECT_EQ(group->geometry(), QRect(4, 1, 540, 221));
  ExpectControls(about, {
                            {"图片框2", QRect(6, 40, 140, 140), nullptr},
                            {"透明标签1", QRect(159, 11, 224, 202), nullptr},
                            {"图片框1", QRect(392, 40, 140, 140), nullptr},
                        });
  for (const char* name : {"图片框2", "透明标签1", "图片框1"}) {
    EXPECT_EQ(group->findChild<QWidget*>(QString::fromUtf8(name))->parentWidget(), group) << name;
  }
  EXPECT_EQ(about.DescriptionLabel()->text().toStdString(), AboutDescriptionText());
}

TEST(AboutWindow, PicturesAreTheTwo280PixelImagesOfTheServices) {
  QImage wechat(QStringLiteral(":/about/wechat.png"));
  QImage alipay(QStringLiteral(":/about/alipay.png"));
  EXPECT_EQ(wechat.size(), QSize(280, 280));
  EXPECT_EQ(alipay.size(), QSize(280, 280));
  EXPECT_NE(wechat, alipay);
  AboutWindow about;
  for (const char* name : {"图片框2", "图片框1"}) {
    auto* box = about.findChild<QLabel*>(QString::fromUtf8(name));
    ASSERT_NE(box, nullptr) << name;
    EXPECT_EQ(box->pixmap().size(), QSize(280, 280)) << name;
    EXPECT_TRUE(box->hasScaledContents()) << name;
  }
  EXPECT_EQ(about.findChild<QLabel*>(QStringLiteral("图片框2"))->pixmap().toImage().convertToFormat(wechat.format()),
            wechat);
}

TEST(AboutText, HasTheSixteenLinesJoinedByCrLf) {
  const std::vector<Text> expected = {
      "说明",
      "2018年7月19日",
      "1.支持最新分享短链接解析. ",
      "2.多线程解析.",
      "3.支持视频预览.",
      "4.支持http://v.douyin.com/****/     支持https://www.iesdouyin.com/share/user/**********?share_type=link  格式",
      "",
      "",
      "5.支持个人主页、单个作品、合集、我的喜欢、我的收藏,获取全部作品.",
      " ",
      "",
      "←微信    支持一下作者吧     支付宝→",
      "",
      "",
      "By:Kestrov  ",
      "联系方式: 请在项目主页提交问题",
  };
  EXPECT_EQ(AboutDescriptionLines(), expected);
  // What it lists now: every source the tool takes, whole; the old limit of 20 videos is gone.
  const Text about = AboutDescriptionText();
  for (const char* source : {"个人主页", "单个作品", "合集", "我的喜欢", "我的收藏", "全部作品"}) {
    EXPECT_NE(about.find(source), Text::npos) << source;
  }
  EXPECT_EQ(about.find("20个视频"), Text::npos);
  Text joined = AboutDescriptionText();
  EXPECT_EQ(QString::fromStdString(joined).split(QStringLiteral("\r\n")).size(), 16);
  for (std::size_t at = joined.find('\n'); at != Text::npos; at = joined.find('\n', at + 1)) {
    EXPECT_EQ(joined[at - 1], '\r') << at;
  }
  EXPECT_EQ(joined.substr(0, 8), "说明\r\n");
  EXPECT_EQ(joined.substr(joined.size() - 6), "问题");
}

TEST(PlayerWindow, HasTheDesignedGeometryAndPlayerWithoutCaption) {
  PlayerWindow player;
  ShowAtDesign(player, QRect(50, 50, 329, 474));
  EXPECT_TRUE(player.windowTitle().isEmpty());
  auto* control = player.findChild<PlayerControl*>(QStringLiteral("播放器1"));
  ASSERT_NE(control, nullptr);
  EXPECT_EQ(control->geometry(), QRect(0, 0, 320, 440));
  EXPECT_TRUE(control->Url().isEmpty());
}

// The preview's window: loaded modally over the main window, its created handler sets the player's address and the
// caption from the preview texts before it is shown; each load starts from the design again.
TEST(PlayerWindow, CreatedHandlerSetsAddressAndCaptionFromThePreviewTexts) {
  CreateGlobals();
  VideoListStore store;
  QtProgram program(store);
  MainWindow window(store);
  program.AttachMainWindow(&window);
  program.Player().onCreated = [&] { OnPlayerWindowCreated(program.Player(), PreviewAddress, PreviewTitle); };
  window.show();

  const struct {
    Text address, title;
  } previews[] = {{"http://127.0.0.1:9/media/first.mp4", "第一个视频"}, {"", "[标题为空]"}};
  for (const auto& preview : previews) {
    PreviewAddress = preview.address;
    PreviewTitle = preview.title;
    QString seenUrl = QStringLiteral("unset"), seenCaption;
    QObject* seenParent = nullptr;
    QTimer::singleShot(0, [&] {
      ProcessEventsUntil([] { return VisibleTopLevel<PlayerWindow>() != nullptr; });
      PlayerWindow* player = VisibleTopLevel<PlayerWindow>();
      ASSERT_NE(player, nullptr);
      seenUrl = player->Player()->Url();
      seenCaption = player->windowTitle();
      seenParent = player->parentWidget();
      player->close();
    });
    program.Player().LoadModal();
    EXPECT_EQ(seenUrl.toStdString(), preview.address);
    EXPECT_EQ(seenCaption.toStdString(), preview.title);
    EXPECT_EQ(seenParent, &window);
  }
  // Outside a load the player operations have no window to act on.
  program.Player().SetCaption("ignored");
  EXPECT_EQ(VisibleTopLevel<PlayerWindow>(), nullptr);
}

}  // namespace
}  // namespace tavrimo

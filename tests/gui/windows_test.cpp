// The three windows as designed: geometry, captions, controls, list columns, popup menu, About text, and the
// created events of the About and player windows.
#include <gtest/gtest.h>

#include <QAction>
#include <QContextMenuEvent>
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
#include <QTimer>

#include "app/globals.h"
#include "app/qt_gui_runtime.h"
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

TEST_F(MainWindowTest, ListIsInReportStyleWithFourColumnsAndNoRows) {
  QTableView* list = window.VideoListView();
  QAbstractItemModel* model = list->model();
  ASSERT_EQ(model->columnCount(), 4);
  EXPECT_EQ(model->rowCount(), 0);
  EXPECT_TRUE(list->horizontalHeader()->isVisibleTo(list));
  EXPECT_FALSE(list->verticalHeader()->isVisibleTo(list));
  EXPECT_EQ(list->selectionBehavior(), QAbstractItemView::SelectRows);
  const struct {
    const char* header;
    int width;
  } columns[] = {{"序号", 40}, {"视频标题", 200}, {"视频下载地址", 200}, {"下载处理", 150}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(model->headerData(i, Qt::Horizontal).toString().toStdString(), columns[i].header) << i;
    EXPECT_EQ(list->columnWidth(i), columns[i].width) << i;
  }
}

// The designed items first, in their order; the sign-in items after them, below a separator.
TEST_F(MainWindowTest, PopupMenuHoldsTheDesignedItemsFirstThenTheSignInItems) {
  QMenu* menu = window.PopupMenu();
  EXPECT_EQ(menu->title().toStdString(), "菜单");
  QList<QAction*> items = menu->actions();
  ASSERT_EQ(items.size(), 7);
  EXPECT_EQ(items[0]->text().toStdString(), "视频预览");
  EXPECT_EQ(items[1]->text().toStdString(), "全部下载");
  EXPECT_TRUE(items[2]->isSeparator());
  EXPECT_EQ(items[3]->text().toStdString(), "关于");
  EXPECT_TRUE(items[4]->isSeparator());
  EXPECT_EQ(items[5]->text().toStdString(), "登录");
  EXPECT_EQ(items[6]->text().toStdString(), "退出登录");
  for (QAction* item : items) EXPECT_TRUE(item->isEnabled());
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
  int start = 0, preview = 0, downloadAll = 0, about = 0;
  window.onStartClicked = [&] { ++start; };
  window.onPreviewChosen = [&] { ++preview; };
  window.onDownloadAllChosen = [&] { ++downloadAll; };
  window.onAboutChosen = [&] { ++about; };
  window.StartButton()->click();
  QList<QAction*> items = window.PopupMenu()->actions();
  items[0]->trigger();
  items[1]->trigger();
  items[1]->trigger();
  items[3]->trigger();
  ASSERT_TRUE(ProcessEventsUntil([&] { return about == 1; }));
  EXPECT_EQ(start, 1);
  EXPECT_EQ(preview, 1);
  EXPECT_EQ(downloadAll, 2);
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
      "5.注意:目前只能获取个人主页20个视频,如果小于20个视频则全部获取.",
      " ",
      "",
      "←微信    支持一下作者吧     支付宝→",
      "",
      "",
      "By:Kestrov  ",
      "联系方式: 请在项目主页提交问题",
  };
  EXPECT_EQ(AboutDescriptionLines(), expected);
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
  QtGuiRuntime runtime(store);
  MainWindow window(store);
  runtime.AttachMainWindow(&window);
  runtime.onPlayerWindowCreated = [&] { OnPlayerWindowCreated(runtime, PreviewAddress, PreviewTitle); };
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
    runtime.LoadPlayerWindowModal();
    EXPECT_EQ(seenUrl.toStdString(), preview.address);
    EXPECT_EQ(seenCaption.toStdString(), preview.title);
    EXPECT_EQ(seenParent, &window);
  }
  // Outside a load the player operations have no window to act on.
  runtime.SetPlayerCaption("ignored");
  EXPECT_EQ(VisibleTopLevel<PlayerWindow>(), nullptr);
}

}  // namespace
}  // namespace tavrimo

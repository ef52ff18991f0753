// The main window's design and event wiring.
#include "ui/main_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QCursor>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>

#include "runtime/gui_runtime.h"
#include "ui/progress_delegate.h"
#include "ui/transparent_label.h"
#include "ui/video_list_model.h"
#include "ui/window_placement.h"

namespace tavrimo {
namespace {

constexpr int kColumnWidths[kColumnCount] = {40, 200, 200, 150};

void Run(const std::function<void()>& handler) {
  if (handler) handler();
}

}  // namespace

const QRect MainWindow::kDesign(50, 50, 611, 372);

MainWindow::MainWindow(VideoListStore& store, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("MainWindow"));
  setAttribute(Qt::WA_StyledBackground);  // so the skin's window background reaches a plain widget
  setWindowTitle(QString::fromUtf8(kCaption));
  PlaceAtDesign(this, kDesign);
  BuildControls(store);
  BuildMenu();
}

MainWindow::~MainWindow() = default;

void MainWindow::BuildControls(VideoListStore& store) {
  linkLabel_ = new TransparentLabel(QStringLiteral("个人主页链接"), this);
  linkLabel_->setObjectName(QStringLiteral("透明标签1"));
  linkLabel_->setGeometry(56, 13, 80, 24);

  homepageLinkEdit_ = new QLineEdit(QString::fromUtf8(kSampleLink), this);
  homepageLinkEdit_->setObjectName(QStringLiteral("编辑框_个人主页链接"));
  homepageLinkEdit_->setGeometry(136, 16, 280, 20);
  homepageLinkEdit_->setCursorPosition(0);

  startButton_ = new QPushButton(QStringLiteral("开始获取"), this);
  startButton_->setObjectName(QStringLiteral("按钮_开始获取"));
  startButton_->setGeometry(432, 8, 80, 32);
  connect(startButton_, &QPushButton::clicked, this, [this] { Run(onStartClicked); });

  sessionLabel_ = new QLabel(QString::fromUtf8(kSignedOutText), this);
  sessionLabel_->setObjectName(QStringLiteral("登录状态"));
  sessionLabel_->setGeometry(524, 16, 72, 20);
  QFont small = sessionLabel_->font();
  small.setPointSizeF(small.pointSizeF() * 0.85);
  sessionLabel_->setFont(small);
  sessionLabel_->setStyleSheet(QStringLiteral("color: #666;"));

  videoList_ = new QTableView(this);
  videoList_->setObjectName(QStringLiteral("超级列表框1"));
  videoList_->setGeometry(-1, 48, 605, 296);
  model_ = new VideoListModel(store, videoList_);
  videoList_->setModel(model_);
  // Report style: a header per column, whole rows selected one at a time, cells not edited in place.
  videoList_->setSelectionBehavior(QAbstractItemView::SelectRows);
  videoList_->setSelectionMode(QAbstractItemView::SingleSelection);
  videoList_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  videoList_->setAlternatingRowColors(true);
  videoList_->setShowGrid(false);
  videoList_->setWordWrap(false);
  videoList_->setTextElideMode(Qt::ElideRight);
  videoList_->verticalHeader()->setVisible(false);
  videoList_->verticalHeader()->setDefaultSectionSize(22);
  videoList_->horizontalHeader()->setHighlightSections(false);
  videoList_->horizontalHeader()->setStretchLastSection(false);
  for (int column = 0; column < kColumnCount; ++column) {
    videoList_->setColumnWidth(column, kColumnWidths[column]);
  }
  videoList_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(videoList_, &QWidget::customContextMenuRequested, this, [this] { Run(onListRightClick); });
  connect(videoList_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { RecordSelection(); });
  connect(model_, &QAbstractItemModel::modelReset, this, [this] { RecordSelection(); });
  videoList_->setItemDelegateForColumn(kStatusColumn, new ProgressDelegate(videoList_));
  // "3/20" while a download-all runs, the caption again when it ends.
  connect(model_, &VideoListModel::RunProgressChanged, this, [this](int ended, int total) {
    setWindowTitle(total > 0 ? QStringLiteral("%1/%2").arg(ended).arg(total) : QString::fromUtf8(kCaption));
  });
  connect(model_, &VideoListModel::RowEnded, this,
          [this](int row) { videoList_->scrollTo(model_->index(row, 0), QAbstractItemView::EnsureVisible); });
}

void MainWindow::BuildMenu() {
  // "菜单" is never shown in a menu bar; it is the list's popup menu only.
  popupMenu_ = new QMenu(QStringLiteral("菜单"), this);
  popupMenu_->setObjectName(QStringLiteral("菜单"));
  QAction* preview = popupMenu_->addAction(QStringLiteral("视频预览"));
  QAction* downloadAll = popupMenu_->addAction(QStringLiteral("全部下载"));
  popupMenu_->addSeparator();
  QAction* about = popupMenu_->addAction(QStringLiteral("关于"));
  popupMenu_->addSeparator();
  QAction* login = popupMenu_->addAction(QString::fromUtf8(kLoginTitle));
  QAction* signOut = popupMenu_->addAction(QStringLiteral("退出登录"));
  // Queued: the menu has closed by the time a handler opens a modal window.
  connect(preview, &QAction::triggered, this, [this] { Run(onPreviewChosen); }, Qt::QueuedConnection);
  connect(downloadAll, &QAction::triggered, this, [this] { Run(onDownloadAllChosen); }, Qt::QueuedConnection);
  connect(about, &QAction::triggered, this, [this] { Run(onAboutChosen); }, Qt::QueuedConnection);
  connect(login, &QAction::triggered, this, [this] { Run(onLoginChosen); }, Qt::QueuedConnection);
  connect(signOut, &QAction::triggered, this, [this] { Run(onSignOutChosen); }, Qt::QueuedConnection);
}

void MainWindow::PopUpMenuAtCursor() { popupMenu_->popup(QCursor::pos()); }

void MainWindow::RecordSelection() {
  QModelIndexList rows = videoList_->selectionModel()->selectedRows();
  model_->Store().SetSelectedRow(rows.isEmpty() ? -1 : rows.front().row());
}

void MainWindow::closeEvent(QCloseEvent* event) {
  event->accept();
  emit Closed();
}

}  // namespace tavrimo

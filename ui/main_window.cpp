// The main window's design and event wiring.
#include "ui/main_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QCursor>
#include <QFileDialog>
#include <QFileInfo>
#include <QEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QResizeEvent>
#include <QTableView>
#include <algorithm>
#include <vector>

#include "runtime/video_list_view.h"
#include "ui/column_menu.h"
#include "ui/filter_bar.h"
#include "ui/list_export_runner.h"
#include "ui/progress_delegate.h"
#include "ui/status_line.h"
#include "ui/transparent_label.h"
#include "ui/video_list_model.h"
#include "ui/video_list_proxy.h"
#include "ui/window_placement.h"

namespace tavrimo {
namespace {

constexpr int kColumnWidths[kColumnCount] = {40, 200, 200, 150};
// The post's columns after the designed four: date, kind, duration, likes.
constexpr int kPostColumnWidths[kPostColumnCount] = {110, 44, 48, 60};

// Where the controls sit at the window's smallest size.
constexpr QRect kLinkLabelPlace(56, 13, 80, 24);
constexpr QRect kLinkEditPlace(136, 16, 280, 20);
constexpr QRect kStartButtonPlace(432, 8, 80, 32);
constexpr QRect kSessionLabelPlace(524, 16, 72, 20);
constexpr QRect kListPlace(-1, 48, 605, 296);
// Under the list, in the strip down to the window's bottom edge: what the list holds at the left, the status line
// beside it, taking the width the window grows by.
constexpr QRect kHoldingLabelPlace(8, 348, 200, 20);
constexpr QRect kStatusLinePlace(212, 348, 386, 20);

constexpr char kCloseQuestionText[] = "正在下载，确定要退出吗？\n退出后未完成的下载将停止。";

// The strip between the list's edge and the window's, of designGap at the smallest size, once the window has grown
// by grown: it closes as the window grows, so that a larger window is filled to its edge; a list that reaches past
// the edge at the smallest size (a negative gap) keeps doing so.
int ListGap(int designGap, int grown) { return std::min(designGap, std::max(0, designGap - grown)); }

void Run(const std::function<void()>& handler) {
  if (handler) handler();
}

}  // namespace

const QRect MainWindow::kDesign(50, 50, 611, 372);

MainWindow::MainWindow(VideoListStore& store, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("MainWindow"));
  setAttribute(Qt::WA_StyledBackground);  // so the skin's window background reaches a plain widget
  setWindowTitle(QString::fromUtf8(kCaption));
  PlaceAtDesign(this, kDesign, DesignSize::kMinimum);
  BuildControls(store);
  BuildMenu();
  BuildFilterAndExport();
}

MainWindow::~MainWindow() = default;

void MainWindow::BuildControls(VideoListStore& store) {
  linkLabel_ = new TransparentLabel(QStringLiteral("个人主页链接"), this);
  linkLabel_->setObjectName(QStringLiteral("透明标签1"));
  linkLabel_->setGeometry(kLinkLabelPlace);

  homepageLinkEdit_ = new QLineEdit(QString::fromUtf8(kSampleLink), this);
  homepageLinkEdit_->setObjectName(QStringLiteral("编辑框_个人主页链接"));
  homepageLinkEdit_->setGeometry(kLinkEditPlace);
  homepageLinkEdit_->setCursorPosition(0);

  startButton_ = new QPushButton(QStringLiteral("开始获取"), this);
  startButton_->setObjectName(QStringLiteral("按钮_开始获取"));
  startButton_->setGeometry(kStartButtonPlace);
  connect(startButton_, &QPushButton::clicked, this, [this] { Run(onStartClicked); });

  sessionLabel_ = new QLabel(QString::fromUtf8(kSignedOutText), this);
  sessionLabel_->setObjectName(QStringLiteral("登录状态"));
  sessionLabel_->setGeometry(kSessionLabelPlace);
  QFont small = sessionLabel_->font();
  small.setPointSizeF(small.pointSizeF() * 0.85);
  sessionLabel_->setFont(small);
  sessionLabel_->setStyleSheet(QStringLiteral("color: #666;"));
  holdingLabel_ = new QLabel(this);
  holdingLabel_->setObjectName(QStringLiteral("列表内容"));
  holdingLabel_->setGeometry(kHoldingLabelPlace);
  holdingLabel_->setFont(small);
  holdingLabel_->setStyleSheet(QStringLiteral("color: #666;"));
  statusLine_ = new StatusLine(this);
  statusLine_->setGeometry(kStatusLinePlace);
  statusLine_->setFont(small);
  statusLine_->setStyleSheet(QStringLiteral("color: #444;"));
  // Enter in the link box starts as the button does.
  connect(homepageLinkEdit_, &QLineEdit::returnPressed, this, [this] { Run(onStartClicked); });

  videoList_ = new QTableView(this);
  videoList_->setObjectName(QStringLiteral("超级列表框1"));
  videoList_->setGeometry(kListPlace);
  model_ = new VideoListModel(store, videoList_);
  proxy_ = new VideoListProxy(*model_, videoList_);
  videoList_->setModel(proxy_);
  // Report style: a header per column, whole rows selected (several with Ctrl and Shift), cells not edited in place.
  videoList_->setSelectionBehavior(QAbstractItemView::SelectRows);
  videoList_->setSelectionMode(QAbstractItemView::ExtendedSelection);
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
  // The title takes the width a grown window gives; the other columns keep theirs.
  titleWidth_ = kColumnWidths[kTitleColumn];
  connect(videoList_->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int column, int, int size) {
    if (fittingTitle_) return;
    if (column == kTitleColumn) titleWidth_ = size;
    FitTitleColumn();
  });
  videoList_->viewport()->installEventFilter(this);
  connect(videoList_, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) { PreviewRowAt(index); });
  connect(model_, &QAbstractItemModel::rowsInserted, this, [this] { UpdateMenuItems(); });
  connect(model_, &QAbstractItemModel::rowsRemoved, this, [this] { UpdateMenuItems(); });
  videoList_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(videoList_, &QWidget::customContextMenuRequested, this, [this] { Run(onListRightClick); });
  connect(videoList_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { RecordSelection(); });
  connect(model_, &QAbstractItemModel::modelReset, this, [this] { RecordSelection(); });
  // Rows a filter hides leave the selection; a sort keeps the same rows selected under new view rows.
  connect(proxy_, &QAbstractItemModel::rowsRemoved, this, [this] { RecordSelection(); });
  connect(proxy_, &QAbstractItemModel::layoutChanged, this, [this] { RecordSelection(); });
  videoList_->setItemDelegateForColumn(kStatusColumn, new ProgressDelegate(videoList_));
  // "3/20" while a download-all runs, the caption again when it ends.
  connect(model_, &VideoListModel::RunProgressChanged, this, [this](int ended, int total) {
    setWindowTitle(RunProgressTitle(ended, total));
    if (total > 0) ShowActivity(RunProgressText(ended, total));
  });
  connect(model_, &VideoListModel::RowEnded, this, [this](int row) {
    const QModelIndex shown = proxy_->mapFromSource(model_->index(row, 0));
    if (shown.isValid()) videoList_->scrollTo(shown, QAbstractItemView::EnsureVisible);
  });
}

void MainWindow::BuildMenu() {
  // "菜单" is never shown in a menu bar; it is the list's popup menu only.
  popupMenu_ = new QMenu(QStringLiteral("菜单"), this);
  popupMenu_->setObjectName(QStringLiteral("菜单"));
  QAction* preview = popupMenu_->addAction(QStringLiteral("视频预览"));
  QAction* downloadAll = popupMenu_->addAction(QStringLiteral("全部下载"));
  previewItem_ = preview;
  downloadAllItem_ = downloadAll;
  connect(popupMenu_, &QMenu::aboutToShow, this, [this] { UpdateMenuItems(); });
  popupMenu_->addSeparator();
  QAction* about = popupMenu_->addAction(QStringLiteral("关于"));
  popupMenu_->addSeparator();
  downloadSelectedItem_ = popupMenu_->addAction(QStringLiteral("下载选中"));
  stopDownloadItem_ = popupMenu_->addAction(QStringLiteral("停止下载"));
  QAction* openFolder = popupMenu_->addAction(QStringLiteral("打开下载文件夹"));
  QAction* settings = popupMenu_->addAction(QStringLiteral("设置"));
  popupMenu_->addSeparator();
  likesItem_ = popupMenu_->addAction(QString::fromUtf8(kLikesListName));
  collectionsItem_ = popupMenu_->addAction(QString::fromUtf8(kCollectionsListName));
  popupMenu_->addSeparator();
  followItem_ = popupMenu_->addAction(QStringLiteral("关注"));
  QAction* followList = popupMenu_->addAction(QStringLiteral("关注列表"));
  ignoreItem_ = popupMenu_->addAction(QStringLiteral("不再下载"));
  unignoreItem_ = popupMenu_->addAction(QStringLiteral("恢复下载"));
  connect(followItem_, &QAction::triggered, this, [this] { Run(onFollowChosen); }, Qt::QueuedConnection);
  connect(followList, &QAction::triggered, this, [this] { Run(onFollowListChosen); }, Qt::QueuedConnection);
  connect(ignoreItem_, &QAction::triggered, this, [this] { Run(onIgnoreChosen); }, Qt::QueuedConnection);
  connect(unignoreItem_, &QAction::triggered, this, [this] { Run(onUnignoreChosen); }, Qt::QueuedConnection);
  followItem_->setEnabled(false);  // the list holds nothing yet
  ignoreItem_->setEnabled(false);
  unignoreItem_->setEnabled(false);
  popupMenu_->addSeparator();
  QAction* login = popupMenu_->addAction(QString::fromUtf8(kLoginTitle));
  QAction* signOut = popupMenu_->addAction(QStringLiteral("退出登录"));
  // Queued: the menu has closed by the time a handler opens a modal window.
  connect(preview, &QAction::triggered, this, [this] { Run(onPreviewChosen); }, Qt::QueuedConnection);
  connect(downloadAll, &QAction::triggered, this, [this] { Run(onDownloadAllChosen); }, Qt::QueuedConnection);
  connect(about, &QAction::triggered, this, [this] { Run(onAboutChosen); }, Qt::QueuedConnection);
  connect(login, &QAction::triggered, this, [this] { Run(onLoginChosen); }, Qt::QueuedConnection);
  connect(signOut, &QAction::triggered, this, [this] { Run(onSignOutChosen); }, Qt::QueuedConnection);
  connect(downloadSelectedItem_, &QAction::triggered, this, [this] { Run(onDownloadSelectedChosen); },
          Qt::QueuedConnection);
  connect(stopDownloadItem_, &QAction::triggered, this, [this] { Run(onStopDownloadChosen); }, Qt::QueuedConnection);
  connect(openFolder, &QAction::triggered, this, [this] { Run(onOpenFolderChosen); }, Qt::QueuedConnection);
  connect(settings, &QAction::triggered, this, [this] { Run(onSettingsChosen); }, Qt::QueuedConnection);
  connect(likesItem_, &QAction::triggered, this, [this] { Run(onLikesChosen); }, Qt::QueuedConnection);
  connect(collectionsItem_, &QAction::triggered, this, [this] { Run(onCollectionsChosen); }, Qt::QueuedConnection);
  likesItem_->setEnabled(false);  // nobody is signed in yet
  collectionsItem_->setEnabled(false);
  downloadSelectedItem_->setEnabled(false);  // no row is selected yet
  stopDownloadItem_->setEnabled(false);
  UpdateMenuItems();
}

void MainWindow::PopUpMenuAtCursor() { popupMenu_->popup(QCursor::pos()); }

void MainWindow::SetRunGoingOn(bool goingOn) {
  stopDownloadItem_->setEnabled(goingOn);
  runGoingOn_ = goingOn;
}

void MainWindow::ShowActivity(const QString& text) { statusLine_->Show(text); }

void MainWindow::UpdateMenuItems() {
  VideoListStore& store = model_->Store();
  const std::vector<int> selected = store.SelectedRows();
  // A preview needs a video to play: an image post, or a row without any address, would open an empty player.
  bool video = false;
  if (selected.size() == 1) {
    const int row = selected.front();
    video = store.RowMedia(row).kind == PostMedia::Kind::kVideo && !store.CellText(row, kAddressColumn).empty();
  }
  previewItem_->setEnabled(video);
  downloadAllItem_->setEnabled(store.RowCount() > 0);
  downloadSelectedItem_->setEnabled(!selected.empty());
  ignoreItem_->setEnabled(!selected.empty());
  unignoreItem_->setEnabled(!selected.empty());
}

void MainWindow::PreviewRowAt(const QModelIndex& index) {
  if (!index.isValid()) return;
  UpdateMenuItems();
  // Queued as the menu's items are: the player's modal window opens once the click's events are over.
  if (previewItem_->isEnabled()) QMetaObject::invokeMethod(this, [this] { Run(onPreviewChosen); }, Qt::QueuedConnection);
}

int MainWindow::ColumnWidthToKeep(int column) const {
  return column == kTitleColumn ? titleWidth_ : videoList_->columnWidth(column);
}

void MainWindow::FitTitleColumn() {
  if (fittingTitle_) return;
  QHeaderView* header = videoList_->horizontalHeader();
  const int others = header->length() - header->sectionSize(kTitleColumn);
  const bool grown = width() > minimumWidth();
  const int fitted = grown ? std::max(titleWidth_, videoList_->viewport()->width() - others) : titleWidth_;
  if (header->sectionSize(kTitleColumn) == fitted) return;
  fittingTitle_ = true;
  header->resizeSection(kTitleColumn, fitted);
  fittingTitle_ = false;
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == videoList_->viewport() && event->type() == QEvent::Resize) FitTitleColumn();
  return QWidget::eventFilter(watched, event);
}

void MainWindow::AskBeforeClosing() {
  if (closeQuestion_) return closeQuestion_->raise();
  closeQuestion_ = new QMessageBox(QMessageBox::Question, QString::fromUtf8(kCaption),
                                   QString::fromUtf8(kCloseQuestionText), QMessageBox::Yes | QMessageBox::No, this);
  closeQuestion_->setObjectName(QStringLiteral("退出确认"));
  closeQuestion_->setDefaultButton(QMessageBox::No);
  closeQuestion_->setAttribute(Qt::WA_DeleteOnClose);
  // Asked without a modal loop of its own: the run's progress goes on being shown meanwhile.
  connect(closeQuestion_, &QMessageBox::finished, this, [this](int answer) {
    if (answer != QMessageBox::Yes) return;
    closeAgreed_ = true;
    close();
  });
  closeQuestion_->open();
}

void MainWindow::SetSignedIn(bool signedIn) {
  sessionLabel_->setText(QString::fromUtf8(signedIn ? kSignedInText : kSignedOutText));
  likesItem_->setEnabled(signedIn);
  collectionsItem_->setEnabled(signedIn);
}

void MainWindow::SetFollowable(bool followable) { followItem_->setEnabled(followable); }

void MainWindow::RecordSelection() {
  std::vector<int> rows;
  for (const QModelIndex& index : videoList_->selectionModel()->selectedRows()) {
    rows.push_back(proxy_->mapToSource(index).row());
  }
  model_->Store().SetSelectedRows(std::move(rows));
  UpdateMenuItems();
}

// At the smallest size every control sits at its designed place. Growth widens the link box, moves the start button
// and the session label along with its end, and gives the list the rest.
void MainWindow::ArrangeControls() {
  const QSize least = minimumSize();
  const int grownWidth = std::max(0, width() - least.width());
  const int grownHeight = std::max(0, height() - least.height());
  homepageLinkEdit_->setGeometry(kLinkEditPlace.adjusted(0, 0, grownWidth, 0));
  startButton_->setGeometry(kStartButtonPlace.translated(grownWidth, 0));
  sessionLabel_->setGeometry(kSessionLabelPlace.translated(grownWidth, 0));
  const int right = width() - ListGap(least.width() - (kListPlace.x() + kListPlace.width()), grownWidth);
  // The strip under the list stays at every size: the status line and what the list holds live there.
  const int bottom = height() - (least.height() - (kListPlace.y() + kListPlace.height()));
  // The filter bar takes the list's top strip while there is a list to filter.
  const int top = filterBar_ != nullptr && filterBar_->isVisibleTo(this) ? kListPlace.y() + FilterBar::kHeight
                                                                          : kListPlace.y();
  if (filterBar_ != nullptr) filterBar_->setGeometry(0, kListPlace.y(), width(), FilterBar::kHeight);
  videoList_->setGeometry(kListPlace.x(), top, right - kListPlace.x(), bottom - top);
  holdingLabel_->setGeometry(kHoldingLabelPlace.translated(0, grownHeight));
  statusLine_->setGeometry(kStatusLinePlace.translated(0, grownHeight).adjusted(0, 0, grownWidth, 0));
}

// The filter bar, sorting, the column menu, "下载筛选结果" and "导出列表".
void MainWindow::BuildFilterAndExport() {
  for (int k = 0; k < kPostColumnCount; ++k) videoList_->setColumnWidth(kFirstPostColumn + k, kPostColumnWidths[k]);
  // The number column ascending is the listed order: the list starts as it came.
  videoList_->horizontalHeader()->setSortIndicator(kNumberColumn, Qt::AscendingOrder);
  videoList_->setSortingEnabled(true);
  InstallColumnMenu(videoList_);
  filterBar_ = new FilterBar(this);
  filterBar_->hide();
  filterBar_->ShowCount(0, 0);
  // A changed filter is the person's latest action: the status line says what it left shown.
  connect(filterBar_, &FilterBar::FilterChanged, this, [this](const ListFilter& filter) {
    proxy_->SetFilter(filter);
    ShowActivity(QStringLiteral("筛选后显示%1个作品，共%2个").arg(proxy_->ShownCount()).arg(proxy_->TotalCount()));
  });
  downloadShownItem_ = new QAction(QStringLiteral("下载筛选结果"), popupMenu_);
  exportItem_ = new QAction(QStringLiteral("导出列表"), popupMenu_);
  const auto counted = [this](int shown, int total) {
    filterBar_->ShowCount(shown, total);
    const bool wanted = total > 0 || !(proxy_->Filter() == ListFilter{});
    if (wanted != filterBar_->isVisibleTo(this)) {
      filterBar_->setVisible(wanted);
      ArrangeControls();
    }
    downloadShownItem_->setEnabled(shown > 0);
    exportItem_->setEnabled(total > 0);
    emit ShownCountChanged(shown, total);
  };
  connect(proxy_, &VideoListProxy::ShownCountChanged, this, counted);
  // A window opened over a list that holds rows already hears of no insertion for them.
  counted(proxy_->ShownCount(), proxy_->TotalCount());
  // After the designed items and the ones before, so that every item keeps its place.
  popupMenu_->addSeparator();
  popupMenu_->addAction(downloadShownItem_);
  popupMenu_->addAction(exportItem_);
  connect(downloadShownItem_, &QAction::triggered, this, [this] {
    if (onDownloadShownChosen) onDownloadShownChosen(ShownRows());
  }, Qt::QueuedConnection);
  connect(exportItem_, &QAction::triggered, this, [this] { ChooseExportFile(); }, Qt::QueuedConnection);
  connect(this, &MainWindow::ExportEnded, this, [this](bool ok, int rows, const QString& message) {
    filterBar_->ShowNote(ok ? QStringLiteral("已导出%1行").arg(rows) : QStringLiteral("导出失败"));
    filterBar_->NoteLabel()->setToolTip(message);
  });
}

std::vector<int> MainWindow::ShownRows() const { return proxy_->ShownRows(); }
int MainWindow::ShownRowCount() const { return proxy_->ShownCount(); }
int MainWindow::TotalRowCount() const { return proxy_->TotalCount(); }

void MainWindow::ChooseExportFile() {
  const QString csv = QStringLiteral("CSV 表格 (*.csv)");
  const QString jsonl = QStringLiteral("JSON Lines (*.jsonl)");
  QString chosenFilter = csv;
  QString path = QFileDialog::getSaveFileName(this, QStringLiteral("导出列表"), QStringLiteral("作品列表.csv"),
                                              csv + QStringLiteral(";;") + jsonl, &chosenFilter);
  if (path.isEmpty()) return;
  // A name without an extension takes the chosen kind's.
  if (QFileInfo(path).suffix().isEmpty()) path += chosenFilter == jsonl ? QStringLiteral(".jsonl") : QStringLiteral(".csv");
  ExportListTo(path);
}

void MainWindow::ExportListTo(const QString& path) {
  ExportListInBackground(model_->Store(), path, this, [this, path](bool ok, int rows, const QString& error) {
    emit ExportEnded(ok, rows, ok ? QStringLiteral("已导出%1行到 %2").arg(rows).arg(path)
                                  : QStringLiteral("导出失败：%1").arg(error));
  });
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  ArrangeControls();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // Kept in the tray, the window only hides: a run goes on there, so nothing needs asking.
  if (keepInTrayOnClose && keepInTrayOnClose()) {
    event->ignore();
    hide();
    return;
  }
  // A close while a run goes on asks first; "是" closes as any close does, "否" keeps the run going.
  if (runGoingOn_ && !closeAgreed_) {
    event->ignore();
    AskBeforeClosing();
    return;
  }
  event->accept();
  emit Closed();
}

}  // namespace tavrimo

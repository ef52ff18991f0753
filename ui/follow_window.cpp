// The follow list window's controls.
#include "ui/follow_window.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QShowEvent>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/follow_table_model.h"

namespace tavrimo {
namespace {

constexpr int kColumnWidths[FollowTableModel::kColumns] = {140, 260, 120, 60, 60, 90};

void Run(const std::function<void()>& handler) {
  if (handler) handler();
}

}  // namespace

FollowWindow::FollowWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("FollowWindow"));
  setWindowTitle(QString::fromUtf8(kCaption));
  resize(780, 420);

  model_ = new FollowTableModel(this);
  table_ = new QTableView(this);
  table_->setObjectName(QStringLiteral("关注表格"));
  table_->setModel(model_);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setAlternatingRowColors(true);
  table_->setShowGrid(false);
  table_->setWordWrap(false);
  table_->setSortingEnabled(true);
  table_->sortByColumn(-1, Qt::AscendingOrder);  // the list's own order until a header is clicked
  table_->verticalHeader()->setVisible(false);
  // Fixed row heights: with 1,000 rows the view never measures a row's contents.
  table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  table_->verticalHeader()->setDefaultSectionSize(22);
  table_->horizontalHeader()->setHighlightSections(false);
  table_->horizontalHeader()->setStretchLastSection(true);
  for (int column = 0; column < FollowTableModel::kColumns; ++column) {
    table_->setColumnWidth(column, kColumnWidths[column]);
  }

  syncButton_ = new QPushButton(QStringLiteral("立即同步"), this);
  syncAllButton_ = new QPushButton(QStringLiteral("全部同步"), this);
  stopButton_ = new QPushButton(QStringLiteral("停止同步"), this);
  removeButton_ = new QPushButton(QStringLiteral("取消关注"), this);
  statusLabel_ = new QLabel(this);
  statusLabel_->setObjectName(QStringLiteral("关注状态"));
  statusLabel_->setStyleSheet(QStringLiteral("color: #666;"));

  contextMenu_ = new QMenu(this);
  syncItem_ = contextMenu_->addAction(QStringLiteral("立即同步"));
  syncAllItem_ = contextMenu_->addAction(QStringLiteral("全部同步"));
  contextMenu_->addSeparator();
  removeItem_ = contextMenu_->addAction(QStringLiteral("取消关注"));
  table_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(table_, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { contextMenu_->popup(table_->viewport()->mapToGlobal(at)); });

  // Queued, like the main window's menu: the menu has closed before a handler may open a window.
  connect(syncButton_, &QPushButton::clicked, this, [this] { Choose(onSyncChosen); });
  connect(syncItem_, &QAction::triggered, this, [this] { Choose(onSyncChosen); }, Qt::QueuedConnection);
  connect(syncAllButton_, &QPushButton::clicked, this, [this] { Run(onSyncAllChosen); });
  connect(syncAllItem_, &QAction::triggered, this, [this] { Run(onSyncAllChosen); }, Qt::QueuedConnection);
  connect(stopButton_, &QPushButton::clicked, this, [this] { Run(onStopChosen); });
  connect(removeButton_, &QPushButton::clicked, this, [this] { Choose(onRemoveChosen); });
  connect(removeItem_, &QAction::triggered, this, [this] { Choose(onRemoveChosen); }, Qt::QueuedConnection);
  connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { UpdateButtons(); });
  connect(model_, &QAbstractItemModel::modelReset, this, [this] { UpdateButtons(); });

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(syncButton_);
  buttons->addWidget(syncAllButton_);
  buttons->addWidget(stopButton_);
  buttons->addStretch(1);
  buttons->addWidget(removeButton_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(table_, 1);
  layout->addWidget(statusLabel_);
  layout->addLayout(buttons);
  UpdateButtons();
}

std::vector<std::int64_t> FollowWindow::SelectedIds() const {
  QModelIndexList rows = table_->selectionModel()->selectedRows();
  std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
  std::vector<std::int64_t> ids;
  for (const QModelIndex& index : rows) {
    ids.push_back(index.data(FollowTableModel::kEntryIdRole).toLongLong());
  }
  return ids;
}

void FollowWindow::SetSyncRunning(bool running) {
  syncRunning_ = running;
  UpdateButtons();
}

void FollowWindow::SetStatusText(const QString& text) { statusLabel_->setText(text); }

void FollowWindow::UpdateButtons() {
  const bool selected = table_->selectionModel()->hasSelection();
  const bool any = model_->rowCount() > 0;
  syncButton_->setEnabled(selected && !syncRunning_);
  syncItem_->setEnabled(selected && !syncRunning_);
  syncAllButton_->setEnabled(any && !syncRunning_);
  syncAllItem_->setEnabled(any && !syncRunning_);
  stopButton_->setEnabled(syncRunning_);
  removeButton_->setEnabled(selected);
  removeItem_->setEnabled(selected);
}

void FollowWindow::Choose(const std::function<void(const std::vector<std::int64_t>&)>& handler) {
  const std::vector<std::int64_t> ids = SelectedIds();
  if (handler && !ids.empty()) handler(ids);
}

void FollowWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!event->spontaneous()) Run(onShown);
}

}  // namespace tavrimo

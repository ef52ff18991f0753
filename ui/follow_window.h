// The window "关注列表": the followed sources in a table, and syncing one, syncing all and removing one.
#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>
#include <vector>

class QLabel;
class QMenu;
class QPushButton;
class QTableView;

namespace tavrimo {

class FollowTableModel;

// The On... members run on the GUI thread when the person chooses the action, and do nothing while empty; the ids
// are the selected rows' entries, in the table's order. The window never reads the list itself: whoever binds it
// hands the rows over (Model()->SetSources) once they are read.
class FollowWindow : public QWidget {
  Q_OBJECT

 public:
  static constexpr char kCaption[] = "关注列表";

  explicit FollowWindow(QWidget* parent = nullptr);

  std::function<void(const std::vector<std::int64_t>&)> onSyncChosen;    // "立即同步" the selected sources
  std::function<void()> onSyncAllChosen;                                  // "全部同步"
  std::function<void()> onStopChosen;                                     // "停止同步"
  std::function<void(const std::vector<std::int64_t>&)> onRemoveChosen;  // "取消关注" the selected sources
  std::function<void()> onShown;                                          // the window was shown: time to read

  FollowTableModel* Model() const { return model_; }
  QTableView* Table() const { return table_; }
  QPushButton* SyncButton() const { return syncButton_; }
  QPushButton* SyncAllButton() const { return syncAllButton_; }
  QPushButton* StopButton() const { return stopButton_; }
  QPushButton* RemoveButton() const { return removeButton_; }
  QLabel* StatusLabel() const { return statusLabel_; }
  QMenu* ContextMenu() const { return contextMenu_; }

  // The selected rows' entry ids.
  std::vector<std::int64_t> SelectedIds() const;
  // While a sync runs nothing else may start one, and it may be stopped.
  void SetSyncRunning(bool running);
  // The line under the table: how many sources, or what the sync does now.
  void SetStatusText(const QString& text);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void UpdateButtons();
  void Choose(const std::function<void(const std::vector<std::int64_t>&)>& handler);

  FollowTableModel* model_ = nullptr;
  QTableView* table_ = nullptr;
  QPushButton* syncButton_ = nullptr;
  QPushButton* syncAllButton_ = nullptr;
  QPushButton* stopButton_ = nullptr;
  QPushButton* removeButton_ = nullptr;
  QLabel* statusLabel_ = nullptr;
  QMenu* contextMenu_ = nullptr;
  QAction* syncItem_ = nullptr;
  QAction* syncAllItem_ = nullptr;
  QAction* removeItem_ = nullptr;
  bool syncRunning_ = false;
};

}  // namespace tavrimo

// The main window (MainWindow): homepage link, start button, video list with its popup menu.
#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <vector>

#include "runtime/video_list_store.h"
#include "util/program_texts.h"

class QAction;
class QLabel;

class QLineEdit;
class QMenu;
class QPushButton;
class QTableView;

namespace tavrimo {

class FilterBar;
class StatusLine;
class VideoListModel;
class VideoListProxy;

// The menu item and the window title of signing in, and the state label's two texts.
inline constexpr char kLoginTitle[] = "登录";
inline constexpr char kSignedInText[] = "已登录";
inline constexpr char kSignedOutText[] = "未登录";

// Built from the design; every control's objectName() is its design name. The design is the window's smallest size,
// where every control sits at its designed place; a larger window gives the room to the list and the link box. The
// On... members are the connection points of the window's events: each runs on the GUI thread when its event happens
// and does nothing while empty. onListRightClick and onAboutChosen are bound by the window handlers; the others by
// the program.
class MainWindow : public QWidget {
  Q_OBJECT

 public:
  static constexpr const char* kCaption = kProgramCaption;
  static const QRect kDesign;
  // The preset text of the homepage link box: a made-up user's full homepage link.
  static constexpr char kSampleLink[] = "https://www.iesdouyin.com/share/user/1234567890?share_type=link";

  explicit MainWindow(VideoListStore& store, QWidget* parent = nullptr);
  ~MainWindow() override;

  std::function<void()> onStartClicked;       // the start button clicked
  std::function<void()> onListRightClick;     // the list right-clicked
  std::function<void()> onPreviewChosen;      // "视频预览"
  std::function<void()> onDownloadAllChosen;  // "全部下载"
  std::function<void()> onAboutChosen;        // "关于"
  std::function<void()> onLoginChosen;        // "登录"
  std::function<void()> onSignOutChosen;      // "退出登录"
  std::function<void()> onDownloadSelectedChosen;  // "下载选中"
  std::function<void()> onStopDownloadChosen;      // "停止下载"
  std::function<void()> onOpenFolderChosen;        // "打开下载文件夹"
  std::function<void()> onSettingsChosen;          // "设置"
  std::function<void()> onLikesChosen;             // "我的喜欢"
  std::function<void()> onCollectionsChosen;       // "我的收藏"
  // "下载筛选结果": the list rows the filter shows, ascending.
  std::function<void(const std::vector<int>& rows)> onDownloadShownChosen;
  // Following: "关注", "关注列表", "不再下载" and "恢复下载" on the selected rows.
  std::function<void()> onFollowChosen;
  std::function<void()> onFollowListChosen;
  std::function<void()> onIgnoreChosen;
  std::function<void()> onUnignoreChosen;
  // Asked when the person closes the window: true keeps the program running in the tray, the window hidden.
  std::function<bool()> keepInTrayOnClose;

  QLabel* LinkLabel() const { return linkLabel_; }
  QLineEdit* HomepageLinkEdit() const { return homepageLinkEdit_; }
  QPushButton* StartButton() const { return startButton_; }
  // "已登录" or "未登录", small, beside the start button.
  QLabel* SessionLabel() const { return sessionLabel_; }
  // What the list holds (the author's name, the mix's name, 我的喜欢, 我的收藏), small, under the list.
  QLabel* HoldingLabel() const { return holdingLabel_; }
  QTableView* VideoListView() const { return videoList_; }
  VideoListModel* VideoList() const { return model_; }
  QMenu* PopupMenu() const { return popupMenu_; }
  // Between the model and the view: the view's rows are the proxy's, mapped to list rows before they leave the window.
  VideoListProxy* ListProxy() const { return proxy_; }
  FilterBar* ListFilterBar() const { return filterBar_; }
  // The list rows the filter shows, ascending; how many are shown of how many.
  std::vector<int> ShownRows() const;
  int ShownRowCount() const;
  int TotalRowCount() const;
  // Writes the list to path off the GUI thread (CSV, or JSON Lines for .jsonl); ExportEnded tells the end.
  void ExportListTo(const QString& path);

  // Pops up the menu "菜单" at the mouse cursor and returns at once.
  void PopUpMenuAtCursor();

  // "停止下载" can be chosen only while a download run goes on; no run goes on when the window is built.
  void SetRunGoingOn(bool goingOn);
  // The session label says whether a person is signed in; "我的喜欢" and "我的收藏" can be chosen only then. Nobody is
  // signed in when the window is built.
  void SetSignedIn(bool signedIn);
  // "关注" can be chosen only while the list holds something that can be followed (a homepage or a mix).
  void SetFollowable(bool followable);

  // The status line under the list: what the program is doing now, in words; it stays until the next text.
  // ShowActivity is the one way to write it (the listing, the runs and any other part of the program).
  void ShowActivity(const QString& text);
  StatusLine* ActivityLine() const { return statusLine_; }
  // The question asked when the window is closed while a run goes on; null while none is asked.
  QMessageBox* CloseQuestion() const { return closeQuestion_; }
  // Greys out the menu items that have nothing to act on: "视频预览" without a selected video row, "全部下载" on an
  // empty list, "下载选中" without a selection. Runs whenever the list or its selection changes.
  void UpdateMenuItems();
  // The width of column to keep between runs: the title's own (as set or dragged), not the free width it fills.
  int ColumnWidthToKeep(int column) const;

 signals:
  // The user closed the window.
  void Closed();
  // The rows the filter shows, or the rows in all, changed.
  void ShownCountChanged(int shown, int total);
  // An export ended: the rows written, or why it failed.
  void ExportEnded(bool ok, int rows, const QString& message);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void BuildControls(VideoListStore& store);
  void BuildMenu();
  void ArrangeControls();
  void RecordSelection();
  void BuildFilterAndExport();
  void ChooseExportFile();

  QLabel* linkLabel_ = nullptr;
  QLineEdit* homepageLinkEdit_ = nullptr;
  QPushButton* startButton_ = nullptr;
  QLabel* sessionLabel_ = nullptr;
  QLabel* holdingLabel_ = nullptr;
  QTableView* videoList_ = nullptr;
  VideoListModel* model_ = nullptr;
  QMenu* popupMenu_ = nullptr;
  QAction* downloadSelectedItem_ = nullptr;
  QAction* stopDownloadItem_ = nullptr;
  QAction* likesItem_ = nullptr;
  QAction* collectionsItem_ = nullptr;
  VideoListProxy* proxy_ = nullptr;
  FilterBar* filterBar_ = nullptr;
  QAction* downloadShownItem_ = nullptr;
  QAction* exportItem_ = nullptr;
  QAction* followItem_ = nullptr;
  QAction* ignoreItem_ = nullptr;
  QAction* unignoreItem_ = nullptr;
  // The status line, the items greyed out when they have nothing to act on, and the question before a close.
  void AskBeforeClosing();
  // A grown window gives the list's free width to the title column, never less than the title's own width; at the
  // smallest size the title keeps its own.
  void FitTitleColumn();
  bool eventFilter(QObject* watched, QEvent* event) override;
  int titleWidth_ = 0;
  bool fittingTitle_ = false;
  void PreviewRowAt(const QModelIndex& index);
  StatusLine* statusLine_ = nullptr;
  QAction* previewItem_ = nullptr;
  QAction* downloadAllItem_ = nullptr;
  bool runGoingOn_ = false;
  bool closeAgreed_ = false;
  QPointer<QMessageBox> closeQuestion_;
};

}  // namespace tavrimo

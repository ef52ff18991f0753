// The program's following, made once with the main window and kept for its life: the follow list, the one sync of
// all sources (whoever asks for it: the window, the tray, the schedule, or a command line that asks the running
// copy), the window "关注列表", the tray icon and the notification after a sync.
#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <cstdint>
#include <memory>
#include <vector>

#include "follow/follow_list.h"
#include "follow/source_sync.h"
#include "follow/sync_all.h"
#include "ui/follow_window.h"

namespace tavrimo {

class MainWindow;
class ProgramTray;
class QtProgram;

// GUI thread, every member. The follow list is read and written on workers; what they read arrives through the
// program's executor.
class FollowProgram final : public QObject, public SyncObserver {
 public:
  // follows may be null (the record file cannot be opened): following then says so and syncs nothing.
  FollowProgram(MainWindow& window, QtProgram& program, ListingSession& listing, DownloadContext& download,
                std::unique_ptr<FollowList> follows);
  ~FollowProgram() override;

  // Syncs every followed source, or only the entries ids, telling watcher (may be null; must outlive the sync) as
  // well as the window. False, nothing started, while a sync runs already or when there is nothing to sync with:
  // two syncs never run at once.
  bool StartSync(const std::vector<std::int64_t>& ids = {}, SyncObserver* watcher = nullptr);
  void StopSync();
  bool Syncing() const;

  // "关注": follows what the list holds now, asking the first sync's choice first.
  void FollowWhatTheListHolds();
  // "关注列表": shows the window (made on first use) and reads the list into it.
  void ShowFollowWindow();
  FollowWindow* FollowWindowOf() const { return followWindow_; }
  ProgramTray* Tray() const { return tray_; }
  FollowList* Follows() const { return follows_.get(); }

  // Reads the schedule's settings again and sets the timer of the next automatic sync by them.
  void ArmSchedule();
  // The close button keeps the program in the tray: the setting is on and a tray icon is there.
  bool KeepsInTrayOnClose() const;
  // The list holds something else now: "关注" is offered for a homepage or a mix that shows rows.
  void ListHolds(const Text& holding);

  // SyncObserver: the window's, the tray's and the watcher's view of the sync.
  void SourceStarted(const FollowedSource& source, int index, int count) override;
  void SourceEnded(const FollowedSource& source, const SourceResult& result) override;
  void Pausing(int pauseMs) override;
  void SyncEnded(const SyncTotals& totals) override;

 private:
  // Reads the follow list on a worker and shows it in the follow window, when there is one; sayCount puts the count
  // of sources in the window's line, which otherwise keeps what the last action said there.
  void Refresh(bool sayCount = false);
  void Remove(const std::vector<std::int64_t>& ids);
  void ScheduleFired();
  void ShowMainWindow();

  MainWindow& window_;
  QtProgram& program_;
  ListingSession& listing_;
  std::unique_ptr<FollowList> follows_;
  std::unique_ptr<SourceSync> sourceSync_;
  std::unique_ptr<SyncAll> syncAll_;
  SyncObserver* watcher_ = nullptr;
  QPointer<FollowWindow> followWindow_;
  ProgramTray* tray_ = nullptr;
  QTimer scheduleTimer_;
  bool closeToTray_ = false;
  Text holding_;
  std::shared_ptr<int> reads_ = std::make_shared<int>(0);  // numbers the list's reads: only the last one is shown
};

// The program's following once BindFollowHandlers made it; null before.
FollowProgram* ProgramFollowing();

// Makes the program's following and binds "关注", "关注列表", "不再下载", "恢复下载", the close button and the
// settings' schedule to it. After BindCoreHandlers, whose listing and download context it uses.
void BindFollowHandlers(MainWindow& window, QtProgram& program);

}  // namespace tavrimo

// The program's following: where the window, the tray and the schedule meet the follow list and the sync.
#include "app/follow_program.h"

#include <QCoreApplication>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <limits>
#include <utility>

#include "app/core_bindings.h"
#include "app/desktop_notice.h"
#include "app/qt_program.h"
#include "app/remote_sync.h"
#include "app/settings_store.h"
#include "download/ignored_rows.h"
#include "settings/schedule_settings.h"
#include "ui/first_sync_dialog.h"
#include "ui/follow_table_model.h"
#include "ui/follow_window.h"
#include "ui/main_window.h"
#include "ui/tray.h"
#include "util/program_texts.h"

namespace tavrimo {
namespace {

// Joins the follow list to the main window, the follow window, the tray and the schedule through
// one long-lived object on the GUI thread. Every sync goes through StartSync, which refuses a
// second one while one runs; SyncAll then reports back through the SyncObserver methods, which
// update the windows and tray before passing the report to the caller's watcher. Reads and edits
// of the list run on detached workers, whose results are posted back before they touch a window.
// BindFollowHandlers sets this pointer before binding the handlers that use it.
FollowProgram* g_following = nullptr;

// A Qt timer holds at most about 24 days; a longer wait is set again when its first hour ends.
constexpr std::int64_t kLongestScheduleWaitMs = 3600 * 1000;
// A due sync that found another one running tries again after this long.
constexpr int kBusyRetryMs = 60 * 1000;

std::int64_t Now() { return static_cast<std::int64_t>(std::time(nullptr)); }

QString FromText(const Text& text) { return QString::fromStdString(text); }

QString NameOf(const FollowedSource& source) {
  return FromText(source.name.empty() ? source.link : source.name);
}

}  // namespace

FollowProgram* ProgramFollowing() { return g_following; }

FollowProgram::FollowProgram(MainWindow& window, QtProgram& program, ListingSession& listing,
                             DownloadContext& download, std::unique_ptr<FollowList> follows)
    : window_(window), program_(program), listing_(listing), follows_(std::move(follows)) {
  // Syncing needs both the follow list and the record of saved posts. With either missing,
  // syncAll_ stays null and StartSync refuses, though a follow list that did open can still be
  // shown and edited.
  if (follows_ && download.record != nullptr) {
    sourceSync_ = std::make_unique<SourceSync>(
        SyncPorts{program.Listing(), listing, download, *follows_, *download.record});
    SyncAllOptions options;
    // Read at each pause, so that a changed setting applies within a sync.
    options.basePauseMs = [] { return LoadDownloadSettings().syncPauseSeconds * 1000; };
    syncAll_ = std::make_unique<SyncAll>(program.Executor(), *follows_, *sourceSync_, std::move(options));
  }
  if (ProgramTray::Available()) {
    tray_ = new ProgramTray(this);
    tray_->onSyncAllChosen = [this] { StartSync(); };
    tray_->onFollowListChosen = [this] { ShowFollowWindow(); };
    tray_->onShowWindowChosen = [this] { ShowMainWindow(); };
    tray_->onQuitChosen = [] { QCoreApplication::quit(); };
    tray_->Show();
  }
  // Single shot: after each firing ScheduleFired decides anew whether and for how long to wait.
  scheduleTimer_.setSingleShot(true);
  QObject::connect(&scheduleTimer_, &QTimer::timeout, this, [this] { ScheduleFired(); });
  ArmSchedule();
}

// The follow window is made without a parent, so it is deleted here; the QPointer gives null,
// which delete accepts, if it was never made or is already gone.
FollowProgram::~FollowProgram() { delete followWindow_.data(); }

bool FollowProgram::Syncing() const { return syncAll_ && syncAll_->Running(); }

bool FollowProgram::StartSync(const std::vector<std::int64_t>& ids, SyncObserver* watcher) {
  if (!syncAll_) {
    window_.ShowActivity(QStringLiteral("无法同步：关注列表打不开"));
    return false;
  }
  // Tested before watcher_ is touched, so a refused request can't take the running sync's reports
  // away from its watcher.
  if (syncAll_->Running()) return false;
  if (ids.empty()) {
    // A sync of every source counts as the schedule's: a restart waits a whole period from here.
    ProgramKeyValues kept;
    WriteLastAutoSync(Now(), kept);
  }
  // The watcher and the running state are set before Start, so they are in place however early the
  // first report comes; a refused Start undoes them below.
  watcher_ = watcher;
  if (followWindow_) followWindow_->SetSyncRunning(true);
  if (tray_ != nullptr) tray_->SetSyncRunning(true, QStringLiteral("正在同步"));
  if (!syncAll_->Start(this, ids)) {
    watcher_ = nullptr;
    if (followWindow_) followWindow_->SetSyncRunning(false);
    if (tray_ != nullptr) tray_->SetSyncRunning(false, {});
    return false;
  }
  return true;
}

void FollowProgram::StopSync() {
  // Only asks for the stop. The windows, the tray and the watcher keep their running state until
  // SyncEnded arrives.
  if (syncAll_) syncAll_->Stop();
}

void FollowProgram::SourceStarted(const FollowedSource& source, int index, int count) {
  // index counts from 0 and the text from 1: index 0 of 3 reads "1/3".
  const QString text = QStringLiteral("正在同步 %1/%2：%3").arg(index + 1).arg(count).arg(NameOf(source));
  window_.ShowActivity(text);
  if (followWindow_) {
    followWindow_->Model()->SetActivity(source.id, QStringLiteral("同步中…"));
    followWindow_->SetStatusText(text);
  }
  if (tray_ != nullptr) tray_->SetSyncRunning(true, text);
  if (watcher_ != nullptr) watcher_->SourceStarted(source, index, count);
}

void FollowProgram::SourceEnded(const FollowedSource& source, const SourceResult& result) {
  if (followWindow_) followWindow_->Model()->SetActivity(source.id, {});
  // Reads the list again so that the row shows what is stored for the source now; the answer
  // arrives later, after the watcher has been told.
  Refresh();
  if (watcher_ != nullptr) watcher_->SourceEnded(source, result);
}

void FollowProgram::Pausing(int pauseMs) {
  // Rounds up to whole seconds: 1500 ms gives 2499 / 1000 = 2, while 3000 ms stays 3.
  const QString text = QStringLiteral("%1 秒后同步下一个").arg((pauseMs + 999) / 1000);
  window_.ShowActivity(text);
  if (followWindow_) followWindow_->SetStatusText(text);
  if (watcher_ != nullptr) watcher_->Pausing(pauseMs);
}

void FollowProgram::SyncEnded(const SyncTotals& totals) {
  // Detached first and told last: by then watcher_ is free, so a sync started from the watcher's
  // own SyncEnded can set a new one without losing it here.
  SyncObserver* watcher = std::exchange(watcher_, nullptr);
  const QString summary = FromText(SyncSummaryText(totals));
  window_.ShowActivity(summary);
  if (followWindow_) {
    followWindow_->SetSyncRunning(false);
    followWindow_->SetStatusText(summary);
  }
  if (tray_ != nullptr) tray_->SetSyncRunning(false, {});
  Refresh();
  const Text notice = SyncNotificationText(totals);
  if (!notice.empty()) {
    // The fallback runs later, when the tray may be gone, so it holds a QPointer and tests it
    // rather than keeping a plain pointer.
    QPointer<ProgramTray> tray = tray_;
    NotifyDesktop(QString::fromUtf8(kProgramCaption), FromText(notice), [tray, notice] {
      if (tray) tray->ShowMessage(QString::fromUtf8(kProgramCaption), FromText(notice));
    });
  }
  if (watcher != nullptr) watcher->SyncEnded(totals);
}

void FollowProgram::ListHolds(const Text& holding) {
  // Kept because FollowWhatTheListHolds uses this text as the name of the source it follows.
  holding_ = holding;
  window_.SetFollowable(!holding.empty() && FollowableSource(listing_.OpenedSource()).has_value());
}

void FollowProgram::FollowWhatTheListHolds() {
  const std::optional<ListSource> source = FollowableSource(listing_.OpenedSource());
  const Text link = listing_.OpenedAddress();
  if (!source || link.empty() || holding_.empty()) return;
  if (!follows_) {
    window_.ShowActivity(QStringLiteral("关注失败：关注列表打不开"));
    return;
  }
  // The source, link and name are all taken before the question is asked, so the answer applies to
  // what the list held at the click, even if the list changes meanwhile.
  const Text name = holding_;
  const std::optional<FirstSyncChoice> choice = AskFirstSyncChoice(&window_, FromText(name));
  if (!choice) return;
  FollowList* follows = follows_.get();
  Executor& executor = program_.Executor();
  // Follow runs on a worker to keep the GUI responsive. Capturing this and the plain follows
  // pointer relies on this object never being freed once BindFollowHandlers has made it.
  executor.StartDetached([this, follows, &executor, source = *source, link, name, choice = *choice] {
    const Result<FollowedSource> followed = follows->Follow(source, link, name, choice, Now());
    const Text error = followed.Ok() ? Text() : followed.Error();
    executor.Post([this, name, error] {
      window_.ShowActivity(error.empty() ? QStringLiteral("已关注：%1").arg(FromText(name))
                                         : QStringLiteral("关注失败：%1").arg(FromText(error)));
      Refresh();
    });
  });
}

void FollowProgram::ShowFollowWindow() {
  if (!followWindow_) {
    followWindow_ = new FollowWindow();
    followWindow_->onSyncChosen = [this](const std::vector<std::int64_t>& ids) { StartSync(ids); };
    followWindow_->onSyncAllChosen = [this] { StartSync(); };
    followWindow_->onStopChosen = [this] { StopSync(); };
    followWindow_->onRemoveChosen = [this](const std::vector<std::int64_t>& ids) { Remove(ids); };
    followWindow_->onShown = [this] { Refresh(true); };
    // A sync may have begun before the window existed, so its state is copied in here; later
    // changes reach it through the sync's reports.
    followWindow_->SetSyncRunning(Syncing());
    if (!follows_) followWindow_->SetStatusText(QStringLiteral("关注列表打不开"));
  }
  followWindow_->show();
  followWindow_->raise();
  followWindow_->activateWindow();
}

void FollowProgram::Refresh(bool sayCount) {
  if (!followWindow_ || !follows_) return;
  // Overlapping reads may finish out of order. If read 5 is shown first, read 4 arrives to find 4
  // != 5 and is dropped, so older rows can't replace newer ones. The counter is touched only on
  // the GUI thread.
  const int number = ++*reads_;
  FollowList* follows = follows_.get();
  Executor& executor = program_.Executor();
  executor.StartDetached([this, follows, &executor, number, sayCount] {
    // Shared, so that the posted routine can be copied without copying the rows, and can still
    // move them out although its captures are const.
    auto read = std::make_shared<Result<std::vector<FollowedSource>>>(follows->All());
    executor.Post([this, number, read, sayCount] {
      if (number != *reads_ || !followWindow_) return;  // a later read is on its way
      if (!read->Ok()) {
        followWindow_->SetStatusText(QStringLiteral("关注列表读取失败：%1").arg(FromText(read->Error())));
        return;
      }
      // Counted before the rows are moved into the model, since the moved-from vector no longer
      // tells their number.
      const auto count = static_cast<int>(read->Value().size());
      followWindow_->Model()->SetSources(std::move(*read).Value());
      if (sayCount) followWindow_->SetStatusText(QStringLiteral("共 %1 个来源").arg(count));
    });
  });
}

void FollowProgram::Remove(const std::vector<std::int64_t>& ids) {
  if (!follows_) return;
  FollowList* follows = follows_.get();
  Executor& executor = program_.Executor();
  executor.StartDetached([this, follows, &executor, ids] {
    Text error;
    for (const std::int64_t id : ids) {
      // A failure doesn't stop the rest: the other ids are still tried, and the last error is the
      // one shown. The Refresh afterwards shows which sources remain.
      if (const Status removed = follows->Unfollow(id); !removed.Ok()) error = removed.Error();
    }
    executor.Post([this, error, count = ids.size()] {
      if (followWindow_) {
        followWindow_->SetStatusText(error.empty() ? QStringLiteral("已取消关注 %1 个来源").arg(count)
                                                   : QStringLiteral("取消关注失败：%1").arg(FromText(error)));
      }
      Refresh();
    });
  });
}

void FollowProgram::ArmSchedule() {
  ProgramKeyValues kept;
  const ScheduleSettings schedule = ReadScheduleSettings(kept);
  // Set before the early return, because closing to the tray applies even with automatic sync off.
  closeToTray_ = schedule.closeToTray;
  // Stopped first, so that switching automatic sync off also cancels a wait already under way.
  scheduleTimer_.stop();
  if (!schedule.autoSync) return;
  const std::int64_t delay = AutoSyncDelayMs(ReadLastAutoSync(kept), Now(), schedule.autoSyncHours);
  // A six-hour delay of 21600000 ms is cut to 3600000; ScheduleFired then finds time remaining and
  // arms the next hour.
  scheduleTimer_.start(static_cast<int>(std::min(delay, kLongestScheduleWaitMs)));
}

void FollowProgram::ScheduleFired() {
  ProgramKeyValues kept;
  const ScheduleSettings schedule = ReadScheduleSettings(kept);
  if (!schedule.autoSync) return;
  // Worked out again from the stored time, since a sync of every source started by hand in the
  // meantime moves the next one back.
  if (AutoSyncDelayMs(ReadLastAutoSync(kept), Now(), schedule.autoSyncHours) > 0) {
    ArmSchedule();  // a long wait's next hour
    return;
  }
  // A running sync of chosen sources doesn't write the time, so the automatic one stays due and is
  // tried again. After a sync of every source, the retry finds a new time and simply waits on.
  if (Syncing()) {
    scheduleTimer_.start(kBusyRetryMs);
    return;
  }
  StartSync();
  // Must follow StartSync, which writes the new time as a sync begins; read earlier, the old time
  // would make the schedule due again at once.
  ArmSchedule();
}

bool FollowProgram::KeepsInTrayOnClose() const { return closeToTray_ && tray_ != nullptr && tray_->Visible(); }

void FollowProgram::ShowMainWindow() {
  window_.showNormal();
  window_.raise();
  window_.activateWindow();
}

void BindFollowHandlers(MainWindow& window, QtProgram& program) {
  std::unique_ptr<FollowList> follows;
  Result<std::unique_ptr<FollowList>> opened = FollowList::Open(ProgramRecordPath());
  if (opened.Ok()) {
    follows = std::move(opened).Value();
  } else {
    std::fprintf(stderr, "tavrimo: the follow list cannot be opened: %s\n", opened.Error().c_str());
  }
  // Kept for the program's life, like the listing and the download context it works with.
  g_following = new FollowProgram(window, program, ProgramListing(), ProgramDownloadContext(), std::move(follows));
  ListingSession& listing = ProgramListing();
  // Wraps the handler BindCoreHandlers set, which still runs first and updates the label. Bound in
  // the opposite order, its plain assignment would replace this one and "关注" would no longer
  // follow the list's changes.
  listing.onHolding = [shown = std::move(listing.onHolding)](const Text& holding) {
    if (shown) shown(holding);
    g_following->ListHolds(holding);
  };
  window.onFollowChosen = [] { g_following->FollowWhatTheListHolds(); };
  window.onFollowListChosen = [] { g_following->ShowFollowWindow(); };
  window.onIgnoreChosen = [] { OnIgnoreSelectedChosen(ProgramDownloadContext(), true); };
  window.onUnignoreChosen = [] { OnIgnoreSelectedChosen(ProgramDownloadContext(), false); };
  window.keepInTrayOnClose = [] { return g_following->KeepsInTrayOnClose(); };
  // A later copy's `tavrimo --sync` is this sync too: two syncs never run at once.
  SetProgramSync([](SyncObserver* watcher) { return g_following->StartSync({}, watcher); });
  // The schedule follows the settings as soon as they are kept.
  window.onSettingsChosen = [edit = std::move(window.onSettingsChosen)] {
    if (edit) edit();
    // The dialog has closed by the time edit returns, so ArmSchedule reads the values just kept.
    g_following->ArmSchedule();
  };
}

}  // namespace tavrimo

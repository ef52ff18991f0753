// In-memory stand-ins for the ports the listing, download and preview logic reach their host through, for headless
// tests.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "listing/link_resolution.h"
#include "listing/listing_session.h"
#include "runtime/executor.h"
#include "runtime/page.h"
#include "runtime/player.h"
#include "runtime/prompts.h"
#include "runtime/timed_message_box.h"
#include "runtime/video_list_view.h"
#include "runtime/window_system.h"

namespace tavrimo::testing {

// A thread-safe list of rows that also records every status written to column 3, per row, in order.
class FakeVideoList : public VideoListView {
 public:
  void DeleteAllRows() override {
    std::lock_guard lock(mutex_);
    rows_.clear();
    media_.clear();
    statusHistory_.clear();
    progress_.clear();
    notes_.clear();
    ++listing_;
  }
  int AppendRow() override {
    std::lock_guard lock(mutex_);
    rows_.emplace_back();
    return static_cast<int>(rows_.size()) - 1;
  }
  int RowCount() override {
    std::lock_guard lock(mutex_);
    return static_cast<int>(rows_.size());
  }
  void SetCellText(int row, int column, const Text& text) override {
    std::lock_guard lock(mutex_);
    WriteCell(row, column, text);
  }
  std::uint64_t Listing() override {
    std::lock_guard lock(mutex_);
    return listing_;
  }
  bool SetCellTextInListing(std::uint64_t listing, int row, int column, const Text& text) override {
    std::lock_guard lock(mutex_);
    if (listing != listing_) return false;
    WriteCell(row, column, text);
    return true;
  }
  // Records every progress note per row, in order.
  void SetRowProgress(std::uint64_t listing, int row, const RowProgress& progress) override {
    std::lock_guard lock(mutex_);
    if (listing != listing_ || row < 0 || row >= static_cast<int>(rows_.size())) return;
    progress_[row].push_back(progress);
    progressChanged_.notify_all();
  }
  RowProgress Progress(int row) override {
    std::lock_guard lock(mutex_);
    auto it = progress_.find(row);
    return it == progress_.end() || it->second.empty() ? RowProgress{} : it->second.back();
  }
  void SetRunProgress(int ended, int total) override {
    std::lock_guard lock(mutex_);
    runProgress_.push_back({ended, total});
  }
  void SetRowNote(std::uint64_t listing, int row, const Text& note) override {
    std::lock_guard lock(mutex_);
    if (listing == listing_) notes_[row] = note;
  }
  Text RowNote(int row) override {
    std::lock_guard lock(mutex_);
    auto it = notes_.find(row);
    return it == notes_.end() ? Text() : it->second;
  }
  std::vector<std::pair<int, int>> RunProgressHistory() {
    std::lock_guard lock(mutex_);
    return runProgress_;
  }
  std::vector<RowProgress> ProgressHistory(int row) {
    std::lock_guard lock(mutex_);
    return progress_[row];
  }
  // Waits until row has had a progress note that satisfies done; false after the limit.
  bool WaitForProgress(int row, const std::function<bool(const RowProgress&)>& done, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return progressChanged_.wait_for(lock, limit, [&] {
      for (const RowProgress& p : progress_[row])
        if (done(p)) return true;
      return false;
    });
  }

 private:
  void WriteCell(int row, int column, const Text& text) {
    if (row < 0 || row >= static_cast<int>(rows_.size()) || column < 0 || column > 3) return;
    Cell(rows_[static_cast<std::size_t>(row)], column) = text;
    if (column == 3) statusHistory_[row].push_back(text);
  }

 public:
  Text CellText(int row, int column) override {
    std::lock_guard lock(mutex_);
    if (row < 0 || row >= static_cast<int>(rows_.size()) || column < 0 || column > 3) return Text();
    return Cell(rows_[static_cast<std::size_t>(row)], column);
  }
  int SelectedRow() override { return selected_.load(); }
  void RowDownloadEnded(int row) override {
    std::lock_guard lock(mutex_);
    ended_.push_back(row);
  }

  void SetRowMedia(int row, const PostMedia& media) override {
    std::lock_guard lock(mutex_);
    if (row >= 0 && row < static_cast<int>(rows_.size())) media_[row] = media;
  }
  PostMedia RowMedia(int row) override {
    std::lock_guard lock(mutex_);
    auto it = media_.find(row);
    return (row >= 0 && row < static_cast<int>(rows_.size()) && it != media_.end()) ? it->second : PostMedia{};
  }

  void Select(int row) { selected_.store(row); }
  void AddRow(const VideoRow& row) {
    std::lock_guard lock(mutex_);
    rows_.push_back(row);
  }
  std::vector<VideoRow> Rows() {
    std::lock_guard lock(mutex_);
    return rows_;
  }
  std::vector<Text> StatusHistory(int row) {
    std::lock_guard lock(mutex_);
    return statusHistory_[row];
  }
  std::vector<int> EndedRows() {
    std::lock_guard lock(mutex_);
    return ended_;
  }

 private:
  static Text& Cell(VideoRow& row, int column) {
    switch (column) {
      case 0: return row.number;
      case 1: return row.title;
      case 2: return row.downloadAddress;
      default: return row.status;
    }
  }
  std::mutex mutex_;
  std::vector<VideoRow> rows_;
  std::map<int, PostMedia> media_;
  std::map<int, std::vector<Text>> statusHistory_;
  std::map<int, std::vector<RowProgress>> progress_;
  std::map<int, Text> notes_;
  std::condition_variable progressChanged_;
  std::uint64_t listing_ = 0;
  std::vector<std::pair<int, int>> runProgress_;
  std::vector<int> ended_;
  std::atomic<int> selected_{-1};
};

// Windows described by the test; message boxes recorded and answered at once with a chosen result.
class FakeWindowSystem : public WindowSystem {
 public:
  struct Window {
    bool visible = true;
    std::uint32_t processId = 0;
    Text title;
    Text className;
  };
  struct Box {
    WindowHandle owner;
    Text text;
    Text title;
    MessageBoxStyle style;
    std::uint32_t timeoutMs;
  };

  static constexpr std::uint32_t kOwnProcess = 4242;

  WindowHandle AddWindow(Window window) {
    std::lock_guard lock(mutex_);
    windows_.push_back(window);
    return windows_.size();  // handles count from 1
  }
  std::vector<WindowHandle> TopLevelWindows() override {
    std::lock_guard lock(mutex_);
    std::vector<WindowHandle> handles;
    for (std::size_t i = 0; i < windows_.size(); ++i) handles.push_back(i + 1);
    return handles;
  }
  bool IsWindow(WindowHandle window) override {
    std::lock_guard lock(mutex_);
    return window >= 1 && window <= windows_.size();
  }
  bool IsWindowVisible(WindowHandle window) override { return Get(window).visible; }
  std::uint32_t WindowProcessId(WindowHandle window) override { return Get(window).processId; }
  Text WindowTitle(WindowHandle window) override { return Get(window).title; }
  Text WindowClassName(WindowHandle window) override { return Get(window).className; }
  std::uint32_t CurrentProcessId() override { return kOwnProcess; }
  int MessageBoxTimeout(WindowHandle owner, const Text& text, const Text& title, MessageBoxStyle style,
                        std::uint32_t timeoutMs) override {
    std::lock_guard lock(mutex_);
    boxes_.push_back({owner, text, title, style, timeoutMs});
    boxShown_.notify_all();
    return boxResult_;
  }

  void SetBoxResult(int result) {
    std::lock_guard lock(mutex_);
    boxResult_ = result;
  }
  std::vector<Box> Boxes() {
    std::lock_guard lock(mutex_);
    return boxes_;
  }
  // Waits until at least count boxes were shown; false after the time limit.
  bool WaitForBoxes(std::size_t count, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return boxShown_.wait_for(lock, limit, [&] { return boxes_.size() >= count; });
  }

 private:
  Window Get(WindowHandle window) {
    std::lock_guard lock(mutex_);
    return (window >= 1 && window <= windows_.size()) ? windows_[window - 1] : Window{};
  }
  std::mutex mutex_;
  std::condition_variable boxShown_;
  std::vector<Window> windows_;
  std::vector<Box> boxes_;
  int boxResult_ = 1;
};

// The whole host: list, windows, link box, page, prompts, executor and player, recorded for the test to inspect.
class FakeHost : public Page, public Prompts, public Executor, public Player {
 public:
  FakeVideoList list;
  FakeWindowSystem windows;
  Text linkText;  // the link box "开始获取" reads (ClickStart)
  std::vector<Text> openedAddresses;
  std::vector<Text> messageBoxes;
  std::atomic<DateTime> now{45322.5};  // 2024-01-31 12:00; a test may move it while tasks run
  Text browserPageAddress;
  Text browserUserAgent = "Mozilla/5.0 (fake runtime)";
  // Runs while the player window is "open"; sees the URL and caption set by the created handler.
  std::function<void()> onPlayerWindowCreated;
  Text playerUrl, playerCaption;
  int playerWindowsLoaded = 0;
  int loginWindowsShown = 0;
  // False: nobody is there to complete the check or sign in, and neither window is shown.
  bool personPresent = true;
  std::vector<std::thread> threads;

  ~FakeHost() override { JoinThreads(); }
  void JoinThreads() {
    std::vector<std::thread> started;
    {
      std::lock_guard lock(postedMutex_);
      started.swap(threads);
    }
    for (auto& thread : started)
      if (thread.joinable()) thread.join();
  }

  // The ports a listing takes, all of them this host.
  ListingPorts Ports() { return {*this, *this, *this, list}; }
  // The day folder's clock, which the test moves through now.
  std::function<DateTime()> Clock() {
    return [this] { return now.load(); };
  }

  // Page.
  Text Address() override { return browserPageAddress; }
  Text UserAgent() override { return browserUserAgent; }
  void Open(const Text& address) override { openedAddresses.push_back(address); }

  // Prompts: timed boxes go through TimedMessageBox over the fake windows, as the program's do over its own.
  void ShowMessage(const Text& text) override { messageBoxes.push_back(text); }
  int ShowTimedMessage(const Text& text, const Text& title = kDefaultBoxTitle, MessageBoxStyle style = {},
                       int timeoutMs = kDefaultBoxTimeoutMs) override {
    return TimedMessageBox(windows, text, style, title, {}, timeoutMs);
  }
  bool ShowLoginWall() override { return personPresent; }
  void HideLoginWall() override {}
  void ShowLoginWindow() override { ++loginWindowsShown; }

  // Player.
  void LoadModal() override {
    ++playerWindowsLoaded;
    playerUrl.clear();
    playerCaption.clear();
    if (onPlayerWindowCreated) onPlayerWindowCreated();
  }
  void SetUrl(const Text& address) override { playerUrl = address; }
  void SetCaption(const Text& caption) override { playerCaption = caption; }

  // Executor. Threads are joined by the test (JoinThreads) rather than detached, so nothing outlives the fixture.
  void StartDetached(std::function<void()> routine) override {
    std::lock_guard lock(postedMutex_);
    threads.emplace_back(std::move(routine));
  }
  // Kept until the test runs them (Settle), as a GUI thread runs its events when it gets to them.
  void Post(std::function<void()> routine) override {
    std::lock_guard lock(postedMutex_);
    posted_.push_back(std::move(routine));
    postedChanged_.notify_all();
  }
  // Waits until at least count routines wait for the GUI thread, without joining any worker; false after limit.
  bool WaitForGuiEvents(std::size_t count, std::chrono::milliseconds limit) {
    std::unique_lock lock(postedMutex_);
    return postedChanged_.wait_for(lock, limit, [&] { return posted_.size() >= count; });
  }
  // Waits for every thread started so far and runs what they handed back, until nothing is left: the state after
  // the workers' results have all reached the GUI thread.
  void Settle() {
    for (;;) {
      std::vector<std::thread> started;
      std::vector<std::function<void()>> routines;
      {
        std::lock_guard lock(postedMutex_);
        started.swap(threads);
      }
      for (auto& thread : started) thread.join();
      {
        std::lock_guard lock(postedMutex_);
        routines.swap(posted_);
      }
      if (started.empty() && routines.empty()) return;
      for (auto& routine : routines) routine();
    }
  }

  // The page's part in a listing, recorded; timers run on a clock the test moves (AdvanceMs).
  bool observesPageAnswers = false;
  std::uint64_t browserListing = 0;
  int scrolls = 0;
  std::vector<Text> sentFromPage;
  bool verificationShown = false;
  int verificationShows = 0;
  std::int64_t clockMs = 0;

  void SetListing(std::uint64_t generation) override { browserListing = generation; }
  // What the page shows now, as ReadShownText answers it at once; the reads are counted.
  Text shownText;
  int shownTextReads = 0;
  void ReadShownText(std::function<void(const Text&)> done) override {
    ++shownTextReads;
    done(shownText);
  }
  bool ObservesAnswers() override { return observesPageAnswers; }
  void ScrollToEnd() override { ++scrolls; }
  void SendFromPage(const Text& address) override { sentFromPage.push_back(address); }
  bool ShowCheck() override {
    if (!personPresent) return false;
    verificationShown = true;
    ++verificationShows;
    return true;
  }
  void HideCheck() override { verificationShown = false; }
  std::uint64_t StartTimer(int delayMs, std::function<void()> routine) override {
    timers_[++lastTimer_] = {clockMs + delayMs, std::move(routine)};
    return lastTimer_;
  }
  void CancelTimer(std::uint64_t id) override { timers_.erase(id); }
  std::size_t PendingTimers() const { return timers_.size(); }
  // Moves the clock on by ms, running each timer that falls due on the way, earliest first (equal times in start
  // order); a timer started by a routine runs too when it falls due within the step.
  void AdvanceMs(std::int64_t ms) {
    const std::int64_t until = clockMs + ms;
    for (;;) {
      auto next = timers_.end();
      for (auto it = timers_.begin(); it != timers_.end(); ++it) {
        if (it->second.dueMs <= until && (next == timers_.end() || it->second.dueMs < next->second.dueMs)) next = it;
      }
      if (next == timers_.end()) break;
      clockMs = next->second.dueMs;
      std::function<void()> routine = std::move(next->second.routine);
      timers_.erase(next);
      routine();
    }
    clockMs = until;
  }

 private:
  struct FakeTimer {
    std::int64_t dueMs;
    std::function<void()> routine;
  };
  std::map<std::uint64_t, FakeTimer> timers_;
  std::uint64_t lastTimer_ = 0;
  std::mutex postedMutex_;
  std::condition_variable postedChanged_;
  std::vector<std::function<void()>> posted_;
};

// "开始获取" as the program's button does it: the pasted text from the link box, and the link found shown in it.
inline void ClickStart(FakeHost& host, ListingSession& listing) {
  const Text link = ListFromPastedText(host.Ports(), listing, host.linkText);
  if (!link.empty()) host.linkText = link;
}

}  // namespace tavrimo::testing

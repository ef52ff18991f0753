// The program without a window: what the command line lists, downloads and syncs with. The same parts the window
// binds (app/core_bindings.cpp), on a plain event loop on the calling thread: the hidden browser behind a
// BrowserPage, prompts with no person, the rows in a VideoListStore, the program's listing and a download context
// over the record of saved posts, with the kept settings read from the window's settings file.
#pragma once

#include <functional>
#include <memory>

#include "concurrency/critical_section.h"
#include "concurrency/thread_pool.h"
#include "download/download_all.h"
#include "download/page_post_refresher.h"
#include "listing/listing_session.h"
#include "platform/browser/browser_launcher.h"
#include "platform/browser/browser_page.h"
#include "platform/browser/chromium_browser.h"
#include "record/saved_posts.h"
#include "runtime/event_loop.h"
#include "runtime/no_person_prompts.h"
#include "runtime/video_list_store.h"

namespace tavrimo {

// Where the program keeps and finds things; the command line takes the window's.
struct HeadlessFolders {
  Text data;          // the browser's profile (data/browser) and saved_posts.sqlite
  Text settingsFile;  // the kept settings (INI, as the window's QSettings writes it)
  Text downloadBase;  // where runs save when the settings name no folder
};

// What a caller other than the command line may set differently; the defaults are the command line's.
struct HeadlessOptions {
  ListingLimits listingLimits;
  // The settings each run reads; empty: the kept settings file's.
  std::function<DownloadSettings()> settings;
  // The record of saved posts; empty: <data>/saved_posts.sqlite.
  Text recordPath;
};

// Made and used on one thread, which runs its loop. Never destroyed while a run may still use it (see ~).
class HeadlessProgram {
 public:
  explicit HeadlessProgram(const HeadlessFolders& folders, HeadlessOptions options = {});
  // Waits for a download run to end, then closes the browser cleanly so that it writes its profile.
  ~HeadlessProgram();
  HeadlessProgram(const HeadlessProgram&) = delete;
  HeadlessProgram& operator=(const HeadlessProgram&) = delete;

  // The record of saved posts; null when it could not be opened (RecordError says why).
  SavedPosts* Record() { return record_.get(); }
  const Text& RecordError() const { return recordError_; }
  const Text& RecordPath() const { return recordPath_; }

  // Starts the hidden browser and waits for it; false (BrowserError says why) when it did not become ready.
  bool StartBrowser();
  Text BrowserError() const;
  // True when another copy of the tool holds the kept profile, so that this one runs on a temporary one.
  bool OnTemporaryProfile() const;

  // "开始获取" on text, then runs the loop until the listing has finished or ended, calling tick every few hundred
  // milliseconds meanwhile. False when it did neither in time.
  bool ListFrom(const Text& text, const std::function<void()>& tick);
  // "全部下载" over the rows, then runs the loop until the run has ended, calling tick meanwhile. False on time-out.
  bool DownloadAll(const std::function<void()>& tick);

  // Runs the loop until done() holds or timeoutMs passed, calling tick every periodMs (which also wakes the loop to
  // look at done() again: runs end on workers that post nothing to it).
  bool RunUntil(const std::function<bool()>& done, int timeoutMs, const std::function<void()>& tick,
                int periodMs = 200);
  // True when no download run is under way and its pool has stopped.
  bool RunStopped() const { return !context.control.running.load() && pool_.State() == kStopped; }
  std::int32_t PoolState() const { return pool_.State(); }

  EventLoop loop;
  NoPersonPrompts prompts;
  VideoListStore rows;

 private:
  Text keptProfile_;  // the signed-in profile's folder, <data>/browser
  ChromiumBrowser browser_;
  BrowserLauncher launcher_;

 public:
  BrowserPage page;

 private:
  Text recordPath_;
  Text recordError_;
  std::unique_ptr<SavedPosts> record_;

 public:
  ListingSession listing;

 private:
  PageSenderFromWorkers sender_{page, loop};
  PagePostRefresher refresher_;
  ThreadPool pool_;
  CriticalSection lock_;
  int started_ = 0;  // 1 ready, -1 failed, 0 starting

 public:
  DownloadContext context;
};

}  // namespace tavrimo

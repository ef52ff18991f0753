// What the tasks of one download run share: the list and the page, the gate of bodies at once, what was fixed when the
// run started (the listing, the folder, every row's file names, the request headers, the settings) and its counts.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "concurrency/counting_gate.h"
#include "concurrency/critical_section.h"
#include "download/address_expiry.h"
#include "naming/name_claims.h"
#include "runtime/page.h"
#include "runtime/video_list_view.h"
#include "settings/download_settings.h"

namespace tavrimo {

class PostRefresher;  // download/post_refresher.h
class SavedPosts;

// One row as the run found it when it started.
struct PlannedRow {
  int listRow = 0;  // the row's index in the list
  Text title;       // the title cell
  Text address;     // the address cell
  PostMedia media;  // the post behind the row
  Text fileName;    // relative to the run's folder: a video's claimed file name, or an image post's claimed stem
  Text stem;        // the name template's path for the post, before it was fitted and numbered
  // The suffixes of the files kept beside the media (download/post_extras.h), claimed with the media's names.
  std::vector<Text> extras{};
  // The post's media are saved already (in the record and on disk) and only extras are missing: those are saved
  // beside the media where they lie, and the media are not fetched again. fileName is "" then.
  bool extrasOnly = false;
};

struct DownloadRun {
  DownloadRun(VideoListView& rows, PageIdentity& identity, CriticalSection& statusLock,
              const std::atomic<bool>& stopFlag, int bodiesAtOnce)
      : list(rows), page(identity), lock(statusLock), stop(stopFlag), gate(bodiesAtOnce) {}
  VideoListView& list;
  PageIdentity& page;            // whose cookies the media requests carry
  CriticalSection& lock;         // keeps a row's "正在下载!" and its body's start together
  const std::atomic<bool>& stop; // the person chose "停止下载": no body starts, running ones are cut
  CountingGate gate;             // how many bodies download at once
  SavedPosts* record = nullptr;  // saved posts are recorded here; null: nothing is recorded
  // Asks for a post again once its addresses ended; null: a row goes on with the addresses it was planned with.
  PostRefresher* refresher = nullptr;
  std::chrono::seconds addressEndMargin = kAddressEndMargin;  // an address this close to its end counts as ended
  std::mutex refreshing;  // held around each refresh: the page is asked for one post at a time
  DownloadSettings settings;
  std::uint64_t listing = 0;  // the listing whose rows this run downloads
  Text folder;                // the run's folder (the day folder unless turned off), fixed when the run starts
  Text mediaHeaders;          // CR LF separated Referer and User-Agent lines for every media request
  std::vector<PlannedRow> rows;
  // The names the rows claimed, which the tasks go on claiming from when a name was taken after all by the time a
  // file is committed (by the person, or by another copy of the program); null before planning.
  std::unique_ptr<FileNameClaims> names;
  int skipped = 0;            // chosen rows left out because their post is saved already
  std::vector<int> ignoredRows;  // chosen rows left out because their post is marked "不再下载", ascending
  std::atomic<int> saved{0};
  // Of the saved posts, the image posts and the images they hold: the completion box counts images apart.
  std::atomic<int> savedImagePosts{0};
  std::atomic<int> savedImages{0};

  std::atomic<int> ended{0};  // tasks that have ended, for the run's overall progress
  std::atomic<bool> diskFull{false};  // a body could not be saved for want of space: no further row starts
};

}  // namespace tavrimo

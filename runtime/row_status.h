// Every status a row's status cell can show, and the one table of their texts. The cell holds the text (the person
// reads it, and may copy it); code writes and reads it by the enum.
#pragma once

#include <optional>

#include "util/types.h"

namespace tavrimo {

enum class RowStatus {
  kNone,           // listed, not downloaded by this program yet: an empty cell
  kAlreadySaved,   // every file of the post is on disk as recorded (the listing marks it, a run skips it)
  kStarted,        // a run's worker took the row
  kResolveFailed,  // no address of the post led to its video, or it has nothing to download
  kResolved,       // an address of the post answered with its video
  kDownloading,    // its body comes in (shown again once a retried body comes in)
  kRetrying,       // it waits before asking for its body again; followed by "(k/3)" (RetryingStatusText)
  kSaved,          // every file of the post is saved and recorded
  kFailed,         // no address gave the whole body, or the disk or the record refused it
  kStopped,        // the person stopped the run while this row was under way
  kIgnored,        // the person marked the post "不再下载": no run and no sync fetches it
  kWaiting,        // planned in a run, waiting for a worker or for its turn among the bodies downloading at once
};

// The text of status in the cell.
const char* RowStatusText(RowStatus status);

// The text of kRetrying for retry k of retries: "重试中(k/retries)".
Text RetryingStatusText(int retry, int retries);

// The status a cell's text shows, a retry's count included; nothing for a text that is none of them.
std::optional<RowStatus> RowStatusOf(const Text& cell);

}  // namespace tavrimo

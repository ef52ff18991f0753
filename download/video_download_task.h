// The download of one row's post into the run's day folder.
#pragma once

#include "download/download_run.h"
#include "util/program_texts.h"

namespace tavrimo {

// The row's note when the record of saved posts refused a saved file (which is then taken off the disk again).
inline constexpr char kRecordFailedNote[] = "无法写入下载记录";

// Downloads planned row `row` of the run, on one of the run's workers. Walks the row's status cell through
// RowStatus kStarted, kResolveFailed (and ends) or kResolved, kWaiting for the gate, kDownloading, then kSaved, kFailed or, when the person
// stopped the run, kStopped. A video is tried at the row's address, then at the post's other play addresses in order;
// an image post saves every image and its live-photo clip, taking over what an earlier run saved of it. At most the
// run's gate of bodies download at once. Each saved file goes into the run's record at once (a post saved in part as
// such), and no file replaces one that is not the post's own, even when it came after the run was planned. Once a
// new listing has replaced the rows, the task writes nothing more into the list and starts no further body. With the
// run's refresher, a row whose address has ended before a request (within the run's margin), or is refused 403 once
// the post answered or past its end, asks for its post again, once, and goes on with the fresh addresses; when the
// ask or the fresh addresses fail, the row ends kFailed with the cause in its note.
void DownloadPlannedRow(DownloadRun& run, int row);

}  // namespace tavrimo

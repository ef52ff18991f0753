// "不再下载" on rows of the list, and its undoing: the mark is kept per post in the record, so that no run and no sync
// fetches the post again, in this listing or any later one.
#pragma once

#include <vector>

#include "download/download_all.h"
#include "runtime/video_list_view.h"
#include "util/result.h"

namespace tavrimo {

class SavedPosts;

// Marks the posts of rows (list indexes) ignored in record, or clears their mark, and sets their status cells while
// the rows still belong to listing: "不再下载", or, cleared, "已下载" for a post saved with every file on disk and "" for
// any other. Rows without a post id are left alone; a row under download keeps its status (the mark holds for later
// runs). Waits for the record's write: call it from a worker.
Status SetRowsIgnored(VideoListView& list, std::uint64_t listing, SavedPosts& record, const std::vector<int>& rows,
                      bool ignored);

// The menu's "不再下载" (ignored) and its undoing (GUI thread): the selected rows, on a detached worker; a record that
// refuses says why in a box. Nothing happens without a record or a selection.
void OnIgnoreSelectedChosen(DownloadContext& context, bool ignored);

}  // namespace tavrimo

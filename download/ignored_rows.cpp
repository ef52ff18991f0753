// "不再下载" on rows.
#include "download/ignored_rows.h"

#include <algorithm>

#include "download/run_planning.h"
#include "record/saved_posts.h"
#include "runtime/row_status.h"

namespace tavrimo {
namespace {

// A row a run is busy with shows where it stands; its mark shows from the next listing or run on.
bool UnderDownload(const Text& status) {
  const std::optional<RowStatus> shown = RowStatusOf(status);
  if (!shown) return false;
  switch (*shown) {
    case RowStatus::kStarted:
    case RowStatus::kResolved:
    case RowStatus::kDownloading:
    case RowStatus::kRetrying:
      return true;
    default:
      return false;
  }
}

}  // namespace

Status SetRowsIgnored(VideoListView& list, std::uint64_t listing, SavedPosts& record, const std::vector<int>& rows,
                      bool ignored) {
  std::vector<int> marked;
  std::vector<Text> postIds;
  std::vector<PostMedia> media;
  for (int row : rows) {
    if (list.Listing() != listing) return Status::Success();
    PostMedia post = list.RowMedia(row);
    if (post.postId.empty()) continue;
    marked.push_back(row);
    postIds.push_back(post.postId);
    media.push_back(std::move(post));
  }
  if (postIds.empty()) return Status::Success();
  if (Status set = record.SetIgnored(postIds, ignored); !set.Ok()) return set;
  for (std::size_t i = 0; i < marked.size(); ++i) {
    const int row = marked[i];
    if (UnderDownload(list.CellText(row, kStatusColumn))) continue;
    const RowStatus status = ignored                          ? RowStatus::kIgnored
                             : IsPostSaved(&record, media[i]) ? RowStatus::kAlreadySaved
                                                              : RowStatus::kNone;
    list.SetCellTextInListing(listing, row, kStatusColumn, RowStatusText(status));
  }
  return Status::Success();
}

void OnIgnoreSelectedChosen(DownloadContext& context, bool ignored) {
  if (context.record == nullptr) return;
  const std::vector<int> chosen = context.list.SelectedRows();
  if (chosen.empty()) return;
  const std::uint64_t listing = context.list.Listing();
  // The record's synced write waits for the disk: never on the GUI thread. The context outlives its workers.
  context.executor.StartDetached([&context, chosen, listing, ignored] {
    const Status set = SetRowsIgnored(context.list, listing, *context.record, chosen, ignored);
    if (!set.Ok()) context.prompts.ShowMessage(set.Error());
  });
}

}  // namespace tavrimo

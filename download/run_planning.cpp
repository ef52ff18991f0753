// Planning a download run.
#include "download/run_planning.h"

#include <sys/stat.h>

#include <optional>

#include "naming/name_claims.h"
#include "naming/name_template.h"
#include "record/saved_posts.h"
#include "util/date_time_text.h"
#include "util/local_time.h"

namespace tavrimo {
namespace {

bool Exists(const Text& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

// Whether the run may write name (relative to its folder) for postId: nothing is there, or the record says the file
// there is that post's own.
bool MayWrite(const DownloadRun& run, const Text& name, const Text& postId) {
  const Text path = run.folder + "/" + name;
  return !Exists(path) || IsOwnFile(run.record, path, postId);
}

}  // namespace

std::vector<int> ClipNumbers(const PostMedia& media) {
  std::vector<int> numbers;
  for (std::size_t i = 0; i < media.imageClips.size() && i < media.imageAddresses.size(); ++i) {
    if (!media.imageClips[i].empty()) numbers.push_back(static_cast<int>(i) + 1);
  }
  return numbers;
}

bool IsOwnFile(const SavedPosts* record, const Text& path, const Text& postId) {
  if (record == nullptr || postId.empty()) return false;
  const Result<std::optional<Text>> owner = record->OwnerOf(path);
  return owner.Ok() && owner.Value() && *owner.Value() == postId;
}

bool IsPostSaved(const SavedPosts* record, const PostMedia& media) {
  if (record == nullptr || media.postId.empty()) return false;
  const Result<bool> saved = record->IsSaved(media.postId);
  return saved.Ok() && saved.Value();
}

bool IsPostIgnored(const SavedPosts* record, const PostMedia& media) {
  if (record == nullptr || media.postId.empty()) return false;
  const Result<bool> ignored = record->IsIgnored(media.postId);
  return ignored.Ok() && ignored.Value();
}

void PlanRun(DownloadRun& run, const std::vector<int>& chosen) {
  VideoListView& list = run.list;
  for (;;) {
    run.names = std::make_unique<FileNameClaims>(
        [&run](const Text& name, const Text& postId) { return MayWrite(run, name, postId); });
    FileNameClaims& names = *run.names;
    run.listing = list.Listing();
    run.rows.clear();
    run.skipped = 0;
    run.ignoredRows.clear();
    std::vector<int> rows = chosen;
    if (rows.empty()) {
      for (int row = 0, count = list.RowCount(); row < count; ++row) rows.push_back(row);
    }
    for (const int row : rows) {
      PlannedRow planned;
      planned.listRow = row;
      planned.title = list.CellText(row, kTitleColumn);
      planned.address = list.CellText(row, kAddressColumn);
      planned.media = list.RowMedia(row);
      if (IsPostIgnored(run.record, planned.media)) {
        run.ignoredRows.push_back(row);
        continue;
      }
      if (IsPostSaved(run.record, planned.media)) {
        ++run.skipped;
        continue;
      }
      const PostMedia& media = planned.media;
      planned.stem = ExpandNameTemplate(run.settings.nameTemplate,
                                        NameFields{planned.title, media.postId, PostDate(media.createTime),
                                                   media.authorName, row + 1, media.mixName, media.sourceName});
      planned.fileName =
          media.kind == PostMedia::Kind::kImages
              ? names.ClaimImageStem(planned.stem, static_cast<int>(media.imageAddresses.size()), ClipNumbers(media),
                                     media.postId)
              : names.Claim(planned.stem, media.postId);
      run.rows.push_back(std::move(planned));
    }
    // Read again when a new listing came in meanwhile, so that the plan belongs to one listing.
    if (list.Listing() == run.listing) return;
  }
}

}  // namespace tavrimo

// Planning a download run.
#include "download/run_planning.h"

#include <sys/stat.h>

#include <algorithm>
#include <optional>

#include "download/post_extras.h"
#include "naming/name_claims.h"
#include "naming/name_template.h"
#include "record/saved_posts.h"
#include "util/date_time_text.h"
#include "util/local_time.h"

namespace tavrimo {
namespace {

bool Exists(const Text& path) {
  struct stat info {};
  // lstat does not follow links, so a symbolic link holds its name even when its target is gone.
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
  // A clip beyond the last image is ignored, and an empty entry means no clip: clips {"", "x"}
  // with two images give {2}.
  for (std::size_t i = 0; i < media.imageClips.size() && i < media.imageAddresses.size(); ++i) {
    if (!media.imageClips[i].empty()) numbers.push_back(static_cast<int>(i) + 1);
  }
  return numbers;
}

bool IsOwnFile(const SavedPosts* record, const Text& path, const Text& postId) {
  if (record == nullptr || postId.empty()) return false;
  const Result<std::optional<Text>> owner = record->OwnerOf(path);
  // An unreadable record, an unlisted path and another post's file all give false, so the caller
  // treats the name as taken and does not replace the file.
  return owner.Ok() && owner.Value() && *owner.Value() == postId;
}

bool IsPostSaved(const SavedPosts* record, const PostMedia& media) {
  const std::optional<SavedPost> post = SavedMediaOf(record, media);
  return post.has_value();
}

std::optional<SavedPost> SavedMediaOf(const SavedPosts* record, const PostMedia& media) {
  if (record == nullptr || media.postId.empty()) return std::nullopt;
  Result<std::optional<SavedPost>> found = record->Find(media.postId);
  if (!found.Ok() || !found.Value()) return std::nullopt;
  // A post saved in part, or one that lost a file to another post, lists fewer files than it had.
  if (found.Value()->wholeCount != 0) return std::nullopt;
  // The media decide: a file kept beside them that is gone is fetched again, not the media.
  bool anyMedia = false;
  for (const SavedFile& file : found.Value()->files) {
    if (IsExtraFile(file.path)) continue;
    if (!OnDiskAsRecorded(file)) return std::nullopt;
    anyMedia = true;
  }
  if (!anyMedia) return std::nullopt;
  return std::move(*found.Value());
}

bool ExtrasMissing(const SavedPost& saved, const std::vector<Text>& suffixes) {
  for (const Text& suffix : suffixes) {
    const bool there = std::any_of(saved.files.begin(), saved.files.end(), [&](const SavedFile& file) {
      return file.path.size() > suffix.size() &&
             file.path.compare(file.path.size() - suffix.size(), suffix.size(), suffix) == 0 &&
             OnDiskAsRecorded(file);
    });
    if (!there) return true;
  }
  return false;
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
      const PostMedia& media = planned.media;
      if (IsPostIgnored(run.record, media)) {
        run.ignoredRows.push_back(row);
        continue;
      }
      planned.extras = ExtraSuffixes(run.settings.extras, media);
      if (const std::optional<SavedPost> saved = SavedMediaOf(run.record, media)) {
        if (!ExtrasMissing(*saved, planned.extras)) {
          ++run.skipped;
          continue;
        }
        // Only what is kept beside the media is missing: that is fetched, beside them.
        planned.extrasOnly = true;
        run.rows.push_back(std::move(planned));
        continue;
      }
      planned.stem = ExpandNameTemplate(run.settings.nameTemplate,
                                        NameFields{planned.title, media.postId, PostDate(media.createTime),
                                                   media.authorName, row + 1, media.mixName, media.sourceName});
      planned.fileName =
          media.kind == PostMedia::Kind::kImages
              ? names.ClaimImageStem(planned.stem, static_cast<int>(media.imageAddresses.size()), ClipNumbers(media),
                                     media.postId, planned.extras)
              : names.Claim(planned.stem, media.postId, planned.extras);
      run.rows.push_back(std::move(planned));
    }
    // Read again when a new listing came in meanwhile, so that the plan belongs to one listing.
    if (list.Listing() == run.listing) return;
  }
}

}  // namespace tavrimo

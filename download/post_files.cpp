// The files of one row's post.
#include "download/post_files.h"

#include <ctime>
#include <filesystem>
#include <system_error>

#include "naming/name_claims.h"
#include "download/run_planning.h"
#include "download/video_file_writer.h"

namespace tavrimo {
namespace {

// A part's file name under name: the name itself for the video, else the image's or clip's name of the stem.
Text PartName(const Text& name, const PostPart& part) {
  if (part.n == 0) return name;
  return part.clip ? ClipFileName(name, part.n) : ImageFileName(name, part.n);
}

bool EndsWith(const Text& text, const Text& end) {
  return text.size() > end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

PostFiles::PostFiles(DownloadRun& run, const PlannedRow& planned)
    : run_(run), planned_(planned), name_(planned.fileName) {
  const PostMedia& media = planned.media;
  if (media.kind != PostMedia::Kind::kImages) return;
  wholeCount_ = media.imageAddresses.size() + ClipNumbers(media).size();
  if (run.record == nullptr || media.postId.empty()) return;
  Result<std::vector<SavedFile>> earlier = run.record->Files(media.postId);
  if (earlier.Ok()) earlier_ = std::move(earlier).Value();  // a record that cannot be read costs only fetching again
}

Text PostFiles::PathOf(const PostPart& part) const { return run_.folder + "/" + PartName(name_, part); }

PartCommit PostFiles::Commit(TemporaryFile& file, const PostPart& part) {
  for (;;) {
    const Text path = PathOf(part);
    CommitOutcome outcome = file.CommitNew(path);
    if (outcome == CommitOutcome::kNameTaken) {
      if (IsOwnFile(run_.record, path, planned_.media.postId)) {
        outcome = file.Commit(path) ? CommitOutcome::kCommitted : CommitOutcome::kFailed;
      } else if (MoveOn()) {
        continue;
      } else {
        file.Discard();
        Finish();  // the files moved so far are listed where they lie now
        return PartCommit::kFailed;
      }
    }
    if (outcome != CommitOutcome::kCommitted) return PartCommit::kFailed;
    files_.push_back(SavedFile{path, file.Size()});
    parts_.push_back(part);
    if (Record()) return PartCommit::kSaved;
    file.RemoveCommitted(path);
    files_.pop_back();
    parts_.pop_back();
    return PartCommit::kUnrecorded;
  }
}

bool PostFiles::TakeOver(const PostPart& part) {
  const Text target = PathOf(part);
  const Text suffix = PartName(Text(), part);
  for (const SavedFile& earlier : earlier_) {
    if (!EndsWith(earlier.path, suffix) || !OnDiskAsRecorded(earlier)) continue;
    if (earlier.path != target) {
      // Saved under another stem or in another day's folder: the post's files go together under today's name.
      std::error_code ignored;
      std::filesystem::create_directories(std::filesystem::path(target).parent_path(), ignored);
      if (MoveWithoutReplacing(earlier.path, target) != CommitOutcome::kCommitted) continue;
      unrecorded_ = true;
    }
    files_.push_back(SavedFile{target, earlier.size});
    parts_.push_back(part);
    return true;
  }
  return false;
}

bool PostFiles::Finish() { return !unrecorded_ || Record(); }

bool PostFiles::MoveOn() {
  if (run_.names == nullptr) return false;
  const PostMedia& media = planned_.media;
  if (media.kind != PostMedia::Kind::kImages) {
    name_ = run_.names->Claim(planned_.stem, media.postId);
    return true;
  }
  const std::vector<int> clips = ClipNumbers(media);
  for (;;) {
    name_ = run_.names->ClaimImageStem(planned_.stem, static_cast<int>(media.imageAddresses.size()), clips,
                                       media.postId);
    bool taken = false;
    for (std::size_t i = 0; i < files_.size() && !taken; ++i) {
      const Text to = PathOf(parts_[i]);
      if (files_[i].path == to) continue;
      const CommitOutcome moved = MoveWithoutReplacing(files_[i].path, to);
      if (moved == CommitOutcome::kFailed) return false;
      taken = moved == CommitOutcome::kNameTaken;
      if (!taken) {
        files_[i].path = to;
        unrecorded_ = true;
      }
    }
    if (!taken) return true;
  }
}

bool PostFiles::Record() {
  unrecorded_ = false;
  if (run_.record == nullptr || planned_.media.postId.empty()) return true;
  SavedPost post;
  post.postId = planned_.media.postId;
  post.authorId = planned_.media.authorId;
  post.authorName = planned_.media.authorName;
  post.title = planned_.title;
  post.files = files_;
  post.wholeCount = wholeCount_;
  post.savedAt = static_cast<std::int64_t>(std::time(nullptr));
  return run_.record->Record(post).Ok();
}

}  // namespace tavrimo

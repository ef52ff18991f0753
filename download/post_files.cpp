// The files of one row's post.
#include "download/post_files.h"

#include <ctime>
#include <filesystem>
#include <system_error>

#include "naming/name_claims.h"
#include "download/post_extras.h"
#include "download/run_planning.h"
#include "download/video_file_writer.h"

namespace tavrimo {
namespace {

bool EndsWith(const Text& text, const Text& end) {
  return text.size() > end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// What a video's name or an image post's stem leaves for the extras to add their suffix to.
Text BaseOf(const Text& name, PostMedia::Kind kind) {
  if (kind == PostMedia::Kind::kImages || !EndsWith(name, ".mp4")) return name;
  return name.substr(0, name.size() - 4);
}

// A part's file name under name: the name itself for the video, else the image's or clip's name of the stem, or
// the extra's beside them.
Text PartName(const Text& name, const PostPart& part, PostMedia::Kind kind) {
  if (part.extra != nullptr) return BaseOf(name, kind) + part.extra;
  if (part.n == 0) return name;
  return part.clip ? ClipFileName(name, part.n) : ImageFileName(name, part.n);
}

// The whole path of a saved post's media without the suffix its first media file has: ".mp4" of a video,
// "_1.jpg" of an image post; "" when no media file is listed.
Text MediaBase(const std::vector<SavedFile>& files, PostMedia::Kind kind) {
  for (const SavedFile& file : files) {
    if (IsExtraFile(file.path)) continue;
    if (kind != PostMedia::Kind::kImages) return BaseOf(file.path, kind);
    const Text first = ImageFileName(Text(), 1);
    if (EndsWith(file.path, first)) return file.path.substr(0, file.path.size() - first.size());
  }
  return Text();
}

}  // namespace

PostFiles::PostFiles(DownloadRun& run, const PlannedRow& planned)
    : run_(run), planned_(planned), name_(planned.fileName) {
  const PostMedia& media = planned.media;
  if (media.kind == PostMedia::Kind::kImages) wholeCount_ = media.imageAddresses.size() + ClipNumbers(media).size();
  if (planned.extrasOnly && run.record != nullptr && !media.postId.empty()) {
    // The post keeps every file it has on disk; the extras join them beside the media.
    Result<std::vector<SavedFile>> saved = run.record->Files(media.postId);
    if (saved.Ok()) {
      for (const SavedFile& file : saved.Value()) {
        if (!OnDiskAsRecorded(file)) continue;
        files_.push_back(file);
        parts_.push_back(PostPart{});
      }
    }
    besideMedia_ = MediaBase(files_, media.kind);
    return;
  }
  if (media.kind != PostMedia::Kind::kImages) return;
  if (run.record == nullptr || media.postId.empty()) return;
  Result<std::vector<SavedFile>> earlier = run.record->Files(media.postId);
  if (earlier.Ok()) earlier_ = std::move(earlier).Value();  // a record that cannot be read costs only fetching again
}

Text PostFiles::PathOf(const PostPart& part) const {
  if (part.extra != nullptr && planned_.extrasOnly) return besideMedia_ + part.extra;
  return run_.folder + "/" + PartName(name_, part, planned_.media.kind);
}

bool PostFiles::HasExtra(const char* suffix) const {
  for (const SavedFile& file : files_) {
    if (EndsWith(file.path, suffix) && OnDiskAsRecorded(file)) return true;
  }
  return false;
}

PartCommit PostFiles::Commit(TemporaryFile& file, const PostPart& part) {
  for (;;) {
    const Text path = PathOf(part);
    CommitOutcome outcome = file.CommitNew(path);
    if (outcome == CommitOutcome::kNameTaken) {
      if (IsOwnFile(run_.record, path, planned_.media.postId)) {
        outcome = file.Commit(path) ? CommitOutcome::kCommitted : CommitOutcome::kFailed;
      } else if (part.extra != nullptr) {
        // Came since the run was planned: an extra never moves the saved media to another name for its own sake.
        file.Discard();
        return PartCommit::kFailed;
      } else if (MoveOn()) {
        continue;
      } else {
        file.Discard();
        Finish();  // the files moved so far are listed where they lie now
        return PartCommit::kFailed;
      }
    }
    if (outcome != CommitOutcome::kCommitted) return PartCommit::kFailed;
    // A file saved again in its own place (an extra of an earlier run) is listed once.
    for (std::size_t i = 0; i < files_.size(); ++i) {
      if (files_[i].path != path) continue;
      files_.erase(files_.begin() + static_cast<std::ptrdiff_t>(i));
      parts_.erase(parts_.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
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
  const Text suffix = PartName(Text(), part, planned_.media.kind);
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
    name_ = run_.names->Claim(planned_.stem, media.postId, planned_.extras);
    return true;
  }
  const std::vector<int> clips = ClipNumbers(media);
  for (;;) {
    name_ = run_.names->ClaimImageStem(planned_.stem, static_cast<int>(media.imageAddresses.size()), clips,
                                       media.postId, planned_.extras);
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
  // Having nowhere to record counts as success; otherwise Commit would take the file off the disk
  // again.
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

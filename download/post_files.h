// The files of one row's post as a task saves them: each under a name that replaces nothing but the post's own
// earlier file, the parts an earlier run saved taken over instead of fetched again, and the record kept up with them.
#pragma once

#include <cstddef>
#include <vector>

#include "download/download_run.h"
#include "record/saved_posts.h"

namespace tavrimo {

class TemporaryFile;  // download/video_file_writer.h

// One file of a post: the video (n == 0), image n (from 1), or the live-photo clip of image n; or, with extra, the
// file kept beside the media whose name ends in that suffix (download/post_extras.h).
struct PostPart {
  int n = 0;
  bool clip = false;
  const char* extra = nullptr;
};

enum class PartCommit {
  kSaved,       // under its name, and in the record
  kFailed,      // the file system refused (the file's Error() says why, 0 when no errno did); nothing of it is left
  kUnrecorded,  // the record refused the file: it was taken off the disk again, so no file the record does not know
                // is left behind to push the next run's names to " (2)"
};

class PostFiles {
 public:
  // planned must outlive this. An image post reads what the record lists of it already.
  PostFiles(DownloadRun& run, const PlannedRow& planned);

  // The whole path of part under the post's current name.
  Text PathOf(const PostPart& part) const;

  // Gives the fetched file part's name. When something is there by now, the record is asked again: the post's own
  // earlier file is replaced; anything else (a file the person put there, another copy's) stays, and the post
  // takes the run's next free name (an image post moves its files saved so far with it). The record then lists
  // every file saved so far: as the whole post once every part is there, as a post saved in part before.
  PartCommit Commit(TemporaryFile& file, const PostPart& part);

  // An image post's part that the record lists for the post from an earlier run and that is on disk as recorded:
  // taken over (moved to part's name when it lies elsewhere), and true; false when it must be fetched.
  bool TakeOver(const PostPart& part);

  // Records the post once more when a part was taken over since the last record; false when the record refused.
  bool Finish();

  // True when a file of the post with this extra's suffix is saved and on disk as recorded.
  bool HasExtra(const char* suffix) const;
  // False for a row of extras only whose media the record no longer lists: its extras have nowhere to go.
  bool CanKeepExtras() const { return !planned_.extrasOnly || !besideMedia_.empty(); }

  const std::vector<SavedFile>& Files() const { return files_; }

 private:
  // Moves to the next free name of the run's claims, with every file saved so far; false when that fails.
  bool MoveOn();
  bool Record();

  DownloadRun& run_;
  const PlannedRow& planned_;
  Text name_;  // a video's file name or an image post's stem, relative to the run's folder
  // For a row of extras only: the whole path of the media's name without its suffix, which the extras take.
  Text besideMedia_;
  std::size_t wholeCount_ = 1;
  std::vector<SavedFile> files_;  // saved so far, with the part each one is
  std::vector<PostPart> parts_;
  std::vector<SavedFile> earlier_;  // what the record listed of the post when the task began
  bool unrecorded_ = false;          // a part was taken over since the last record
};

}  // namespace tavrimo

// Saving a downloaded video: whole and atomically, under a file name that fits the file system.
#pragma once

#include <mutex>
#include <set>

#include "util/types.h"

namespace tavrimo {

// The longest file name (in bytes) the file system takes.
inline constexpr std::size_t kMaxFileNameBytes = 255;

// The title cut at a UTF-8 character boundary so that title + suffix fits in kMaxFileNameBytes.
Text FitFileName(const Text& title, const Text& suffix);

// Writes bytes as the whole content of path: into a temporary file in the same folder, then renamed over path, so a
// failure never leaves a partial file under path and an earlier file of that name stays untouched. False on any
// failure (a path holding a NUL byte included); the temporary file is removed then.
bool WriteFileAtomically(const Text& path, const ByteSet& bytes);

// The file names one download run has handed out, so that rows with equal titles do not overwrite each other.
class FileNameClaims {
 public:
  // The first free name of title + ".mp4", title + " (2).mp4", title + " (3).mp4", ..., each fitted to the file
  // system; claims it for the rest of the run.
  Text Claim(const Text& title);

 private:
  std::mutex mutex_;
  std::set<Text> claimed_;
};

}  // namespace tavrimo

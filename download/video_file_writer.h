// Saving downloaded media: whole and atomically, under a file name that fits the file system.
#pragma once

#include <sys/types.h>

#include <cstdint>

#include "util/types.h"

namespace tavrimo {

// How giving a file its name ended.
enum class CommitOutcome {
  kCommitted,  // the file is under its name
  kNameTaken,  // something else is under that name and was left as it is; the file has no name yet
  kFailed,     // the file system refused (the caller's Error() or errno says why)
};

// A file written piece by piece under a temporary name ".tavrimo-<pid>-<n>.part" in its folder, so that a failure
// never leaves a partial file under the final name and an earlier file of that name stays untouched until Commit.
// The temporary file is removed by Discard, by the destructor when not committed, and by RemoveOwnTemporaryFiles.
class TemporaryFile {
 public:
  // Creates the temporary file in folder; Valid() is false when it cannot (or when the process is ending).
  explicit TemporaryFile(const Text& folder);
  ~TemporaryFile();
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  bool Valid() const { return fd_ >= 0 || ready_; }
  const Text& Path() const { return path_; }
  // The errno of the first failure of the file system (creating, writing, syncing, renaming); 0 when none.
  int Error() const { return error_; }
  // Appends bytes; false on any failure (the file is then useless and only Discard is left).
  bool Write(const std::uint8_t* data, std::size_t size);
  std::uint64_t Size() const { return size_; }
  // Empties the file and writes on from its start, for a body that starts over. False on any failure, Error() then
  // saying why (the file is then useless and only Discard is left).
  bool Restart();
  // Syncs the file to the disk, closes it, renames it over path and syncs the folder, so that a file shown saved
  // is whole even after a power cut. False on any failure (a path holding a NUL byte included); the temporary file
  // is removed then.
  bool Commit(const Text& path);
  // The same, except that whatever is at path stays: kNameTaken then, and the file, synced and closed, waits for
  // another CommitNew or Commit (or Discard). Never replaces anything, even when another process names a file at
  // path at the same moment, on every file system that renames without replacing or makes hard links; on one that
  // does neither the name is looked at just before the rename.
  CommitOutcome CommitNew(const Text& path);
  // Removes the committed file from path when the file there is still the one this object committed, for a save
  // that is taken back. False when it is not, or on failure.
  bool RemoveCommitted(const Text& path);
  void Discard();

 private:
  // Syncs and closes the file once, before its first naming; false on failure (Error() says why).
  bool Ready();
  CommitOutcome Name(const Text& path, bool replace);

  int fd_ = -1;
  bool ready_ = false;      // synced and closed, in its temporary name: waits for a name
  bool committed_ = false;  // under its final name
  dev_t device_ = 0;        // the file's identity, for RemoveCommitted
  ino_t inode_ = 0;
  Text path_;
  std::uint64_t size_ = 0;
  bool failed_ = false;
  int error_ = 0;
};

// Renames from to to unless something is at to, with the guarantees of CommitNew, and syncs to's folder. errno says
// why on kFailed.
CommitOutcome MoveWithoutReplacing(const Text& from, const Text& to);

// A failure of the file system that no other address of the same media can mend: the disk is full, the name too
// long, the folder read-only or not writable, the disk broken.
bool IsDiskError(int error);
// True for a full disk (or a used-up quota): the run stops.
bool IsDiskFull(int error);
// The cause of a disk error in words, for the row's tooltip: "磁盘空间不足", "文件名过长", ...
Text DiskErrorText(int error);

// Removes the temporary files this process still has open, and makes every later TemporaryFile invalid: called when
// the process ends, so that no ".part" file outlives it. Safe from any thread.
void RemoveOwnTemporaryFiles();

// Removes the temporary files in folder that belong to processes that no longer run (a process that ended without
// RemoveOwnTemporaryFiles, killed or crashed). Files of live processes, this one included, stay.
void RemoveStaleTemporaryFiles(const Text& folder);

}  // namespace tavrimo

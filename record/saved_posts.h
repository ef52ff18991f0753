// The record of saved posts: which posts have their files on disk, so that a later run skips them, and which post
// each saved file belongs to, so that a download never replaces another post's file. One SQLite file in the
// program's data folder, shared by the threads of a run and by other copies of the program.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/database/database.h"
#include "util/result.h"
#include "util/types.h"

namespace tavrimo {

struct SavedFile {
  Text path;  // as the downloader wrote it; looked up byte for byte
  std::uint64_t size = 0;

  bool operator==(const SavedFile&) const = default;
};

struct SavedPost {
  Text postId;
  Text authorId;  // the author's sec_uid
  Text authorName;
  Text title;
  std::vector<SavedFile> files;
  std::int64_t savedAt = 0;  // seconds since 1970-01-01 UTC, as the caller stamps it
  // The number of files the whole post has, when files holds only some of them: a post saved in part (an image
  // post whose later images failed, or a run stopped in its middle) lists what it saved so far and does not count
  // as saved. 0: files is all of it. Find gives it too for a post that lost a path to another post.
  std::size_t wholeCount = 0;

  bool operator==(const SavedPost&) const = default;
};

// Every call is safe from any thread. Records take turns on one connection and questions on another, so that a
// question (the listing asks on the GUI thread) never waits for a record's synced commit: a reader of the
// write-ahead log sees the last commit without waiting for the writer. Other copies of the program may use the same
// file at once: a writer waits for another's short transaction instead of failing.
// True when file is on disk as a regular file (a link to one counts) of exactly its recorded size.
bool OnDiskAsRecorded(const SavedFile& file);

class SavedPosts {
 public:
  // Opens the record at path, creating it and its folder when missing, and brings its tables up to this program's
  // version. Fails with the reason when the file cannot be opened, is not a database, or was written by a newer
  // version of the program.
  static Result<std::unique_ptr<SavedPosts>> Open(const Text& path);

  // Replaces all that was known of post.postId with post, in one transaction: afterwards the record holds exactly
  // this post's fields and files, or (on failure) exactly what it held before. A post with a wholeCount above its
  // files is recorded as saved in part: its files are its own, but it is not saved. A path recorded for another post
  // moves to this one, and that post no longer counts as saved. Fails for an empty post id, an empty path, a path
  // listed twice or a size beyond 2^63 - 1, with nothing written.
  Status Record(const SavedPost& post);

  // True when postId is recorded with at least one file and every one of its recorded files is on disk as a
  // regular file of exactly the recorded size. A file deleted, moved, truncated, replaced by a folder, or taken by
  // another post's record makes it false.
  Result<bool> IsSaved(const Text& postId) const;

  // The post whose record lists exactly this path, or nothing: the downloader may replace an existing file only
  // when it belongs to the post being downloaded.
  Result<std::optional<Text>> OwnerOf(const Text& path) const;

  // The files recorded for postId in the order they were recorded; none for an unknown post.
  Result<std::vector<SavedFile>> Files(const Text& postId) const;

  // Everything recorded of postId, or nothing when it is unknown.
  Result<std::optional<SavedPost>> Find(const Text& postId) const;

  // True when postId was once recorded with every file of it, whether or not its files are on disk now: a sync does
  // not fetch again what the person deleted or moved.
  Result<bool> WasEverSaved(const Text& postId) const;

  // Marks the posts "不再下载" (ignored) or clears the mark, all in one transaction: no run and no sync fetches an
  // ignored post. Fails for an empty id, with nothing written.
  Status SetIgnored(const std::vector<Text>& postIds, bool ignored);
  Result<bool> IsIgnored(const Text& postId) const;
  // Every post marked ignored.
  Result<std::unordered_set<Text>> IgnoredPosts() const;

 private:
  SavedPosts(database::Database writer, database::Database reader)
      : writer_(std::move(writer)), reader_(std::move(reader)) {}

  std::mutex writeMutex_;
  database::Database writer_;
  mutable std::mutex readMutex_;
  mutable database::Database reader_;
};

}  // namespace tavrimo

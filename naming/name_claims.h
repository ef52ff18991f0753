// The file names one download run hands out: never two rows on one name, and never a file of another post.
#pragma once

#include <functional>
#include <mutex>
#include <set>
#include <vector>

#include "util/types.h"

namespace tavrimo {

// Claims are made in row order before any body arrives, so which row takes the plain name never depends on timing.
// Names are relative to the run's folder; a stem may hold subfolders ("author/20240101_title"), and only its last
// component is fitted and numbered. Two names meet when a case-insensitive file system (a FAT or exFAT stick, NTFS,
// APFS, a casefold folder) could take them for one file: whole relative names, folders included, are compared by
// NameComparisonKey, so "Video" and "video", or "Author/x" and "author/X", are one name. The names handed out, and
// those the disk check is asked about, keep the spelling they were given.
class FileNameClaims {
 public:
  // Answers whether the file at a relative name may be written for postId: true when nothing is there or the file
  // there is that post's own. Left empty, the disk is not looked at.
  using DiskCheck = std::function<bool(const Text& name, const Text& postId)>;

  explicit FileNameClaims(DiskCheck mayWrite = {}) : mayWrite_(std::move(mayWrite)) {}

  // The first free name of stem + ".mp4", stem + " (2).mp4", stem + " (3).mp4", ..., each fitted to the file
  // system; claims it for the rest of the run. With extras (suffixes such as "_cover.jpg"), the files kept beside
  // the video take the name too: the first s such that s + ".mp4" and every s + extra are free, all fitted against
  // the longest suffix, and all of them claimed.
  Text Claim(const Text& stem, const Text& postId = Text(), const std::vector<Text>& extras = {});
  // The same for an image post of count images: the first free stem s, s (2), ... such that every name
  // s + "_<n>.jpg" (n from 1 to count), and s + "_<n>.mp4" for each n listed in clips, and s + each extra, is free
  // and fits; claims all of them. Returns the stem.
  Text ClaimImageStem(const Text& stem, int count, const std::vector<int>& clips = {}, const Text& postId = Text(),
                      const std::vector<Text>& extras = {});

 private:
  bool Free(const Text& name, const Text& postId) const;  // mutex_ held

  DiskCheck mayWrite_;
  std::mutex mutex_;
  std::set<Text> claimed_;  // the NameComparisonKey of every name claimed
};

// The name of image n (from 1) of an image post whose claimed stem is stem, and of that image's live-photo clip.
Text ImageFileName(const Text& stem, int n);
Text ClipFileName(const Text& stem, int n);

}  // namespace tavrimo

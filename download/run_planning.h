// Fixing a download run's rows before any body is asked for: which rows, under which names.
#pragma once

#include <optional>
#include <vector>

#include "download/download_run.h"
#include "record/saved_posts.h"

namespace tavrimo {

// Fills the run's plan from the list as it is now: the listing, and for each chosen row (ascending list indexes;
// empty: every row) whose post is neither saved already nor marked "不再下载" (those go to run.ignoredRows), its cells, post and file names, claimed in row order from the
// run's name template. A name held on disk by another post's file, or by a file the record does not know, is passed
// over for the next " (k)"; the post's own file may be replaced. Saved posts are counted in run.skipped.
void PlanRun(DownloadRun& run, const std::vector<int>& chosen);

// True when the record holds the post whole with every media file of it on disk as recorded; false without a record
// or an id. The files kept beside the media (download/post_extras.h) do not count: the media decide.
bool IsPostSaved(const SavedPosts* record, const PostMedia& media);

// The record of the post when IsPostSaved holds for it; nothing otherwise.
std::optional<SavedPost> SavedMediaOf(const SavedPosts* record, const PostMedia& media);

// True when a suffix of suffixes ends none of the saved post's files that are on disk as recorded.
bool ExtrasMissing(const SavedPost& saved, const std::vector<Text>& suffixes);
// True when the record marks the post "不再下载"; false without a record or an id (or when the record cannot say).
bool IsPostIgnored(const SavedPosts* record, const PostMedia& media);

// True when the record says the file at path (the whole path) is postId's own; false without a record or an id.
bool IsOwnFile(const SavedPosts* record, const Text& path, const Text& postId);

// The numbers (from 1) of an image post's images that carry a live-photo clip.
std::vector<int> ClipNumbers(const PostMedia& media);

}  // namespace tavrimo

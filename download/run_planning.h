// Fixing a download run's rows before any body is asked for: which rows, under which names.
#pragma once

#include <vector>

#include "download/download_run.h"

namespace tavrimo {

// Fills the run's plan from the list as it is now: the listing, and for each chosen row (ascending list indexes;
// empty: every row) whose post is neither saved already nor marked "不再下载" (those go to run.ignoredRows), its cells, post and file names, claimed in row order from the
// run's name template. A name held on disk by another post's file, or by a file the record does not know, is passed
// over for the next " (k)"; the post's own file may be replaced. Saved posts are counted in run.skipped.
void PlanRun(DownloadRun& run, const std::vector<int>& chosen);

// True when the record holds the post with every file of it on disk as recorded; false without a record or an id.
bool IsPostSaved(const SavedPosts* record, const PostMedia& media);

// True when the record marks the post "不再下载"; false without a record or an id (or when the record cannot say).
bool IsPostIgnored(const SavedPosts* record, const PostMedia& media);

// True when the record says the file at path (the whole path) is postId's own; false without a record or an id.
bool IsOwnFile(const SavedPosts* record, const Text& path, const Text& postId);

// The numbers (from 1) of an image post's images that carry a live-photo clip.
std::vector<int> ClipNumbers(const PostMedia& media);

}  // namespace tavrimo

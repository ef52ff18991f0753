// How the command line prints a listed post and a download's progress.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <set>

#include "listing/post.h"
#include "runtime/video_list_store.h"
#include "util/types.h"

namespace tavrimo {

// One listed post as --list prints it.
struct PrintedPost {
  Text id;
  Text link;     // the post's page on the site listed
  Text title;
  Text kind;     // "video" or "images"
  Text date;     // local "YYYY-MM-DD HH:MM:SS"; "" when unknown
  Text author;
  Text address;  // the row's download address (a video's play address, an image post's first image)
};

// The post of row: its cells and media, its link on site ("https://host[:port]/"): /video/<id>, or /note/<id> for
// images.
PrintedPost PrintedPostOf(VideoListStore& rows, int row, const Text& site);

// The post's id, kind, date and title, tab-separated (tabs and line breaks of the title as spaces).
Text PlainPostLine(const PrintedPost& post);
// The post as one JSON object of the fields id, link, title, kind, date, author, address, on one line.
Text JsonPostLine(const PrintedPost& post);
// text as a JSON string, quotes included; bytes are taken as UTF-8 and passed through, control characters escaped.
Text JsonString(const Text& text);

// Local "YYYY-MM-DD HH:MM:SS" of Unix seconds; "" for 0 or a time the system cannot convert.
Text LocalDateText(std::int64_t unixSeconds);

// The progress of a download run over the rows, printed to a stream as it goes. On a terminal the row under way is a
// line rewritten in place (its title, percent, bytes) and each row ends in a line of its own; elsewhere each change
// of a row's status is a plain line. Owning thread only: the caller polls it.
class ProgressPrinter {
 public:
  ProgressPrinter(std::FILE* out, bool terminal) : out_(out), terminal_(terminal) {}
  // Prints what changed in rows since the last call.
  void Poll(VideoListStore& rows);
  // Ends a line left open on a terminal.
  void Finish();

 private:
  std::FILE* out_;
  bool terminal_;
  std::map<int, Text> statuses_;  // each row's status last printed
  std::set<int> ended_;           // rows whose end was printed
  bool lineOpen_ = false;         // a rewritten line holds the cursor
  std::uint64_t listing_ = 0;     // the list's listing they belong to: a new listing numbers its rows anew
};

}  // namespace tavrimo

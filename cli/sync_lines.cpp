// The lines of a sync.
#include "cli/sync_lines.h"

namespace tavrimo {
namespace {

// Words a sync's steps as single lines and passes them to the line callback, using a source's link
// where it has no name. The totals also go to a second callback at the end.
Text NameOf(const FollowedSource& source) { return source.name.empty() ? source.link : source.name; }

}  // namespace

Text SourceStartedLine(const FollowedSource& source, int index, int count) {
  Text line = "[" + std::to_string(index + 1) + "/" + std::to_string(count) + "] 同步 " + NameOf(source);
  // Without a name, the link already stands in its place and is not repeated.
  if (!source.name.empty()) line += " (" + source.link + ")";
  return line;
}

Text SourceEndedLine(const FollowedSource& source, const SourceResult& result) {
  return NameOf(source) + ": " + std::to_string(result.newFound) + " new, " + std::to_string(result.saved) +
         " saved, " + std::to_string(result.failed) + " failed, " + result.state;
}

void LineSyncObserver::SourceStarted(const FollowedSource& source, int index, int count) {
  line_(SourceStartedLine(source, index, count));
}

void LineSyncObserver::SourceEnded(const FollowedSource& source, const SourceResult& result) {
  line_(SourceEndedLine(source, result));
}

void LineSyncObserver::Pausing(int pauseMs) {
  // Rounds to the nearest second: 1499 ms gives 1 and 1500 ms gives 2.
  if (pauseMs > 0) line_("pausing " + std::to_string((pauseMs + 500) / 1000) + " s before the next source");
}

void LineSyncObserver::SyncEnded(const SyncTotals& totals) {
  // The summary goes out first, so a receiver that finishes on ended_ already has every line.
  line_(SyncSummaryText(totals));
  ended_(totals);
}

}  // namespace tavrimo

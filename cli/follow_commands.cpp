// --sync, --follow, --unfollow and --following.
#include <ctime>

#include "cli/cli_context.h"
#include "cli/post_lines.h"
#include "cli/sync_lines.h"
#include "cli/sync_server.h"
#include "follow/follow_list.h"
#include "follow/source_sync.h"
#include "follow/sync_all.h"
#include "listing/link_resolution.h"
#include "listing/pasted_link.h"
#include "settings/ini_settings_file.h"

namespace tavrimo {
namespace {

// The file under the data folder that OpenFollowList opens.
constexpr char kSavedPostsFile[] = "saved_posts.sqlite";
// 604,800,000 ms, which fits a 32-bit int (at most 2,147,483,647). That type would overflow at 25
// days.
constexpr int kSyncMs = 7 * 24 * 60 * 60 * 1000;  // a whole sync is bounded by its sources' own time-outs

// Seconds since the Unix epoch.
std::int64_t Now() { return static_cast<std::int64_t>(std::time(nullptr)); }

// Null means that the reason is already on err; callers only return kExitFailures.
std::unique_ptr<FollowList> OpenFollowList(const CliContext& cli) {
  const Text path = cli.folders.data + "/" + kSavedPostsFile;
  Result<std::unique_ptr<FollowList>> opened = FollowList::Open(path);
  if (!opened.Ok()) {
    std::fprintf(cli.err, "tavrimo: the follow list (%s) cannot be opened: %s\n", path.c_str(), opened.Error().c_str());
    return nullptr;
  }
  // Value() is called on an rvalue because a unique_ptr can only be moved out of the result, not
  // copied.
  return std::move(opened).Value();
}

// The followable source LINK names and the address a sync opens for it; a short link is resolved first (on this
// thread: nothing else waits on it). Nothing after saying why on err, with the exit code in *code: a usage error for
// a link that names nothing to follow, a failure for a short link that leads nowhere.
struct Followable {
  // What FollowableSource made of the link; follow list lookups go by this, not by the address.
  ListSource source;
  Text link;
};
// Follow and Unfollow share this, so both accept the same links and return the same codes. *code
// is written on success too, and has a meaning only when nothing is returned.
std::optional<Followable> FollowableOf(const CliContext& cli, const Text& text, int* code) {
  *code = kExitUsage;
  const PastedSource pasted = ReadPastedSource(text);
  Followable followable;
  ListSource listed = pasted.source;
  followable.link = pasted.link;
  // A short link does not show what it points to, so both the address and the source read from the
  // paste are replaced by those of the resolved address.
  if (pasted.kind == PastedSource::Kind::kShortLink) {
    followable.link = ResolveShortLink(pasted.link);
    if (followable.link.empty()) {
      std::fprintf(cli.err, "tavrimo: the short link %s leads nowhere\n", pasted.link.c_str());
      *code = kExitFailures;
      return std::nullopt;
    }
    listed = SourceOfAddress(followable.link);
  }
  const std::optional<ListSource> source = FollowableSource(listed);
  // Also reached by a short link that did resolve, but to something that cannot be followed; *code
  // is then still kExitUsage.
  if (!source) {
    std::fprintf(cli.err, "tavrimo: %s names no homepage or mix to follow\n", followable.link.c_str());
    return std::nullopt;
  }
  followable.source = *source;
  return followable;
}

// "-" stands in for a time LocalDateText gives no text for, so the column in Following's output is
// never empty.
Text TimeText(std::int64_t unixSeconds) {
  const Text text = LocalDateText(unixSeconds);
  return text.empty() ? Text("-") : text;
}

// Adds the source without starting a browser or a sync; the choice about the first sync is handed
// to the follow list along with the present time.
int Follow(const CliContext& cli, FollowList& follows, const CliRequest& request) {
  int refused = kExitUsage;
  const std::optional<Followable> followable = FollowableOf(cli, request.link, &refused);
  if (!followable) return refused;
  // Left as constructed for kEverything; only the other two wishes change it. "--days 30" gives
  // kLastDays with days 30.
  FirstSyncChoice choice;
  if (request.firstSync == FirstSyncWanted::kFromNow) choice.kind = FirstSyncKind::kFromNow;
  if (request.firstSync == FirstSyncWanted::kLastDays) {
    choice.kind = FirstSyncKind::kLastDays;
    choice.days = request.days;
  }
  Result<FollowedSource> followed = follows.Follow(followable->source, followable->link, "", choice, Now());
  if (!followed.Ok()) {
    std::fprintf(cli.err, "tavrimo: %s cannot be followed: %s\n", followable->link.c_str(), followed.Error().c_str());
    return kExitFailures;
  }
  // Prints the link the follow list returned, which need not be the text the person gave.
  std::fprintf(cli.out, "following %s\n", followed.Value().link.c_str());
  return kExitDone;
}

// Finds the entry by its source and removes it by the id found, so the link given need not be
// spelled like the stored one.
int Unfollow(const CliContext& cli, FollowList& follows, const CliRequest& request) {
  int refused = kExitUsage;
  const std::optional<Followable> followable = FollowableOf(cli, request.link, &refused);
  if (!followable) return refused;
  Result<std::optional<FollowedSource>> found = follows.FindSource(followable->source);
  if (!found.Ok()) {
    std::fprintf(cli.err, "tavrimo: the follow list cannot be read: %s\n", found.Error().c_str());
    return kExitFailures;
  }
  // Two levels: the Result tells whether the list could be read, the optional inside it whether
  // the source is there. A source that is not followed ends with kExitFailures, not as a usage
  // error.
  if (!found.Value()) {
    std::fprintf(cli.err, "tavrimo: %s is not followed\n", followable->link.c_str());
    return kExitFailures;
  }
  const Status removed = follows.Unfollow(found.Value()->id);
  if (!removed.Ok()) {
    std::fprintf(cli.err, "tavrimo: %s cannot be removed: %s\n", followable->link.c_str(), removed.Error().c_str());
    return kExitFailures;
  }
  std::fprintf(cli.out, "no longer following %s\n", found.Value()->link.c_str());
  return kExitDone;
}

// One line per source with five tab-separated fields: link, name, last check, state and number of
// posts saved. Empty texts become "-", so the fields keep their places for a script. An empty list
// prints nothing and is still done.
int Following(const CliContext& cli, FollowList& follows) {
  Result<std::vector<FollowedSource>> all = follows.All();
  if (!all.Ok()) {
    std::fprintf(cli.err, "tavrimo: the follow list cannot be read: %s\n", all.Error().c_str());
    return kExitFailures;
  }
  for (const FollowedSource& source : all.Value()) {
    std::fprintf(cli.out, "%s\t%s\t%s\t%s\t%lld\n", source.link.c_str(), source.name.empty() ? "-" : source.name.c_str(),
                 TimeText(source.lastCheckedAt).c_str(), source.state.empty() ? "-" : source.state.c_str(),
                 static_cast<long long>(source.postsSaved));
  }
  std::fflush(cli.out);
  return kExitDone;
}

// The sync in this process, serving the socket meanwhile so that a further --sync is told one runs.
int SyncHere(const CliContext& cli, const Text& socketPath) {
  // Declared ahead of the ports, syncer and sync that use it, so it is destroyed after them.
  std::unique_ptr<FollowList> follows = OpenFollowList(cli);
  if (!follows) return kExitFailures;
  HeadlessProgram program(cli.folders);
  if (program.Record() == nullptr) {
    std::fprintf(cli.err, "tavrimo: the record of saved posts cannot be opened: %s\n", program.RecordError().c_str());
    return kExitFailures;
  }
  // Whoever asks over the socket gets one line and a failure code; the request is neither queued
  // nor joined to this sync.
  SyncServer server(program.loop, [](std::shared_ptr<SyncReply> reply) {
    reply->Line("a sync is under way already");
    reply->End(kExitFailures);
  });
  if (!socketPath.empty()) {
    const Status serving = server.Start(socketPath);
    // Not being able to serve the socket is only reported; the sync itself does not depend on it.
    if (!serving.Ok()) std::fprintf(cli.err, "tavrimo: %s\n", serving.Error().c_str());
  }
  if (!program.StartBrowser()) {
    std::fprintf(cli.err, "tavrimo: the browser did not start: %s\n", program.BrowserError().c_str());
    return kExitFailures;
  }
  if (program.OnTemporaryProfile()) {
    std::fprintf(cli.err, "tavrimo: another copy holds the signed-in profile; this sync uses a temporary one\n");
  }
  // Both dereferences rely on the null checks above, for the follow list and for the record.
  SyncPorts ports{ListingPorts{program.page, program.prompts, program.loop, program.rows}, program.listing,
                  program.context, *follows, *program.Record()};
  SourceSync syncer(ports);
  SyncAllOptions options;
  // A function rather than a number: the settings file is read at each call, so a changed pause
  // can take effect during a sync. Seconds become milliseconds: 5 gives 5000.
  options.basePauseMs = [file = cli.folders.settingsFile] {
    return ReadDownloadSettings(IniSettingsFile(file)).syncPauseSeconds * 1000;
  };
  SyncAll sync(program.loop, *follows, syncer, options);
  // Empty until the observer delivers the totals. It serves both as the stop condition of RunUntil
  // and as the sign that the sync really ended.
  std::optional<SyncTotals> ended;
  ProgressPrinter progress(cli.out, cli.terminal);
  LineSyncObserver observer(
      [&](const Text& line) {
        // Progress and sync lines share out, and on a terminal progress is rewritten in place. It
        // is therefore brought up to date and finished before a line is printed.
        progress.Poll(program.rows);
        progress.Finish();
        std::fprintf(cli.out, "%s\n", line.c_str());
        // Without the flush, lines written to a pipe or file would wait in the buffer during a
        // long sync.
        std::fflush(cli.out);
      },
      [&](const SyncTotals& totals) { ended = totals; });
  if (!sync.Start(&observer)) {
    std::fprintf(cli.err, "tavrimo: the sync cannot start: the follow list cannot be read\n");
    return kExitFailures;
  }
  std::size_t shown = program.prompts.Messages().size();
  // Runs the loop until the totals are there or kSyncMs has passed; the last function prints
  // progress and new messages meanwhile.
  program.RunUntil([&] { return ended.has_value(); }, kSyncMs, [&] {
    progress.Poll(program.rows);
    shown = PrintNewMessages(cli, program.prompts, shown);
  });
  progress.Finish();
  server.Stop();
  // RunUntil came back without totals, so there is nothing to compute an exit code from.
  if (!ended) {
    std::fprintf(cli.err, "tavrimo: the sync did not end\n");
    return kExitFailures;
  }
  if (ended->halt != ListingHalt::kNone) std::fprintf(cli.err, "tavrimo: %s\n", NeedsPersonText(ended->halt));
  // The halt text above is only advice; the exit code is worked out from the totals.
  return SyncExitCode(*ended);
}

}  // namespace

// Needs only the follow list: these commands run without a HeadlessProgram, and so without a
// browser.
int RunFollowCommand(const CliContext& cli, const CliRequest& request) {
  std::unique_ptr<FollowList> follows = OpenFollowList(cli);
  if (!follows) return kExitFailures;
  switch (request.command) {
    case CliCommand::kFollow: return Follow(cli, *follows, request);
    case CliCommand::kUnfollow: return Unfollow(cli, *follows, request);
    default: return Following(cli, *follows);
  }
}

// Asks a running copy first and syncs in this process only when none took the request. The lines
// that copy sends are passed on to out as they arrive.
int RunSyncCommand(const CliContext& cli) {
  Result<Text> socketPath = SyncSocketPath(cli.folders.data);
  if (!socketPath.Ok()) {
    std::fprintf(cli.err, "tavrimo: no sync socket (%s); syncing here\n", socketPath.Error().c_str());
    // With no path there is no copy to ask and no socket to serve, so the sync starts here
    // directly.
    return SyncHere(cli, "");
  }
  // A running copy syncs with its own browser and session: two copies never sync at once.
  Result<std::optional<int>> asked = AskRunningCopyToSync(socketPath.Value(), [&](const Text& line) {
    std::fprintf(cli.out, "%s\n", line.c_str());
    std::fflush(cli.out);
  });
  // An error is not taken to mean that no copy runs: starting a sync here could then put two side
  // by side.
  if (!asked.Ok()) {
    std::fprintf(cli.err, "tavrimo: %s\n", asked.Error().c_str());
    return kExitFailures;
  }
  // Tests whether there is an answer, not its value: exit code 0 from the running copy is an
  // answer too, and is returned as this process's own.
  if (asked.Value()) return *asked.Value();
  return SyncHere(cli, socketPath.Value());
}

}  // namespace tavrimo

// The command line: argument reading, --help and --version, --list and --download.
#include "cli/cli_main.h"

#include <unistd.h>

#include "cli/cli_context.h"
#include "cli/post_lines.h"
#include "cli/program_folders.h"
#include "runtime/page.h"
#include "runtime/row_status.h"
#include "settings/ini_settings_file.h"

namespace tavrimo {
namespace {

// The listing's box for a link that led nowhere (listing/link_resolution.cpp shows it and leaves the listing idle).
constexpr char kNoLinkFoundMessage[] = "未找到主页链接";

// Lists LINK; kExitDone when the listing finished, else the code of why not (printed on err).
int ListLink(const CliContext& cli, HeadlessProgram& program, const Text& link) {
  // The count returned is an index into the prompts' messages. Messages from before this listing
  // are printed here, so the scan below looks only at what came after them.
  std::size_t shown = PrintNewMessages(cli, program.prompts, 0);
  bool refused = false;
  // The listing's number before the request. If it has not risen afterwards, no new listing began,
  // and State() says nothing about this link.
  const std::uint64_t before = program.listing.Generation();
  program.ListFrom(link, [&] {
    const std::vector<Text> messages = program.prompts.Messages();
    // This scan must run before PrintNewMessages moves `shown` forward, or a refusal would be
    // skipped unseen. With `shown` at 2 and 3 messages present, only index 2 is looked at.
    for (std::size_t i = shown; i < messages.size(); ++i) {
      refused = refused || messages[i] == kNoLinkFoundMessage || messages[i] == kNoBrowserMessage;
    }
    shown = PrintNewMessages(cli, program.prompts, shown);
    // A link that led nowhere leaves the listing idle with its box: nothing more will come.
    if (refused) program.loop.Quit();
  });
  // Picks up messages that arrived after the last poll.
  PrintNewMessages(cli, program.prompts, shown);
  if (refused) return kExitFailures;
  const ListingState state = program.listing.State();
  // Both tests are needed: a final state may be left over from an earlier listing, and a new
  // listing may still be running when ListFrom returns.
  if (program.listing.Generation() <= before ||
      (state != ListingState::kFinished && state != ListingState::kEnded)) {
    std::fprintf(cli.err, "tavrimo: the listing did not end in time (%s)\n", ListingStateName(state));
    return kExitFailures;
  }
  // Must stay ahead of the general halt check, which also matches these halts and would turn exit
  // code 2 into 1.
  if (NeedsPerson(program.listing.Halt())) {
    std::fprintf(cli.err, "tavrimo: %s\n", NeedsPersonText(program.listing.Halt()));
    return kExitNeedsPerson;
  }
  if (program.listing.Halt() != ListingHalt::kNone) {
    std::fprintf(cli.err, "tavrimo: %s\n", HaltText(program.listing.Halt()));
    return kExitFailures;
  }
  // Reached only by a listing that ended without a halt, so there is no more precise reason to
  // print.
  if (state == ListingState::kEnded) {
    std::fprintf(cli.err, "tavrimo: the listing was cut short\n");
    return kExitFailures;
  }
  return kExitDone;
}

// Starts the browser; false after saying why on err.
bool StartBrowser(const CliContext& cli, HeadlessProgram& program) {
  // Checked first, so that a record that cannot be opened costs no browser start.
  if (program.Record() == nullptr) {
    std::fprintf(cli.err, "tavrimo: the record of saved posts (%s) cannot be opened: %s\n",
                 program.RecordPath().c_str(), program.RecordError().c_str());
    return false;
  }
  if (!program.StartBrowser()) {
    std::fprintf(cli.err, "tavrimo: the browser did not start: %s\n", program.BrowserError().c_str());
    return false;
  }
  // Only a warning: the command goes on, without the signed-in profile.
  if (program.OnTemporaryProfile()) {
    std::fprintf(cli.err,
                 "tavrimo: another copy of the tool is running with the signed-in profile; this one uses a temporary "
                 "profile that is not signed in\n");
  }
  return true;
}

// The listing's exit code is held back until the rows are printed, so a caller can get posts on
// out and still see 1 or 2.
int ListCommand(const CliContext& cli, const CliRequest& request) {
  HeadlessProgram program(cli.folders);
  if (!StartBrowser(cli, program)) return kExitFailures;
  const int listed = ListLink(cli, program, request.link);
  // What was listed before a halt is printed too: a person may want the first pages.
  for (int row = 0; row < program.rows.RowCount(); ++row) {
    const PrintedPost post = PrintedPostOf(program.rows, row, program.page.Site());
    std::fprintf(cli.out, "%s\n", (request.json ? JsonPostLine(post) : PlainPostLine(post)).c_str());
  }
  std::fflush(cli.out);
  return listed;
}

// Lists first, then downloads every row. Unlike ListCommand it makes no use of a partial listing:
// unless ListLink returns kExitDone, its code is passed on and nothing is saved.
int DownloadCommand(const CliContext& cli, const CliRequest& request) {
  HeadlessProgram program(cli.folders);
  if (!StartBrowser(cli, program)) return kExitFailures;
  const int listed = ListLink(cli, program, request.link);
  if (listed != kExitDone) return listed;
  const int rows = program.rows.RowCount();
  std::fprintf(cli.err, "tavrimo: %d posts listed\n", rows);
  // A finished listing with no posts counts as done, not as a failure.
  if (rows == 0) return kExitDone;
  ProgressPrinter progress(cli.out, cli.terminal);
  // ListLink has already printed the messages up to here; starting from 0 would print them twice.
  std::size_t shown = program.prompts.Messages().size();
  const bool ended = program.DownloadAll([&] {
    progress.Poll(program.rows);
    shown = PrintNewMessages(cli, program.prompts, shown);
  });
  progress.Finish();
  PrintNewMessages(cli, program.prompts, shown);
  if (!ended) {
    std::fprintf(cli.err, "tavrimo: the download run did not end\n");
    return kExitFailures;
  }
  int failed = 0;
  for (int row = 0; row < rows; ++row) {
    // Failures are counted by exclusion. A status text that RowStatusOf cannot read gives an empty
    // optional, which equals neither value and so counts as failed. Of 10 rows with 7 saved, 1
    // already saved, 1 failed and 1 unreadable, `failed` is 2 and the exit code 1.
    const std::optional<RowStatus> status = RowStatusOf(program.rows.CellText(row, kStatusColumn));
    if (status != RowStatus::kSaved && status != RowStatus::kAlreadySaved) ++failed;
  }
  if (failed > 0) std::fprintf(cli.err, "tavrimo: %d of %d posts failed\n", failed, rows);
  return failed > 0 ? kExitFailures : kExitDone;
}

}  // namespace

// Callers keep the returned count and pass it back as `from`, which prints each message once. When
// `from` equals the number of messages, nothing is printed.
std::size_t PrintNewMessages(const CliContext& cli, const NoPersonPrompts& prompts, std::size_t from) {
  const std::vector<Text> messages = prompts.Messages();
  for (std::size_t i = from; i < messages.size(); ++i) {
    Text message = messages[i];
    for (char& c : message) {
      // Keeps one message on one line behind its prefix: "a\nb" is printed as "tavrimo: a b".
      if (c == '\n') c = ' ';
    }
    std::fprintf(cli.err, "tavrimo: %s\n", message.c_str());
  }
  std::fflush(cli.err);
  return messages.size();
}

// Every halt other than kNeedsCheck gets the sign-in text, kNone included, so callers must first
// make sure that there is a halt a person can clear.
const char* NeedsPersonText(ListingHalt halt) {
  return halt == ListingHalt::kNeedsCheck
             ? "the service asks for its verification: open the tool, use \"登录\" and complete it, then try again"
             : "the service asks for a sign-in: open the tool and use \"登录\", then try again";
}

int RunCommandLine(int argc, char** argv) {
  // Starts at 1 to leave out the program's name, as ParseCommandLine expects.
  std::vector<Text> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  const ParsedCommandLine parsed = ParseCommandLine(arguments);
  if (!parsed.request) {
    std::fprintf(stderr, "tavrimo: %s\nTry \"tavrimo --help\".\n", parsed.error.c_str());
    return kExitUsage;
  }
  const CliRequest& request = *parsed.request;
  // Help and version are answered before any folder is looked up, so they work even where neither
  // HOME nor XDG_DATA_HOME is set.
  if (request.command == CliCommand::kHelp) {
    std::fputs(UsageText().c_str(), stdout);
    return kExitDone;
  }
  if (request.command == CliCommand::kVersion) {
    std::printf("%s\n", VersionText().c_str());
    return kExitDone;
  }
  CliContext cli;
  cli.terminal = ::isatty(::fileno(stdout)) == 1;
  cli.folders.data = ProgramDataFolder();
  cli.folders.settingsFile = ProgramSettingsFilePath();
  if (cli.folders.data.empty()) {
    std::fprintf(stderr, "tavrimo: no data folder: neither XDG_DATA_HOME nor HOME is set\n");
    return kExitFailures;
  }
  switch (request.command) {
    case CliCommand::kList:
    case CliCommand::kDownload:
    case CliCommand::kSync:
      // Only what downloads needs the folder policy, which makes the videos folder when it is missing.
      cli.folders.downloadBase = CommandLineUserFolders().downloadBase;
      break;
    default:
      break;
  }
  // Help and version have returned above, so the default is left with kFollow, kUnfollow and
  // kFollowing. A new command that is not a follow command needs its own case here, or it ends up
  // in RunFollowCommand.
  switch (request.command) {
    case CliCommand::kList: return ListCommand(cli, request);
    case CliCommand::kDownload: return DownloadCommand(cli, request);
    case CliCommand::kSync: return RunSyncCommand(cli);
    default: return RunFollowCommand(cli, request);
  }
}

}  // namespace tavrimo

// Reading the command line's arguments.
#include "cli/command_line.h"

#include <charconv>

#include "listing/pasted_link.h"

#ifndef TAVRIMO_VERSION
#error "the build names the program's version"
#endif

namespace tavrimo {
namespace {

// One spelling of a command. takesLink makes the parser consume the next argument as the LINK.
struct CommandName {
  const char* option;
  CliCommand command;
  bool takesLink;
};
// Spellings are compared with the whole argument, so "--list=LINK" matches nothing and is refused
// as unknown. Two rows may share a command, as --help and -h do.
constexpr CommandName kCommands[] = {
    {"--help", CliCommand::kHelp, false},         {"-h", CliCommand::kHelp, false},
    {"--version", CliCommand::kVersion, false},   {"--list", CliCommand::kList, true},
    {"--download", CliCommand::kDownload, true},  {"--sync", CliCommand::kSync, false},
    {"--follow", CliCommand::kFollow, true},      {"--unfollow", CliCommand::kUnfollow, true},
    {"--following", CliCommand::kFollowing, false},
};

// Builds the failing result: no request, and the text RunCommandLine prints before exiting with
// kExitUsage.
ParsedCommandLine Refused(Text error) { return {std::nullopt, std::move(error)}; }

}  // namespace

// Works in two steps: the loop collects commands and options in whatever order they come, and the
// checks after it decide whether they fit together. That is why "--json --list LINK" and "--list
// LINK --json" give the same request.
ParsedCommandLine ParseCommandLine(const std::vector<Text>& arguments) {
  CliRequest request;
  Text commandOption;
  bool json = false;
  bool fromNow = false;
  // Empty means that --days was not given. A repeated --days overwrites the earlier value.
  std::optional<int> days;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const Text& argument = arguments[i];
    const CommandName* named = nullptr;
    for (const CommandName& command : kCommands) {
      if (argument == command.option) named = &command;
    }
    if (named != nullptr) {
      // Also refuses the same command given twice: "--sync --sync" is an error.
      if (!commandOption.empty()) return Refused(commandOption + " and " + argument + " cannot go together");
      commandOption = argument;
      request.command = named->command;
      if (named->takesLink) {
        // The next argument is taken as the LINK whatever it looks like. In "--list --json",
        // "--json" becomes the link text and is judged by the link check, not read as an option.
        if (i + 1 >= arguments.size() || arguments[i + 1].empty()) return Refused(argument + " needs a LINK");
        request.link = arguments[++i];
        // Only tests that the text holds a link. The request keeps the text as given, and the
        // commands read it again themselves.
        if (ReadPastedSource(request.link).kind == PastedSource::Kind::kNone) {
          return Refused("no web link in \"" + request.link + "\"");
        }
      }
    } else if (argument == "--json") {
      json = true;
    } else if (argument == "--from-now") {
      fromNow = true;
    } else if (argument == "--days") {
      if (i + 1 >= arguments.size()) return Refused("--days needs a number of days");
      const Text& number = arguments[++i];
      int value = 0;
      const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
      // from_chars stops at the first character that is no digit, so the end must be compared too:
      // "7" gives 7, while "7d" stops early and is refused. "+7" and an empty text are invalid, a
      // number too large for int reports an error, and "-3" parses but falls below 1.
      if (error != std::errc() || end != number.data() + number.size() || value < 1 || value > kMostDays) {
        return Refused("--days takes a whole number from 1 to " + std::to_string(kMostDays) + ", not \"" + number +
                       "\"");
      }
      days = value;
    } else {
      return Refused("unknown option \"" + argument + "\"");
    }
  }
  // Must come before the checks on request.command, which is kHelp by default even when no command
  // was named.
  if (commandOption.empty()) return Refused("no command given");
  if (json && request.command != CliCommand::kList) return Refused("--json goes with --list only");
  if ((fromNow || days) && request.command != CliCommand::kFollow) {
    // When both options are given without --follow, the message names --from-now.
    return Refused(Text(fromNow ? "--from-now" : "--days") + " goes with --follow only");
  }
  if (fromNow && days) return Refused("--from-now and --days cannot go together");
  request.json = json;
  // With neither option, firstSync keeps its default, kEverything.
  if (fromNow) request.firstSync = FirstSyncWanted::kFromNow;
  if (days) {
    request.firstSync = FirstSyncWanted::kLastDays;
    request.days = *days;
  }
  return {request, ""};
}

// Counts arguments without judging them, so a mistyped option leads to a usage error and not to
// the window.
bool WantsCommandLine(int argc, char** argv) { return argc > 1 && argv != nullptr; }

// Written by hand, apart from kCommands and the checks in ParseCommandLine; a change to either has
// to be repeated here.
Text UsageText() {
  return "Usage: tavrimo [COMMAND]\n"
         "Without a command, opens the window. With one, runs without a window or a display.\n"
         "\n"
         "  --list LINK [--json]   print the posts LINK names, one a line (--json: one JSON object a line)\n"
         "  --download LINK        list the posts LINK names and save them\n"
         "  --sync                 sync every followed homepage and mix, saving their new posts\n"
         "  --follow LINK          follow the homepage or mix LINK names; its first sync takes everything,\n"
         "      --from-now         or only posts from now on,\n"
         "      --days N           or the posts of the last N days\n"
         "  --unfollow LINK        stop following it\n"
         "  --following            print the follow list\n"
         "  -h, --help             print this help\n"
         "  --version              print the version\n"
         "\n"
         "LINK is anything the window's link box takes, a share text included.\n"
         "\n"
         "Exit status: 0 done, 1 some posts failed, 2 sign-in or verification needed (open the tool and use\n"
         "\"登录\"), 64 a usage error.\n";
}

// TAVRIMO_VERSION is appended to a Text, so the build must define it as a quoted string.
Text VersionText() { return Text("tavrimo ") + TAVRIMO_VERSION; }

}  // namespace tavrimo

// What a call of `tavrimo` with options asks for, read from its arguments.
#pragma once

#include <optional>
#include <vector>

#include "util/types.h"

namespace tavrimo {

// The exit codes of the command line.
inline constexpr int kExitDone = 0;
inline constexpr int kExitFailures = 1;     // some posts or sources failed, or the browser did not start
inline constexpr int kExitNeedsPerson = 2;  // a sign-in or the service's check is needed
inline constexpr int kExitUsage = 64;       // the arguments make no command

enum class CliCommand { kHelp, kVersion, kList, kDownload, kSync, kFollow, kUnfollow, kFollowing };

enum class FirstSyncWanted { kEverything, kFromNow, kLastDays };

struct CliRequest {
  CliCommand command = CliCommand::kHelp;
  Text link;          // kList, kDownload, kFollow, kUnfollow: the text given, a share text included
  bool json = false;  // kList
  FirstSyncWanted firstSync = FirstSyncWanted::kEverything;  // kFollow
  int days = 0;                                              // kFollow with kLastDays: 1 to kMostDays
};

inline constexpr int kMostDays = 36500;

// The request the arguments make, or the usage error's text: an unknown option, a command's missing LINK, two
// commands, an option that does not go with the command, a LINK holding no web link, --days without a whole number
// in 1..kMostDays. arguments leave out the program's name.
struct ParsedCommandLine {
  std::optional<CliRequest> request;
  Text error;  // set when request is not
};
ParsedCommandLine ParseCommandLine(const std::vector<Text>& arguments);

// Whether the arguments ask for the command line rather than the window: any argument at all.
bool WantsCommandLine(int argc, char** argv);

// The usage text --help prints (and a usage error points to).
Text UsageText();
// "tavrimo <version>".
Text VersionText();

}  // namespace tavrimo

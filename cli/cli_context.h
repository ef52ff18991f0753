// What every command of the command line works with: the window's folders and the two output streams.
#pragma once

#include <cstdio>

#include "cli/command_line.h"
#include "cli/headless_program.h"

namespace tavrimo {

struct CliContext {
  HeadlessFolders folders;
  std::FILE* out = stdout;  // what was asked for: posts, the follow list, progress
  std::FILE* err = stderr;  // messages and errors
  bool terminal = false;    // out is a terminal: progress lines are rewritten in place
};

// Prints the prompts' messages from index `from` on to err, each as "tavrimo: <message>"; returns the new count.
std::size_t PrintNewMessages(const CliContext& cli, const NoPersonPrompts& prompts, std::size_t from);

// The sentence that tells the person to sign in with the window: what exit code 2 prints.
const char* NeedsPersonText(ListingHalt halt);

// --sync, --follow, --unfollow and --following (cli/follow_commands.cpp).
int RunFollowCommand(const CliContext& cli, const CliRequest& request);
int RunSyncCommand(const CliContext& cli);

}  // namespace tavrimo

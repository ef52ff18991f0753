// The program's one sync of every followed source, whoever asks for it (the window's "全部同步", the tray, the
// schedule, or a later copy's `tavrimo --sync` over the local socket), and the serving of that socket.
#pragma once

#include <functional>

#include "util/types.h"

namespace tavrimo {

class Executor;
class SyncObserver;

// Starts a sync of every followed source telling watcher (may be null; must outlive the sync) besides whatever the
// program shows of it; false, nothing started, while one runs or when there is nothing to sync with. GUI thread.
using ProgramSyncEntry = std::function<bool(SyncObserver* watcher)>;

// Sets the program's sync (one; a later call replaces it). GUI thread, at the start.
void SetProgramSync(ProgramSyncEntry entry);
// Runs the program's sync; false when none is set or it did not start. GUI thread.
bool StartProgramSync(SyncObserver* watcher);

// Serves `tavrimo --sync` of later copies on the socket under dataFolder: a worker accepts, each request runs
// StartProgramSync on the GUI thread through executor, and the answer is written by the connection's own thread, so
// the GUI thread never waits on the socket. A copy asking while a sync runs is told so and ends with code 1. Says on
// the error stream when the socket cannot be served (another copy serves it). Once, for the program's life.
void ServeSyncRequests(Executor& executor, const Text& dataFolder);

}  // namespace tavrimo

// The program's sync, for the window and for other copies.
#include "app/remote_sync.h"

#include <cstdio>
#include <memory>

#include "cli/command_line.h"
#include "cli/sync_lines.h"
#include "cli/sync_server.h"
#include "follow/sync_all.h"
#include "runtime/executor.h"

namespace tavrimo {
namespace {

ProgramSyncEntry& Entry() {
  static auto* entry = new ProgramSyncEntry();
  return *entry;
}

// A sync that another copy asked for: its steps go to that copy as lines, its end as the exit code; it frees itself
// once the sync has ended.
class RemoteWatcher final : public SyncObserver {
 public:
  RemoteWatcher(Executor& executor, std::shared_ptr<SyncReply> reply)
      : executor_(executor),
        reply_(std::move(reply)),
        lines_([this](const Text& line) { reply_->Line(line); },
               [this](const SyncTotals& totals) { reply_->End(SyncExitCode(totals)); }) {}
  void SourceStarted(const FollowedSource& source, int index, int count) override {
    lines_.SourceStarted(source, index, count);
  }
  void SourceEnded(const FollowedSource& source, const SourceResult& result) override {
    lines_.SourceEnded(source, result);
  }
  void Pausing(int pauseMs) override { lines_.Pausing(pauseMs); }
  void SyncEnded(const SyncTotals& totals) override {
    lines_.SyncEnded(totals);
    // The sync calls no observer after its end, but it may still be inside this call: the object goes with the
    // next event.
    executor_.Post([this] { delete this; });
  }

 private:
  Executor& executor_;
  std::shared_ptr<SyncReply> reply_;
  LineSyncObserver lines_;
};

}  // namespace

void SetProgramSync(ProgramSyncEntry entry) { Entry() = std::move(entry); }

bool StartProgramSync(SyncObserver* watcher) { return Entry() && Entry()(watcher); }

void ServeSyncRequests(Executor& executor, const Text& dataFolder) {
  Result<Text> path = SyncSocketPath(dataFolder);
  if (!path.Ok()) {
    std::fprintf(stderr, "tavrimo: no sync socket: %s\n", path.Error().c_str());
    return;
  }
  // Serves until the process ends (EndProcess), like the program's other parts.
  auto* server = new SyncServer(executor, [&executor](std::shared_ptr<SyncReply> reply) {
    std::fprintf(stderr, "tavrimo: a sync asked by another copy starts\n");
    // Frees itself once the sync has ended.
    auto* watcher = new RemoteWatcher(executor, reply);
    if (!StartProgramSync(watcher)) {
      delete watcher;
      reply->Line("the running copy is syncing already, or has nothing to sync with");
      reply->End(kExitFailures);
    }
  });
  const Status serving = server->Start(path.Value());
  if (!serving.Ok()) std::fprintf(stderr, "tavrimo: the sync socket is not served: %s\n", serving.Error().c_str());
}

}  // namespace tavrimo

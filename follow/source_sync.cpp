// A sync of one followed source.
#include "follow/source_sync.h"

#include <chrono>
#include <string>
#include <utility>

#include "download/run_planning.h"
#include "record/saved_posts.h"
#include "runtime/page.h"

namespace tavrimo {
namespace {

// How often the sync looks whether its listing has come to an end: the listing tells nobody, and a look costs nothing.
constexpr int kWatchMs = 20;
constexpr std::int64_t kSecondsPerDay = 24 * 60 * 60;

constexpr char kBusyText[] = "正在下载，同步未开始";
constexpr char kCutShortText[] = "同步被新的获取打断";
constexpr char kUnfinishedText[] = "获取未完成";
constexpr char kTimedOutText[] = "获取超时";

std::int64_t SystemNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

std::int64_t FirstSyncCut(const FirstSyncChoice& choice, std::int64_t now) {
  switch (choice.kind) {
    case FirstSyncKind::kEverything:
      return 0;
    case FirstSyncKind::kFromNow:
      return now;
    case FirstSyncKind::kLastDays:
      return now - static_cast<std::int64_t>(choice.days) * kSecondsPerDay;
  }
  return 0;
}

std::int64_t SyncCut(const FollowedSource& source, std::int64_t now) {
  return source.lastCheckedAt == 0 ? FirstSyncCut(source.firstSync, now) : source.takesFrom;
}

SyncPlan PlanSync(const std::vector<ListedPostFacts>& facts, const FollowedSource& source, bool redownloadDeleted,
                  std::int64_t now) {
  SyncPlan plan;
  const bool firstSync = source.lastCheckedAt == 0;
  const FirstSyncChoice& choice = source.firstSync;
  const std::int64_t cut = SyncCut(source, now);
  for (std::size_t i = 0; i < facts.size(); ++i) {
    const ListedPostFacts& post = facts[i];
    if (post.ignored) continue;
    if (post.onDisk) {
      if (!post.postId.empty()) plan.settle.push_back(post.postId);
      continue;
    }
    if ((firstSync && choice.kind == FirstSyncKind::kFromNow) ||
        (cut > 0 && post.createTime != 0 && post.createTime < cut)) {
      if (!post.postId.empty()) plan.settle.push_back(post.postId);
      continue;
    }
    // Saved once and gone since: the person deleted or moved it, and a sync leaves it so unless told otherwise.
    if (post.everSaved) {
      if (redownloadDeleted) plan.download.push_back(static_cast<int>(i));
      continue;
    }
    if (post.known) continue;
    plan.download.push_back(static_cast<int>(i));
  }
  return plan;
}

struct SourceSync::Running {
  std::uint64_t number = 0;
  FollowedSource source;
  std::function<void(const SourceResult&)> done;
  std::uint64_t generation = 0;  // the listing's
  std::uint64_t watchTimer = 0;
  std::chrono::steady_clock::time_point deadline;
  bool stopped = false;
  bool downloading = false;
  std::vector<Text> settle;     // noted as known once the sync ends
  std::vector<Text> planned;    // the ids of the posts handed to the download
  Text name;                    // what the listing said the source is called
  std::int64_t cut = 0;         // SyncCut when it started
  SourceResult result;
};

SourceSync::SourceSync(SyncPorts ports) : ports_(ports) {}

SourceSync::~SourceSync() {
  *alive_ = false;
  if (running_ && running_->watchTimer != 0) ports_.listing.executor.CancelTimer(running_->watchTimer);
}

void SourceSync::Sync(const FollowedSource& source, std::function<void(const SourceResult&)> done) {
  Executor& executor = ports_.listing.executor;
  const auto refuse = [&](Text why) {
    SourceResult result;
    result.state = std::move(why);
    executor.Post([done = std::move(done), result] { done(result); });
  };
  if (running_) return refuse(kBusyText);
  if (ports_.download.control.running) return refuse(kBusyText);
  if (!ports_.listing.page.Available()) return refuse(kNoBrowserMessage);
  Result<std::unordered_set<Text>> known = ports_.follows.KnownPosts(source.id);
  if (!known.Ok()) return refuse(known.Error());
  Result<std::unordered_set<Text>> ignored = ports_.record.IgnoredPosts();
  if (!ignored.Ok()) return refuse(ignored.Error());

  running_ = std::make_unique<Running>();
  Running& run = *running_;
  run.number = ++syncs_;
  run.source = source;
  run.done = std::move(done);
  run.deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ports_.listingTimeoutMs);

  // Known for paging: settled by this source's syncs, marked "不再下载", or saved once by any run.
  PagingStop stop;
  auto knownIds = std::make_shared<const std::unordered_set<Text>>(std::move(known).Value());
  auto ignoredIds = std::make_shared<const std::unordered_set<Text>>(std::move(ignored).Value());
  SavedPosts* record = &ports_.record;
  stop.known = [knownIds, ignoredIds, record](const PostMedia& media) {
    if (media.postId.empty()) return false;
    if (knownIds->count(media.postId) != 0 || ignoredIds->count(media.postId) != 0) return true;
    const Result<bool> ever = record->WasEverSaved(media.postId);
    return ever.Ok() && ever.Value();
  };
  const std::int64_t now = ports_.now ? ports_.now() : SystemNow();
  run.cut = SyncCut(source, now);
  stop.olderThan = run.cut;

  ListingSession& session = ports_.session;
  session.Begin();
  ports_.listing.list.DeleteAllRows();
  session.Open(source.link, source.source, std::move(stop));
  run.generation = session.Generation();
  run.watchTimer = executor.StartTimer(kWatchMs, [this] { Watch(); });
}

void SourceSync::Stop() {
  if (!running_) return;
  running_->stopped = true;
  if (running_->downloading) ports_.download.control.stop = true;
}

void SourceSync::Watch() {
  if (!running_) return;
  Running& run = *running_;
  run.watchTimer = 0;
  ListingSession& session = ports_.session;
  if (session.Generation() != run.generation) {
    // The listing's end (a halt, the browser lost, the check closed) numbers the ended state anew; a sign-in starts
    // the same listing anew; anything else is the person's own listing, which wins.
    if (session.State() == ListingState::kEnded) return Listed();
    if (session.OpenedSource() == run.source.source && session.OpenedAddress() == run.source.link) {
      run.generation = session.Generation();
    } else {
      SourceResult result;
      result.state = kCutShortText;
      return Finish(result);
    }
  }
  if (run.stopped) {
    session.EndQuietly();
    return Listed();
  }
  const ListingState state = session.State();
  if (state == ListingState::kFinished || state == ListingState::kEnded) return Listed();
  if (std::chrono::steady_clock::now() >= run.deadline) {
    session.EndQuietly();
    SourceResult result;
    result.state = kTimedOutText;
    return Finish(result);
  }
  run.watchTimer = ports_.listing.executor.StartTimer(kWatchMs, [this] { Watch(); });
}

void SourceSync::Listed() {
  Running& run = *running_;
  ListingSession& session = ports_.session;
  SourceResult& result = run.result;
  if (NeedsPerson(session.Halt())) {
    result.halt = session.Halt();
    result.state = result.halt == ListingHalt::kNeedsCheck ? kFollowStateNeedsCheck : kFollowStateNeedsLogin;
    return Finish(result);
  }
  // A site that cannot be reached, or an author who is gone, is this source's error: the sync goes on to the next.
  if (session.Halt() != ListingHalt::kNone) {
    result.state = HaltText(session.Halt());
    return Finish(result);
  }
  if (run.stopped) {
    result.state = kFollowStateNormal;
    return Finish(result);
  }
  VideoListView& list = ports_.listing.list;
  if (session.State() == ListingState::kEnded) {
    result.state = kUnfinishedText;
    return Finish(result);
  }
  const int rows = list.RowCount();
  const std::uint64_t listing = list.Listing();
  std::vector<ListedPostFacts> facts;
  std::vector<PostMedia> media;
  Result<std::unordered_set<Text>> known = ports_.follows.KnownPosts(run.source.id);
  if (!known.Ok()) {
    result.state = known.Error();
    return Finish(result);
  }
  for (int row = 0; row < rows; ++row) {
    PostMedia post = list.RowMedia(row);
    ListedPostFacts fact;
    fact.postId = post.postId;
    fact.createTime = post.createTime;
    fact.known = known.Value().count(post.postId) != 0;
    fact.ignored = IsPostIgnored(&ports_.record, post);
    fact.onDisk = IsPostSaved(&ports_.record, post);
    if (!post.postId.empty()) {
      const Result<bool> ever = ports_.record.WasEverSaved(post.postId);
      fact.everSaved = ever.Ok() && ever.Value();
    }
    if (row == 0) run.name = HoldingText(run.source.source, post);
    facts.push_back(std::move(fact));
    media.push_back(std::move(post));
  }
  const DownloadSettings settings = ports_.download.settings ? ports_.download.settings() : DownloadSettings{};
  const std::int64_t now = ports_.now ? ports_.now() : SystemNow();
  const SyncPlan plan = PlanSync(facts, run.source, settings.redownloadDeletedOnSync, now);
  result.listed = rows;
  result.newFound = static_cast<int>(plan.download.size());
  run.settle = plan.settle;
  if (plan.download.empty()) return Finish(result);
  if (ports_.download.control.running || list.Listing() != listing) {
    result.state = kBusyText;
    return Finish(result);
  }
  for (int row : plan.download) run.planned.push_back(media[static_cast<std::size_t>(row)].postId);
  run.downloading = true;
  DownloadContext& download = ports_.download;
  Executor& executor = ports_.listing.executor;
  const std::uint64_t number = run.number;
  std::shared_ptr<bool> alive = alive_;
  // The run goes on a worker, as "全部下载" does; its end comes back as an event. The context and the executor
  // outlive every run; a sync object gone meanwhile hears nothing.
  executor.StartDetached([&download, &executor, rows = plan.download, number, alive, this] {
    RunEnd end;
    DownloadCoordinator(download, rows, &end);
    executor.Post([alive, number, end, this] {
      if (*alive) Downloaded(number, end);
    });
  });
}

void SourceSync::Downloaded(std::uint64_t number, const RunEnd& end) {
  if (!running_ || running_->number != number) return;
  Running& run = *running_;
  run.downloading = false;
  SourceResult& result = run.result;
  if (!end.started) {
    result.state = end.error;
    result.failed = result.newFound;
    return Finish(result);
  }
  for (const Text& postId : run.planned) {
    const Result<bool> saved = ports_.record.IsSaved(postId);
    if (saved.Ok() && saved.Value()) {
      ++result.saved;
      run.settle.push_back(postId);
    } else if (!run.stopped && !end.stopped) {
      ++result.failed;
    }
  }
  if (end.diskFull) result.state = kDiskFullMessage;
  Finish(result);
}

void SourceSync::Finish(SourceResult result) {
  std::shared_ptr<Running> run(std::move(running_));
  if (run->watchTimer != 0) ports_.listing.executor.CancelTimer(run->watchTimer);
  CheckOutcome outcome;
  outcome.checkedAt = ports_.now ? ports_.now() : SystemNow();
  outcome.newPostsFound = result.newFound;
  outcome.postsSaved = result.saved;
  outcome.state = result.state;
  outcome.name = run->name;
  // A check that never got to the list (or was stopped) leaves a source never checked so, its first sync to come.
  const bool checked = result.halt == ListingHalt::kNone && result.state == kFollowStateNormal && !run->stopped;
  if (!checked && run->source.lastCheckedAt == 0) outcome.checkedAt = 0;
  // The first sync's cut holds for every later one, so that what it left out stays out.
  if (checked && run->source.lastCheckedAt == 0) outcome.takesFrom = run->cut;
  // The follow list's commits wait on the disk: a worker makes them, and the end comes back as an event.
  FollowList& follows = ports_.follows;
  Executor& executor = ports_.listing.executor;
  std::shared_ptr<bool> alive = alive_;
  executor.StartDetached([&follows, &executor, alive, run, outcome, result]() mutable {
    // A halt, a stop or an error still keeps what was settled before it: the saved posts are saved.
    const Status noted = follows.MarkKnown(run->source.id, run->settle);
    const Status recorded = follows.RecordCheck(run->source.id, outcome);
    if (result.state == kFollowStateNormal && !noted.Ok()) result.state = noted.Error();
    if (result.state == kFollowStateNormal && !recorded.Ok()) result.state = recorded.Error();
    executor.Post([alive, run, result] {
      if (*alive) run->done(result);
    });
  });
}

}  // namespace tavrimo

// "全部同步".
#include "follow/sync_all.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

namespace tavrimo {
namespace {

double StandardRandom() {
  static thread_local std::mt19937_64 generator{std::random_device{}()};
  return std::uniform_real_distribution<double>(0.0, 1.0)(generator);
}

}  // namespace

int SyncPauseMs(int baseMs, double unit) {
  if (baseMs <= 0) return 0;
  const double clamped = std::clamp(unit, 0.0, 1.0);
  const double pause = static_cast<double>(baseMs) * (0.5 + clamped);
  return static_cast<int>(std::min(std::lround(pause), static_cast<long>(baseMs) * 3 / 2));
}

Text SyncNotificationText(const SyncTotals& totals) {
  if (totals.newPostsSaved <= 0) return Text();
  return "同步完成：" + std::to_string(totals.sourcesWithNew) + "个主页共" + std::to_string(totals.newPostsSaved) +
         "个新作品";
}

int SyncExitCode(const SyncTotals& totals) {
  if (totals.halt != ListingHalt::kNone) return kSyncExitNeedsPerson;
  if (totals.failedPosts > 0 || totals.failedSources > 0) return kSyncExitFailures;
  return kSyncExitDone;
}

Text SyncSummaryText(const SyncTotals& totals) {
  Text text = "同步了" + std::to_string(totals.sourcesSynced) + "/" + std::to_string(totals.sources) + "个关注，新下载" +
              std::to_string(totals.newPostsSaved) + "个作品";
  if (totals.failedPosts > 0) text += "，" + std::to_string(totals.failedPosts) + "个下载失败";
  if (totals.failedSources > 0) text += "，" + std::to_string(totals.failedSources) + "个出错";
  if (totals.stopped) text += "，已停止";
  switch (totals.halt) {
    case ListingHalt::kNone:
      break;
    case ListingHalt::kNeedsCheck:
      text += "。需要验证：请打开本工具完成验证后再同步";
      break;
    case ListingHalt::kNeedsLogin:
      text += "。需要登录：请打开本工具并使用\"登录\"";
      break;
    case ListingHalt::kUnreachable:
    case ListingHalt::kNoSuchUser:
      break;  // a source's own error, counted with the failed sources: no sync stops for it
  }
  return text;
}

SyncAll::SyncAll(Executor& executor, FollowList& follows, SourceSyncer& syncer, SyncAllOptions options)
    : executor_(executor), follows_(follows), syncer_(syncer), options_(std::move(options)) {}

SyncAll::~SyncAll() {
  if (pauseTimer_ != 0) executor_.CancelTimer(pauseTimer_);
}

bool SyncAll::Start(SyncObserver* observer, const std::vector<std::int64_t>& only) {
  if (running_) return false;
  Result<std::vector<FollowedSource>> all = follows_.All();
  if (!all.Ok()) return false;
  sources_.clear();
  if (only.empty()) {
    sources_ = std::move(all).Value();
  } else {
    for (std::int64_t id : only) {
      for (const FollowedSource& source : all.Value()) {
        if (source.id == id) sources_.push_back(source);
      }
    }
  }
  running_ = true;
  stopping_ = false;
  observer_ = observer;
  next_ = 0;
  totals_ = SyncTotals{};
  totals_.sources = static_cast<int>(sources_.size());
  // The first source starts as an event, so that the caller's own reply to Start comes before any report.
  executor_.Post([this] { Next(); });
  return true;
}

void SyncAll::Stop() {
  if (!running_ || stopping_) return;
  stopping_ = true;
  totals_.stopped = true;
  if (pauseTimer_ != 0) {
    executor_.CancelTimer(pauseTimer_);
    pauseTimer_ = 0;
    executor_.Post([this] { End(); });
    return;
  }
  syncer_.Stop();
}

void SyncAll::Next() {
  pauseTimer_ = 0;
  if (stopping_ || next_ >= sources_.size()) return End();
  const FollowedSource& source = sources_[next_];
  if (observer_ != nullptr) observer_->SourceStarted(source, static_cast<int>(next_), static_cast<int>(sources_.size()));
  syncer_.Sync(source, [this](const SourceResult& result) { SourceDone(result); });
}

void SyncAll::SourceDone(const SourceResult& result) {
  const FollowedSource& source = sources_[next_];
  if (result.halt == ListingHalt::kNone) ++totals_.sourcesSynced;
  if (result.saved > 0) ++totals_.sourcesWithNew;
  totals_.newPostsSaved += result.saved;
  totals_.failedPosts += result.failed;
  if (result.halt == ListingHalt::kNone && result.state != kFollowStateNormal) ++totals_.failedSources;
  if (observer_ != nullptr) observer_->SourceEnded(source, result);
  ++next_;
  // Nobody there to act: asking the next source would meet the same wall.
  if (result.halt != ListingHalt::kNone) {
    totals_.halt = result.halt;
    return End();
  }
  if (stopping_ || next_ >= sources_.size()) return End();
  const int base = options_.basePauseMs ? options_.basePauseMs() : kDefaultSyncPauseSeconds * 1000;
  const int pause = SyncPauseMs(base, options_.random ? options_.random() : StandardRandom());
  if (observer_ != nullptr) observer_->Pausing(pause);
  pauseTimer_ = executor_.StartTimer(pause, [this] { Next(); });
  if (pauseTimer_ == 0) End();
}

void SyncAll::End() {
  if (!running_) return;
  running_ = false;
  SyncObserver* observer = observer_;
  observer_ = nullptr;
  if (observer != nullptr) observer->SyncEnded(totals_);
}

}  // namespace tavrimo

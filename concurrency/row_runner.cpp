// A batch of rows on the thread pool.
#include "concurrency/row_runner.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "concurrency/thread_pool.h"

namespace tavrimo {

// The batches whose pool stopped underneath them, kept to the process's end for the rows that may still run on
// them; held here rather than lost, so that they are never mistaken for a leak.
struct RowRunner::Abandoned {
  std::mutex mutex;
  std::vector<std::unique_ptr<Batch>> batches;
};

RowRunner::Abandoned& RowRunner::AbandonedBatches() {
  static auto* abandoned = new Abandoned();  // never freed: workers may use a batch until the process ends
  return *abandoned;
}

void RowRunner::Abandon() {
  if (batch_ == nullptr) return;
  Abandoned& abandoned = AbandonedBatches();
  std::lock_guard lock(abandoned.mutex);
  abandoned.batches.emplace_back(std::exchange(batch_, nullptr));
}

RowRunner::~RowRunner() {
  if (batch_ == nullptr) return;
  if (pool_.State() == kRunning) Stop();
  Abandon();
}

bool RowRunner::Start(int workers, Work work) {
  if (!pool_.Create(std::max(1, workers), {}, {}, EventPumping::kPump, {})) return false;
  Abandon();  // the last batch, when the pool stopped underneath it
  batch_ = new Batch{std::move(work)};
  return true;
}

int RowRunner::IdleWorkers() const { return batch_ == nullptr ? 0 : std::max(0, static_cast<int>(pool_.IdleCount())); }

bool RowRunner::Hand(int row) {
  if (!Running()) return false;
  // The pool carries a task's values as a number: the batch travels by its address, which it keeps until Stop.
  return pool_.Submit(&RowRunner::RunRow, row, reinterpret_cast<std::intptr_t>(batch_));
}

bool RowRunner::Running() const { return batch_ != nullptr && pool_.State() == kRunning; }

bool RowRunner::AllEnded() const { return pool_.IsIdle(); }

void RowRunner::WaitForRowEnd(std::chrono::milliseconds most) {
  if (!Running()) return;
  pool_.WaitTaskFinished(static_cast<int>(most.count()));
}

void RowRunner::Stop() {
  if (batch_ == nullptr) return;
  // True only once every worker has ended (or the pool had already stopped): no row can reach the batch any more.
  if (!pool_.Close(CloseMode::kDropAndWait, {}, EventPumping::kPump)) return Abandon();
  delete std::exchange(batch_, nullptr);
}

void RowRunner::RunRow(std::int32_t row, std::intptr_t batch) { reinterpret_cast<Batch*>(batch)->work(row); }

}  // namespace tavrimo

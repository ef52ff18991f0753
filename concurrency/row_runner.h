// Running the rows of a batch on the process's thread pool: a few workers, each row handed to a free one, and the
// batch's end, with nothing of the pool's task addresses showing.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace tavrimo {

class ThreadPool;  // concurrency/thread_pool.h

// One batch at a time, driven from one thread (a download run's coordinator). Rows are numbers the caller gives
// meaning to; work runs on the pool's workers, several rows at once.
class RowRunner {
 public:
  using Work = std::function<void(int row)>;

  // pool: stopped while no runner uses it, and alive until the process ends (workers it lets go may still run).
  explicit RowRunner(ThreadPool& pool) : pool_(pool) {}
  // Stops a batch still running as Stop does. When the pool was stopped underneath the runner instead (the process
  // is ending), rows may still be running: their work is deliberately left allocated.
  ~RowRunner();
  RowRunner(const RowRunner&) = delete;
  RowRunner& operator=(const RowRunner&) = delete;

  // Starts a batch of `workers` workers (at least 1) that run work(row) for each row handed to them; the calling
  // thread's window events keep flowing while they start. False, with nothing started, when the pool cannot start:
  // it runs already, or no worker could be made.
  bool Start(int workers, Work work);
  // How many workers could take a row now.
  int IdleWorkers() const;
  // Hands row to the next free worker (it waits in the pool's queue while none is). False when the batch is not
  // running: the row then runs nowhere.
  bool Hand(int row);
  // True from a successful Start until Stop, unless the pool stopped underneath the batch.
  bool Running() const;
  // No row handed waits or runs.
  bool AllEnded() const;
  // Returns once a row ends (its worker already counts as free then), or after at most `most`.
  void WaitForRowEnd(std::chrono::milliseconds most);
  // Ends the batch: rows not begun are dropped, running ones are waited for, the pool stops; the calling thread's
  // window events keep flowing meanwhile. Nothing when no batch runs.
  void Stop();

 private:
  struct Batch {
    Work work;
  };
  struct Abandoned;
  static void RunRow(std::int32_t row, std::intptr_t batch);
  static Abandoned& AbandonedBatches();
  // Gives up the batch to the process-wide list of batches rows may still run on.
  void Abandon();

  ThreadPool& pool_;
  Batch* batch_ = nullptr;  // owned; abandoned rather than freed when the pool stopped underneath it
};

}  // namespace tavrimo

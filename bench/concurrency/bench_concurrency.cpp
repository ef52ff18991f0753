// Measures the thread pool: tasks per second through Submit with 2 workers against a plain mutex-and-condition-
// variable pool, and how long an idle worker takes to start a task. Prints one line per figure.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "concurrency/thread_pool.h"

namespace tavrimo {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWorkers = 2;
constexpr int kTasksPerRound = 500000;
constexpr int kRounds = 11;  // alternating, so both pools see the same machine load
constexpr int kWakeSamples = 1000;
constexpr auto kWakeSpacing = std::chrono::milliseconds(2);

void EmptyTask(std::int32_t, std::intptr_t) {}

// The baseline: the textbook pool with one mutex, one condition variable and a queue of the same three values our
// packets carry (no per-task allocation either), plus an atomic count of unfinished tasks to tell when it is idle.
class BaselinePool {
 public:
  explicit BaselinePool(int workers) {
    for (int i = 0; i < workers; ++i) threads_.emplace_back([this] { Work(); });
  }
  ~BaselinePool() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    ready_.notify_all();
    for (std::thread& thread : threads_) thread.join();
  }
  void Submit(TaskRoutine task, std::int32_t argument, std::intptr_t context) {
    unfinished_.fetch_add(1);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      queue_.push_back(Task{task, argument, context});
    }
    ready_.notify_one();
  }
  bool IsIdle() const { return unfinished_.load() == 0; }

 private:
  struct Task {
    TaskRoutine routine;
    std::int32_t argument;
    std::intptr_t context;
  };
  void Work() {
    for (;;) {
      Task task;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (queue_.empty()) return;
        task = queue_.front();
        queue_.pop_front();
      }
      task.routine(task.argument, task.context);
      unfinished_.fetch_sub(1);
    }
  }
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Task> queue_;
  bool stopping_ = false;
  std::atomic<std::int64_t> unfinished_{0};
  std::vector<std::thread> threads_;
};

// Each round starts from a rested machine with the pool's workers asleep. Without the rest a round inherits
// processors kept awake by the round before (the pool's workers look for work a little before they sleep), and
// the pool measured second would be flattered.
constexpr auto kRestBeforeRound = std::chrono::milliseconds(30);

template <typename Pool>
double TasksPerSecond(Pool& pool, int tasks) {
  std::this_thread::sleep_for(kRestBeforeRound);
  const auto start = Clock::now();
  for (int i = 0; i < tasks; ++i) pool.Submit(&EmptyTask, i, 0);
  while (!pool.IsIdle()) std::this_thread::yield();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return tasks / seconds;
}

double Percentile(std::vector<double> values, double fraction) {
  std::sort(values.begin(), values.end());
  const auto index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1));
  return values[index];
}

std::atomic<std::int64_t> g_startedAt{0};

std::int64_t NowNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

void StampTask(std::int32_t, std::intptr_t) { g_startedAt.store(NowNanoseconds()); }

// Microseconds from Submit to the task's first instruction, on a worker that has been idle long enough to be
// asleep.
template <typename Pool>
double WakeLatency(Pool& pool) {
  std::this_thread::sleep_for(kWakeSpacing);
  g_startedAt.store(0);
  const std::int64_t submitted = NowNanoseconds();
  pool.Submit(&StampTask, 0, 0);
  while (g_startedAt.load() == 0) std::this_thread::yield();
  return static_cast<double>(g_startedAt.load() - submitted) / 1000.0;
}

int Run() {
  ThreadPool pool;
  if (!pool.Create(kWorkers, kWorkers)) {
    std::fprintf(stderr, "the pool did not start\n");
    return 1;
  }
  BaselinePool baseline(kWorkers);
  TasksPerSecond(pool, kTasksPerRound / 10);  // warm-up: the queue reaches its working size
  TasksPerSecond(baseline, kTasksPerRound / 10);

  std::vector<double> ours;
  std::vector<double> theirs;
  for (int round = 0; round < kRounds; ++round) {
    ours.push_back(TasksPerSecond(pool, kTasksPerRound));
    theirs.push_back(TasksPerSecond(baseline, kTasksPerRound));
  }
  const double ourRate = Percentile(ours, 0.5);
  const double baselineRate = Percentile(theirs, 0.5);
  std::printf("pool.submit_throughput: %.0f tasks/s  baseline %.0f tasks/s  ratio %.2f\n", ourRate, baselineRate,
              ourRate / baselineRate);

  std::vector<double> wake;
  std::vector<double> baselineWake;
  for (int sample = 0; sample < kWakeSamples; ++sample) {  // alternating, as the rounds above
    wake.push_back(WakeLatency(pool));
    baselineWake.push_back(WakeLatency(baseline));
  }
  std::printf("pool.wake_latency: p50 %.1f us  p99 %.1f us  baseline p50 %.1f us  p99 %.1f us\n",
              Percentile(wake, 0.50), Percentile(wake, 0.99), Percentile(baselineWake, 0.50),
              Percentile(baselineWake, 0.99));
  std::fflush(stdout);
  return pool.Close(CloseMode::kDropAndWait) ? 0 : 1;
}

}  // namespace
}  // namespace tavrimo

int main() { return tavrimo::Run(); }

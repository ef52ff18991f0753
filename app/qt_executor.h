// The executor of the GUI thread: its event queue, Qt timers, and detached worker threads.
#pragma once

#include <QObject>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "runtime/executor.h"

namespace tavrimo {

// Any thread. The owning thread is the application's; without an application nothing posted or timed runs.
class QtExecutor final : public Executor {
 public:
  QtExecutor();
  ~QtExecutor() override;

  void Post(std::function<void()> routine) override;
  // Qt timers owned by the executor: none runs after it is gone.
  std::uint64_t StartTimer(int delayMs, std::function<void()> routine) override;
  void CancelTimer(std::uint64_t id) override;
  void StartDetached(std::function<void()> routine) override;

 private:
  std::unique_ptr<QObject> timerOwner_;
  std::map<std::uint64_t, QObject*> timers_;  // GUI thread only
  std::uint64_t lastTimer_ = 0;
};

}  // namespace tavrimo

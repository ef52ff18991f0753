// Work on the GUI thread and beside it.
#include "app/qt_executor.h"

#include <QCoreApplication>
#include <QTimer>
#include <system_error>
#include <thread>
#include <utility>

#include "app/gui_thread_call.h"

namespace tavrimo {

QtExecutor::QtExecutor() : timerOwner_(std::make_unique<QObject>()) {}

QtExecutor::~QtExecutor() = default;

void QtExecutor::Post(std::function<void()> routine) {
  QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(routine), Qt::QueuedConnection);
}

std::uint64_t QtExecutor::StartTimer(int delayMs, std::function<void()> routine) {
  return CallOnGuiThread([this, delayMs, &routine] {
    const std::uint64_t id = ++lastTimer_;
    auto* timer = new QTimer(timerOwner_.get());
    timer->setSingleShot(true);
    // A coarse timer may fire up to 5 % early; the listing's waits are promises to the page and the person.
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer, &QTimer::timeout, timer, [this, id, timer, routine = std::move(routine)] {
      timers_.erase(id);
      timer->deleteLater();
      routine();
    });
    timers_[id] = timer;
    timer->start(delayMs);
    return id;
  });
}

void QtExecutor::CancelTimer(std::uint64_t id) {
  CallOnGuiThread([this, id] {
    auto it = timers_.find(id);
    if (it == timers_.end()) return;
    delete it->second;
    timers_.erase(it);
  });
}

void QtExecutor::StartDetached(std::function<void()> routine) {
  try {
    std::thread(std::move(routine)).detach();
  } catch (const std::system_error&) {
    // No thread: the routine is dropped.
  }
}

}  // namespace tavrimo

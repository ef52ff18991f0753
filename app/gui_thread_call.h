// Running a piece of GUI work on the GUI thread from any thread and waiting for its result.
#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <type_traits>

namespace tavrimo {

// Runs work on the GUI thread and returns its result: directly when called there, else by a blocking queued call
// that the GUI thread's event processing picks up. Without an application, nothing runs and the result is the
// default value.
template <typename Work>
auto CallOnGuiThread(Work&& work) -> std::invoke_result_t<Work&> {
  using Result = std::invoke_result_t<Work&>;
  QCoreApplication* application = QCoreApplication::instance();
  if (application != nullptr && QThread::currentThread() == application->thread()) return work();
  if constexpr (std::is_void_v<Result>) {
    if (application != nullptr) QMetaObject::invokeMethod(application, work, Qt::BlockingQueuedConnection);
  } else {
    Result result{};
    if (application != nullptr) {
      QMetaObject::invokeMethod(application, [&] { result = work(); }, Qt::BlockingQueuedConnection);
    }
    return result;
  }
}

}  // namespace tavrimo

// The export's pool task.
#include "ui/list_export_runner.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>

#include "export/list_export.h"

namespace tavrimo {

void ExportListInBackground(VideoListStore& store, const QString& path, QObject* receiver,
                            std::function<void(bool ok, int rows, const QString& error)> done) {
  QPointer<QObject> target(receiver);
  const Text file = path.toStdString();
  QThreadPool::globalInstance()->start([&store, file, target, done = std::move(done)] {
    const Result<int> written = WriteListExport(file, ExportFormatOf(file), store.RowCount(), [&store](int k) {
      return ExportedRow{store.Row(k), store.RowMedia(k)};
    });
    const bool ok = written.Ok();
    const int rows = ok ? written.Value() : 0;
    const QString error = ok ? QString() : QString::fromStdString(written.Error());
    // The application object outlives every pool task; the receiver may not, so it is asked for on arrival.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [target, done, ok, rows, error] {
          if (target) done(ok, rows, error);
        },
        Qt::QueuedConnection);
  });
}

}  // namespace tavrimo

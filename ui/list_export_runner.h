// Writing the list to a file off the GUI thread.
#pragma once

#include <QObject>
#include <QString>
#include <functional>

#include "runtime/video_list_store.h"

namespace tavrimo {

// Writes every row of store, in the listed order, to path (CSV or JSON Lines by its extension) on a pool thread,
// then calls done on the GUI thread with the rows written or the reason it failed; done is dropped when receiver is
// gone by then. The store must outlive the write.
void ExportListInBackground(VideoListStore& store, const QString& path, QObject* receiver,
                            std::function<void(bool ok, int rows, const QString& error)> done);

}  // namespace tavrimo

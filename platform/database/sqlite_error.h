// SQLite's failures in words, for the layer's own files only (it names SQLite's types).
#pragma once

#include <sqlite3.h>

#include "util/types.h"

namespace tavrimo::database {

// "<what>: <SQLite's message>" for the failure code of a call on db (null when there is no connection). The
// connection's message is used when it belongs to this code, else the code's own text.
Text DescribeFailure(sqlite3* db, int code, const Text& what);

}  // namespace tavrimo::database

// SQLite's failures in words.
#include "platform/database/sqlite_error.h"

namespace tavrimo::database {

Text DescribeFailure(sqlite3* db, int code, const Text& what) {
  // A connection's message is the one of its last failing call; a call that sets none (a bind) leaves an older one.
  const bool ownMessage = db != nullptr && (sqlite3_errcode(db) & 0xff) == (code & 0xff);
  const char* message = ownMessage ? sqlite3_errmsg(db) : sqlite3_errstr(code);
  return what + ": " + (message != nullptr ? Text(message) : "SQLite error " + std::to_string(code));
}

}  // namespace tavrimo::database

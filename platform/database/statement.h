// A prepared statement of a database connection: parameters bound by number, run step by step, columns read from
// the current row. Failures come back as values with SQLite's message.
#pragma once

#include <cstdint>

#include "util/result.h"
#include "util/types.h"

struct sqlite3;
struct sqlite3_stmt;

namespace tavrimo::database {

// Made by Database::Prepare; used by the thread that uses its connection. Parameters and columns are numbered as
// SQLite numbers them: parameters from 1 ("?1"), columns from 0.
class Statement {
 public:
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  // Binds a copy of value (any bytes, embedded NULs included) or an integer to parameter index. Fails for an index
  // the statement does not have and while the statement is running (call Reset first).
  Status BindText(int index, const Text& value);
  Status BindInt64(int index, std::int64_t value);

  // Runs to the next row: true when a row is ready to read, false when the statement has finished. A failure (a
  // broken constraint, a lock not released within the busy time-out, a disk error) leaves Reset or destruction.
  Result<bool> Step();
  // Runs a statement that answers no rows to its end; a row is a failure.
  Status Run();
  // Readies the statement to run again with new parameters (the old ones are cleared). Fails with the failure of
  // the last Step, if it failed.
  Status Reset();

  // Column column of the current row. Fails when no row is ready, the column does not exist, or it holds another
  // type (NULL included): the layer converts nothing behind the caller's back.
  Result<Text> ColumnText(int column) const;
  Result<std::int64_t> ColumnInt64(int column) const;
  // True when column column of the current row holds NULL (the missing side of an outer join).
  Result<bool> ColumnIsNull(int column) const;

 private:
  friend class Database;
  Statement(sqlite3* db, sqlite3_stmt* statement) : db_(db), statement_(statement) {}
  Status CheckColumn(int column) const;
  Status CheckColumnType(int column, int type, const char* typeName) const;
  void Finalize();

  sqlite3* db_ = nullptr;
  sqlite3_stmt* statement_ = nullptr;
  bool hasRow_ = false;
};

}  // namespace tavrimo::database

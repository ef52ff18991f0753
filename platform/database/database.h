// One connection to an SQLite database file, in our own terms: open (creating the file), run statements, prepare
// statements with parameters. Every failure comes back as a value with SQLite's message; nothing throws.
#pragma once

#include <chrono>
#include <cstdint>

#include "platform/database/statement.h"
#include "util/result.h"
#include "util/types.h"

struct sqlite3;

namespace tavrimo::database {

// A connection is used by one thread at a time (callers that share one hold their own lock). Statements made from
// it may outlive it (the file is closed when the last of them is gone); a transaction may not.
class Database {
 public:
  // How long a call waits for a lock that another connection (a thread or another copy of the program) holds
  // before it fails with "database is locked". Writers hold it for one short transaction.
  static constexpr std::chrono::milliseconds kBusyTimeout{5000};

  // Opens path for reading and writing, creating an empty database file when there is none (its folder must
  // exist). Fails when the path holds a NUL byte or the file cannot be opened; a file that is not a database is
  // only found out by the first statement.
  static Result<Database> Open(const Text& path, std::chrono::milliseconds busyTimeout = kBusyTimeout);

  Database(Database&& other) noexcept;
  Database& operator=(Database&& other) noexcept;
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;
  ~Database();

  // Runs sql, one or more statements separated by ";", without parameters; rows they answer are dropped.
  Status Execute(const Text& sql);
  // Prepares one statement; fails on a syntax error, an unknown table or column, or text after the statement.
  Result<Statement> Prepare(const Text& sql);
  // The first column of the first row sql answers: for pragmas and counts. Fails when there is no row.
  Result<Text> QueryText(const Text& sql);
  Result<std::int64_t> QueryInt64(const Text& sql);
  // True between a BEGIN and its COMMIT or ROLLBACK (and after a failed one that SQLite did not roll back).
  bool InTransaction() const;

 private:
  explicit Database(sqlite3* handle) : handle_(handle) {}
  void Close();

  sqlite3* handle_ = nullptr;
};

}  // namespace tavrimo::database

// One connection to an SQLite database file.
#include "platform/database/database.h"

#include <sqlite3.h>

#include <algorithm>
#include <climits>
#include <utility>

#include "platform/database/sqlite_error.h"

namespace tavrimo::database {
namespace {

// SQL texts longer than this are refused before SQLite sees them: its length parameter is an int, and no statement
// of ours comes near it.
constexpr std::size_t kMaxSqlBytes = 1u << 20;

// A connection that was moved from has nothing left to run on: a misuse, answered as a failure rather than a crash.
Status CheckSqlText(const sqlite3* handle, const Text& sql) {
  if (handle == nullptr) return Status::Failure("the database connection was moved away");
  if (sql.size() > kMaxSqlBytes) return Status::Failure("SQL text longer than " + std::to_string(kMaxSqlBytes));
  if (sql.find('\0') != Text::npos) return Status::Failure("SQL text holds a NUL byte");
  return Status::Success();
}

// True when text holds nothing but white space and ";" (what follows the last statement of a well-formed text).
bool OnlySeparators(const char* text, const char* end) {
  return std::all_of(text, end, [](char c) { return c == ';' || c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
}

}  // namespace

Result<Database> Database::Open(const Text& path, std::chrono::milliseconds busyTimeout) {
  if (path.empty() || path.find('\0') != Text::npos) {
    return Result<Database>::Failure("cannot open a database at \"" + path + "\": not a file path");
  }
  sqlite3* handle = nullptr;
  const int opened = sqlite3_open_v2(path.c_str(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  // SQLite hands out a connection even when opening failed (to carry the message); it is closed with the object.
  Database db(handle);
  if (opened != SQLITE_OK) {
    return Result<Database>::Failure(DescribeFailure(handle, opened, "cannot open " + path));
  }
  const auto ms = std::clamp<std::chrono::milliseconds::rep>(busyTimeout.count(), 0, INT_MAX);
  const int timed = sqlite3_busy_timeout(handle, static_cast<int>(ms));
  if (timed != SQLITE_OK) {
    return Result<Database>::Failure(DescribeFailure(handle, timed, "cannot set the busy time-out of " + path));
  }
  return Result<Database>::Success(std::move(db));
}

Database::Database(Database&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}

Database& Database::operator=(Database&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = std::exchange(other.handle_, nullptr);
  }
  return *this;
}

Database::~Database() { Close(); }

void Database::Close() {
  // close_v2 never fails for a valid handle: with statements still alive it closes when the last one is finalized.
  if (handle_ != nullptr) static_cast<void>(sqlite3_close_v2(handle_));
  handle_ = nullptr;
}

Status Database::Execute(const Text& sql) {
  if (Status checked = CheckSqlText(handle_, sql); !checked.Ok()) return checked;
  char* message = nullptr;
  const int code = sqlite3_exec(handle_, sql.c_str(), nullptr, nullptr, &message);
  if (code == SQLITE_OK) return Status::Success();
  Text error = "cannot run \"" + sql + "\": " +
               (message != nullptr ? Text(message) : Text(sqlite3_errstr(code)));
  sqlite3_free(message);
  return Status::Failure(std::move(error));
}

Result<Statement> Database::Prepare(const Text& sql) {
  if (Status checked = CheckSqlText(handle_, sql); !checked.Ok()) return Result<Statement>::Failure(checked);
  sqlite3_stmt* raw = nullptr;
  const char* tail = nullptr;
  const int code = sqlite3_prepare_v2(handle_, sql.data(), static_cast<int>(sql.size()), &raw, &tail);
  Statement statement(handle_, raw);  // finalizes what was made on every way out
  if (code != SQLITE_OK) {
    return Result<Statement>::Failure(DescribeFailure(handle_, code, "cannot prepare \"" + sql + "\""));
  }
  if (raw == nullptr) return Result<Statement>::Failure("cannot prepare \"" + sql + "\": it holds no statement");
  if (tail != nullptr && !OnlySeparators(tail, sql.data() + sql.size())) {
    return Result<Statement>::Failure("cannot prepare \"" + sql + "\": it holds more than one statement");
  }
  return Result<Statement>::Success(std::move(statement));
}

Result<Text> Database::QueryText(const Text& sql) {
  Result<Statement> prepared = Prepare(sql);
  if (!prepared.Ok()) return Result<Text>::Failure(prepared.ToStatus());
  Result<bool> row = prepared.Value().Step();
  if (!row.Ok()) return Result<Text>::Failure(row.ToStatus());
  if (!row.Value()) return Result<Text>::Failure("\"" + sql + "\" answered no row");
  return prepared.Value().ColumnText(0);
}

Result<std::int64_t> Database::QueryInt64(const Text& sql) {
  Result<Statement> prepared = Prepare(sql);
  if (!prepared.Ok()) return Result<std::int64_t>::Failure(prepared.ToStatus());
  Result<bool> row = prepared.Value().Step();
  if (!row.Ok()) return Result<std::int64_t>::Failure(row.ToStatus());
  if (!row.Value()) return Result<std::int64_t>::Failure("\"" + sql + "\" answered no row");
  return prepared.Value().ColumnInt64(0);
}

bool Database::InTransaction() const { return handle_ != nullptr && sqlite3_get_autocommit(handle_) == 0; }

}  // namespace tavrimo::database

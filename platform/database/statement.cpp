// A prepared statement of a database connection.
#include "platform/database/statement.h"

#include <sqlite3.h>

#include <utility>

#include "platform/database/sqlite_error.h"

namespace tavrimo::database {
namespace {

// A statement that was moved from has nothing left to run: a misuse, answered as a failure rather than a crash.
Status NoStatement() { return Status::Failure("the statement was moved away"); }

}  // namespace

Statement::Statement(Statement&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)),
      statement_(std::exchange(other.statement_, nullptr)),
      hasRow_(std::exchange(other.hasRow_, false)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    Finalize();
    db_ = std::exchange(other.db_, nullptr);
    statement_ = std::exchange(other.statement_, nullptr);
    hasRow_ = std::exchange(other.hasRow_, false);
  }
  return *this;
}

Statement::~Statement() { Finalize(); }

void Statement::Finalize() {
  // finalize answers the failure of the last step again, which its caller has had already; it frees either way.
  if (statement_ != nullptr) static_cast<void>(sqlite3_finalize(statement_));
  statement_ = nullptr;
  hasRow_ = false;
}

Status Statement::BindText(int index, const Text& value) {
  if (statement_ == nullptr) return NoStatement();
  const int code = sqlite3_bind_text64(statement_, index, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  if (code == SQLITE_OK) return Status::Success();
  return Status::Failure(DescribeFailure(db_, code, "cannot bind parameter " + std::to_string(index)));
}

Status Statement::BindInt64(int index, std::int64_t value) {
  if (statement_ == nullptr) return NoStatement();
  const int code = sqlite3_bind_int64(statement_, index, static_cast<sqlite3_int64>(value));
  if (code == SQLITE_OK) return Status::Success();
  return Status::Failure(DescribeFailure(db_, code, "cannot bind parameter " + std::to_string(index)));
}

Result<bool> Statement::Step() {
  hasRow_ = false;
  if (statement_ == nullptr) return Result<bool>::Failure(NoStatement());
  const int code = sqlite3_step(statement_);
  if (code == SQLITE_ROW) {
    hasRow_ = true;
    return Result<bool>::Success(true);
  }
  if (code == SQLITE_DONE) return Result<bool>::Success(false);
  return Result<bool>::Failure(DescribeFailure(db_, code, Text("cannot run \"") + sqlite3_sql(statement_) + "\""));
}

Status Statement::Run() {
  Result<bool> row = Step();
  if (!row.Ok()) return row.ToStatus();
  if (row.Value()) return Status::Failure(Text("\"") + sqlite3_sql(statement_) + "\" answered a row");
  return Status::Success();
}

Status Statement::Reset() {
  hasRow_ = false;
  if (statement_ == nullptr) return NoStatement();
  const int reset = sqlite3_reset(statement_);
  if (reset != SQLITE_OK) return Status::Failure(DescribeFailure(db_, reset, "the statement's last run failed"));
  const int cleared = sqlite3_clear_bindings(statement_);
  if (cleared != SQLITE_OK) return Status::Failure(DescribeFailure(db_, cleared, "cannot clear the parameters"));
  return Status::Success();
}

Status Statement::CheckColumn(int column) const {
  const Text which = "column " + std::to_string(column);
  if (!hasRow_) return Status::Failure("cannot read " + which + ": no row is ready");
  if (column < 0 || column >= sqlite3_column_count(statement_)) {
    return Status::Failure("cannot read " + which + ": the statement has no such column");
  }
  return Status::Success();
}

Status Statement::CheckColumnType(int column, int type, const char* typeName) const {
  if (Status checked = CheckColumn(column); !checked.Ok()) return checked;
  if (sqlite3_column_type(statement_, column) != type) {
    return Status::Failure("cannot read column " + std::to_string(column) + ": it holds no " + typeName);
  }
  return Status::Success();
}

Result<Text> Statement::ColumnText(int column) const {
  if (Status checked = CheckColumnType(column, SQLITE_TEXT, "text"); !checked.Ok()) {
    return Result<Text>::Failure(checked);
  }
  const unsigned char* text = sqlite3_column_text(statement_, column);
  // A text column answers null only when SQLite could not allocate its copy.
  if (text == nullptr) return Result<Text>::Failure(DescribeFailure(db_, SQLITE_NOMEM, "cannot read a column"));
  const int bytes = sqlite3_column_bytes(statement_, column);
  return Result<Text>::Success(Text(reinterpret_cast<const char*>(text), static_cast<std::size_t>(bytes)));
}

Result<std::int64_t> Statement::ColumnInt64(int column) const {
  if (Status checked = CheckColumnType(column, SQLITE_INTEGER, "integer"); !checked.Ok()) {
    return Result<std::int64_t>::Failure(checked);
  }
  return Result<std::int64_t>::Success(static_cast<std::int64_t>(sqlite3_column_int64(statement_, column)));
}

Result<bool> Statement::ColumnIsNull(int column) const {
  if (Status checked = CheckColumn(column); !checked.Ok()) return Result<bool>::Failure(checked);
  return Result<bool>::Success(sqlite3_column_type(statement_, column) == SQLITE_NULL);
}

}  // namespace tavrimo::database

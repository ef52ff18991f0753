// A write transaction that rolls back unless committed.
#include "platform/database/transaction.h"

namespace tavrimo::database {

Result<Transaction> Transaction::Begin(Database& db) {
  Status begun = db.Execute("BEGIN IMMEDIATE");
  if (!begun.Ok()) return Result<Transaction>::Failure(begun);
  return Result<Transaction>::Success(Transaction(&db));
}

Transaction::~Transaction() {
  // A destructor has nobody to tell: a failed rollback leaves the connection to roll back when it closes.
  if (db_ != nullptr && db_->InTransaction()) static_cast<void>(db_->Execute("ROLLBACK"));
}

Status Transaction::Commit() {
  if (db_ == nullptr) return Status::Failure("the transaction has ended already");
  Status committed = db_->Execute("COMMIT");
  if (committed.Ok()) db_ = nullptr;
  return committed;
}

}  // namespace tavrimo::database

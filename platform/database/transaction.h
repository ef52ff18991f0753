// A write transaction on a database connection that rolls back unless committed.
#pragma once

#include "platform/database/database.h"
#include "util/result.h"

namespace tavrimo::database {

// Begun with the write lock taken at once (BEGIN IMMEDIATE): a transaction that first reads and later writes could
// find its snapshot stale when another connection wrote in between, and then fail without waiting for the busy
// time-out. The connection must outlive the transaction.
class Transaction {
 public:
  // Fails when a transaction is already open on db, or the lock is not free within the busy time-out.
  static Result<Transaction> Begin(Database& db);

  Transaction(Transaction&& other) noexcept : db_(other.db_) { other.db_ = nullptr; }
  Transaction& operator=(Transaction&&) = delete;
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  // Rolls back when neither committed nor rolled back.
  ~Transaction();

  // Makes the changes durable as the connection's synchronous setting promises. On failure the changes are rolled
  // back (now or at destruction) and nothing of them stays.
  Status Commit();

 private:
  explicit Transaction(Database* db) : db_(db) {}

  Database* db_ = nullptr;  // null once committed or moved from
};

}  // namespace tavrimo::database

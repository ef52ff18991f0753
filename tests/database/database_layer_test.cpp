// The database layer's own rules: values go in and come back byte for byte, every failure comes back as a value
// with SQLite's reason, transactions roll back unless committed, and a held lock is waited for before failing.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

#include "platform/database/database.h"
#include "platform/database/transaction.h"

namespace tavrimo::database {
namespace {

namespace fs = std::filesystem;

// Gives each test a fresh temporary directory and deletes it with its contents afterwards.
// Database files from one test therefore can't reach another, and file names only have to be
// unique within a test.
class DatabaseLayer : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tavrimo_database_XXXXXX").string();
    // mkdtemp writes the generated name over the six X's in place, so it needs the string's own
    // writable buffer, and pattern holds the real path only after this call.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  // GoogleTest calls this after the test body has returned, so the Database objects local to the
  // body are already destroyed when their files go.
  void TearDown() override { fs::remove_all(dir_); }

  std::string PathOf(const std::string& name) const { return (dir_ / name).string(); }

  // An open database at name with table t (k TEXT PRIMARY KEY, n INTEGER).
  Database OpenWithTable(const std::string& name,
                         std::chrono::milliseconds busyTimeout = Database::kBusyTimeout) {
    Result<Database> opened = Database::Open(PathOf(name), busyTimeout);
    // EXPECT rather than ASSERT, because GoogleTest's fatal assertions only compile in functions
    // that return void.
    EXPECT_TRUE(opened.Ok()) << opened.Error();
    Database db = std::move(opened).Value();
    // IF NOT EXISTS lets a second connection open the same file through this helper, as the lock
    // test does.
    const Status made = db.Execute("CREATE TABLE IF NOT EXISTS t (k TEXT PRIMARY KEY, n INTEGER)");
    EXPECT_TRUE(made.Ok()) << made.Error();
    return db;
  }

  fs::path dir_;
};

TEST_F(DatabaseLayer, BoundValuesComeBackByteForByte) {
  Database db = OpenWithTable("values.db");
  struct Case {
    std::string text;
    std::int64_t number;
  };
  // The keys must differ because k is the primary key. The explicit length 3 keeps the NUL in the
  // third key; built from the bare literal, the string would stop at "a". The numbers include both
  // ends of the 64-bit range.
  const Case cases[] = {
      {"", 0},
      {"视频 🎬 title", -1},
      {std::string("a\0b", 3), std::numeric_limits<std::int64_t>::min()},
      {std::string(100000, 'x'), std::numeric_limits<std::int64_t>::max()},
  };
  Result<Statement> insert = db.Prepare("INSERT INTO t (k, n) VALUES (?1, ?2)");
  ASSERT_TRUE(insert.Ok()) << insert.Error();
  for (const Case& c : cases) {
    ASSERT_TRUE(insert.Value().BindText(1, c.text).Ok());
    ASSERT_TRUE(insert.Value().BindInt64(2, c.number).Ok());
    const Status ran = insert.Value().Run();
    ASSERT_TRUE(ran.Ok()) << ran.Error();
    // The one prepared insert serves every case, so it has to be reset before the next round binds
    // new values.
    ASSERT_TRUE(insert.Value().Reset().Ok());
  }
  for (const Case& c : cases) {
    Result<Statement> select = db.Prepare("SELECT k, n FROM t WHERE k = ?1");
    ASSERT_TRUE(select.Ok()) << select.Error();
    ASSERT_TRUE(select.Value().BindText(1, c.text).Ok());
    Result<bool> row = select.Value().Step();
    ASSERT_TRUE(row.Ok() && row.Value()) << row.Error();
    Result<Text> text = select.Value().ColumnText(0);
    Result<std::int64_t> number = select.Value().ColumnInt64(1);
    ASSERT_TRUE(text.Ok() && number.Ok()) << text.Error() << number.Error();
    EXPECT_EQ(text.Value(), c.text);
    EXPECT_EQ(number.Value(), c.number);
    // The primary key allows at most one match, so the second Step must succeed and answer false,
    // which marks the end of the rows and is not an error.
    row = select.Value().Step();
    ASSERT_TRUE(row.Ok()) << row.Error();
    EXPECT_FALSE(row.Value()) << "one row per key";
  }
}

TEST_F(DatabaseLayer, FailuresComeBackWithSqlitesReason) {
  Database db = OpenWithTable("failures.db");
  // 'taken' is there for the duplicate insert below, and 'empty' supplies a NULL to read back.
  ASSERT_TRUE(db.Execute("INSERT INTO t (k, n) VALUES ('taken', 1), ('empty', NULL)").Ok());

  struct PrepareCase {
    std::string sql;
    std::string reason;
  };
  // Each reason is only a fragment looked for in the error, so the full message may say more. The
  // last statement is 8 characters plus a NUL, and the length 9 keeps that NUL in the string.
  const PrepareCase badSql[] = {
      {"SELEC k FROM t", "syntax error"},
      {"SELECT k FROM missing", "no such table"},
      {"SELECT nope FROM t", "no such column"},
      {"SELECT 1; SELECT 2", "more than one statement"},
      {"  ; ", "no statement"},
      {std::string("SELECT 1\0", 9), "NUL"},
  };
  for (const PrepareCase& c : badSql) {
    Result<Statement> prepared = db.Prepare(c.sql);
    ASSERT_FALSE(prepared.Ok()) << c.sql;
    EXPECT_NE(prepared.Error().find(c.reason), std::string::npos) << c.sql << " => " << prepared.Error();
  }
  // The first statement is valid, so the error can only come from the second, which shows that
  // Execute goes on past the first semicolon.
  const Status badScript = db.Execute("CREATE TABLE u (a); INSERT INTO nowhere VALUES (1)");
  ASSERT_FALSE(badScript.Ok());
  EXPECT_NE(badScript.Error().find("no such table: nowhere"), std::string::npos) << badScript.Error();

  Result<Statement> insert = db.Prepare("INSERT INTO t (k, n) VALUES (?1, ?2)");
  ASSERT_TRUE(insert.Ok());
  // The insert has two parameters, numbered from 1, so 3 is the first index past the end.
  const Status outOfRange = insert.Value().BindText(3, "x");
  ASSERT_FALSE(outOfRange.Ok());
  EXPECT_NE(outOfRange.Error().find("out of range"), std::string::npos) << outOfRange.Error();
  ASSERT_TRUE(insert.Value().BindText(1, "taken").Ok());
  const Status duplicate = insert.Value().Run();
  ASSERT_FALSE(duplicate.Ok());
  EXPECT_NE(duplicate.Error().find("UNIQUE constraint failed"), std::string::npos) << duplicate.Error();
  // SQLite's reset repeats the error of the latest run, so the first Reset after the constraint
  // failure reports it again and the second has nothing left to report.
  EXPECT_FALSE(insert.Value().Reset().Ok()) << "Reset answers the failed run";
  EXPECT_TRUE(insert.Value().Reset().Ok()) << "and is clean after it";

  Result<Statement> select = db.Prepare("SELECT k, n FROM t WHERE k = ?1");
  ASSERT_TRUE(select.Ok());
  EXPECT_FALSE(select.Value().ColumnText(0).Ok()) << "no row before Step";
  ASSERT_TRUE(select.Value().BindText(1, "empty").Ok());
  Result<bool> row = select.Value().Step();
  ASSERT_TRUE(row.Ok() && row.Value());
  // SQLite by itself would convert here, reading the text 'empty' as the integer 0 and NULL as 0
  // too. The layer answers an error instead, so callers must ask ColumnIsNull first where NULL is
  // possible. Columns count from 0, unlike parameters, so 2 is past the end.
  EXPECT_FALSE(select.Value().ColumnInt64(0).Ok()) << "text is no integer";
  EXPECT_FALSE(select.Value().ColumnText(1).Ok()) << "NULL is no text";
  EXPECT_FALSE(select.Value().ColumnInt64(1).Ok()) << "NULL is no integer";
  EXPECT_FALSE(select.Value().ColumnText(2).Ok()) << "no such column";
  Result<bool> isNull = select.Value().ColumnIsNull(1);
  ASSERT_TRUE(isNull.Ok());
  EXPECT_TRUE(isNull.Value());
  EXPECT_FALSE(db.Prepare("SELECT 1").Value().Run().Ok()) << "Run refuses a statement that answers a row";
}

TEST_F(DatabaseLayer, OpenFailsWhereNoDatabaseCanBe) {
  // Opening creates a missing file, as the other tests rely on, but not missing folders. The error
  // must name the path.
  Result<Database> noFolder = Database::Open(PathOf("missing/folder/x.db"));
  ASSERT_FALSE(noFolder.Ok());
  EXPECT_NE(noFolder.Error().find("missing/folder/x.db"), std::string::npos) << noFolder.Error();
  EXPECT_FALSE(Database::Open("").Ok());
  // Passed on as a C string, this path would end at the NUL and name a different file, "a".
  EXPECT_FALSE(Database::Open(PathOf(std::string("a\0b", 3))).Ok());

  // The temporary stream closes at the end of this statement, so the text is on disk before Open
  // sees the file.
  std::ofstream(PathOf("text.db")) << "this is not a database, only some text that is long enough to hold a header\n";
  Result<Database> text = Database::Open(PathOf("text.db"));
  ASSERT_TRUE(text.Ok()) << "the file is only read at the first statement";
  Result<std::int64_t> version = text.Value().QueryInt64("PRAGMA user_version");
  ASSERT_FALSE(version.Ok());
  EXPECT_NE(version.Error().find("not a database"), std::string::npos) << version.Error();
}

TEST_F(DatabaseLayer, ATransactionRollsBackUnlessCommitted) {
  Database db = OpenWithTable("transaction.db");
  {
    // Leaving this block without Commit destroys the transaction, and that is what rolls the
    // insert back.
    Result<Transaction> transaction = Transaction::Begin(db);
    ASSERT_TRUE(transaction.Ok()) << transaction.Error();
    EXPECT_TRUE(db.InTransaction());
    EXPECT_FALSE(Transaction::Begin(db).Ok()) << "no transaction inside another";
    ASSERT_TRUE(db.Execute("INSERT INTO t (k) VALUES ('dropped')").Ok());
  }
  EXPECT_FALSE(db.InTransaction());
  {
    Result<Transaction> transaction = Transaction::Begin(db);
    ASSERT_TRUE(transaction.Ok()) << transaction.Error();
    ASSERT_TRUE(db.Execute("INSERT INTO t (k) VALUES ('kept')").Ok());
    const Status committed = transaction.Value().Commit();
    ASSERT_TRUE(committed.Ok()) << committed.Error();
    EXPECT_FALSE(transaction.Value().Commit().Ok()) << "a transaction commits once";
  }
  // One comparison covers both blocks: group_concat joins all keys with commas, so a surviving
  // 'dropped' row would show up beside "kept".
  Result<Text> keys = db.QueryText("SELECT group_concat(k) FROM t");
  ASSERT_TRUE(keys.Ok()) << keys.Error();
  EXPECT_EQ(keys.Value(), "kept");
}

// Without a busy time-out the second writer would fail at once; with one it waits the time-out out first.
TEST_F(DatabaseLayer, AWriterWaitsForAHeldLockBeforeFailing) {
  Database holder = OpenWithTable("locked.db");
  constexpr std::chrono::milliseconds kTimeout{300};
  // Opened before the lock is taken, so the waiter's own table setup can't run into it.
  Database waiter = OpenWithTable("locked.db", kTimeout);
  // The holder writes nothing, yet the waiter's Begin must fail, so Begin itself has to take the
  // write lock and not leave that to the first write.
  Result<Transaction> held = Transaction::Begin(holder);
  ASSERT_TRUE(held.Ok()) << held.Error();

  const auto start = std::chrono::steady_clock::now();
  Result<Transaction> blocked = Transaction::Begin(waiter);
  const auto waited = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(blocked.Ok());
  EXPECT_NE(blocked.Error().find("database is locked"), std::string::npos) << blocked.Error();
  // Allows 50 ms of slack, so at least 250 of the 300 ms must have passed. There is no upper
  // bound, so a slow machine can't fail the test.
  EXPECT_GE(waited, kTimeout - std::chrono::milliseconds(50));

  ASSERT_TRUE(held.Value().Commit().Ok());
  // Same connection as the failed Begin, which must have left nothing behind that stops a new one
  // once the lock is free.
  Result<Transaction> free = Transaction::Begin(waiter);
  EXPECT_TRUE(free.Ok()) << free.Error();
}

}  // namespace
}  // namespace tavrimo::database

// Opening the record's SQLite file.
#include "record/record_file.h"

#include <chrono>
#include <filesystem>
#include <system_error>
#include <thread>
#include <utility>

#include "record/saved_posts_schema.h"

namespace tavrimo {
namespace {

namespace fs = std::filesystem;

// How long opening the record tries to switch a new file to WAL while another copy of the program opens it too.
constexpr std::chrono::milliseconds kWalSwitchPatience{5000};
constexpr std::chrono::milliseconds kWalSwitchPause{20};

// Puts the file in WAL mode and answers the journal mode it is in then. Two connections that open a new file at the
// same moment both ask for the exclusive lock the switch needs; SQLite answers one of them "database is locked" at
// once, without waiting, since each holds what the other waits for. The switch is asked again until the other's has
// happened (the mode stays WAL for good) or the patience runs out.
Result<Text> SwitchToWriteAheadLog(database::Database& db) {
  const auto deadline = std::chrono::steady_clock::now() + kWalSwitchPatience;
  for (;;) {
    Result<Text> mode = db.QueryText("PRAGMA journal_mode = WAL");
    if (mode.Ok() || std::chrono::steady_clock::now() >= deadline) return mode;
    std::this_thread::sleep_for(kWalSwitchPause);
  }
}

Status Failed(const Text& what, const Status& why) { return Status::Failure(what + ": " + why.Error()); }

}  // namespace

Status BindAll(database::Statement& statement, std::initializer_list<SqlParameter> parameters) {
  int index = 1;
  for (const SqlParameter& parameter : parameters) {
    const Status bound = std::holds_alternative<Text>(parameter)
                             ? statement.BindText(index, std::get<Text>(parameter))
                             : statement.BindInt64(index, std::get<std::int64_t>(parameter));
    if (!bound.Ok()) return bound;
    ++index;
  }
  return Status::Success();
}

Status RunSql(database::Database& db, const Text& sql, std::initializer_list<SqlParameter> parameters) {
  Result<database::Statement> statement = db.Prepare(sql);
  if (!statement.Ok()) return statement.ToStatus();
  if (Status bound = BindAll(statement.Value(), parameters); !bound.Ok()) return bound;
  return statement.Value().Run();
}

Result<RecordConnections> OpenRecordFile(const Text& path, const Text& what) {
  using Answer = Result<RecordConnections>;
  const fs::path folder = fs::path(path).parent_path();
  std::error_code made;
  if (!folder.empty() && (fs::create_directories(folder, made), made)) {
    return Answer::Failure(what + ": cannot make its folder: " + made.message());
  }
  Result<database::Database> opened = database::Database::Open(path);
  if (!opened.Ok()) return Answer::Failure(opened.ToStatus());
  database::Database db = std::move(opened).Value();

  // Readers never wait for a writer in WAL mode, and a commit appends to the log instead of rewriting pages.
  Result<Text> mode = SwitchToWriteAheadLog(db);
  if (!mode.Ok()) return Answer::Failure(Failed(what, mode.ToStatus()));
  if (mode.Value() != "wal") return Answer::Failure(what + ": the file system keeps no write-ahead log here");
  // A commit has written its log entry to the operating system before it returns, so killing the process keeps
  // it under NORMAL already. FULL also syncs the log at every commit, so the record of a post survives a power cut
  // as its files do (they are synced before they get their names): a post saved but lost from the record would
  // be downloaded again under another name next to its own file. One sync per post is little beside the files'.
  for (const char* setting : {"PRAGMA synchronous = FULL", "PRAGMA foreign_keys = ON"}) {
    if (Status set = db.Execute(setting); !set.Ok()) return Answer::Failure(Failed(what, set));
  }
  if (Status schema = PrepareSavedPostsSchema(db); !schema.Ok()) return Answer::Failure(Failed(what, schema));
  // The questions' own connection: the file is in WAL mode for good now, and this one only reads.
  Result<database::Database> reader = database::Database::Open(path);
  if (!reader.Ok()) return Answer::Failure(Failed(what, reader.ToStatus()));
  if (Status set = reader.Value().Execute("PRAGMA query_only = ON"); !set.Ok()) {
    return Answer::Failure(Failed(what, set));
  }
  return Answer::Success(RecordConnections{std::move(db), std::move(reader).Value()});
}

}  // namespace tavrimo

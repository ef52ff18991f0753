// The record's SQLite file (saved_posts.sqlite in the data folder) as every part that keeps something in it opens it:
// the saved posts, the ignored marks and the follow list share one file, its version and its two connections' rules.
#pragma once

#include <initializer_list>
#include <variant>

#include "platform/database/database.h"
#include "util/result.h"
#include "util/types.h"

namespace tavrimo {

// A write connection and a read-only one on the same file. Questions go to the reader, so that they never wait for a
// synced commit: a reader of the write-ahead log sees the last commit without waiting for the writer.
struct RecordConnections {
  database::Database writer;
  database::Database reader;
};

// Opens the record at path, creating it and its folder when missing, in WAL mode with every commit synced, and brings
// its tables up to this program's version (PrepareSavedPostsSchema). what opens every failure's text.
Result<RecordConnections> OpenRecordFile(const Text& path, const Text& what);

using SqlParameter = std::variant<Text, std::int64_t>;

// Binds parameters to ?1, ?2, ... in order; the first failure ends it.
Status BindAll(database::Statement& statement, std::initializer_list<SqlParameter> parameters);

// Prepares sql, binds parameters and runs it to its end.
Status RunSql(database::Database& db, const Text& sql, std::initializer_list<SqlParameter> parameters);

}  // namespace tavrimo

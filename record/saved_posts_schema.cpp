// The tables of the record of saved posts and their versions.
#include "record/saved_posts_schema.h"

#include <iterator>
#include <string>

#include "platform/database/transaction.h"

namespace tavrimo {
namespace {

// Version 1. A post is known by its id. A path belongs to at most one post: recording it for another post takes it
// away from the first, whose file_count then no longer matches its rows, so the first no longer counts as saved.
// position keeps a post's files in the order they were recorded. A post saved in part is recorded with the
// file_count of the whole post and the rows of the files it has so far, so it does not count as saved either.
Status CreateFirstVersion(database::Database& db) {
  return db.Execute(
      "CREATE TABLE posts ("
      "  post_id TEXT PRIMARY KEY NOT NULL,"
      "  author_id TEXT NOT NULL,"
      "  author_name TEXT NOT NULL,"
      "  title TEXT NOT NULL,"
      "  saved_at INTEGER NOT NULL,"
      "  file_count INTEGER NOT NULL"
      ");"
      "CREATE TABLE files ("
      "  path TEXT PRIMARY KEY NOT NULL,"
      "  post_id TEXT NOT NULL REFERENCES posts(post_id),"
      "  position INTEGER NOT NULL,"
      "  size INTEGER NOT NULL"
      ");"
      "CREATE INDEX files_of_post ON files(post_id, position);");
}

// Version 2: the follow list and the marks of the person. ever_saved holds once a post was recorded with every file of
// it, and stays when its files go (a sync does not fetch again what the person deleted); an older record's posts
// recorded whole count as saved once. ignored_posts are the posts marked "不再下载". followed holds one row per
// followed homepage or mix (kind 'homepage' or 'mix' and the source's id, once each); known_posts the posts each one's
// syncs settled, where the next sync stops paging; takes_from the create_time before which no sync takes a post, as
// the first sync's choice set it.
Status AddFollowing(database::Database& db) {
  return db.Execute(
      "ALTER TABLE posts ADD COLUMN ever_saved INTEGER NOT NULL DEFAULT 0;"
      "UPDATE posts SET ever_saved = 1 WHERE file_count > 0 AND "
      "  file_count = (SELECT count(*) FROM files WHERE files.post_id = posts.post_id);"
      "CREATE TABLE ignored_posts ("
      "  post_id TEXT PRIMARY KEY NOT NULL"
      ") WITHOUT ROWID;"
      "CREATE TABLE followed ("
      "  id INTEGER PRIMARY KEY AUTOINCREMENT,"
      "  kind TEXT NOT NULL,"
      "  source_id TEXT NOT NULL,"
      "  link TEXT NOT NULL,"
      "  name TEXT NOT NULL,"
      "  first_sync TEXT NOT NULL,"
      "  first_sync_days INTEGER NOT NULL,"
      "  followed_at INTEGER NOT NULL,"
      "  last_checked_at INTEGER NOT NULL DEFAULT 0,"
      "  new_posts_found INTEGER NOT NULL DEFAULT 0,"
      "  posts_saved INTEGER NOT NULL DEFAULT 0,"
      "  state TEXT NOT NULL DEFAULT '',"
      "  takes_from INTEGER NOT NULL DEFAULT 0,"
      "  UNIQUE (kind, source_id)"
      ");"
      "CREATE TABLE known_posts ("
      "  followed_id INTEGER NOT NULL REFERENCES followed(id) ON DELETE CASCADE,"
      "  post_id TEXT NOT NULL,"
      "  PRIMARY KEY (followed_id, post_id)"
      ") WITHOUT ROWID;");
}

// Step n brings a record of version n to version n + 1; a later version adds its step here.
using SchemaStep = Status (*)(database::Database&);
constexpr SchemaStep kSteps[] = {CreateFirstVersion, AddFollowing};
static_assert(std::size(kSteps) == kSavedPostsSchemaVersion, "one step per version");

Result<std::int64_t> ReadVersion(database::Database& db) {
  Result<std::int64_t> version = db.QueryInt64("PRAGMA user_version");
  if (!version.Ok()) return version;
  if (version.Value() < 0 || version.Value() > kSavedPostsSchemaVersion) {
    return Result<std::int64_t>::Failure("the record of saved posts has version " + std::to_string(version.Value()) +
                                         ", which this program does not know (it knows up to " +
                                         std::to_string(kSavedPostsSchemaVersion) + ")");
  }
  return version;
}

}  // namespace

Status PrepareSavedPostsSchema(database::Database& db) {
  Result<std::int64_t> seen = ReadVersion(db);
  if (!seen.Ok()) return seen.ToStatus();
  if (seen.Value() == kSavedPostsSchemaVersion) return Status::Success();

  Result<database::Transaction> transaction = database::Transaction::Begin(db);
  if (!transaction.Ok()) return transaction.ToStatus();
  // Read again under the write lock: another copy of the program may have brought the file up meanwhile.
  Result<std::int64_t> version = ReadVersion(db);
  if (!version.Ok()) return version.ToStatus();
  for (std::int64_t step = version.Value(); step < kSavedPostsSchemaVersion; ++step) {
    if (Status stepped = kSteps[step](db); !stepped.Ok()) return stepped;
  }
  if (Status set = db.Execute("PRAGMA user_version = " + std::to_string(kSavedPostsSchemaVersion)); !set.Ok()) {
    return set;
  }
  return transaction.Value().Commit();
}

}  // namespace tavrimo

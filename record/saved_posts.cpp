// The record of saved posts.
#include "record/saved_posts.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <initializer_list>
#include <limits>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <variant>

#include "record/record_file.h"
#include "platform/database/transaction.h"

namespace tavrimo {
namespace {

namespace fs = std::filesystem;

using Parameter = SqlParameter;

Status Bind(database::Statement& statement, std::initializer_list<Parameter> parameters) {
  return BindAll(statement, parameters);
}

Status Run(database::Database& db, const Text& sql, std::initializer_list<Parameter> parameters) {
  return RunSql(db, sql, parameters);
}

Status CheckPost(const SavedPost& post) {
  if (post.postId.empty()) return Status::Failure("a post without an id cannot be recorded");
  if (post.wholeCount > static_cast<std::size_t>(std::numeric_limits<std::int64_t>::max())) {
    return Status::Failure("post " + post.postId + " has more files than any post");
  }
  std::set<Text> paths;
  for (const SavedFile& file : post.files) {
    if (file.path.empty() || file.path.find('\0') != Text::npos) {
      return Status::Failure("post " + post.postId + " lists a file without a usable path");
    }
    if (!paths.insert(file.path).second) {
      return Status::Failure("post " + post.postId + " lists " + file.path + " twice");
    }
    if (file.size > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return Status::Failure("post " + post.postId + " lists " + file.path + " with a size beyond any file's");
    }
  }
  return Status::Success();
}

Status WritePost(database::Database& db, const SavedPost& post) {
  // The post's earlier files go first, so that a file it no longer lists stops belonging to it.
  if (Status cleared = Run(db, "DELETE FROM files WHERE post_id = ?1", {post.postId}); !cleared.Ok()) return cleared;
  Status written = Run(db,
                       "INSERT INTO posts (post_id, author_id, author_name, title, saved_at, file_count, ever_saved) "
                       "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7) "
                       "ON CONFLICT (post_id) DO UPDATE SET author_id = excluded.author_id, "
                       "author_name = excluded.author_name, title = excluded.title, saved_at = excluded.saved_at, "
                       "file_count = excluded.file_count, ever_saved = max(ever_saved, excluded.ever_saved)",
                       {post.postId, post.authorId, post.authorName, post.title, post.savedAt,
                        static_cast<std::int64_t>(std::max(post.files.size(), post.wholeCount)),
                        static_cast<std::int64_t>(!post.files.empty() && post.wholeCount <= post.files.size())});
  if (!written.Ok()) return written;
  Result<database::Statement> insert = db.Prepare(
      "INSERT INTO files (path, post_id, position, size) VALUES (?1, ?2, ?3, ?4) "
      "ON CONFLICT (path) DO UPDATE SET post_id = excluded.post_id, position = excluded.position, "
      "size = excluded.size");
  if (!insert.Ok()) return insert.ToStatus();
  std::int64_t position = 0;
  for (const SavedFile& file : post.files) {
    const Parameter size = static_cast<std::int64_t>(file.size);  // checked to fit by CheckPost
    if (Status bound = Bind(insert.Value(), {file.path, post.postId, position++, size}); !bound.Ok()) return bound;
    if (Status ran = insert.Value().Run(); !ran.Ok()) return ran;
    if (Status reset = insert.Value().Reset(); !reset.Ok()) return reset;
  }
  return Status::Success();
}

// A post as recorded, with the number of files it was recorded with (more than its rows once another post took a
// path away).
struct KnownPost {
  SavedPost post;
  std::int64_t fileCount = 0;
};

// Reads one row of the post's query into known: the post's fields from the first row, a file from every row that
// has one.
Status ReadPostRow(const database::Statement& row, bool first, KnownPost* known) {
  if (first) {
    Result<Text> authorId = row.ColumnText(0);
    Result<Text> authorName = row.ColumnText(1);
    Result<Text> title = row.ColumnText(2);
    Result<std::int64_t> savedAt = row.ColumnInt64(3);
    Result<std::int64_t> fileCount = row.ColumnInt64(4);
    for (const Status& read : {authorId.ToStatus(), authorName.ToStatus(), title.ToStatus(), savedAt.ToStatus(),
                               fileCount.ToStatus()}) {
      if (!read.Ok()) return read;
    }
    known->post.authorId = std::move(authorId).Value();
    known->post.authorName = std::move(authorName).Value();
    known->post.title = std::move(title).Value();
    known->post.savedAt = savedAt.Value();
    known->fileCount = fileCount.Value();
  }
  Result<bool> noFile = row.ColumnIsNull(5);
  if (!noFile.Ok()) return noFile.ToStatus();
  if (noFile.Value()) return Status::Success();
  Result<Text> path = row.ColumnText(5);
  if (!path.Ok()) return path.ToStatus();
  Result<std::int64_t> size = row.ColumnInt64(6);
  if (!size.Ok()) return size.ToStatus();
  if (size.Value() < 0) return Status::Failure("the record lists " + path.Value() + " with a negative size");
  known->post.files.push_back({std::move(path).Value(), static_cast<std::uint64_t>(size.Value())});
  return Status::Success();
}

// The post and its files in one statement, so that a Record of another connection is seen whole or not at all.
Result<std::optional<KnownPost>> ReadPost(database::Database& db, const Text& postId) {
  using Answer = Result<std::optional<KnownPost>>;
  Result<database::Statement> query = db.Prepare(
      "SELECT p.author_id, p.author_name, p.title, p.saved_at, p.file_count, f.path, f.size "
      "FROM posts AS p LEFT JOIN files AS f ON f.post_id = p.post_id "
      "WHERE p.post_id = ?1 ORDER BY f.position");
  if (!query.Ok()) return Answer::Failure(query.ToStatus());
  if (Status bound = query.Value().BindText(1, postId); !bound.Ok()) return Answer::Failure(bound);
  std::optional<KnownPost> known;
  for (;;) {
    Result<bool> row = query.Value().Step();
    if (!row.Ok()) return Answer::Failure(row.ToStatus());
    if (!row.Value()) break;
    const bool first = !known.has_value();
    if (first) known.emplace().post.postId = postId;
    if (Status read = ReadPostRow(query.Value(), first, &*known); !read.Ok()) return Answer::Failure(read);
  }
  return Answer::Success(std::move(known));
}

Status Failed(const Text& what, const Status& why) { return Status::Failure(what + ": " + why.Error()); }

}  // namespace

bool OnDiskAsRecorded(const SavedFile& file) {
  std::error_code error;
  const fs::file_status status = fs::status(file.path, error);
  if (error || !fs::is_regular_file(status)) return false;
  const std::uintmax_t size = fs::file_size(file.path, error);
  return !error && size == file.size;
}

Result<std::unique_ptr<SavedPosts>> SavedPosts::Open(const Text& path) {
  using Answer = Result<std::unique_ptr<SavedPosts>>;
  Result<RecordConnections> opened = OpenRecordFile(path, "cannot open the record of saved posts at " + path);
  if (!opened.Ok()) return Answer::Failure(opened.ToStatus());
  RecordConnections& connections = opened.Value();
  return Answer::Success(
      std::unique_ptr<SavedPosts>(new SavedPosts(std::move(connections.writer), std::move(connections.reader))));
}

Status SavedPosts::Record(const SavedPost& post) {
  if (Status checked = CheckPost(post); !checked.Ok()) return checked;
  const Text what = "cannot record post " + post.postId;
  std::lock_guard lock(writeMutex_);
  Result<database::Transaction> transaction = database::Transaction::Begin(writer_);
  if (!transaction.Ok()) return Failed(what, transaction.ToStatus());
  if (Status written = WritePost(writer_, post); !written.Ok()) return Failed(what, written);
  if (Status committed = transaction.Value().Commit(); !committed.Ok()) return Failed(what, committed);
  return Status::Success();
}

Result<bool> SavedPosts::IsSaved(const Text& postId) const {
  Result<std::optional<KnownPost>> known = [&] {
    std::lock_guard lock(readMutex_);
    return ReadPost(reader_, postId);
  }();
  if (!known.Ok()) return Result<bool>::Failure(known.ToStatus());
  if (!known.Value().has_value()) return Result<bool>::Success(false);
  const KnownPost& post = *known.Value();
  const std::vector<SavedFile>& files = post.post.files;
  if (files.empty() || static_cast<std::int64_t>(files.size()) != post.fileCount) return Result<bool>::Success(false);
  for (const SavedFile& file : files) {
    if (!OnDiskAsRecorded(file)) return Result<bool>::Success(false);
  }
  return Result<bool>::Success(true);
}

Result<std::optional<Text>> SavedPosts::OwnerOf(const Text& path) const {
  using Answer = Result<std::optional<Text>>;
  std::lock_guard lock(readMutex_);
  Result<database::Statement> query = reader_.Prepare("SELECT post_id FROM files WHERE path = ?1");
  if (!query.Ok()) return Answer::Failure(query.ToStatus());
  if (Status bound = query.Value().BindText(1, path); !bound.Ok()) return Answer::Failure(bound);
  Result<bool> row = query.Value().Step();
  if (!row.Ok()) return Answer::Failure(row.ToStatus());
  if (!row.Value()) return Answer::Success(std::nullopt);
  Result<Text> owner = query.Value().ColumnText(0);
  if (!owner.Ok()) return Answer::Failure(owner.ToStatus());
  return Answer::Success(std::move(owner).Value());
}

Result<std::vector<SavedFile>> SavedPosts::Files(const Text& postId) const {
  Result<std::optional<SavedPost>> post = Find(postId);
  if (!post.Ok()) return Result<std::vector<SavedFile>>::Failure(post.ToStatus());
  if (!post.Value().has_value()) return Result<std::vector<SavedFile>>::Success({});
  return Result<std::vector<SavedFile>>::Success(std::move(post.Value()->files));
}

Result<std::optional<SavedPost>> SavedPosts::Find(const Text& postId) const {
  Result<std::optional<KnownPost>> known = [&] {
    std::lock_guard lock(readMutex_);
    return ReadPost(reader_, postId);
  }();
  if (!known.Ok()) return Result<std::optional<SavedPost>>::Failure(known.ToStatus());
  if (!known.Value().has_value()) return Result<std::optional<SavedPost>>::Success(std::nullopt);
  KnownPost& post = *known.Value();
  if (post.fileCount > static_cast<std::int64_t>(post.post.files.size())) {
    post.post.wholeCount = static_cast<std::size_t>(post.fileCount);
  }
  return Result<std::optional<SavedPost>>::Success(std::move(post.post));
}

Result<bool> SavedPosts::WasEverSaved(const Text& postId) const {
  std::lock_guard lock(readMutex_);
  Result<database::Statement> query = reader_.Prepare("SELECT ever_saved FROM posts WHERE post_id = ?1");
  if (!query.Ok()) return Result<bool>::Failure(query.ToStatus());
  if (Status bound = query.Value().BindText(1, postId); !bound.Ok()) return Result<bool>::Failure(bound);
  Result<bool> row = query.Value().Step();
  if (!row.Ok() || !row.Value()) return row;
  Result<std::int64_t> ever = query.Value().ColumnInt64(0);
  if (!ever.Ok()) return Result<bool>::Failure(ever.ToStatus());
  return Result<bool>::Success(ever.Value() != 0);
}

Status SavedPosts::SetIgnored(const std::vector<Text>& postIds, bool ignored) {
  for (const Text& postId : postIds) {
    if (postId.empty()) return Status::Failure("a post without an id cannot be marked");
  }
  const Text what = ignored ? "cannot mark posts not to be downloaded" : "cannot clear the marks of posts";
  std::lock_guard lock(writeMutex_);
  Result<database::Transaction> transaction = database::Transaction::Begin(writer_);
  if (!transaction.Ok()) return Failed(what, transaction.ToStatus());
  Result<database::Statement> statement =
      writer_.Prepare(ignored ? "INSERT OR IGNORE INTO ignored_posts (post_id) VALUES (?1)"
                              : "DELETE FROM ignored_posts WHERE post_id = ?1");
  if (!statement.Ok()) return Failed(what, statement.ToStatus());
  for (const Text& postId : postIds) {
    if (Status bound = statement.Value().BindText(1, postId); !bound.Ok()) return Failed(what, bound);
    if (Status ran = statement.Value().Run(); !ran.Ok()) return Failed(what, ran);
    if (Status reset = statement.Value().Reset(); !reset.Ok()) return Failed(what, reset);
  }
  if (Status committed = transaction.Value().Commit(); !committed.Ok()) return Failed(what, committed);
  return Status::Success();
}

Result<bool> SavedPosts::IsIgnored(const Text& postId) const {
  std::lock_guard lock(readMutex_);
  Result<database::Statement> query = reader_.Prepare("SELECT 1 FROM ignored_posts WHERE post_id = ?1");
  if (!query.Ok()) return Result<bool>::Failure(query.ToStatus());
  if (Status bound = query.Value().BindText(1, postId); !bound.Ok()) return Result<bool>::Failure(bound);
  return query.Value().Step();
}

Result<std::unordered_set<Text>> SavedPosts::IgnoredPosts() const {
  using Answer = Result<std::unordered_set<Text>>;
  std::lock_guard lock(readMutex_);
  Result<database::Statement> query = reader_.Prepare("SELECT post_id FROM ignored_posts");
  if (!query.Ok()) return Answer::Failure(query.ToStatus());
  std::unordered_set<Text> ids;
  for (;;) {
    Result<bool> row = query.Value().Step();
    if (!row.Ok()) return Answer::Failure(row.ToStatus());
    if (!row.Value()) break;
    Result<Text> id = query.Value().ColumnText(0);
    if (!id.Ok()) return Answer::Failure(id.ToStatus());
    ids.insert(std::move(id).Value());
  }
  return Answer::Success(std::move(ids));
}

}  // namespace tavrimo

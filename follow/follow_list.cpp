// The follow list in the record's file.
#include "follow/follow_list.h"

#include <string>

#include "platform/database/transaction.h"
#include "record/record_file.h"

namespace tavrimo {
namespace {

// The kinds and first-sync choices by the names the file keeps, so that the values stay readable and a new one never
// shifts the old ones.
constexpr char kHomepageKind[] = "homepage";
constexpr char kMixKind[] = "mix";
// Rows already stored carry these texts. If a choice text is changed, ReadEntry takes the older
// rows for kEverything without an error, while a changed kind text makes reading them fail.
constexpr char kEverythingChoice[] = "everything";
constexpr char kFromNowChoice[] = "fromNow";
constexpr char kLastDaysChoice[] = "lastDays";

// Any kind other than kMix comes out as "homepage", so the name only fits kinds that
// FollowableSource lets through. Follow makes that check before it writes.
const char* KindName(SourceKind kind) { return kind == SourceKind::kMix ? kMixKind : kHomepageKind; }

const char* ChoiceName(FirstSyncKind kind) {
  switch (kind) {
    case FirstSyncKind::kEverything:
      return kEverythingChoice;
    case FirstSyncKind::kFromNow:
      return kFromNowChoice;
    case FirstSyncKind::kLastDays:
      return kLastDaysChoice;
  }
  // Reached only by a value outside the enumerators. It gives the same choice that ReadEntry falls
  // back to for a text it does not know.
  return kEverythingChoice;
}

// Every column of an entry, in the order ReadEntry reads them.
constexpr char kEntryColumns[] =
    "id, kind, source_id, link, name, first_sync, first_sync_days, followed_at, last_checked_at, new_posts_found, "
    "posts_saved, state, takes_from";

// Columns are read by position, so a column added to or moved in kEntryColumns needs its index
// changed here too: first_sync is 5, state is 11. The statement must be standing on a row, as
// QueryEntries leaves it after a Step that answered true.
Result<FollowedSource> ReadEntry(const database::Statement& row) {
  using Answer = Result<FollowedSource>;
  Result<std::int64_t> id = row.ColumnInt64(0);
  Result<Text> kind = row.ColumnText(1);
  Result<Text> sourceId = row.ColumnText(2);
  Result<Text> link = row.ColumnText(3);
  Result<Text> name = row.ColumnText(4);
  Result<Text> choice = row.ColumnText(5);
  Result<std::int64_t> days = row.ColumnInt64(6);
  Result<std::int64_t> followedAt = row.ColumnInt64(7);
  Result<std::int64_t> checkedAt = row.ColumnInt64(8);
  Result<std::int64_t> found = row.ColumnInt64(9);
  Result<std::int64_t> saved = row.ColumnInt64(10);
  Result<Text> state = row.ColumnText(11);
  Result<std::int64_t> takesFrom = row.ColumnInt64(12);
  // All thirteen reads are checked before any Value() is taken. When several failed, the first in
  // column order is the one reported.
  for (const Status& read : {id.ToStatus(), kind.ToStatus(), sourceId.ToStatus(), link.ToStatus(), name.ToStatus(),
                             choice.ToStatus(), days.ToStatus(), followedAt.ToStatus(), checkedAt.ToStatus(),
                             found.ToStatus(), saved.ToStatus(), state.ToStatus(), takesFrom.ToStatus()}) {
    if (!read.Ok()) return Answer::Failure(read);
  }
  FollowedSource entry;
  entry.id = id.Value();
  // Unlike an unknown choice, an unknown kind has no fallback: together with the id it says which
  // source this is, so a guess could stand for a different source.
  if (kind.Value() == kMixKind) {
    entry.source.kind = SourceKind::kMix;
  } else if (kind.Value() == kHomepageKind) {
    entry.source.kind = SourceKind::kHomepage;
  } else {
    return Answer::Failure("the follow list holds a source of an unknown kind: " + kind.Value());
  }
  entry.source.id = std::move(sourceId).Value();
  entry.link = std::move(link).Value();
  entry.name = std::move(name).Value();
  // A choice this program does not know takes everything, as a new follow does by default.
  if (choice.Value() == kFromNowChoice) entry.firstSync.kind = FirstSyncKind::kFromNow;
  // The day count is taken only with this choice. For the others days keeps its default of 0,
  // whatever the column holds.
  if (choice.Value() == kLastDaysChoice) {
    entry.firstSync.kind = FirstSyncKind::kLastDays;
    entry.firstSync.days = static_cast<int>(days.Value());
  }
  entry.followedAt = followedAt.Value();
  entry.lastCheckedAt = checkedAt.Value();
  // The column is read as 64 bits, but RecordCheck fills it from an int, so the values it writes
  // fit. postsSaved is a running total and stays 64 bits wide.
  entry.newPostsFound = static_cast<int>(found.Value());
  entry.postsSaved = saved.Value();
  entry.state = std::move(state).Value();
  entry.takesFrom = takesFrom.Value();
  return Answer::Success(std::move(entry));
}

// The entries sql (which selects kEntryColumns) answers with parameters bound, in its order.
Result<std::vector<FollowedSource>> QueryEntries(database::Database& db, const Text& sql,
                                                 std::initializer_list<SqlParameter> parameters) {
  using Answer = Result<std::vector<FollowedSource>>;
  Result<database::Statement> query = db.Prepare(sql);
  if (!query.Ok()) return Answer::Failure(query.ToStatus());
  if (Status bound = BindAll(query.Value(), parameters); !bound.Ok()) return Answer::Failure(bound);
  std::vector<FollowedSource> entries;
  // Step answers true while it stands on a row and false after the last one. ReadEntry has to copy
  // the row out before the next Step moves on.
  for (;;) {
    Result<bool> row = query.Value().Step();
    if (!row.Ok()) return Answer::Failure(row.ToStatus());
    if (!row.Value()) break;
    // One unreadable row fails the whole query, so a caller never takes a shortened list for the
    // full one.
    Result<FollowedSource> entry = ReadEntry(query.Value());
    if (!entry.Ok()) return Answer::Failure(entry.ToStatus());
    entries.push_back(std::move(entry).Value());
  }
  return Answer::Success(std::move(entries));
}

// Turns a list of at most one entry into an optional. Finding nothing is a success holding
// nullopt, which keeps "no such entry" apart from a query that failed. The list is taken by value
// so that its entry can be moved out.
Result<std::optional<FollowedSource>> FirstOf(Result<std::vector<FollowedSource>> entries) {
  using Answer = Result<std::optional<FollowedSource>>;
  if (!entries.Ok()) return Answer::Failure(entries.ToStatus());
  if (entries.Value().empty()) return Answer::Success(std::nullopt);
  return Answer::Success(std::move(entries.Value().front()));
}

// Puts the action in front of the database's own error, as in "cannot unfollow entry 7: " followed
// by that error.
Status Failed(const Text& what, const Status& why) { return Status::Failure(what + ": " + why.Error()); }

}  // namespace

std::optional<ListSource> FollowableSource(const ListSource& listed) {
  // The id must be there for a mix as well as for a homepage. Entries are told apart by kind and
  // source_id, so two sources with empty ids would fall on one row.
  if (listed.id.empty()) return std::nullopt;
  if (listed.kind != SourceKind::kHomepage && listed.kind != SourceKind::kMix) return std::nullopt;
  return listed;
}

Result<std::unique_ptr<FollowList>> FollowList::Open(const Text& path) {
  using Answer = Result<std::unique_ptr<FollowList>>;
  Result<RecordConnections> opened = OpenRecordFile(path, "cannot open the follow list at " + path);
  if (!opened.Ok()) return Answer::Failure(opened.ToStatus());
  RecordConnections& connections = opened.Value();
  // The constructor is private, so std::make_unique cannot reach it and the object is made with
  // new here. Each connection is moved in and belongs to the list from then on.
  return Answer::Success(
      std::unique_ptr<FollowList>(new FollowList(std::move(connections.writer), std::move(connections.reader))));
}

// Checks its arguments before taking a lock, inserts or updates the row in one transaction, then
// reads the entry back to answer with what the file holds.
Result<FollowedSource> FollowList::Follow(const ListSource& source, const Text& link, const Text& name,
                                          const FirstSyncChoice& firstSync, std::int64_t followedAt) {
  using Answer = Result<FollowedSource>;
  if (!FollowableSource(source)) return Answer::Failure("only a homepage or a mix, named by its id, can be followed");
  if (link.empty()) return Answer::Failure("a followed source needs the link a sync opens");
  // days matters only for kLastDays. With another choice it is not checked, and 0 is stored in its
  // place.
  if (firstSync.kind == FirstSyncKind::kLastDays && firstSync.days < 1) {
    return Answer::Failure("the first sync's last days must be at least 1");
  }
  const Text what = "cannot follow " + link;
  {
    // Declared before the transaction, so it is released after the transaction is destroyed, on
    // the early returns too. The block ends before FindSource, so no writer waits while the entry
    // is read back.
    std::lock_guard lock(writeMutex_);
    Result<database::Transaction> transaction = database::Transaction::Begin(writer_);
    if (!transaction.Ok()) return Answer::Failure(Failed(what, transaction.ToStatus()));
    // Following again keeps the entry, its first-sync choice and its counts: only where it is and what it is called
    // may have changed.
    Status written = RunSql(
        writer_,
        "INSERT INTO followed (kind, source_id, link, name, first_sync, first_sync_days, followed_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7) "
        "ON CONFLICT (kind, source_id) DO UPDATE SET link = excluded.link, "
        "name = CASE WHEN excluded.name = '' THEN name ELSE excluded.name END",
        {Text(KindName(source.kind)), source.id, link, name, Text(ChoiceName(firstSync.kind)),
         static_cast<std::int64_t>(firstSync.kind == FirstSyncKind::kLastDays ? firstSync.days : 0), followedAt});
    if (!written.Ok()) return Answer::Failure(Failed(what, written));
    if (Status committed = transaction.Value().Commit(); !committed.Ok()) return Answer::Failure(Failed(what, committed));
  }
  // This reads through the other connection, which sees the row only once it is committed, so it
  // must come after Commit. The answer can differ from the arguments: a source first followed with
  // kEverything and followed again with kFromNow comes back with kEverything and its old
  // followedAt.
  Result<std::optional<FollowedSource>> entry = FindSource(source);
  if (!entry.Ok()) return Answer::Failure(Failed(what, entry.ToStatus()));
  // No lock spans the commit and the read, so another thread or another copy of the program can
  // unfollow the source in between.
  if (!entry.Value()) return Answer::Failure(what + ": the entry went as it was made");
  return Answer::Success(std::move(*entry.Value()));
}

Status FollowList::Unfollow(std::int64_t id) {
  const Text what = "cannot unfollow entry " + std::to_string(id);
  std::lock_guard lock(writeMutex_);
  Result<database::Transaction> transaction = database::Transaction::Begin(writer_);
  if (!transaction.Ok()) return Failed(what, transaction.ToStatus());
  // The notes and the entry go in one transaction, so a failure at the second delete returns
  // before Commit instead of committing the first alone.
  if (Status known = RunSql(writer_, "DELETE FROM known_posts WHERE followed_id = ?1", {id}); !known.Ok()) {
    return Failed(what, known);
  }
  if (Status gone = RunSql(writer_, "DELETE FROM followed WHERE id = ?1", {id}); !gone.Ok()) return Failed(what, gone);
  if (Status committed = transaction.Value().Commit(); !committed.Ok()) return Failed(what, committed);
  return Status::Success();
}

Result<std::vector<FollowedSource>> FollowList::All() const {
  // Guards reader_ for the whole query, as the rows are stepped through on that shared connection.
  // It is a different mutex from the writers' one, so a question does not wait for a write in this
  // process.
  std::lock_guard lock(readMutex_);
  return QueryEntries(reader_, Text("SELECT ") + kEntryColumns + " FROM followed ORDER BY id", {});
}

Result<std::optional<FollowedSource>> FollowList::Find(std::int64_t id) const {
  std::lock_guard lock(readMutex_);
  return FirstOf(QueryEntries(reader_, Text("SELECT ") + kEntryColumns + " FROM followed WHERE id = ?1", {id}));
}

// Looks the source up by kind and id, the pair Follow's insert conflicts on. The link plays no
// part, so a source whose link has changed is still found.
Result<std::optional<FollowedSource>> FollowList::FindSource(const ListSource& source) const {
  std::lock_guard lock(readMutex_);
  return FirstOf(QueryEntries(reader_,
                              Text("SELECT ") + kEntryColumns + " FROM followed WHERE kind = ?1 AND source_id = ?2",
                              {Text(KindName(source.kind)), source.id}));
}

Status FollowList::RecordCheck(std::int64_t id, const CheckOutcome& outcome) {
  const Text what = "cannot keep the check of entry " + std::to_string(id);
  std::lock_guard lock(writeMutex_);
  Result<database::Transaction> transaction = database::Transaction::Begin(writer_);
  if (!transaction.Ok()) return Failed(what, transaction.ToStatus());
  // The new-post count is replaced while the saved posts are added: with 40 saved before and an
  // outcome of 3, posts_saved becomes 43. last_checked_at is written even when it is 0, which is
  // how SourceSync keeps a source's first sync still to come.
  Status written = RunSql(writer_,
                          "UPDATE followed SET last_checked_at = ?2, new_posts_found = ?3, "
                          "posts_saved = posts_saved + ?4, state = ?5, "
                          "name = CASE WHEN ?6 = '' THEN name ELSE ?6 END, "
                          "takes_from = CASE WHEN ?7 = 0 THEN takes_from ELSE ?7 END WHERE id = ?1",
                          {id, outcome.checkedAt, static_cast<std::int64_t>(outcome.newPostsFound),
                           static_cast<std::int64_t>(outcome.postsSaved), outcome.state, outcome.name,
                           outcome.takesFrom});
  if (!written.Ok()) return Failed(what, written);
  // changes() gives the row count of the latest insert, update or delete on this same connection,
  // so it must be asked of writer_, under the lock and before another write. A matched row counts
  // even if its values stay the same, so 0 means that no entry has this id.
  Result<std::int64_t> changed = writer_.QueryInt64("SELECT changes()");
  if (!changed.Ok()) return Failed(what, changed.ToStatus());
  if (changed.Value() == 0) return Status::Failure(what + ": no such entry");
  if (Status committed = transaction.Value().Commit(); !committed.Ok()) return Failed(what, committed);
  return Status::Success();
}

Status FollowList::MarkKnown(std::int64_t id, const std::vector<Text>& postIds) {
  // With nothing to note, neither the lock nor a transaction is taken, and an unknown id goes
  // unnoticed.
  if (postIds.empty()) return Status::Success();
  const Text what = "cannot note the posts of entry " + std::to_string(id);
  std::lock_guard lock(writeMutex_);
  Result<database::Transaction> transaction = database::Transaction::Begin(writer_);
  if (!transaction.Ok()) return Failed(what, transaction.ToStatus());
  // Only while the entry is there: a sync that ends after its source was unfollowed leaves nothing behind.
  Result<database::Statement> insert = writer_.Prepare(
      "INSERT OR IGNORE INTO known_posts (followed_id, post_id) "
      "SELECT id, ?2 FROM followed WHERE id = ?1");
  if (!insert.Ok()) return Failed(what, insert.ToStatus());
  // One prepared statement serves every post, in a single transaction. Each run adds one row while
  // the entry exists and none once it is gone, and OR IGNORE passes over a post already noted, so
  // repeated ids do no harm.
  for (const Text& postId : postIds) {
    // Posts without an id cannot be recognised later, so they are skipped without failing the
    // rest.
    if (postId.empty()) continue;
    if (Status bound = BindAll(insert.Value(), {id, postId}); !bound.Ok()) return Failed(what, bound);
    if (Status ran = insert.Value().Run(); !ran.Ok()) return Failed(what, ran);
    // SQLite refuses new bindings on a statement that has run and was not reset, so without this
    // the second post would fail.
    if (Status reset = insert.Value().Reset(); !reset.Ok()) return Failed(what, reset);
  }
  if (Status committed = transaction.Value().Commit(); !committed.Ok()) return Failed(what, committed);
  return Status::Success();
}

// An id with no notes, or with no entry at all, gives an empty set and not a failure.
Result<std::unordered_set<Text>> FollowList::KnownPosts(std::int64_t id) const {
  using Answer = Result<std::unordered_set<Text>>;
  std::lock_guard lock(readMutex_);
  Result<database::Statement> query = reader_.Prepare("SELECT post_id FROM known_posts WHERE followed_id = ?1");
  if (!query.Ok()) return Answer::Failure(query.ToStatus());
  // Parameters are numbered from 1, while the columns read below are numbered from 0.
  if (Status bound = query.Value().BindInt64(1, id); !bound.Ok()) return Answer::Failure(bound);
  std::unordered_set<Text> known;
  for (;;) {
    Result<bool> row = query.Value().Step();
    if (!row.Ok()) return Answer::Failure(row.ToStatus());
    if (!row.Value()) break;
    Result<Text> postId = query.Value().ColumnText(0);
    if (!postId.Ok()) return Answer::Failure(postId.ToStatus());
    known.insert(std::move(postId).Value());
  }
  return Answer::Success(std::move(known));
}

}  // namespace tavrimo

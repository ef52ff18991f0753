// The tables of the record of saved posts (and of the follow list kept beside them) and the steps that bring an older record up to this program's version.
#pragma once

#include <cstdint>

#include "platform/database/database.h"
#include "util/result.h"

namespace tavrimo {

// The version of the record this program writes, kept in the file's user_version (0: a new, empty file).
inline constexpr std::int64_t kSavedPostsSchemaVersion = 2;

// Brings the record in db up to kSavedPostsSchemaVersion in one transaction: creates the tables in a new file, runs
// each step from an older version. Refuses a version newer than this program knows (a newer copy of the program
// wrote it; an older one must not guess at its tables) and leaves the file unchanged then, as on any failure.
Status PrepareSavedPostsSchema(database::Database& db);

}  // namespace tavrimo

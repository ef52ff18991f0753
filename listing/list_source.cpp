// Per-source list requests, paging and answers.
#include "listing/list_source.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <string>

#include "listing/list_request.h"
#include "util/program_texts.h"
#include "util/text_utils.h"

namespace tavrimo {
namespace {

// The list path of each source besides the homepage.
struct SourcePath {
  SourceKind kind;
  const char* path;
  const char* idParameter;  // the query value that must equal the source's id; nullptr: none is compared
};
constexpr SourcePath kSourcePaths[] = {
    {SourceKind::kPost, kPostDetailPath, "aweme_id"},
    {SourceKind::kMix, kMixListPath, "mix_id"},
    {SourceKind::kLikes, kLikesListPath, "sec_user_id"},
    {SourceKind::kCollections, kCollectionsListPath, nullptr},
};

}  // namespace

bool IsSourceRequest(const ListSource& source, const Text& address) {
  const Text path = AddressPath(address);
  if (source.kind == SourceKind::kHomepage) {
    const bool another = std::any_of(std::begin(kSourcePaths), std::end(kSourcePaths),
                                     [&](const SourcePath& other) { return path == other.path; });
    return !another && IsListRequest(address);
  }
  for (const SourcePath& own : kSourcePaths) {
    if (own.kind != source.kind) continue;
    if (path != own.path) return false;
    // A post or a mix always names itself; likes without an id are the signed-in person's, whoever that is.
    if (own.idParameter == nullptr || (source.id.empty() && source.kind == SourceKind::kLikes)) return true;
    return QueryValue(address, own.idParameter) == source.id;
  }
  return false;
}

bool IsAnySourceRequest(const Text& address) {
  const Text path = AddressPath(address);
  return IsListRequest(address) || std::any_of(std::begin(kSourcePaths), std::end(kSourcePaths),
                                               [&](const SourcePath& source) { return path == source.path; });
}

bool SourcePages(SourceKind kind) { return kind != SourceKind::kPost; }

Text CursorName(SourceKind kind) {
  switch (kind) {
    case SourceKind::kHomepage:
    case SourceKind::kLikes:
      return "max_cursor";
    case SourceKind::kMix:
    case SourceKind::kCollections:
      return "cursor";
    case SourceKind::kPost:
      break;
  }
  return Text();
}

std::int64_t RequestCursor(SourceKind kind, const Text& address) {
  const Text name = CursorName(kind);
  const std::optional<Text> cursor = name.empty() ? std::nullopt : QueryValue(address, name);
  return cursor ? std::strtoll(cursor->c_str(), nullptr, 10) : 0;
}

Text SourceNextPageAddress(SourceKind kind, const Text& lastRequest, std::int64_t cursor) {
  const Text name = CursorName(kind);
  if (name.empty()) return Text();
  return NextPageAddress(lastRequest, cursor, name.c_str());
}

Text SourceNameOf(const ListSource& source, const PostMedia& post) {
  switch (source.kind) {
    case SourceKind::kHomepage:
    case SourceKind::kPost:
      return post.authorName;
    case SourceKind::kMix:
      return post.mixName;
    case SourceKind::kLikes:
      return kLikesSourceName;
    case SourceKind::kCollections:
      return kCollectionsSourceName;
  }
  return Text();
}

Text HoldingText(const ListSource& source, const PostMedia& first) {
  switch (source.kind) {
    case SourceKind::kLikes:
      return kLikesListName;
    case SourceKind::kCollections:
      return kCollectionsListName;
    case SourceKind::kHomepage:
    case SourceKind::kPost:
    case SourceKind::kMix:
      break;
  }
  return SourceNameOf(source, first);
}

ListAnswer ReadSourceAnswer(SourceKind kind, const Text& json) {
  if (kind == SourceKind::kPost) return ReadDetailAnswer(json);
  return ReadListAnswer(json, CursorName(kind));
}

}  // namespace tavrimo

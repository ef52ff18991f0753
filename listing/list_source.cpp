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

bool IsSignatureParameter(const Text& name) {
  return std::any_of(std::begin(kSignatureParameters), std::end(kSignatureParameters),
                     [&](const char* signature) { return name == signature; });
}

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
  if (kind == SourceKind::kHomepage) return NextPageAddress(lastRequest, cursor);
  const Text name = CursorName(kind);
  if (name.empty()) return Text();
  const std::size_t question = lastRequest.find('?');
  const std::size_t hash = lastRequest.find('#');
  const Text base = lastRequest.substr(0, std::min(question, hash));
  const Text query = question == Text::npos || question > hash
                         ? Text()
                         : lastRequest.substr(question + 1, hash == Text::npos ? Text::npos : hash - question - 1);
  const Text cursorItem = name + "=" + std::to_string(cursor);
  Text next;
  bool cursorSet = false;
  for (const Text& item : SplitText(query, "&")) {
    const Text itemName = item.substr(0, item.find('='));
    if (item.empty() || IsSignatureParameter(itemName) || (itemName == name && cursorSet)) continue;
    next += (next.empty() ? "" : "&") + (itemName == name ? cursorItem : item);
    cursorSet = cursorSet || itemName == name;
  }
  if (!cursorSet) next += (next.empty() ? "" : "&") + cursorItem;
  return base + "?" + next + (hash == Text::npos ? Text() : lastRequest.substr(hash));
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

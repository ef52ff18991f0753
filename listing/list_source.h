// What one listing lists: a person's homepage, one post, a mix, or the signed-in person's likes or collections. Per
// source: which of the page's requests is this listing's list request, how its pages are counted and asked for, and
// how its answers read.
#pragma once

#include <cstdint>

#include "listing/list_answer.h"
#include "naming/name_template.h"
#include "util/types.h"

namespace tavrimo {

enum class SourceKind { kHomepage, kPost, kMix, kLikes, kCollections };

struct ListSource {
  SourceKind kind = SourceKind::kHomepage;
  // The homepage's sec_uid (or older user id), the post's aweme_id, the mix's mix_id; "" for the signed-in person's
  // own likes and collections, and for a homepage whose link names nobody.
  Text id;
  bool operator==(const ListSource&) const = default;
};

// The list requests of the sources besides the homepage (kListPaths).
inline constexpr char kPostDetailPath[] = "/aweme/v1/web/aweme/detail/";
inline constexpr char kMixListPath[] = "/aweme/v1/web/mix/aweme/";
inline constexpr char kLikesListPath[] = "/aweme/v1/web/aweme/favorite/";
inline constexpr char kCollectionsListPath[] = "/aweme/v1/web/aweme/listcollection/";

// True when address, a request of the page, is this listing's list request. A homepage takes what IsListRequest
// takes, except the requests of the other sources; a post takes the detail request of its aweme_id, a mix the list
// of its mix_id, likes the favourites list (of sec_user_id id when id is set), collections the collections list.
// The same page asks for several of these: each listing takes only its own.
bool IsSourceRequest(const ListSource& source, const Text& address);

// True when address is a list request of any source (IsListRequest, or one of the other sources' paths): the page's
// answers the listing may want to read.
bool IsAnySourceRequest(const Text& address);

// True when the source's answers come in pages (everything but one post).
bool SourcePages(SourceKind kind);

// The name of the cursor in the source's requests and answers: "max_cursor" for a homepage and the likes, "cursor"
// for a mix and the collections; "" for a post.
Text CursorName(SourceKind kind);

// The cursor the request asks from, in the source's cursor parameter; 0 for the first page (none, or empty).
std::int64_t RequestCursor(SourceKind kind, const Text& address);

// The next page's address, modelled on the page's own last list request: the source's cursor set to cursor (added
// when missing), kSignatureParameters left out, everything else kept in its order. A homepage's is NextPageAddress.
// "" for a post, which has no next page.
Text SourceNextPageAddress(SourceKind kind, const Text& lastRequest, std::int64_t cursor);

// The name of what a post was listed from, for the template's {source}: the post's author for a homepage and for one
// post, the post's mix name for a mix, kLikesSourceName or kCollectionsSourceName for the signed-in person's own lists.
// "" when the post does not say (no author name, no mix name); the template then gives "_" as for any empty field.
Text SourceNameOf(const ListSource& source, const PostMedia& post);

// What the window says the list holds, from its first post: the author's name for a homepage and one post, the mix's
// name for a mix, kLikesListName or kCollectionsListName for the own lists; "" when the post does not say.
Text HoldingText(const ListSource& source, const PostMedia& first);

// Reads an answer of the source's list request: a post's one post (ReadDetailAnswer), or a page of posts with the
// next page's cursor from the source's cursor field.
ListAnswer ReadSourceAnswer(SourceKind kind, const Text& json);

}  // namespace tavrimo

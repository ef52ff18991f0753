// The web link inside a pasted text: the service's app copies a share text around the link, not a bare link.
#pragma once

#include "listing/list_source.h"
#include "util/types.h"
#include "util/web_address.h"

namespace tavrimo {

// The first http:// or https:// link of text (scheme in any letter case, kept as written), ending at white space or
// at a character no URL holds (any non-ASCII character, such as "，" or "】", and " < > \ ^ ` { | }), with
// trailing punctuation and unmatched closing brackets dropped; "" when text holds no such link with a host.
Text FindWebLink(const Text& text);

// True when link takes the short-link road: its scheme is exactly "http", in lower case.
bool IsShortLink(const Text& link);

// The source a web address names, whatever its host: a post for a modal_id=<aweme_id> query item on any page (the
// address bar's while a post plays over a homepage or the discover page), /video/<aweme_id>, /note/<aweme_id> or
// /share/video/<aweme_id>; a mix for /collection/<mix_id>; otherwise a homepage, with the sec_uid (or user id) of a
// /user/<id> or /share/user/<id> path, "" when the path names nobody (or "self"). Ids are digits, except a person's.
ListSource SourceOfAddress(const Text& address);

// What a pasted text names, by its first web link (FindWebLink).
struct PastedSource {
  enum class Kind {
    kNone,       // no web link: "未找到主页链接"
    kShortLink,  // a link to resolve first (IsShortLink) that names no post or mix itself; SourceOfAddress of the
                 // address it resolves to tells the source
    kSource,     // source, opened at link
  };
  Kind kind = Kind::kNone;
  Text link;          // the web link as written; "" for kNone
  ListSource source;  // kSource only
};
PastedSource ReadPastedSource(const Text& text);

}  // namespace tavrimo

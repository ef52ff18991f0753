// Reading the answer of the session client: status text, redirect target and the body text in its declared
// character set.
#pragma once

#include <optional>

#include "script/regex_matcher.h"
#include "util/types.h"

namespace tavrimo {

// The status text of a raw header block: from byte 10 (after "HTTP/1.1 ") up to the first CR LF ("200 OK").
Text SessionStatusText(const Text& headerBlock);

// The value of the last "Location:" line in any letter case, without the spaces or tabs before it (a server may
// write none); nothing when there is none. The value is as sent: it may be relative.
// Lets the GUI process its pending events after every line, as the client does while it walks the headers.
std::optional<Text> RedirectLocationOf(const Text& headerBlock);

// The body as text: decoded into UTF-8 from the character set a meta tag in its first 1024 bytes declares, unless
// none is declared, the declared one is UTF-8 or iconv does not know it (then the bytes as they are).
Text SessionBodyText(RegexMatcher& matcher, const ByteSet& body);

}  // namespace tavrimo

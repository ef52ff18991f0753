// Reading the cookies a response set out of its header text, the same way in both HTTP clients.
#pragma once

#include "util/types.h"

namespace tavrimo {

// The header text with every "Set-Cookie" in any mix of letter case written "Set-Cookie" exactly.
Text NormaliseSetCookieNames(const Text& headers);

// The cookie item of one header line that contains "Set-Cookie": with a ";" in the line, the trimmed text
// between "Set-Cookie:" and the first ";" after it; otherwise the line with every "Set-Cookie:" (any letter case)
// removed, trimmed. Only the first name=value pair is taken; attributes are dropped.
Text CookieItemOfLine(const Text& line);

// The cookies a response set: the cookie item of every CR LF separated line of the (normalised) header text that
// contains "Set-Cookie", joined by "; "; "" when there is none.
Text ReturnedCookies(const Text& headers);

}  // namespace tavrimo

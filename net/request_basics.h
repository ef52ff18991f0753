// What the two HTTP clients share about a request: the method and the time-out in seconds.
#pragma once

#include "util/types.h"

namespace tavrimo {

// The request methods both clients send.
enum class HttpMethod { kGet, kPost, kHead, kPut, kOptions, kDelete, kTrace, kConnect };

// The method's name; a value cast from outside the list is GET.
Text HttpMethodText(HttpMethod method);

// A time-out given in seconds, in milliseconds: defaultMs below 1 s, capped where milliseconds would overflow an int.
int TimeoutMsFromSeconds(int seconds, int defaultMs);

}  // namespace tavrimo

// What the two HTTP clients share about a request: the method by its number and the time-out in seconds.
#pragma once

#include "util/types.h"

namespace tavrimo {

// The methods by their numbers, as both clients take them.
enum HttpMethod : int { kGet = 0, kPost = 1, kHead = 2, kPut = 3, kOptions = 4, kDelete = 5, kTrace = 6, kConnect = 7 };

// The method's name; a number outside 0..7 is GET.
Text HttpMethodText(int method);

// A time-out given in seconds, in milliseconds: defaultMs below 1 s, capped where milliseconds would overflow an int.
int TimeoutMsFromSeconds(int seconds, int defaultMs);

}  // namespace tavrimo

// Bare Duktape JSON decoding, with none of the script bridge around it: the baseline for bench_script.
#pragma once

#include <string_view>

namespace tavrimo {

// Creates a fresh heap, runs JSON.parse over text (pushed as it is) and destroys the heap. True when it parsed.
bool BareJsonDecode(std::string_view text);

}  // namespace tavrimo

// Fuzzes the regular expressions with both a pattern and a subject from the input, and then every question.
#include <cstddef>
#include <cstdint>

#include "script/regex_matcher.h"

using namespace tavrimo;

// Input: the first byte holds the option bits, then pattern NUL subject.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const unsigned options = data[0];
  Text rest(reinterpret_cast<const char*>(data + 1), size - 1);
  std::size_t split = rest.find('\0');
  Text pattern = rest.substr(0, split);
  Text subject = split == Text::npos ? Text() : rest.substr(split + 1);
  if (pattern.size() > 64) return 0;  // keeps catastrophic backtracking out of a short run
  RegexMatcher matcher;
  matcher.Search(pattern, subject, options & 1, options & 2, options & 4, options & 8);
  int matches = matcher.MatchCount();
  int groups = matcher.SubMatchCount();
  for (int n = 1; n <= matches && n <= 8; ++n) {
    int position = 0;
    Text match = matcher.GetMatch(n, &position);
    if (position > static_cast<int>(subject.size())) __builtin_trap();
    for (int m = 1; m <= groups && m <= 4; ++m) matcher.GetSubMatch(n, m, &position);
  }
  matcher.GetMatch(0);
  matcher.GetSubMatch(matches + 1, 1);
  matcher.ReplaceMatches("[$1|$&]");
  matcher.GetPattern();
  return 0;
}

// One regular expression run over one subject text, with the list of its matches kept for later questions.
//
// ECMAScript regular expressions (lazy quantifiers, \w and friends, look-ahead, no look-behind) on the script
// engine's RegExp; characters outside the BMP count as two characters, as in any JavaScript engine. Match and
// group numbers count from 1; positions are byte offsets into the UTF-8 subject, counted from 0.
#pragma once

#include <memory>
#include <optional>

#include "util/types.h"

namespace tavrimo {

class RegexMatcher {
 public:
  RegexMatcher();
  ~RegexMatcher();
  RegexMatcher(const RegexMatcher& other);  // shares expression and match list, copies the subject
  RegexMatcher& operator=(const RegexMatcher&) = delete;

  // Compiles pattern (with quoteMarker, every "#引号" in it stands for a double quote) on a new engine and runs it
  // over subject. Defaults: case ignored, "^"/"$" also at line breaks, every match listed. True when a match
  // list was made, also an empty one; false when the pattern is rejected or no engine can be made.
  bool Search(const Text& pattern, const Text& subject, std::optional<bool> caseSensitive = {},
              std::optional<bool> multiline = {}, std::optional<bool> global = {},
              std::optional<bool> quoteMarker = {});
  // The pattern of the last search after the quote-marker replacement, a rejected one included; "" before any.
  Text GetPattern() const;
  // The subject of the last search with its matches (the first only, when global was off) replaced; the
  // replacement may use $1..$99, $&, $`, $' and $$. "" when there is no usable expression.
  Text ReplaceMatches(const Text& replacement = Text()) const;
  int MatchCount() const;
  // Text of match n; position (when asked) gets the byte offset of the first place at or after the match's
  // start where the subject holds exactly that text, -1 for a match number outside the list.
  Text GetMatch(int n, int* position = nullptr) const;
  // Text of group m of match n ("" for a group that took part in no match); position (when asked) gets the byte
  // offset of the first exact occurrence of that text at or after the whole match's start, -1 for a match or
  // group number outside the lists.
  Text GetSubMatch(int n, int m, int* position = nullptr) const;
  // Number of capturing groups, read from the first match; 0 when nothing matched.
  int SubMatchCount() const;

 private:
  struct Expression;
  // Text of group g of match n, and the position rule of GetMatch / GetSubMatch.
  Text Group(int n, int g, int* position) const;

  std::shared_ptr<Expression> expression_;  // engine holding the compiled expression and the match list
  Text subject_;
};

}  // namespace tavrimo

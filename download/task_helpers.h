// Text and file-system helpers of the download task.
#pragma once

#include <optional>
#include <vector>

#include "util/types.h"

namespace tavrimo {

struct ReplacePair {
  Text find;
  Text replacement;
};

// For each pair in turn, replaces the occurrences of its find text in the text produced so far, searching from the
// 1-based byte position start (missing or below 1: 1), at most count times when count is given (a negative count:
// all), comparing ASCII letters without regard to case unless matchCase is true. An empty find text changes nothing.
Text ReplacePairs(const Text& text, std::optional<int> count, std::optional<int> start,
                  std::optional<bool> matchCase, const std::vector<ReplacePair>& pairs);

// True exactly when path names an existing directory (links followed).
bool IsDirectory(const Text& path);

}  // namespace tavrimo

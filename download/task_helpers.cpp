// Text and file-system helpers of the download task.
#include "download/task_helpers.h"

#include <filesystem>
#include <system_error>

#include "util/text_utils.h"

namespace tavrimo {
namespace {

Text ReplaceOnePair(const Text& text, const ReplacePair& pair, std::optional<int> count, std::size_t start,
                    bool ignoreCase) {
  if (pair.find.empty()) return text;
  long remaining = (count && *count >= 0) ? *count : -1;
  Text out;
  std::size_t copied = 0;  // bytes of text already moved to out
  std::size_t from = start;
  while (remaining != 0) {
    std::size_t at = FindText(text, pair.find, from, ignoreCase);
    if (at == 0) break;
    out.append(text, copied, at - 1 - copied);
    out += pair.replacement;
    copied = at - 1 + pair.find.size();
    from = copied + 1;
    if (remaining > 0) --remaining;
  }
  out.append(text, copied, Text::npos);
  return out;
}

}  // namespace

Text ReplacePairs(const Text& text, std::optional<int> count, std::optional<int> start,
                  std::optional<bool> matchCase, const std::vector<ReplacePair>& pairs) {
  std::size_t from = static_cast<std::size_t>(start && *start > 0 ? *start : 1);
  bool ignoreCase = !matchCase.value_or(false);
  Text result = text;
  for (const ReplacePair& pair : pairs) result = ReplaceOnePair(result, pair, count, from, ignoreCase);
  return result;
}

bool IsDirectory(const Text& path) {
  if (path.empty()) return false;
  std::error_code error;
  return std::filesystem::is_directory(std::filesystem::path(path), error);
}

}  // namespace tavrimo

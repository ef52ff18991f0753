// The rules of one file name.
#include "naming/file_naming.h"

#include <string>

#include "naming/name_cleaning.h"
#include "util/text_utils.h"

namespace tavrimo {

Text FitFileName(const Text& title, const Text& suffix) {
  if (title.size() + suffix.size() <= kMaxFileNameBytes) return title + suffix;
  std::size_t room = suffix.size() >= kMaxFileNameBytes ? 0 : kMaxFileNameBytes - suffix.size();
  return CutAtUtf8Boundary(title, room) + suffix;
}

Text FileTitle(const Text& title, int rowNumber) {
  Text cleaned = CleanNameComponent(title);
  return cleaned.empty() ? kBlankTitleNote + std::to_string(rowNumber) : cleaned;
}

}  // namespace tavrimo

// Request header lines with the replace-by-name rule.
#include "platform/http/request_headers.h"

#include <algorithm>
#include <cctype>

namespace tavrimo {
namespace {

// Keeps header fields in the order they were last set, with no two names equal apart from letter
// case. Set is the only way in: it checks name and value first, then erases a field of the same
// name and appends the new one. AddLines cuts a text into lines and passes each through Set, so
// both paths obey the same rules.
bool IsTokenChar(char c) {
  auto u = static_cast<unsigned char>(c);
  if (u <= 32 || u >= 127) return false;
  static constexpr char kSeparators[] = "()<>@,;:\\\"/[]?={}";
  // The end is moved back by one to leave out the literal's terminating NUL.
  return std::find(std::begin(kSeparators), std::end(kSeparators) - 1, c) == std::end(kSeparators) - 1;
}

bool IsValidName(const Text& name) { return !name.empty() && std::all_of(name.begin(), name.end(), IsTokenChar); }

// The explicit length 3 makes the NUL part of the searched set; without it the literal would end
// after "\r\n".
bool IsValidValue(const Text& value) { return value.find_first_of(Text("\r\n\0", 3)) == Text::npos; }

bool SameName(const Text& a, const Text& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

bool RequestHeaderList::Set(const Text& name, const Text& value) {
  if (!IsValidName(name) || !IsValidValue(value)) return false;
  auto existing =
      std::find_if(fields_.begin(), fields_.end(), [&](const HeaderField& f) { return SameName(f.name, name); });
  if (existing != fields_.end()) {
    fields_.erase(existing);
    if (value.empty()) return true;
  }
  fields_.push_back({name, value});
  return true;
}

bool RequestHeaderList::AddLines(const Text& text) {
  std::size_t from = 0;
  while (from < text.size()) {
    std::size_t end = text.find("\r\n", from);
    if (end == Text::npos) end = text.size();
    Text line = text.substr(from, end - from);
    // After the last line this can pass the end of the text, which the loop's "<" comparison
    // handles.
    from = end + 2;
    if (line.empty()) continue;
    std::size_t colon = line.find(':');
    if (colon == Text::npos) return false;
    std::size_t valueStart = line.find_first_not_of(' ', colon + 1);
    // A line such as "Accept:" or one with only spaces after the colon gives an empty value, which
    // makes Set remove an existing "Accept".
    Text value = valueStart == Text::npos ? Text() : line.substr(valueStart);
    if (!Set(line.substr(0, colon), value)) return false;
  }
  return true;
}

bool RequestHeaderList::Has(const Text& name) const {
  return std::any_of(fields_.begin(), fields_.end(), [&](const HeaderField& f) { return SameName(f.name, name); });
}

}  // namespace tavrimo

// Fuzzes the text utilities: delimiters, header lines, cookie merges, title cleaning, file-name fitting and Base64.
#include <cstddef>
#include <cstdint>

#include "download/task_helpers.h"
#include "naming/file_naming.h"
#include "util/text_utils.h"

using namespace tavrimo;

// Input: four texts separated by NUL bytes (text, left, right, extra).
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Text all(reinterpret_cast<const char*>(data), size);
  std::vector<Text> parts = SplitText(all, Text(1, '\0'));
  // Missing pieces become empty texts and pieces past the fourth are dropped; the references below
  // are taken only afterwards, since resizing can move the elements.
  parts.resize(4);
  const Text& text = parts[0];
  const Text& left = parts[1];
  const Text& right = parts[2];
  const Text& extra = parts[3];
  // The first byte of extra, read as signed, gives starts from -128 to 127, so negative ones and
  // ones past the end are tried too.
  int start = extra.empty() ? 0 : static_cast<signed char>(extra[0]);

  Text between = TextBetween(text, left, right, start, start % 2 == 0);
  if (between.size() > text.size()) __builtin_trap();
  Text before = TextBefore(text, left, start, start % 3 == 0);
  // Whatever was cut must be a prefix of text; an empty result passes.
  if (text.compare(0, before.size(), before) != 0) __builtin_trap();
  HeaderLineName(text);
  HeaderLineValue(text);
  Text oldCookies = text;
  Text newCookies = left;
  Text merged = MergeCookies(oldCookies, newCookies);
  // The returned text must equal the first argument as the call leaves it.
  if (merged != oldCookies) __builtin_trap();
  JoinDistinct(text, right);
  Text encoded = Base64Encode(text);
  // Padded Base64 gives four characters per started group of three bytes: 4 bytes make (4 + 2) / 3
  // * 4 = 8.
  if (encoded.size() != (text.size() + 2) / 3 * 4) __builtin_trap();
  ReplacePairs(text, start, start, start % 2 == 1, {{left, right}, {right, extra}});
  Text fitted = FitFileName(text, extra.size() < 255 ? extra : Text(".mp4"));
  if (fitted.size() > kMaxFileNameBytes && text.size() + extra.size() > kMaxFileNameBytes) __builtin_trap();
  return 0;
}

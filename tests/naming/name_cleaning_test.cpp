// Names as one path component: what Linux, Windows and a USB stick all take, and how they fit 255 bytes.
#include "naming/name_cleaning.h"

#include <gtest/gtest.h>

#include "naming/file_naming.h"
#include "platform/script/engine_text.h"

namespace tavrimo {
namespace {

// Runs a table of raw names through CleanNameComponent and compares each result with a literal.
// The cleaned name then goes through three more checks in the same loop: cleaning it again,
// checking it as UTF-8, and fitting it with FitFileName to several suffixes. A new row therefore
// tests both cleaning and fitting. Cleaning does not shorten: the 300-byte rows come out whole,
// and the cut to the byte limit happens in the fitting step.
Text Repeat(const Text& piece, int times) {
  Text out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(CleanNameComponent, Names) {
  struct Case {
    const char* what;
    Text name;
    Text expected;
  };
  // One mark stands for each byte that cannot be decoded, not for each broken character: the two
  // bytes E4 B8 give two marks, and the three bytes of the surrogate half give three.
  const Text fffd = "\uFFFD";
  const Case cases[] = {
      {"ordinary title", "我的日常 vlog #旅行 第3天", "我的日常 vlog #旅行 第3天"},
      {"newline in a description", "第一行\n第二行", "第一行 第二行"},
      {"tabs and CR LF", "a\tb\r\nc", "a b c"},
      {"C0 and DEL", "a\001b\037c\177", "a b c"},
      {"C1 controls", "a\u0085b\u009Fc\u00A0d", "a b c\u00A0d"},  // NBSP is no control
      {"line separator", "a\u2028b", "a b"},
      {"runs of spaces", "a    b \t\n c", "a b c"},
      {"leading and trailing spaces", "   title   ", "title"},
      {"trailing dots", "name...", "name"},
      {"trailing dots and spaces mixed", "name . . ", "name"},
      {"dots inside stay", "v1.2.mp4", "v1.2.mp4"},
      {"leading dots: a hidden name", "...hidden", "hidden"},
      {"leading space then dot", " .x", "x"},
      {"reserved", "CON", "CON_"},
      {"reserved, lower case, extension", "con.txt", "con_.txt"},
      {"reserved, mixed case", "Lpt3.mp4", "Lpt3_.mp4"},
      {"reserved, two extensions", "nul.tar.gz", "nul_.tar.gz"},
      {"reserved before trailing spaces", "aux   ", "aux_"},
      {"reserved before a spaced extension", "PRN .txt", "PRN_ .txt"},
      {"reserved after cleaning", "C?O*N", "CON_"},
      {"reserved COM9", "com9", "com9_"},
      {"reserved superscript", "COM\u00B9", "COM\u00B9_"},
      {"COM0 is free", "COM0", "COM0"},
      {"COM10 is free", "COM10.mp4", "COM10.mp4"},
      {"LPT is free", "LPT", "LPT"},
      {"longer word is free", "console", "console"},
      {"reserved word inside", "my CON", "my CON"},
      {"dot", ".", ""},
      {"dot dot", "..", ""},
      {"dot dot with spaces", " .. ", ""},
      {"climbing path", "../../etc/passwd", "etcpasswd"},
      {"the nine characters", "a\\b/c:d*e?f\"g<h>i|j", "abcdefghij"},
      {"only the nine", "\\/:*?\"<>|", ""},
      {"a removed slash between spaces", "a / b", "a b"},
      {"emoji", "🎉派对🎉", "🎉派对🎉"},
      {"joined emoji", "👨‍👩‍👧 家", "👨‍👩‍👧 家"},
      {"stray byte", "ab\377cd", "ab" + fffd + "cd"},
      {"cut character", "ab\xE4\xB8", "ab" + fffd + fffd},
      {"overlong slash", "a\300\257b", "a" + fffd + fffd + "b"},
      {"surrogate half", "\xED\xA0\x80", fffd + fffd + fffd},
      {"empty", "", ""},
      {"long ASCII", Text(300, 'a'), Text(300, 'a')},
      {"long Chinese", Repeat("长", 100), Repeat("长", 100)},
      {"long emoji", Repeat("😀", 100), Repeat("😀", 100)},
      {"long emoji after an odd prefix", "ab" + Repeat("😀", 70), "ab" + Repeat("😀", 70)},
  };
  for (const auto& c : cases) {
    const Text cleaned = CleanNameComponent(c.name);
    EXPECT_EQ(cleaned, c.expected) << c.what;
    // A reserved name shows why this matters: "CON" becomes "CON_", and a second pass must leave
    // it there and not go on to "CON__".
    EXPECT_EQ(CleanNameComponent(cleaned), cleaned) << c.what << ": cleaning twice changes the name";
    EXPECT_EQ(ValidUtf8(cleaned), cleaned) << c.what;
    // The writer fits every name with its suffix: whole characters only, as many as fit.
    for (const Text suffix : {".mp4", " (12).mp4", "_10.jpg"}) {
      // For 300 letters and ".mp4" the suffix takes 4 of the 255 bytes, so 251 letters stay. An
      // empty cleaned name is fitted too and gives just the suffix.
      const Text fitted = FitFileName(cleaned, suffix);
      EXPECT_LE(fitted.size(), kMaxFileNameBytes) << c.what;
      EXPECT_EQ(ValidUtf8(fitted), fitted) << c.what << suffix;
      const Text stem = fitted.substr(0, fitted.size() - suffix.size());
      // The stem must be a prefix of the cleaned name, so fitting may drop bytes from the end but
      // not alter the ones it keeps.
      EXPECT_EQ(cleaned.compare(0, stem.size(), stem), 0) << c.what << suffix;
      if (stem.size() < cleaned.size()) {
        // A UTF-8 character has at most 4 bytes, so a cut name that leaves 4 or more bytes unused
        // had room for another one. With "长" and ".mp4", 83 characters make 249 bytes and the
        // total is 253, which is above 251.
        EXPECT_GT(fitted.size(), kMaxFileNameBytes - 4) << c.what << suffix;
      }
    }
  }
}

}  // namespace
}  // namespace tavrimo

// Names a case-insensitive file system takes for one file get one key; names every file system keeps apart do not.
#include "platform/unicode/name_comparison_key.h"

#include <gtest/gtest.h>

namespace tavrimo {
namespace {

// Checks the key under which file names are compared, first by pairs of names and then by single
// names whose exact key is known. Each pair goes through NameComparisonKey on both sides, and the
// two keys must be equal or different as the row says. The last test covers what pairs cannot
// show: composition after folding, NUL bytes, ill-formed UTF-8 and the length bound.
struct Pair {
  const char* a;
  const char* b;
  bool oneName;
  const char* why;
};

// A hex escape takes every hex digit that follows it, so a literal is split where the next letter
// is one: "\x9F" "e" is the byte 9F and then e, while "\x9Fe" would be a single escape too large
// for a char.
const Pair kPairs[] = {
    {"Video", "video", true, "ASCII case"},
    {"VIDEO.MP4", "video.mp4", true, "extension too"},
    {"Ärger", "ärger", true, "Latin-1 letters"},
    {"\xC3\x89t\xC3\xA9", "E\xCC\x81te\xCC\x81", true, "precomposed É against E and a combining acute"},
    {"\xC3\x89t\xC3\xA9", "e\xCC\x81T\xC3\x89", true, "normalisation and case at once"},
    {"Stra\xC3\x9F" "e", "STRASSE", true, "full folding: ß is ss, as Linux casefold folders take it"},
    {"\xE1\xBA\x9E", "\xC3\x9F", true, "capital ẞ and ß"},
    {"\xC4\xB1", "I", true, "dotless ı upper-cases to I in an upcase table"},
    {"\xC4\xB1", "i", true, "and so meets i"},
    {"\xCE\xA3\xCE\xAF\xCF\x83\xCF\x85\xCF\x86\xCE\xBF\xCF\x82",
     "\xCF\x83\xCE\xAF\xCF\x83\xCF\x85\xCF\x86\xCE\xBF\xCF\x83", true, "Greek capital, medial and final sigma"},
    {"\xD0\x92\xD0\xB8\xD0\xB4\xD0\xB5\xD0\xBE", "\xD0\xB2\xD0\xB8\xD0\xB4\xD0\xB5\xD0\xBE", true, "Cyrillic"},
    {"\xE2\x84\xAA", "k", true, "Kelvin sign"},
    {"\xC7\xB0", "J\xCC\x8C", true, "ǰ, which folds to j and a combining caron, against J and a caron"},
    {"\xC7\x85", "\xC7\x86", true, "title-case digraph ǅ and ǆ"},
    {"\xEF\xBC\xA1", "\xEF\xBD\x81", true, "fullwidth Ａ and ａ"},
    {"a\xE2\x80\x8B" "b", "ab", true, "a zero-width space is ignored"},
    {"\xE2\x9D\xA4\xEF\xB8\x8F", "\xE2\x9D\xA4", true, "a variation selector is ignored"},
    {"Author/x", "author/X", true, "folders of a relative name fold too"},
    {"\xF0\x90\x90\x80", "\xF0\x90\x90\xA8", true, "Deseret, outside the BMP"},
    {"ab", "a b", false, "a space is a character"},
    {"\xEF\xBC\xA1", "A", false, "fullwidth is not compatibility-folded: no file system does that"},
    {"\xEF\xAC\x81", "fi", true, "full folding takes the ligature ﬁ for fi"},
    {"\xE5\x90\x8C\xE5\x90\x8D", "\xE5\x90\x8C\xE5\x90\x8D 2", false, "CJK names are what they are"},
    {"e\xCC\x81", "e", false, "an accent is a difference"},
    {"\xC4\xB0", "i", false, "dotted capital İ is i with a dot above, not i"},
    {"Author/x", "Author-x", false, "a folder is not a character of the name"},
    {"a\xFF", "a", false, "an ill-formed byte is not dropped"},
    {"a\xFF", "a\xEF\xBF\xBD", true, "it compares as U+FFFD"},
};

TEST(NameComparisonKey, PairsFileSystemsTakeForOneNameShareAKey) {
  for (const Pair& pair : kPairs) {
    // The reason of the row is printed with any failure below, as the names themselves may look
    // alike.
    SCOPED_TRACE(pair.why);
    const Text a = NameComparisonKey(pair.a);
    const Text b = NameComparisonKey(pair.b);
    EXPECT_EQ(a == b, pair.oneName) << pair.a << " / " << pair.b;
    // Keying must be a fixed point: a key passed in again as a name comes out unchanged.
    EXPECT_EQ(NameComparisonKey(a), a) << "a key is its own key";
  }
}

TEST(NameComparisonKey, KeysAreFoldedWellFormedAndBounded) {
  EXPECT_EQ(NameComparisonKey("Author/Video (2).MP4"), "author/video (2).mp4");
  EXPECT_EQ(NameComparisonKey(""), "");
  EXPECT_EQ(NameComparisonKey("\xC3\x89"), "\xC3\xA9") << "composed again after folding";
  // The explicit length carries the text past the NUL; built from the bare literal it would end
  // after the A.
  EXPECT_EQ(NameComparisonKey(Text("A\0B", 3)), Text("a\0b", 3)) << "a NUL byte is kept, not an end";
  // Truncated and overlong sequences, surrogates and stray continuation bytes each become U+FFFD.
  for (const Text bad : {"\xE5\x90", "\xC0\xAF", "\xED\xA0\x80", "\x80\x80", "\xF4\x90\x80\x80"}) {
    const Text key = NameComparisonKey("x" + bad);
    // One byte for x and three for the first U+FFFD, which is EF BF BD in UTF-8.
    EXPECT_EQ(key.substr(0, 1 + 3), "x\xEF\xBF\xBD") << "bytes of length " << bad.size();
    // The argument is a set of bytes, not a sequence, so this says that no byte of the bad input
    // is left. How many replacement characters a sequence gives is left open.
    EXPECT_EQ(key.find_first_not_of("x\xEF\xBF\xBD"), Text::npos);
  }
  // A text beyond the bound is its own key, at once.
  const Text huge(kMaxComparedNameBytes + 1, 'A');
  // One byte over the bound, and the capitals stay as they are. The next text has exactly the
  // bound and is still folded, so the bound itself is included.
  EXPECT_EQ(NameComparisonKey(huge), huge);
  const Text largest(kMaxComparedNameBytes, 'A');
  EXPECT_EQ(NameComparisonKey(largest), Text(kMaxComparedNameBytes, 'a'));
}

}  // namespace
}  // namespace tavrimo

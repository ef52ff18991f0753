// Header, cookie and text utilities.
#include "util/text_utils.h"

#include <gtest/gtest.h>

namespace tavrimo {
namespace {

// Checks the text helpers, mostly with tables: each row holds the arguments and the expected
// result, and a loop calls the helper and names the failing input. The first tests cover reading
// header lines, cutting text by delimiters and merging cookies. The rest cover cookie and list
// lookups, Base64, splitting, replacing, finding and cutting at a UTF-8 boundary. Positions in the
// searches count from 1.
struct HeaderCase {
  Text line, name, value;
};

TEST(HeaderLine, NameAndValue) {
  // The first colon divides the line and later ones belong to the value: "Host:example:80" gives
  // "Host" and "example:80". Blanks around both parts are dropped, and a line without a colon
  // gives two empty texts.
  const HeaderCase cases[] = {
      {"Accept:  text/html", "Accept", "text/html"},
      {"Host:example:80", "Host", "example:80"},
      {"Location: http://a/b?c=d:e", "Location", "http://a/b?c=d:e"},
      {"no colon here", "", ""},
      {"", "", ""},
      {":value", "", "value"},
      {"  X-A  :  1  ", "X-A", "1"},
      {"名字: 值", "名字", "值"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HeaderLineName(c.line), c.name) << c.line;
    EXPECT_EQ(HeaderLineValue(c.line), c.value) << c.line;
  }
}

// An empty start or ignoreCase is passed on as it is, so those rows check what the function does
// when the caller leaves the choice to it.
struct BetweenCase {
  Text text, left, right;
  std::optional<int> start;
  std::optional<bool> ignoreCase;
  Text expected;
};

TEST(TextBetween, Cases) {
  const Text headers = "HTTP/1.1 302 Found\r\nLocation: http://media/v.mp4\r\nX: y\r\n";
  const Text page = "<html><a href=\"https://h/share/user/1?share_type=link\">x</a><a href=\"second\">";
  // In a delimiter, #引号 stands for a double quote, so "<a href=#引号" finds the same place as the
  // row above it. With start 4 in "a[1]b[2]" the search begins at the first "]", so the next "["
  // is the second one and the result is "2".
  const BetweenCase cases[] = {
      {headers, "Location: ", "\r\n", {}, {}, "http://media/v.mp4"},
      {page, "<a href=\"", "\"", {}, {}, "https://h/share/user/1?share_type=link"},
      {page, "<a href=#引号", "#引号", {}, {}, "https://h/share/user/1?share_type=link"},
      {"abc[def", "[", "]", {}, {}, ""},          // missing right delimiter: empty, not the rest
      {"abc]def", "[", "]", {}, {}, ""},          // missing left delimiter
      {"a[]b", "[", "]", {}, {}, ""},             // right follows left at once
      {"a[1]b[2]", "[", "]", 4, {}, "2"},         // start skips the first pair
      {"a[1]b[2]", "[", "]", 0, {}, "1"},         // start below 1 counts as 1
      {"a[1]b[2]", "[", "]", 99, {}, ""},         // start past the end
      {"LOCATION: x\r\n", "location: ", "\r\n", {}, true, "x"},
      {"LOCATION: x\r\n", "location: ", "\r\n", {}, false, ""},
      {"", "a", "b", {}, {}, ""},
      {"ab", "abc", "c", {}, {}, ""},             // delimiter longer than the text
      {"标题「中文」尾", "「", "」", {}, {}, "中文"},  // multi-byte delimiters and content
      {"x\xff\xfe[y]", "[", "]", {}, {}, "y"},    // invalid UTF-8 before the delimiter
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TextBetween(c.text, c.left, c.right, c.start, c.ignoreCase), c.expected)
        << c.text << " | " << c.left << " | " << c.right;
  }
}

TEST(TextBefore, Cases) {
  struct Case {
    Text text, delimiter;
    std::optional<int> start;
    std::optional<bool> ignoreCase;
    Text expected;
  };
  // The start only moves the search, not the beginning of the result: in "a:b:c" position 3 is the
  // b, the next colon is the fourth character, and all before it is "a:b". A missing delimiter
  // gives an empty text, not the whole one.
  const Case cases[] = {
      {"abc:def", ":", {}, {}, "abc"},
      {"abcdef", ":", {}, {}, ""},
      {"", ":", {}, {}, ""},
      {":x", ":", {}, {}, ""},
      {"http://v.host/a", ":", {}, {}, "http"},
      {" http://x", ":", {}, {}, " http"},
      {"a:b:c", ":", 3, {}, "a:b"},             // from start, but the text from the very beginning
      {"a:b:c", ":", -4, {}, "a"},
      {"list[1][0]", "[", {}, {}, "list"},
      {"aXb", "x", {}, true, "a"},
      {"aXb", "x", {}, false, ""},
      {"中文：后", "：", {}, {}, "中文"},
  };
  for (const auto& c : cases) EXPECT_EQ(TextBefore(c.text, c.delimiter, c.start, c.ignoreCase), c.expected) << c.text;
}

TEST(MergeCookies, MergesAndWritesBack) {
  struct Case {
    Text oldCookies, newCookies, merged, newAfter;
  };
  // New cookies come first, then the old ones whose name is not among them: "a=1; b=2" with "b=3;
  // c=4" gives "b=3; c=4; a=1". The value "deleted" removes a cookie, and one left over in the old
  // list is dropped as well. An entry without "=" counts as a name, so "flag=2" replaces "flag".
  const Case cases[] = {
      {"a=1; b=2", "b=3; c=4", "b=3; c=4; a=1", "b=3; c=4"},
      {"a=1; b=2", "a=deleted", "b=2", "a=deleted"},
      {"", "", "", ""},
      {"  a=1 ", "", "a=1", ""},
      {"a=1;a=1", "", "a=1", ""},
      {"x=deleted", "y=1", "y=1", "y=1"},
      {"a=1", " b=2 ;c=3 ", "b=2; c=3; a=1", "b=2 ;c=3"},
      {"flag; a=1", "flag=2", "flag=2; a=1", "flag=2"},
  };
  for (const auto& c : cases) {
    // The function writes to both arguments, so it works on copies and the row stays whole for the
    // messages.
    Text oldCookies = c.oldCookies;
    Text newCookies = c.newCookies;
    EXPECT_EQ(MergeCookies(oldCookies, newCookies), c.merged) << c.oldCookies << " + " << c.newCookies;
    EXPECT_EQ(oldCookies, c.merged);
    // The new list is only trimmed at its ends: " b=2 ;c=3 " becomes "b=2 ;c=3", while the merged
    // text has even separators.
    EXPECT_EQ(newCookies, c.newAfter);
  }
}

TEST(CookieHelpers, NamesListsAndDistinct) {
  EXPECT_EQ(CookieName(" sid = 42"), "sid");
  EXPECT_EQ(CookieName("flag"), "flag");
  EXPECT_TRUE(CookieListHasName({"a=1", "Sid=2"}, "Sid"));
  // Cookie names are compared with their case.
  EXPECT_FALSE(CookieListHasName({"a=1", "Sid=2"}, "sid"));
  EXPECT_FALSE(CookieListHasName({}, "a"));
  // The first of two equal entries counts, and positions start at 1, so "not found" is -1 here.
  EXPECT_EQ(TextListIndexOf({"x", "y", "x"}, "x"), 1);
  EXPECT_EQ(TextListIndexOf({"x", "y"}, "y"), 2);
  EXPECT_EQ(TextListIndexOf({"x", "y"}, "z"), -1);
  EXPECT_EQ(JoinDistinct("x; y; x", "; "), "x; y");
  EXPECT_EQ(JoinDistinct("", "; "), "");
  // The separator is a semicolon and a space, so the text splits into "a;", "b", "a;" and "b".
  // Joining the first two gives "a;; b".
  EXPECT_EQ(JoinDistinct("a;; b; a;; b", "; "), "a;; b");
}

TEST(Base64, Rfc4648Vectors) {
  const std::pair<Text, Text> cases[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"user:pass", "dXNlcjpwYXNz"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(Base64Encode(in), out) << in;
  // These bytes reach the last two digits of the standard alphabet, "+" and "/". Three bytes fill
  // four digits exactly and need no padding.
  EXPECT_EQ(Base64Encode(ByteSet{0xff, 0xfe, 0x00}), "//4A");
  EXPECT_EQ(Base64Encode(ByteSet{0xfb, 0xff}), "+/8=");
}

TEST(SplitAndReplace, Basics) {
  // An empty text has no entries at all, but a separator at the end of a text does leave an empty
  // last entry.
  EXPECT_TRUE(SplitText("", ";").empty());
  EXPECT_EQ(SplitText("a;;b;", ";"), (std::vector<Text>{"a", "", "b", ""}));
  // Matches are taken from the left and do not overlap: in "aaa" the first two letters become "b"
  // and the last one stays. A replacement may contain the searched text, as in the "Set-Cookie"
  // row, so the search has to go on behind what was inserted. An empty search text changes
  // nothing.
  const struct {
    Text text, find, replacement;
    bool ignoreCase;
    Text expected;
  } replacements[] = {
      {"set-cookie SET-COOKIE", "SET", "x", false, "set-cookie x-COOKIE"},
      {"set-cookie SET-COOKIE", "Set-Cookie", "Set-Cookie", kIgnoreCase, "Set-Cookie Set-Cookie"},
      {"Set-Cookie: a=1", "set-cookie:", "", kIgnoreCase, " a=1"},
      {"hh:mm:hhh", "hh", "HH", false, "HH:mm:HHh"},
      {"aaa", "aa", "b", false, "ba"},
      {"abc", "", "x", kIgnoreCase, "abc"},
      {"", "a", "b", false, ""},
      {"xAx", "a", "", kIgnoreCase, "xx"},
  };
  for (const auto& r : replacements) {
    EXPECT_EQ(ReplaceAll(r.text, r.find, r.replacement, r.ignoreCase), r.expected) << r.text << " / " << r.find;
  }
  // With case ignored, the X at position 2 is found from 1, and from 3 the x at position 4. A miss
  // is 0, which is no valid position.
  EXPECT_EQ(FindText("aXbx", "x", 1, true), 2u);
  EXPECT_EQ(FindText("aXbx", "x", 3, true), 4u);
  EXPECT_EQ(FindText("ab", "abc", 1, false), 0u);
}

TEST(CutAtUtf8Boundary, NeverSplitsACharacter) {
  const Text mixed = "a长🌅b";  // 1 + 3 + 4 + 1 bytes
  // 长 fills bytes 2 to 4, so limits 2 and 3 leave only "a" and limit 4 takes it in. The emoji
  // needs all of bytes 5 to 8, so 7 still stops before it. A limit past the end gives the whole
  // text.
  const std::pair<std::size_t, Text> cases[] = {
      {0, ""}, {1, "a"}, {2, "a"}, {3, "a"}, {4, "a长"}, {7, "a长"}, {8, "a长🌅"}, {9, mixed}, {100, mixed},
  };
  for (const auto& [limit, expected] : cases) EXPECT_EQ(CutAtUtf8Boundary(mixed, limit), expected) << limit;
}

}  // namespace
}  // namespace tavrimo

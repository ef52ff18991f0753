// Regular expressions on the script engine: search options, match and group texts, byte positions, replacing.
#include "script/regex_matcher.h"

#include <gtest/gtest.h>

namespace tavrimo {
namespace {

// The pattern the HTTP client uses to find the character set a page declares.
constexpr char kCharsetPattern[] = "<meta.+?charset=[^\\w]?([-\\w]+)";

// In the pattern, [^\w]? takes the optional quote before the name, so quoted and bare values both
// leave just the name in group 1. The dot does not cross a line break, so in the viewport row the
// match can only begin at the second meta tag. Upper-case heads match because case is ignored by
// default.
TEST(RegexMatcher, CharsetOfPageHeads) {
  struct Case {
    Text head, charset;
  };
  const Case cases[] = {
      {"<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\"></head>", "gb2312"},
      {"<HTML><HEAD><META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; CHARSET=gb2312\">", "gb2312"},
      {"<!doctype html><meta charset=\"utf-8\"><title>抖音</title>", "utf-8"},
      {"<meta charset='GBK'>", "GBK"},
      {"<meta name=\"viewport\">\n<meta charset=\"x-user-defined\">", "x-user-defined"},
      {"<html><head><title>no declaration</title></head>", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    RegexMatcher matcher;
    // Search reports whether the pattern could be run, not whether it matched, so heads without a
    // declaration also return true and show up only as an empty group text.
    EXPECT_TRUE(matcher.Search(kCharsetPattern, c.head)) << c.head;
    EXPECT_EQ(matcher.GetSubMatch(1, 1), c.charset) << c.head;
  }
}

TEST(RegexMatcher, NoMatchIsASuccessfulSearchWithAnEmptyList) {
  RegexMatcher matcher;
  ASSERT_TRUE(matcher.Search("z+", "abc"));
  EXPECT_EQ(matcher.MatchCount(), 0);
  // Starting from a value other than -1 proves that GetMatch writes the position even when there
  // is no such match.
  int position = 7;
  EXPECT_EQ(matcher.GetMatch(1, &position), "");
  EXPECT_EQ(position, -1);
  EXPECT_EQ(matcher.SubMatchCount(), 0);
  // With no match the subject comes back unchanged. After a failed search the result is empty
  // instead, so the two outcomes can be told apart.
  EXPECT_EQ(matcher.ReplaceMatches("-"), "abc");
}

TEST(RegexMatcher, RejectedPatternFailsButKeepsThePattern) {
  // These fail for different reasons: an unclosed group, a reversed repeat range, a reversed
  // character range, a repeat with nothing before it, and a lookbehind, which this engine does not
  // accept.
  const Text rejected[] = {"(", "a{2,1}", "[b-a]", "*x", "(?<=a)b"};
  for (const auto& pattern : rejected) {
    RegexMatcher matcher;
    EXPECT_FALSE(matcher.Search(pattern, "ab(")) << pattern;
    EXPECT_EQ(matcher.MatchCount(), 0) << pattern;
    EXPECT_EQ(matcher.GetMatch(1), "") << pattern;
    EXPECT_EQ(matcher.SubMatchCount(), 0) << pattern;
    EXPECT_EQ(matcher.GetPattern(), pattern);
    EXPECT_EQ(matcher.ReplaceMatches("x"), "") << pattern;
  }
}

// Before a first search the getters answer as they do after a rejected pattern, except that there
// is no pattern to return. Callers need no check of their own before asking.
TEST(RegexMatcher, NothingSearchedYet) {
  RegexMatcher matcher;
  int position = 5;
  EXPECT_EQ(matcher.GetPattern(), "");
  EXPECT_EQ(matcher.MatchCount(), 0);
  EXPECT_EQ(matcher.SubMatchCount(), 0);
  EXPECT_EQ(matcher.GetMatch(1, &position), "");
  EXPECT_EQ(position, -1);
  EXPECT_EQ(matcher.ReplaceMatches("x"), "");
}

TEST(RegexMatcher, QuoteMarker) {
  const Text link = "<a href=\"https://v.example/share/user/1?share_type=link\">x</a>";
  RegexMatcher matcher;
  // The last argument turns the marker into a double quote before the pattern is compiled, inside
  // a character class too: [^#引号]+ becomes [^"]+. GetPattern returns the converted text, not the
  // one passed in.
  ASSERT_TRUE(matcher.Search("href=#引号([^#引号]+)#引号", link, {}, {}, {}, true));
  EXPECT_EQ(matcher.GetPattern(), "href=\"([^\"]+)\"");
  EXPECT_EQ(matcher.GetSubMatch(1, 1), "https://v.example/share/user/1?share_type=link");

  // Left off, the marker is an ordinary piece of pattern and matches itself.
  ASSERT_TRUE(matcher.Search("href=#引号([^#]+)#引号", link));
  EXPECT_EQ(matcher.MatchCount(), 0);
  // An explicit false behaves like leaving the argument out: the pattern stays as given, and [^#]+
  // captures the abc between two literal markers.
  ASSERT_TRUE(matcher.Search("href=#引号([^#]+)#引号", "href=#引号abc#引号", {}, {}, {}, false));
  EXPECT_EQ(matcher.GetPattern(), "href=#引号([^#]+)#引号");
  EXPECT_EQ(matcher.GetSubMatch(1, 1), "abc");
}

TEST(RegexMatcher, Options) {
  struct Case {
    const char* name;
    Text pattern, subject;
    // An empty optional means the default, which is case ignored, multiline on and global on.
    // Passing false for caseSensitive is the same as the default, while false for the other two
    // changes the result.
    std::optional<bool> caseSensitive, multiline, global;
    int count;
    Text replaced;  // ReplaceMatches("#")
  };
  const Case cases[] = {
      {"defaults: every match", "\\d", "a1b2c3", {}, {}, {}, 3, "a#b#c#"},
      {"global off: first only", "\\d", "a1b2c3", {}, {}, false, 1, "a#b2c3"},
      {"case ignored by default", "abc", "xABCx", {}, {}, {}, 1, "x#x"},
      {"case sensitive", "abc", "xABCx", true, {}, {}, 0, "xABCx"},
      {"case sensitive given false", "abc", "xABCx", false, {}, {}, 1, "x#x"},
      {"multiline by default", "^b", "a\nb\nb", {}, {}, {}, 2, "a\n#\n#"},
      {"multiline off", "^b", "a\nb\nb", {}, false, {}, 0, "a\nb\nb"},
      {"multiline off, start of text", "^a", "a\na", {}, false, {}, 1, "#\na"},
      {"empty matches step on", "x*", "abc", {}, {}, {}, 4, "#a#b#c#"},
      {"empty subject", "^", "", {}, {}, {}, 1, "#"},
  };
  // ReplaceMatches follows the options of the search: with global off, a1b2c3 becomes a#b2c3.
  // After an empty match the search has to move on one character or it would never end, so x* on
  // abc matches at 0, 1, 2 and 3 and gives #a#b#c#.
  for (const auto& c : cases) {
    RegexMatcher matcher;
    ASSERT_TRUE(matcher.Search(c.pattern, c.subject, c.caseSensitive, c.multiline, c.global)) << c.name;
    EXPECT_EQ(matcher.MatchCount(), c.count) << c.name;
    EXPECT_EQ(matcher.ReplaceMatches("#"), c.replaced) << c.name;
  }
}

// The replacement follows JavaScript's rules: $1 is a group, $& the match, $` the text before it,
// $' the text after it and $$ a single dollar sign. For b in abc, [$`|$'] therefore becomes [a|c],
// giving a[a|c]c.
TEST(RegexMatcher, ReplaceUsesTheEngineSyntax) {
  struct Case {
    Text pattern, subject, replacement, expected;
  };
  const Case cases[] = {
      {"(\\w+)@(\\w+)", "me@host, you@there", "$2 at $1", "host at me, there at you"},
      {"\\d+", "a12b345", "<$&>", "a<12>b<345>"},
      {"b", "abc", "[$`|$']", "a[a|c]c"},
      {"b", "abc", "$$", "a$c"},
      {"b", "abc", "", "ac"},
      {"标题", "旧标题😀", "title", "旧title😀"},
      {"(x)", "axb", "$1$1\\n\"", "axx\\n\"b"},  // backslash and quote are plain text in a replacement
  };
  for (const auto& c : cases) {
    RegexMatcher matcher;
    ASSERT_TRUE(matcher.Search(c.pattern, c.subject)) << c.pattern;
    EXPECT_EQ(matcher.ReplaceMatches(c.replacement), c.expected) << c.pattern;
    // Replacing must not use up or alter the stored result, so it can be repeated after one
    // search.
    EXPECT_EQ(matcher.ReplaceMatches(c.replacement), c.expected) << "a second replace is the same";
  }
  RegexMatcher matcher;
  ASSERT_TRUE(matcher.Search("b", "abc"));
  // The default replacement is empty, so calling without an argument deletes the matches.
  EXPECT_EQ(matcher.ReplaceMatches(), "ac") << "replacement left out";
}

// Positions are zero-based byte offsets into the UTF-8 subject, although the engine counts UTF-16
// units. In 中文ab中文ab the second ab starts at 6 + 2 + 6 = 14. In 😀x😀x the second x is at 4 + 1 + 4
// = 9, where the engine index would be 5.
TEST(RegexMatcher, BytePositions) {
  struct Case {
    const char* name;
    Text pattern, subject;
    // Match and group numbers count from 1. A number outside the list gives an empty text and
    // position -1.
    int n, m;  // m == 0: GetMatch(n)
    Text text;
    int position;
  };
  // A group's position is that of the first occurrence of its text from the match start, not where
  // the group captured. For a(x)(x) on axx, group 2 took the x at 2 but reports 1. A group that
  // took no part has an empty text, which is found at the match start itself, hence 1 for (a)|(b)
  // on xb.
  const Case cases[] = {
      {"first of two equal matches", "ab", "中文ab中文ab", 1, 0, "ab", 6},
      {"second of two equal matches", "ab", "中文ab中文ab", 2, 0, "ab", 14},
      {"after two-byte characters", "x", "éñx", 1, 0, "x", 4},
      {"after a non-BMP character", "x", "😀x😀x", 1, 0, "x", 4},
      {"after two non-BMP characters", "x", "😀x😀x", 2, 0, "x", 9},
      {"non-BMP match text", "😀", "a😀b😀", 2, 0, "😀", 6},
      {"multi-byte match after mixed text", "文+", "a😀é文文z", 1, 0, "文文", 7},
      {"group is first occurrence from the match start", "a(x)(x)", "axx", 1, 2, "x", 1},
      {"first group", "a(x)(x)", "axx", 1, 1, "x", 1},
      {"group of the second match", "(\\d)(\\w)", "中1a 中2b", 2, 2, "b", 10},
      {"group that took part in no match", "(a)|(b)", "xb", 1, 1, "", 1},
      {"match number past the list", "ab", "abab", 3, 0, "", -1},
      {"match number zero", "ab", "abab", 0, 0, "", -1},
      {"group number past the list", "(a)(b)", "ab", 1, 3, "", -1},
      {"group of a missing match", "(a)(b)", "ab", 2, 1, "", -1},
  };
  for (const auto& c : cases) {
    RegexMatcher matcher;
    ASSERT_TRUE(matcher.Search(c.pattern, c.subject)) << c.name;
    // The start value is neither a possible offset nor the -1 for a missing match, so a call that
    // leaves the position unset fails the row.
    int position = -99;
    const Text text = c.m == 0 ? matcher.GetMatch(c.n, &position) : matcher.GetSubMatch(c.n, c.m, &position);
    EXPECT_EQ(text, c.text) << c.name;
    EXPECT_EQ(position, c.position) << c.name;
    // Without a position asked for, the text is the same.
    EXPECT_EQ(c.m == 0 ? matcher.GetMatch(c.n) : matcher.GetSubMatch(c.n, c.m), c.text) << c.name;
  }
}

TEST(RegexMatcher, GroupCounts) {
  RegexMatcher matcher;
  // The matches are a1- and b-. The (?:-) group does not capture, so the count stays at 2, and the
  // optional digit group took no part in the second match, which reads as an empty text.
  ASSERT_TRUE(matcher.Search("(\\w)(\\d)?(?:-)", "a1-b-"));
  EXPECT_EQ(matcher.MatchCount(), 2);
  EXPECT_EQ(matcher.SubMatchCount(), 2);
  EXPECT_EQ(matcher.GetSubMatch(2, 1), "b");
  EXPECT_EQ(matcher.GetSubMatch(2, 2), "");
  ASSERT_TRUE(matcher.Search("(\\w)(\\d)", "--"));
  // Without a match there are no groups to count, even though this pattern was accepted and has
  // two.
  EXPECT_EQ(matcher.SubMatchCount(), 0);
}

TEST(RegexMatcher, NonBmpCharactersAreSurrogatePairsToTheEngine) {
  // As in any JavaScript engine without the u flag, "." takes one UTF-16 unit: half an emoji comes back as U+FFFD.
  RegexMatcher matcher;
  ASSERT_TRUE(matcher.Search(".", "😀"));
  // The emoji is two units, so the dot matches twice, once for each half. A half has no valid
  // UTF-8 form, which is why the text that comes back is the replacement character.
  EXPECT_EQ(matcher.MatchCount(), 2);
  EXPECT_EQ(matcher.GetMatch(1), "\xEF\xBF\xBD");
  // [\s\S] and a literal emoji behave the same way, and whole-emoji patterns work.
  ASSERT_TRUE(matcher.Search("[\\s\\S]", "a😀"));
  EXPECT_EQ(matcher.MatchCount(), 3);
  // Pattern and subject both reach the engine as surrogate pairs, so a literal emoji lines up with
  // the subject. The group is needed for the repeat: a bare + would apply to the second half
  // alone.
  ASSERT_TRUE(matcher.Search("(?:😀)+", "x😀😀y"));
  EXPECT_EQ(matcher.GetMatch(1), "😀😀");
  // Escapes that spell out the two halves name the same units as the literal emoji. Since the
  // match covers the whole pair, the halves are joined again on the way out.
  ASSERT_TRUE(matcher.Search("\\ud83d\\ude00", "x😀"));
  int position = -1;
  EXPECT_EQ(matcher.GetMatch(1, &position), "😀");
  EXPECT_EQ(position, 1);
}

TEST(RegexMatcher, InvalidUtf8SubjectIsCleanedNotFatal) {
  RegexMatcher matcher;
  // The bad sequences start at bytes 0, 1 and 5, and each becomes one replacement character for
  // the engine. With ( at 2 and ab at 3 this makes five matches. In the cleaned text, where a
  // replacement character takes three bytes, ab would be at 7, so offsets must be mapped against
  // the original subject.
  const Text subject = "\xFF\xC3(ab\xE4\xB8";  // stray byte, truncated 2-byte, truncated 3-byte
  // Alternatives are tried in order, so ab has to come first; otherwise the dot would take a and b
  // one at a time.
  ASSERT_TRUE(matcher.Search("ab|.", subject));
  ASSERT_EQ(matcher.MatchCount(), 5);
  int position = -1;
  EXPECT_EQ(matcher.GetMatch(1, &position), "\xEF\xBF\xBD");
  EXPECT_EQ(position, 0);
  EXPECT_EQ(matcher.GetMatch(2, &position), "\xEF\xBF\xBD");
  EXPECT_EQ(position, 1);
  EXPECT_EQ(matcher.GetMatch(4, &position), "ab");
  EXPECT_EQ(position, 3) << "positions count the subject's own bytes";
  EXPECT_EQ(matcher.GetMatch(5, &position), "\xEF\xBF\xBD");
  EXPECT_EQ(position, 5);
  EXPECT_EQ(matcher.ReplaceMatches("-"), "-----");
}

TEST(RegexMatcher, CopySharesMatchesAndKeepsThemAcrossANewSearch) {
  RegexMatcher original;
  ASSERT_TRUE(original.Search("(\\d)", "a1b2"));
  // The copy answers from the matches already found, without a search of its own.
  RegexMatcher copy(original);
  EXPECT_EQ(copy.MatchCount(), 2);
  EXPECT_EQ(copy.GetSubMatch(2, 1), "2");
  EXPECT_EQ(copy.GetPattern(), "(\\d)");

  // A new search replaces the original's expression; the copy still holds the old one and its own subject.
  ASSERT_TRUE(original.Search("z", "zzz"));
  EXPECT_EQ(original.MatchCount(), 3);
  EXPECT_EQ(copy.MatchCount(), 2);
  // Replacing and byte positions both need the text that was searched. If the copy looked at the
  // original's new subject zzz, it could return neither a#b# nor the offset 3.
  EXPECT_EQ(copy.ReplaceMatches("#"), "a#b#");
  int position = -1;
  EXPECT_EQ(copy.GetMatch(2, &position), "2");
  EXPECT_EQ(position, 3);
}

TEST(RegexMatcher, SearchAgainStartsOver) {
  RegexMatcher matcher;
  ASSERT_TRUE(matcher.Search("(a)(b)", "ab ab"));
  EXPECT_EQ(matcher.MatchCount(), 2);
  // A failed search also discards the earlier result. Callers must read what they need before
  // searching again with the same matcher.
  EXPECT_FALSE(matcher.Search("(", "ab"));
  EXPECT_EQ(matcher.MatchCount(), 0) << "the old match list is gone";
  EXPECT_EQ(matcher.ReplaceMatches("x"), "");
  ASSERT_TRUE(matcher.Search("b", "abc"));
  EXPECT_EQ(matcher.MatchCount(), 1);
}

TEST(RegexMatcher, LargeSubjectsAndDeepPatternsFailCleanly) {
  // Many matches over a long subject.
  const Text subject(1 << 20, 'a');
  RegexMatcher matcher;
  ASSERT_TRUE(matcher.Search("a{1024}", subject));
  // The subject has 1048576 characters, and 1048576 / 1024 gives 1024 matches side by side with
  // nothing left over. The last one starts after 1023 of them, at byte 1047552.
  EXPECT_EQ(matcher.MatchCount(), 1024);
  int position = -1;
  EXPECT_EQ(matcher.GetMatch(1024, &position).size(), 1024u);
  EXPECT_EQ(position, 1023 * 1024);
  // A backtracking pattern past the engine's recursion limit is an error, not a crash.
  EXPECT_FALSE(matcher.Search("(?:a|b)*c", subject));
  EXPECT_EQ(matcher.MatchCount(), 0);
  // So is a pattern nested past the compiler's limit.
  const Text deep = Text(20000, '(') + "a" + Text(20000, ')');
  EXPECT_FALSE(matcher.Search(deep, "a"));
  // The limit concerns extreme depth only: 100 nested groups compile, and all of them are counted.
  // This search also shows that the matcher can be used again after the two failures.
  ASSERT_TRUE(matcher.Search(Text(100, '(') + "a" + Text(100, ')'), "xa"));
  EXPECT_EQ(matcher.SubMatchCount(), 100);
}

}  // namespace
}  // namespace tavrimo

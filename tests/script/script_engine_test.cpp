// The script engine layer: text conversion at the border, protected evaluation and calls, per-engine heaps.
#include "platform/script/script_engine.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/script/engine_text.h"

namespace tavrimo {
namespace {

// U+FFFD in its three UTF-8 bytes. It is a Text so that the tables below can join it to literals
// with +.
const Text kFffd = "\xEF\xBF\xBD";

TEST(EngineText, InvalidUtf8BecomesReplacementCharacters) {
  struct Case {
    const char* name;
    Text input, expected;
  };
  // A sequence that begins correctly but breaks off counts as one error, so F0 9F 98 gives one
  // replacement character. A byte that cannot continue what came before counts separately: 80 is
  // not allowed after E0, so E0 80 AF gives three. The NUL row passes its length, since the
  // literal alone would end at the NUL.
  const Case cases[] = {
      {"valid text unchanged", "abc 中文 é 😀", "abc 中文 é 😀"},
      {"stray continuation byte", "a\x80z", "a" + kFffd + "z"},
      {"bytes never valid", "\xC0\xC1\xF5\xFF", kFffd + kFffd + kFffd + kFffd},
      {"overlong 2-byte slash", "\xC0\xAF", kFffd + kFffd},
      {"overlong 3-byte", "\xE0\x80\xAF", kFffd + kFffd + kFffd},
      {"encoded surrogate", "\xED\xA0\x80", kFffd + kFffd + kFffd},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", kFffd + kFffd + kFffd + kFffd},
      {"truncated 4-byte at the end", "x\xF0\x9F\x98", "x" + kFffd},
      {"truncated 3-byte before ASCII", "\xE4\xB8z", kFffd + "z"},
      {"lead byte followed by a lead byte", "\xE4\xE4\xB8\xAD", kFffd + "中"},
      {"NUL is a character", Text("a\0b", 3), Text("a\0b", 3)},
      {"empty", "", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ValidUtf8(c.input), c.expected) << c.name;
}

TEST(EngineText, ToEngineFormSplitsNonBmpAndCleans) {
  std::string engine;
  // False means the text can go to the engine as it is, and the output is not filled. The caller
  // must then use the input, not the empty output.
  EXPECT_FALSE(ConvertToEngineText("plain ascii, 中文 and é", engine));
  EXPECT_TRUE(engine.empty()) << "left alone when no conversion is needed";
  ASSERT_TRUE(ConvertToEngineText("a😀", engine));
  // U+1F600 less 0x10000 is 0xF600. Its upper ten bits, 0x3D, give D83D and its lower ten, 0x200,
  // give DE00. Each half is then written as a three-byte sequence, which standard UTF-8 forbids
  // but the engine's strings use.
  EXPECT_EQ(engine, "a\xED\xA0\xBD\xED\xB8\x80");
  ASSERT_TRUE(ConvertToEngineText("\xF4\x8F\xBF\xBF", engine));  // U+10FFFF
  EXPECT_EQ(engine, "\xED\xAF\xBF\xED\xBF\xBF");
  // The output still holds the previous result here, so a conversion must replace its content, not
  // append to it.
  ASSERT_TRUE(ConvertToEngineText("\xFFx", engine));
  EXPECT_EQ(engine, kFffd + "x");
}

TEST(EngineText, FromEngineFormJoinsPairsAndReplacesLoneSurrogates) {
  struct Case {
    const char* name;
    Text engine, expected;
  };
  // A high half joins only with a low half directly after it. With two highs and a low, the first
  // high is therefore alone and becomes U+FFFD, while the second forms the emoji. Characters
  // already in four-byte form need no joining.
  const Case cases[] = {
      {"pair", "\xED\xA0\xBD\xED\xB8\x80", "😀"},
      {"pair between text", "x\xED\xA0\xBD\xED\xB8\x80y", "x😀y"},
      {"highest pair", "\xED\xAF\xBF\xED\xBF\xBF", "\xF4\x8F\xBF\xBF"},
      {"lone high at the end", "x\xED\xA0\xBD", "x" + kFffd},
      {"lone low", "\xED\xB8\x80y", kFffd + "y"},
      {"high then BMP character", "\xED\xA0\xBD中", kFffd + "中"},
      {"two highs then a low", "\xED\xA0\xBD\xED\xA0\xBD\xED\xB8\x80", kFffd + "😀"},
      {"4-byte form passes", "😀", "😀"},
      {"invalid bytes", "\xFF", kFffd},
      {"plain", "中文 abc", "中文 abc"},
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8FromEngineText(c.engine), c.expected) << c.name;
}

TEST(EngineText, EngineIndexToByteOffset) {
  struct Case {
    Text text;
    std::size_t index, offset;
  };
  // The index counts UTF-16 units and the result counts bytes. In 😀x😀x index 5 is 2 + 1 + 2 units,
  // so the offset is 4 + 1 + 4 = 9. An index inside a pair goes back to the start of its
  // character, and one past the end gives the text's length.
  const Case cases[] = {
      {"abc", 0, 0},         {"abc", 2, 2},         {"abc", 3, 3},          {"abc", 99, 3},
      {"中文ab", 2, 6},      {"éx", 1, 2},          {"😀x", 2, 4},          {"😀x", 1, 0},  // inside the pair
      {"😀x😀x", 5, 9},      {"\xFF\xE4\xB8x", 2, 3},  // two invalid sequences count one unit each
      {"", 0, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(ByteOffsetOfEngineIndex(c.text, c.index), c.offset) << c.text << " " << c.index;
}

// GoogleTest builds a new fixture for each test, so globals do not carry over between tests.
// Within one test the table rows share the engine, and a variable declared by one row stays for
// the next.
class ScriptEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine = ScriptEngine::Create();
    ASSERT_NE(engine, nullptr);
  }
  std::unique_ptr<ScriptEngine> engine;
};

TEST_F(ScriptEngineTest, TextResults) {
  struct Case {
    Text code, expected;
  };
  // A failure gives the same empty text as null, undefined or '', so callers cannot tell them
  // apart here; Run and Call report success. The last row evaluates without error but throws while
  // its result is turned into text, so that step has to be protected as well.
  const Case cases[] = {
      {"'abc'", "abc"},
      {"1.5", "1.5"},
      {"1e21", "1e+21"},
      {"true", "true"},
      {"null", ""},
      {"undefined", ""},
      {"[1,2]", "1,2"},
      {"({})", "[object Object]"},
      {"var a = 1; a + 1", "2"},
      {"if (true) { 'then' } else { 'else' }", "then"},
      {"'\\ud83d\\ude00'", "😀"},
      {"'\\ud83d'", kFffd},
      {"'a\\u0000b'", Text("a\0b", 3)},
      {"syntax error here", ""},
      {"throw new Error('x')", ""},
      {"undefinedName.member", ""},
      {"({ toString: function () { throw 1; } })", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(engine->EvalText(c.code), c.expected) << c.code;
}

TEST_F(ScriptEngineTest, NumberAndFlagResults) {
  struct NumberCase {
    Text code;
    double expected;
  };
  const NumberCase numbers[] = {
      {"1.5", 1.5}, {"-3", -3},     {"'12'", 12},    {"'abc'", 0}, {"true", 1},
      {"null", 0},  {"undefined", 0}, {"({})", 0},   {"1/0", INFINITY}, {"throw 5", 0},
  };
  // Values that are not numbers are converted as JavaScript does it, so '12' is 12 and null is 0.
  // Where the conversion yields NaN, as for 'abc' or an object, the result is 0, the same as for a
  // failure.
  for (const auto& c : numbers) EXPECT_EQ(engine->EvalNumber(c.code), c.expected) << c.code;
  // The check uses isnan because NaN never equals itself, so it could not stand as an expected
  // value in the table.
  EXPECT_TRUE(std::isnan(engine->EvalNumber("NaN"))) << "a NaN that is a number stays NaN";

  struct FlagCase {
    Text code;
    bool expected;
  };
  // Flags follow JavaScript truthiness: an object and a non-empty text are true; 0, '' and null
  // are false. Code that throws gives false even when the thrown value is true.
  const FlagCase flags[] = {
      {"true", true}, {"1", true},  {"'x'", true},      {"({})", true},  {"false", false},
      {"0", false},   {"''", false}, {"null", false},   {"undefined", false}, {"throw true", false},
  };
  for (const auto& c : flags) EXPECT_EQ(engine->EvalFlag(c.code), c.expected) << c.code;
}

TEST_F(ScriptEngineTest, RunDeclaresGlobalsAndKeepsWhatRanBeforeAFailure) {
  EXPECT_TRUE(engine->Run("var x = 1"));
  EXPECT_EQ(engine->EvalText("x"), "1");
  // Nothing is rolled back when a script throws: x = 2 has run and stays, and x = 3 is not
  // reached. The syntax error below is found before anything runs, so it leaves x alone.
  EXPECT_FALSE(engine->Run("x = 2; throw new Error('stop'); x = 3"));
  EXPECT_EQ(engine->EvalText("x"), "2");
  EXPECT_FALSE(engine->Run("x = ;"));
  EXPECT_EQ(engine->EvalText("x"), "2");
}

TEST_F(ScriptEngineTest, CallPassesTextsExactly) {
  ASSERT_TRUE(engine->Run("function echo(s) { return s; } function join(a, b) { return a + '|' + b; }"
                          "function len(s) { return s.length; } function none() { return arguments.length; }"));
  // Arguments reach the function as string values and are not pasted into source code. Quotes,
  // line breaks, backslashes and text that looks like code therefore come back unchanged, with no
  // escaping by the caller. The NUL text gives its length, 3 + 1 + 6 = 10, to keep what follows
  // the NUL.
  const Text texts[] = {
      "plain",
      "quote \" apostrophe ' backslash \\ end",
      "line\nbreak\r\nand\u2028separators\u2029",
      "'); throw 1; ('",
      "\\u0041 stays six characters",
      "中文😀🇨🇳",
      Text("nul\0inside", 10),
      "",
  };
  for (const auto& text : texts) EXPECT_EQ(engine->CallText("echo", {text}), text) << text;
  EXPECT_EQ(engine->CallText("join", {"a", "b"}), "a|b");
  EXPECT_EQ(engine->CallNumber("len", {"😀"}), 2) << "a non-BMP character is two UTF-16 units in the engine";
  EXPECT_EQ(engine->CallNumber("len", {"\\u0041"}), 6);
  // An empty list calls the function with no arguments at all, not with one empty text.
  EXPECT_EQ(engine->CallNumber("none", {}), 0);
  EXPECT_TRUE(engine->CallFlag("echo", {"x"}));
  EXPECT_TRUE(engine->Call("echo", {"x"}));
}

TEST_F(ScriptEngineTest, InvalidUtf8AndSymbolBytesAreCleanedOnTheWayIn) {
  ASSERT_TRUE(engine->Run("function echo(s) { return s; } function kind(s) { return typeof s; }"));
  // Duktape takes strings starting with 0x80-0x82 or 0xFF as hidden symbols; cleaning keeps them plain strings.
  EXPECT_EQ(engine->CallText("kind", {"\xFFhidden"}), "string");
  EXPECT_EQ(engine->CallText("echo", {"\xFFhidden"}), kFffd + "hidden");
  EXPECT_EQ(engine->CallText("echo", {"\x80\x81"}), kFffd + kFffd);
  EXPECT_EQ(engine->EvalText("'a\xFE' + 'b'"), "a" + kFffd + "b") << "code texts are cleaned too";
}

TEST_F(ScriptEngineTest, FailedCallsAndLimitsLeaveTheEngineUsable) {
  EXPECT_EQ(engine->CallText("noSuchFunction", {"x"}), "");
  EXPECT_FALSE(engine->Call("noSuchFunction", {}));
  // The 1 + leaves work to do after the inner call returns, so every level has to keep its frame.
  // A bare return recurse() could be run as a tail call in an engine that supports them and never
  // reach the limit.
  ASSERT_TRUE(engine->Run("var notAFunction = 1; function recurse() { return 1 + recurse(); }"));
  EXPECT_EQ(engine->CallNumber("notAFunction", {}), 0);
  EXPECT_FALSE(engine->Call("recurse", {}));
  Text deep;
  // Each bracket opens one more array level, so the parser is sent 10000 levels deep. The error
  // has to come back as an empty text.
  for (int i = 0; i < 10000; ++i) deep += "[";
  EXPECT_EQ(engine->EvalText("JSON.stringify(JSON.parse(" + std::string("'") + deep + "'))"), "");
  // This runs in the same engine after all the failures above, so none of them may leave it in a
  // broken state.
  EXPECT_EQ(engine->EvalText("'still ' + 'usable'"), "still usable");
}

TEST(ScriptEngine, EachEngineHasItsOwnHeap) {
  auto first = ScriptEngine::Create();
  auto second = ScriptEngine::Create();
  ASSERT_TRUE(first && second);
  ASSERT_TRUE(first->Run("var shared = 'first'"));
  EXPECT_EQ(first->EvalText("typeof shared"), "string");
  // Asking for typeof an undeclared name does not throw, so "undefined" proves the variable is
  // absent; a failed evaluation would have given an empty text.
  EXPECT_EQ(second->EvalText("typeof shared"), "undefined");
  // Destroying one engine must leave the other's heap intact, so the second still has to evaluate
  // afterwards.
  first.reset();
  EXPECT_EQ(second->EvalText("1 + 1"), "2");
}

}  // namespace
}  // namespace tavrimo

// The JSON document: parsing, questions by path, editing, copies, texts stored exactly, bounds.
#include "script/json_document.h"

#include <gtest/gtest.h>

namespace tavrimo {
namespace {

// The UTF-8 bytes of U+FFFD, expected wherever an answer holds a lone surrogate or bytes that are
// not valid UTF-8.
const Text kFffd = "\xEF\xBF\xBD";

// A document holding every kind of value, members in a known order.
const char kSample[] =
    R"({"s":"text","n":1.5,"i":42,"neg":-0.25,"tiny":1e-7,"big":1e21,"t":true,"f":false,"z":null,)"
    R"("o":{"a":1,"b":"two"},"e":{},"arr":[1,2,3],"ea":[],"num":"1.50","list":[10,20,30]})";

// Parses anew on each call, so a test may edit its sample without touching another's. EXPECT_TRUE
// is needed here because the ASSERT macros return without a value, which a function returning a
// document cannot do; after a failed parse the document is still handed back, with a null root.
JsonDocument Sample() {
  JsonDocument document;
  EXPECT_TRUE(document.Parse(kSample));
  return document;
}

TEST(JsonDocument, ParseResultAndWhatRemains) {
  struct Case {
    Text text;
    bool parsed;
    Text json;  // ToJson afterwards
  };
  // The text "null" is valid JSON yet reports false: its root is the same null that a failed parse
  // leaves. Whitespace around the value is accepted, any other trailing text is not, and ToJson
  // writes the value in normal form, so 2.50 comes back as 2.5.
  const Case cases[] = {
      {"{}", true, "{}"},
      {R"( {"a" : [1, 2.50, "x"]} )", true, R"({"a":[1,2.5,"x"]})"},
      {"[1,2,3]", true, "[1,2,3]"},
      {R"("just a string")", true, R"("just a string")"},
      {"0", true, "0"},
      {"false", true, "false"},
      {"null", false, "null"},
      {"", false, "null"},
      {"{bad", false, "null"},
      {R"({"a":1} trailing)", false, "null"},
      {"<html><body>error page</body></html>", false, "null"},
      {"{'single':1}", false, "null"},
      {"{\"a\":1}\n", true, "{\"a\":1}"},
  };
  for (const auto& c : cases) {
    JsonDocument document;
    EXPECT_EQ(document.Parse(c.text), c.parsed) << c.text;
    EXPECT_EQ(document.ToJson(), c.json) << c.text;
  }
}

// The starting root is {}, not the null left by a failed parse, so TypeOf tells a new document
// from one whose parse failed.
TEST(JsonDocument, NewDocumentIsAnEmptyObject) {
  JsonDocument document;
  EXPECT_EQ(document.ToJson(), "{}");
  EXPECT_EQ(document.Count(), 0);
  EXPECT_EQ(document.TypeOf(), kJsonObject);
}

TEST(JsonDocument, ParseStartsOnAFreshEngine) {
  JsonDocument document;
  // This member must vanish: Parse replaces the whole root and never merges into it.
  document.SetProperty("left", "over");
  ASSERT_TRUE(document.Parse(R"({"a":1})"));
  EXPECT_EQ(document.ToJson(), R"({"a":1})");
  EXPECT_FALSE(document.HasMember("left"));
  EXPECT_FALSE(document.Parse("not json"));
  EXPECT_EQ(document.TypeOf(), kJsonNull) << "a failed parse leaves the root null";
  document.SetRoot("{\"again\":true}", true);
  EXPECT_EQ(document.ToJson(), R"({"again":true})") << "and the document usable";
}

TEST(JsonDocument, ParseLeavesNothingOfEarlierEvaluationsBehind) {
  // Keys are script text, so a key can leave a global behind; the comma path reads it back.
  JsonDocument document;
  // The key lands behind "da.", so the script assigns 1 to both da.x and a global named leftover.
  // Reading "x,leftover" then evaluates da.x, drops it, and yields the global, which is "1".
  document.SetNumberProperty("x=leftover", 1);
  ASSERT_EQ(document.GetValue("x,leftover"), "1");
  ASSERT_TRUE(document.Parse(R"({"x":2})"));
  // With the global gone the name leftover throws, and a failed evaluation reads as empty text.
  // The next line shows that x itself was parsed, so the empty answer comes from the global alone.
  EXPECT_EQ(document.GetValue("x,leftover"), "") << "the global is gone with the old engine";
  EXPECT_EQ(document.GetValue("x"), "2");

  // A handle that shares an unused engine keeps it: the parse goes to a new engine all the same.
  JsonDocument untouched;
  // Copying shares the engine, so parsing in place would turn sharer's root into [1] as well.
  JsonDocument sharer(untouched);
  ASSERT_TRUE(untouched.Parse("[1]"));
  EXPECT_EQ(sharer.ToJson(), "{}");
  EXPECT_EQ(untouched.ToJson(), "[1]");
}

TEST(JsonDocument, Count) {
  JsonDocument document = Sample();
  struct Case {
    Text path;
    int count;
  };
  // Arrays count elements, strings count characters and objects count their own members: the root
  // gives 15, without the toJSONString method that TypeOf can see. Callers must treat -2 (null or
  // undefined) apart from 0, which stands for an empty value or a failed evaluation.
  const Case cases[] = {
      {"arr", 3},      {"['arr']", 3},   {"o", 2},   {"e", 0},       {"ea", 0},
      {"missing", -2},                                  // no property visited
      {"z", -2},                                        // null
      {"missing.deeper", 0},                            // the evaluation fails
      {"['missing']['deeper']", 0},
      {"s", 4},                                         // a string's characters
      {"", 15},
  };
  for (const auto& c : cases) EXPECT_EQ(document.Count(c.path), c.count) << c.path;

  JsonDocument array;
  ASSERT_TRUE(array.Parse("[1,2,3]"));
  // A path that starts with a bracket is joined to the root without a dot, so "[1]" picks the
  // element 2. Being a number it gives 0, not the -2 of a missing value.
  EXPECT_EQ(array.Count(), 3);
  EXPECT_EQ(array.Count("[1]"), 0) << "a number has no own members";
}

TEST(JsonDocument, GetValueByDotAndBracketPaths) {
  JsonDocument document = Sample();
  struct Case {
    Text path;
    Text text;
  };
  // Null, undefined, an empty array, an empty string and a failed evaluation all read as "", so
  // this answer alone cannot show that a member is missing; HasMember or TypeOf can narrow it
  // down.
  const Case cases[] = {
      // Numbers: a dot path goes through the number form, a bracket path gives the engine's text; both agree.
      {"n", "1.5"},         {"['n']", "1.5"},   {"i", "42"},        {"['i']", "42"},
      {"neg", "-0.25"},     {"tiny", "1e-7"},   {"['tiny']", "1e-7"}, {"big", "1e+21"},
      {"arr[2]", "3"},      {"['arr'][2]", "3"},
      // A string that looks like a number stays as written.
      {"num", "1.50"},      {"['num']", "1.50"},
      {"s", "text"},        {"['s']", "text"},  {"o.b", "two"},     {"['o'].b", "two"},
      {"t", "true"},        {"f", "false"},     {"z", ""},          {"o", "[object Object]"},
      {"arr", "1,2,3"},     {"ea", ""},
      {"", ""},             // "da." is rejected
      {"o.missing", ""},    // undefined comes back empty
      {"missing.deeper", ""},  // the evaluation fails
      {"['missing'][0]", ""},
      {"arr[99]", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(document.GetValue(c.path), c.text) << c.path;
}

TEST(JsonDocument, GetValueAsJson) {
  JsonDocument document = Sample();
  struct Case {
    Text path;
    Text json;
  };
  // The JSON form separates what the text form merges: null gives "null" while a missing member
  // gives "". Strings keep their quotes, so the answer can be parsed again.
  const Case cases[] = {
      {"o", R"({"a":1,"b":"two"})"}, {"['o']", R"({"a":1,"b":"two"})"}, {"s", R"("text")"},
      {"n", "1.5"},                  {"z", "null"},                     {"ea", "[]"},
      {"missing", ""},               {"missing.deeper", ""},            {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(document.GetValue(c.path, true), c.json) << c.path;
  EXPECT_EQ(document.GetValue("o", false), "[object Object]") << "asJson given as false";
}

TEST(JsonDocument, TypeOf) {
  JsonDocument document = Sample();
  struct Case {
    Text path;
    int kind;
  };
  // A null member and a missing one share kJsonNull, while a path whose evaluation fails gives
  // kJsonOther. The bracket path to s is therefore kJsonOther although GetValue reads the same
  // path, so callers need dot paths here.
  const Case cases[] = {
      {"", kJsonObject},     {"s", kJsonString},     {"num", kJsonString},  {"n", kJsonNumber},
      {"t", kJsonBoolean},   {"f", kJsonBoolean},    {"z", kJsonNull},      {"missing", kJsonNull},
      {"o", kJsonObject},    {"e", kJsonObject},     {"arr", kJsonArray},   {"ea", kJsonArray},
      {"arr[0]", kJsonNumber},
      {"toJSONString", kJsonOther},  // the stored script's method: a function
      {"['s']", kJsonOther},         // "da.[" is rejected by both probes
      {"missing.deeper", kJsonOther},
  };
  for (const auto& c : cases) EXPECT_EQ(document.TypeOf(c.path), c.kind) << c.path;

  JsonDocument array;
  ASSERT_TRUE(array.Parse("[]"));
  EXPECT_EQ(array.TypeOf(), kJsonArray) << "an array root is an array";
  JsonDocument string;
  ASSERT_TRUE(string.Parse(R"("x")"));
  EXPECT_EQ(string.TypeOf(), kJsonString);
}

TEST(JsonDocument, ListKeys) {
  struct Case {
    Text json, path;
    std::vector<Text> names;
  };
  // Names come back whole and unfiltered: one with a comma is not split, and one that merely
  // contains toJSONString or parseJSON is not dropped. Arrays list their indexes as text.
  const Case cases[] = {
      {R"({"a":1,"b":2})", "", {"a", "b"}},
      {"{}", "", {}},
      {"[7,8,9]", "", {"0", "1", "2"}},
      {R"({"z":1,"a":2,"m":3})", "", {"z", "a", "m"}},  // insertion order
      {R"({"xtoJSONString":1,"parseJSONy":2})", "", {"xtoJSONString", "parseJSONy"}},
      {R"({"a,b":1,"c":2})", "", {"a,b", "c"}},  // a name holding a comma stays whole
      {R"({"名字":1,"😀":2})", "", {"名字", "😀"}},
      {R"({"o":{"inner":1,"other":2}})", "o", {"inner", "other"}},
      {R"({"list":["x","y"]})", "list", {"0", "1"}},
      {R"({"a":1})", "missing", {}},
      {R"({"a":1})", "missing.deeper", {}},
  };
  for (const auto& c : cases) {
    JsonDocument document;
    ASSERT_TRUE(document.Parse(c.json)) << c.json;
    // Filled beforehand to show that ListKeys replaces the vector's contents, also when the path
    // is missing and the result is empty.
    std::vector<Text> names = {"left", "over"};
    EXPECT_EQ(document.ListKeys(names, c.path), static_cast<int>(c.names.size())) << c.json;
    EXPECT_EQ(names, c.names) << c.json << " " << c.path;
  }
}

TEST(JsonDocument, StringsAreStoredExactly) {
  // Each value would break or change a script if pasted in unescaped: quotes end a literal, line
  // breaks cut it, and the injected case would add a member of its own. The NUL case passes its
  // length, 3 + 1 + 6 = 10, since the constructor would otherwise stop after "nul".
  const Text values[] = {
      "plain",
      "double \" quote",
      "single ' quote",
      "back\\slash and \\\\ two",
      "line\nbreak",
      "crlf\r\nbreak",
      "separators \u2028 and \u2029",
      "tab\tand\x01control",
      "\\u0041 is not unescaped",
      "\"); da.injected = 1; (\"",
      "'; throw 1; '",
      "</script><script>",
      "中文标题",
      "emoji 😀👍🏽 flag 🇨🇳 and U+10FFFF \xF4\x8F\xBF\xBF",
      Text("nul\0inside", 10),
      "",
      "123",
  };
  for (const auto& value : values) {
    JsonDocument document;
    document.SetProperty("v", value);
    EXPECT_EQ(document.GetValue("v"), value);
    // Dot and bracket paths are read in different ways, so both have to return the exact bytes.
    EXPECT_EQ(document.GetValue("['v']"), value);
    EXPECT_EQ(document.TypeOf("v"), kJsonString) << value;
    // Were the value ever run as script, the text that closes the quote would have created this
    // member.
    EXPECT_FALSE(document.HasMember("injected"));
    // Through JSON text and back into a new document, still exact.
    JsonDocument copy;
    ASSERT_TRUE(copy.Parse(document.ToJson())) << document.ToJson();
    EXPECT_EQ(copy.GetValue("v"), value);

    JsonDocument root;
    // Without the second argument the text becomes a string root, even when it looks like JSON
    // such as 123. Its JSON must equal the property's, so both ways of storing escape alike.
    root.SetRoot(value);
    EXPECT_EQ(root.TypeOf(), kJsonString);
    EXPECT_EQ(root.ToJson(), document.GetPropertyJson("v"));
  }
}

TEST(JsonDocument, NonBmpAndEscapesInAnswers) {
  JsonDocument document;
  // The literals are raw, so the backslash escapes reach the JSON parser itself. The pair d83d,
  // de00 combines to 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, the same character as the unescaped
  // one in "raw".
  ASSERT_TRUE(document.Parse(R"({"raw":"a😀b","escaped":"a\ud83d\ude00b","lone":"x\ud83dy","amp":"a\u0026b",)"
                             R"("cjk":"\u4e2d\u6587","nl":"1\n2"})"));
  EXPECT_EQ(document.GetValue("raw"), "a😀b");
  EXPECT_EQ(document.GetValue("escaped"), "a😀b") << "the engine's surrogate pair becomes one 4-byte character";
  EXPECT_EQ(document.GetValue("lone"), "x" + kFffd + "y") << "a lone surrogate cannot be UTF-8";
  EXPECT_EQ(document.GetValue("amp"), "a&b");
  EXPECT_EQ(document.GetValue("cjk"), "中文");
  EXPECT_EQ(document.GetValue("nl"), "1\n2");
  EXPECT_EQ(document.GetValue("raw", true), "\"a😀b\"");
  EXPECT_EQ(document.GetValue("escaped", true), "\"a😀b\"");
}

TEST(JsonDocument, InvalidUtf8InAnAnswerBecomesReplacementCharacters) {
  JsonDocument document;
  // The literal is split after \xFE because the b would otherwise be read as a further hex digit.
  // The stray \xC3 stands right before a closing quote: decoding must replace that byte alone and
  // not swallow the quote.
  ASSERT_TRUE(document.Parse("{\"t\":\"a\xFF\xFE" "b\",\"k\xC3\":\"v\",\"cut\":\"\xE4\xB8\"}"));
  // FF and FE can never start a character, so each gets its own replacement, while the two bytes
  // of the unfinished character in "cut" share one.
  EXPECT_EQ(document.GetValue("t"), "a" + kFffd + kFffd + "b");
  EXPECT_EQ(document.GetValue("cut"), kFffd);
  std::vector<Text> names;
  EXPECT_EQ(document.ListKeys(names), 3);
  EXPECT_EQ(names[1], "k" + kFffd);
  // A text cut inside a character at its very end is no longer JSON: a failed parse, nothing worse.
  EXPECT_FALSE(document.Parse("{\"t\":\"\xE4\xB8"));
}

TEST(JsonDocument, SetPropertyKinds) {
  JsonDocument document;
  // The third argument has the value parsed as JSON, and with it an empty text stands for {}.
  // Without it the same "[1,2]" is stored as a string, as the "text" member shows.
  document.SetProperty("empty", "", true);
  EXPECT_EQ(document.TypeOf("empty"), kJsonObject);
  document.SetProperty("list", "[1,2]", true);
  EXPECT_EQ(document.TypeOf("list"), kJsonArray);
  document.SetProperty("text", "[1,2]", false);
  EXPECT_EQ(document.TypeOf("text"), kJsonString);
  document.SetProperty("list", "{broken", true);
  EXPECT_EQ(document.GetValue("list", true), "[1,2]") << "a value that does not parse changes nothing";
  document.SetProperty("o", "{}", true);
  // The key is a path, so this writes into the existing object o. Parents are not created on the
  // way, as the write through "missing" shows.
  document.SetProperty("o.inner", "deep");
  EXPECT_EQ(document.ToJson(), R"({"empty":{},"list":[1,2],"text":"[1,2]","o":{"inner":"deep"}})");
  document.SetProperty("missing.inner", "x");
  EXPECT_FALSE(document.HasMember("missing")) << "a key through a missing member fails";
}

TEST(JsonDocument, SetObjectProperty) {
  JsonDocument document;
  document.SetObjectProperty("a", R"({"b":[true,null]})");
  EXPECT_EQ(document.GetPropertyJson("a"), R"({"b":[true,null]})");
  // SetProperty turns an empty text into {} when parsing, but here it fails to parse and the old
  // value stays.
  document.SetObjectProperty("a", "");
  EXPECT_EQ(document.GetPropertyJson("a"), R"({"b":[true,null]})") << "an empty text is not replaced by {}";
  // The value is parsed but not required to be an object, despite the method's name.
  document.SetObjectProperty("a", "7");
  EXPECT_EQ(document.TypeOf("a"), kJsonNumber);
}

TEST(JsonDocument, Numbers) {
  JsonDocument document;
  document.SetNumberProperty("half", 0.5);
  document.SetNumberProperty("neg", -12);
  document.SetNumberProperty("huge", 1.5e300);
  // One third has no finite binary or decimal form, so the equality below holds only if the text
  // carries enough digits, here 0.3333333333333333, to name the same double again.
  document.SetNumberProperty("third", 1.0 / 3);
  EXPECT_EQ(document.GetNumber("half"), 0.5);
  EXPECT_EQ(document.GetNumber("neg"), -12);
  EXPECT_EQ(document.GetNumber("huge"), 1.5e300);
  EXPECT_EQ(document.GetNumber("third"), 1.0 / 3) << "the number text reads back exactly";
  EXPECT_EQ(document.GetValue("neg"), "-12");
  EXPECT_EQ(document.GetValue("huge"), "1.5e+300");
  EXPECT_EQ(document.ToJson(), R"({"half":0.5,"neg":-12,"huge":1.5e+300,"third":0.3333333333333333})");
  document.SetProperty("numeric", "12");
  document.SetProperty("word", "abc");
  // Numeric strings are converted. Text that is no number, a missing member and a failed path all
  // give 0, so a real 0 cannot be told from them.
  EXPECT_EQ(document.GetNumber("numeric"), 12);
  EXPECT_EQ(document.GetNumber("word"), 0);
  EXPECT_EQ(document.GetNumber("missing"), 0);
  EXPECT_EQ(document.GetNumber("missing.deeper"), 0);
}

TEST(JsonDocument, AppendReplacesANonArrayTarget) {
  JsonDocument document;
  // An empty or omitted path means the root. The value is stored as a string unless the third
  // argument asks for parsing, which is why "2" keeps its quotes further down.
  document.Append("first");
  EXPECT_EQ(document.ToJson(), R"(["first"])") << "an object root becomes a one-element array";
  document.Append(R"({"a":1})", "", true);
  document.Append("2", {}, false);
  EXPECT_EQ(document.ToJson(), R"(["first",{"a":1},"2"])");
  EXPECT_EQ(document.Count(), 3);

  JsonDocument members;
  ASSERT_TRUE(members.Parse(R"({"list":[1],"o":{"x":1}})"));
  members.Append("2", "list", true);
  members.Append("new", "fresh");
  // Appending to something other than an array discards it: {"x":1} is lost and o becomes ["y"]. A
  // missing target such as "fresh" is created.
  members.Append("y", "o");
  EXPECT_EQ(members.ToJson(), R"({"list":[1,2],"o":["y"],"fresh":["new"]})");
  members.SetProperty("s", "text");
  members.Append("{broken", "s", true);
  EXPECT_EQ(members.GetValue("s", true), "[]") << "the target is replaced before the value fails to parse";
}

TEST(JsonDocument, Elements) {
  JsonDocument document;
  ASSERT_TRUE(document.Parse(R"(["a",{"b":2},[3],null])"));
  EXPECT_EQ(document.GetElement(0), "a");
  EXPECT_EQ(document.GetElement(1, "", true), R"({"b":2})");
  EXPECT_EQ(document.GetElement(9), "");
  document.SetElement(0, "x\"y");
  document.SetElement(3, "[4,5]", true);
  // Writing past the end of four elements grows the array to six; the skipped index 4 is a gap
  // that prints as null.
  document.SetElement(5, "far");
  EXPECT_EQ(document.ToJson(), R"(["x\"y",{"b":2},[3],[4,5],null,"far"])");
  // Removal closes the gap, so later elements move down by one and indexes held by a caller go
  // stale. An index past the end removes nothing.
  document.RemoveElement(1);
  document.RemoveElement(99);
  EXPECT_EQ(document.ToJson(), R"(["x\"y",[3],[4,5],null,"far"])");

  JsonDocument members;
  ASSERT_TRUE(members.Parse(R"({"list":[10,{"k":"v"}]})"));
  EXPECT_EQ(members.GetElement(0, "list"), "10");
  EXPECT_EQ(members.GetElement(1, "list", true), R"({"k":"v"})");
  // Unlike a copied JsonDocument, which shares its engine, this holds a separate value, so edits
  // do not reach the array. An index past the end gives a null root.
  JsonDocument element = members.GetElementDocument(1, "list");
  EXPECT_EQ(element.ToJson(), R"({"k":"v"})");
  element.SetProperty("k", "changed");
  EXPECT_EQ(members.GetValue("list[1].k"), "v") << "an element document is independent";
  EXPECT_EQ(members.GetElementDocument(5, "list").ToJson(), "null");
}

TEST(JsonDocument, RemoveAtPath) {
  struct Case {
    Text path, json;
  };
  // The text before the first bracket names the array and the number inside is the index. An index
  // that is no number counts as 0, so "list[x]" removes the first element instead of failing.
  const Case cases[] = {
      {"list[1]", R"({"list":[1,3],"other":[7]})"},
      {"list[0]", R"({"list":[2,3],"other":[7]})"},
      {"list[1][0]", R"({"list":[1,3],"other":[7]})"},  // only the first bracket pair counts
      {"list[x]", R"({"list":[2,3],"other":[7]})"},     // not a number: 0
      {"list[9]", R"({"list":[1,2,3],"other":[7]})"},
      {"list", R"({"list":[1,2,3],"other":[7]})"},      // no "[": nothing changes
      {"other[0]", R"({"list":[1,2,3],"other":[]})"},
  };
  for (const auto& c : cases) {
    JsonDocument document;
    ASSERT_TRUE(document.Parse(R"({"list":[1,2,3],"other":[7]})"));
    document.RemoveAtPath(c.path);
    EXPECT_EQ(document.ToJson(), c.json) << c.path;
  }
}

TEST(JsonDocument, ResetSetRootClear) {
  struct Case {
    int kind;
    Text json;
  };
  // Only null, object and array reset the document, and null gives {} rather than a null root. Any
  // other kind leaves the content as it was.
  const Case cases[] = {
      {kJsonNull, "{}"},  {kJsonObject, "{}"}, {kJsonArray, "[]"},
      {kJsonString, R"({"a":1})"}, {kJsonBoolean, R"({"a":1})"}, {3, R"({"a":1})"},
  };
  for (const auto& c : cases) {
    JsonDocument document;
    ASSERT_TRUE(document.Parse(R"({"a":1})"));
    document.Reset(c.kind);
    EXPECT_EQ(document.ToJson(), c.json) << c.kind;
  }
  JsonDocument document;
  document.SetRoot("[1,{}]", true);
  EXPECT_EQ(document.TypeOf(), kJsonArray);
  // The same text as two lines above, now without parsing: the root becomes a string, not an
  // array.
  document.SetRoot("[1,{}]");
  EXPECT_EQ(document.ToJson(), R"("[1,{}]")");
  document.Clear();
  EXPECT_EQ(document.ToJson(), "{}");
}

TEST(JsonDocument, HasMember) {
  JsonDocument document = Sample();
  EXPECT_TRUE(document.HasMember("s"));
  EXPECT_TRUE(document.HasMember("f")) << "false is a value";
  EXPECT_TRUE(document.HasMember("o.a"));
  // So HasMember is not a test for the key's presence: z is among the 15 members that Count
  // reports.
  EXPECT_FALSE(document.HasMember("z")) << "null counts as missing";
  EXPECT_FALSE(document.HasMember("missing"));
  EXPECT_FALSE(document.HasMember("missing.deeper"));
}

TEST(JsonDocument, SubDocumentIsIndependent) {
  JsonDocument document = Sample();
  JsonDocument sub = document.GetSubDocument("o");
  EXPECT_EQ(sub.ToJson(), R"({"a":1,"b":"two"})");
  sub.SetProperty("a", "changed");
  EXPECT_EQ(document.GetValue("o.a"), "1");
  EXPECT_EQ(document.GetSubDocument("['arr']").ToJson(), "[1,2,3]");
  // A missing path gives a null root, not an empty object, so check for it before setting members.
  EXPECT_EQ(document.GetSubDocument("missing").ToJson(), "null");
}

TEST(JsonDocument, CopiesShareTheEngineUntilTheyParse) {
  JsonDocument original;
  JsonDocument copy(original);
  // Both handles work on one engine, so a write through either is seen by the other; assignment
  // below shares in the same way.
  copy.SetProperty("seen", "yes");
  EXPECT_EQ(original.GetValue("seen"), "yes");
  JsonDocument assigned;
  assigned = original;
  assigned.SetNumberProperty("n", 1);
  EXPECT_EQ(copy.GetValue("n"), "1");

  // Parse moves only this handle to a new engine. The copy and the assigned document stay on the
  // old one, with the members written through each of them.
  ASSERT_TRUE(original.Parse(R"({"new":true})"));
  EXPECT_EQ(copy.ToJson(), R"({"seen":"yes","n":1})") << "the copy keeps the engine it shared";
  EXPECT_EQ(original.ToJson(), R"({"new":true})");
}

TEST(JsonDocument, DeepNestingFailsToParseAndLeavesTheDocumentUsable) {
  const Text shapes[][2] = {{"[", "]"}, {R"({"a":)", "}"}};
  for (const auto& shape : shapes) {
    Text deep;
    // 10000 levels of arrays, then of objects, must end as an ordinary failed parse and not
    // exhaust the stack. One document serves all the attempts, so each must leave it fit for the
    // next.
    for (int i = 0; i < 10000; ++i) deep += shape[0];
    deep += "1";
    for (int i = 0; i < 10000; ++i) deep += shape[1];
    JsonDocument document;
    EXPECT_FALSE(document.Parse(deep));
    // Here the deep part sits inside a member of an otherwise normal object, so the limit has to
    // hold below the root too.
    EXPECT_FALSE(document.Parse(R"({"aweme_list":)" + deep + "}"));
    EXPECT_EQ(document.ToJson(), "null");
    document.SetRoot(R"({"ok":1})", true);
    EXPECT_EQ(document.GetValue("ok"), "1");
    // Unclosed nesting as well.
    EXPECT_FALSE(document.Parse(Text(100000, '[')));
    ASSERT_TRUE(document.Parse(R"({"after":"deep"})"));
    EXPECT_EQ(document.GetValue("after"), "deep");
  }
  // Moderate nesting is fine and reads back.
  Text nested;
  // 500 nested arrays must pass while 10000 must fail, so a changed depth limit has to stay
  // between the two. ToJson has to get through the same depth as the parser.
  for (int i = 0; i < 500; ++i) nested += "[";
  for (int i = 0; i < 500; ++i) nested += "]";
  JsonDocument document;
  ASSERT_TRUE(document.Parse(nested));
  EXPECT_EQ(document.ToJson(), nested);
}

TEST(JsonDocument, FiftyMegabyteString) {
  // 50 << 20 is 52428800 bytes. Only sizes are compared below, so a failure does not print the
  // whole string.
  const Text big(50 << 20, 'x');
  JsonDocument document;
  ASSERT_TRUE(document.Parse("{\"big\":\"" + big + "\",\"after\":1}"));
  // Reading the member behind the large string shows that the parser got past it and did not cut
  // the text short.
  EXPECT_EQ(document.GetValue("after"), "1");
  EXPECT_EQ(document.GetValue("big").size(), big.size());
  // Storing takes another way in than parsing, so the large value is tried through both, and read
  // back by a dot path and a bracket path.
  document.SetProperty("copy", big);
  EXPECT_EQ(document.GetValue("['copy']").size(), big.size());
}

}  // namespace
}  // namespace tavrimo

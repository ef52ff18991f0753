// The file-name template: what it expands to, whatever the fields hold, and which templates are refused.
#include "naming/name_template.h"

#include <gtest/gtest.h>

#include <ctime>
#include <iterator>
#include <utility>

#include "fixtures/file_contents.h"
#include "naming/file_naming.h"
#include "settings/download_settings.h"
#include "util/text_utils.h"

namespace tavrimo {
namespace {

// Feeds templates and field values to ExpandNameTemplate and NameTemplateProblem and compares the
// paths and messages with literals. Fields() supplies one fixed set of values, and the With
// helpers change a single one, so a row shows just what differs. Expansion gives a usable path
// even for templates that NameTemplateProblem refuses, so the two are tested apart. Other tests
// tie the default template to FileTitle, the field list to both functions and to the README, and
// PostDate to the C library's local date.
Text Repeat(const Text& piece, int times) {
  Text out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// The values are given by position: title, id, date, author, row number, mix, source. Most are
// text, so a changed member order could still compile and fill the wrong fields. They all differ,
// which makes such a swap show up in the expected paths.
NameFields Fields() { return NameFields{"标题", "7301", "20240315", "作者", 4, "合集", "来源"}; }

NameFields WithAuthor(const Text& author) {
  NameFields fields = Fields();
  fields.author = author;
  return fields;
}

NameFields WithMix(const Text& mix) {
  NameFields fields = Fields();
  fields.mix = mix;
  return fields;
}

NameFields WithSource(const Text& source) {
  NameFields fields = Fields();
  fields.source = source;
  return fields;
}

NameFields WithTitle(const Text& title) {
  NameFields fields = Fields();
  fields.title = title;
  return fields;
}

TEST(ExpandNameTemplate, Paths) {
  struct Case {
    const char* what;
    Text nameTemplate;
    NameFields fields;
    Text expected;
  };
  NameFields noId = Fields();
  noId.id = "";
  // Values are cleaned as part of their path level, after filling in: "COM{n}" becomes "COM4" and
  // only then the reserved "COM4_". A level left empty becomes "_", while a blank title gets a
  // placeholder ending in the row number, here 4. A folder of 100 "长" is 300 bytes and is cut to
  // 85 characters, exactly 255 bytes.
  const Case cases[] = {
      {"default", "{title}", Fields(), "标题"},
      {"default, blank title", "{title}", WithTitle(" \n. "), "标题为空白,请自己手动修改标题4"},
      {"author folder, dated name", "{author}/{date}_{title}", Fields(), "作者/20240315_标题"},
      {"id and row number", "{id}-{n}", Fields(), "7301-4"},
      {"literal folder", "视频/{title}", Fields(), "视频/标题"},
      {"blank title inside a name", "{date}_{title}", WithTitle(""), "20240315_标题为空白,请自己手动修改标题4"},
      {"newline in the title", "{title}", WithTitle("a\nb"), "a b"},
      {"author climbing out", "{author}/{title}", WithAuthor("../../x"), "x/标题"},
      {"author adding a level", "{author}/{title}", WithAuthor("a/b"), "ab/标题"},
      {"author dot dot", "{author}/{title}", WithAuthor(".."), "_/标题"},
      {"author empty", "{author}/{title}", WithAuthor(""), "_/标题"},
      {"author reserved", "{author}/{title}", WithAuthor("CON"), "CON_/标题"},
      {"author with trailing dot", "{author}/{title}", WithAuthor("ab."), "ab/标题"},
      {"author with backslash", "{author}/{title}", WithAuthor("..\\..\\x"), "x/标题"},
      {"reserved made by joining", "COM{n}", Fields(), "COM4_"},
      {"empty id alone", "{id}", noId, "_"},
      {"long author folder cut", "{author}/{title}", WithAuthor(Repeat("长", 100)), Repeat("长", 85) + "/标题"},
      {"mix folder", "{mix}/{title}", Fields(), "合集/标题"},
      {"mix empty", "{mix}/{title}", WithMix(""), "_/标题"},
      {"mix empty inside a name", "{mix}_{title}", WithMix(""), "_标题"},
      {"mix climbing out", "{mix}/{title}", WithMix("../x"), "x/标题"},
      {"mix dot", "{mix}/{title}", WithMix("."), "_/标题"},
      {"mix adding a level", "{mix}/{title}", WithMix("a/b"), "ab/标题"},
      {"source folder", "{source}/{title}", Fields(), "来源/标题"},
      {"source of likes", "{source}/{title}", WithSource("喜欢"), "喜欢/标题"},
      {"source of collections", "{source}/{title}", WithSource("收藏"), "收藏/标题"},
      {"source empty", "{source}/{title}", WithSource(""), "_/标题"},
      {"source dot dot", "{source}/{title}", WithSource(".."), "_/标题"},
      {"source and mix levels", "{source}/{mix}/{n}_{title}", Fields(), "来源/合集/4_标题"},
      {"source and mix both empty", "{source}{mix}/{title}", [] {
         // WithMix empties one field, and the level "{source}{mix}" comes out empty only if both
         // are, so the second is cleared here.
         NameFields fields = WithMix("");
         fields.source = "";
         return fields;
       }(), "_/标题"},
      {"long mix folder cut", "{mix}/{title}", WithMix(Repeat("长", 100)), Repeat("长", 85) + "/标题"},
      {"long title left for the writer", "{title}", WithTitle(Repeat("长", 100)), Repeat("长", 100)},
      // Refused templates still give a path inside the folder.
      {"leading slash", "/{title}", Fields(), "_/标题"},
      {"dot dot component", "../{title}", Fields(), "_/标题"},
      {"unknown field", "{foo}/{title}", Fields(), "{foo}/标题"},
      {"unpaired brace", "{title", Fields(), "{title"},
      {"backslash", "a\\{title}", Fields(), "a标题"},
  };
  for (const auto& c : cases) {
    const Text path = ExpandNameTemplate(c.nameTemplate, c.fields);
    EXPECT_EQ(path, c.expected) << c.what;
    // Exactly as many levels as the template has, each a real name that fits.
    const std::vector<Text> components = SplitText(path, "/");
    // Levels are counted on the template before filling in, so an author "a/b" must not add one.
    // "/{title}" counts as two, an empty piece and the title, matching "_/标题".
    ASSERT_EQ(components.size(), SplitText(c.nameTemplate, "/").size()) << c.what;
    for (std::size_t i = 0; i < components.size(); ++i) {
      EXPECT_NE(components[i], "") << c.what;
      EXPECT_NE(components[i], ".") << c.what;
      EXPECT_NE(components[i], "..") << c.what;
      // The last level is exempt because its suffix is not known yet: the title of 100 "长" stays
      // at 300 bytes here.
      if (i + 1 < components.size()) {
        EXPECT_LE(components[i].size(), kMaxFileNameBytes) << c.what;
      }
    }
  }
}

TEST(ExpandNameTemplate, DefaultTemplateNamesAsFileTitle) {
  const Text titles[] = {"我的视频 #日常", "",        "   ", "..",     ".隐藏",          "a/b:c",
                         "a\tb",           "con.txt", "🎉",   "ab\xFF", Repeat("长", 100)};
  for (const Text& title : titles) {
    // The row number enters the placeholder for blank titles, so two different rows catch a number
    // that is fixed or dropped.
    for (int row : {1, 12}) {
      NameFields fields = Fields();
      fields.title = title;
      fields.rowNumber = row;
      // The two functions are compared with each other and not with literals, so a change to title
      // cleaning has to reach both.
      EXPECT_EQ(ExpandNameTemplate(kDefaultNameTemplate, fields), FileTitle(title, row)) << title;
    }
  }
}

TEST(NameTemplateProblem, Templates) {
  struct Case {
    Text nameTemplate;
    Text expected;
  };
  // An empty expected text means the template is accepted. Field names are case-sensitive, so
  // "{Mix}" is unknown. The message about dots is for a level that is exactly "." or ".."; "?" and
  // "... " instead count as empty, since cleaning leaves nothing of them. Likewise "\n" is not an
  // empty template but a level with an empty name.
  const Case cases[] = {
      {"{title}", ""},
      {"{author}/{date}_{title}", ""},
      {"{id}{n}", ""},
      {"视频/{author}/{title}", ""},
      {"{author}/x", ""},  // an empty author becomes "_"
      {"{source}/{mix}/{title}", ""},
      {"{mix}", ""},
      {"{source}_{n}", ""},
      {"{Mix}", "未知字段: {Mix}"},
      {"{sources}", "未知字段: {sources}"},
      {"CON", ""},         // cleaned to a usable name
      {"", "命名模板为空"},
      {"{foo}", "未知字段: {foo}"},
      {"{title}_{Title}", "未知字段: {Title}"},
      {"{}", "未知字段: {}"},
      {"{title", "命名模板的花括号不成对"},
      {"title}", "命名模板的花括号不成对"},
      {"{{title}}", "命名模板的花括号不成对"},
      {"{ti{tle}", "命名模板的花括号不成对"},
      {"../{title}", "命名模板不能含有 . 或 .. 这一级"},
      {"a/./{title}", "命名模板不能含有 . 或 .. 这一级"},
      {"{title}/..", "命名模板不能含有 . 或 .. 这一级"},
      {"/{title}", "命名模板不能以 / 开头"},
      {"a\\{title}", "命名模板不能含有 \\"},
      {"{title}/", "命名模板有一级名字为空"},
      {"a//{title}", "命名模板有一级名字为空"},
      {"?/{title}", "命名模板有一级名字为空"},
      {"... /{title}", "命名模板有一级名字为空"},
      {"\n", "命名模板有一级名字为空"},
  };
  for (const auto& c : cases) EXPECT_EQ(NameTemplateProblem(c.nameTemplate), c.expected) << c.nameTemplate;
}

// The listed fields are exactly those a template takes and fills in.
TEST(NameTemplateFields, ListedFieldsAreTakenAndFilled) {
  EXPECT_EQ(NameTemplateFieldList(), "{title} {id} {date} {author} {mix} {source} {n}");
  const std::pair<Text, Text> filled[] = {{"title", "标题"}, {"id", "7301"},   {"date", "20240315"}, {"author", "作者"},
                                          {"mix", "合集"},   {"source", "来源"}, {"n", "4"}};
  // This has to stop the test on a mismatch, because the loop below indexes kNameTemplateFields by
  // the length of the other array and could read past its end.
  ASSERT_EQ(std::size(filled), std::size(kNameTemplateFields));
  for (std::size_t i = 0; i < std::size(filled); ++i) {
    const Text field = "{" + Text(kNameTemplateFields[i]) + "}";
    // Compared by position, so the order of the fields is fixed as well as their names.
    EXPECT_EQ(kNameTemplateFields[i], filled[i].first);
    EXPECT_EQ(NameTemplateProblem(field), "") << field;
    EXPECT_EQ(ExpandNameTemplate("x/" + field, Fields()), "x/" + filled[i].second) << field;
  }
}

// The README explains every field the template takes, each as "`{field}` (what it gives)".
TEST(NameTemplateFields, ReadmeExplainsEveryField) {
  const std::string readme = fixtures::FileContents(TAVRIMO_README);
  ASSERT_FALSE(readme.empty()) << TAVRIMO_README;
  for (const char* field : kNameTemplateFields) {
    // For "mix" the text sought is "`{mix}` (". The explanation after the bracket is not checked,
    // but a change to this punctuation in the README fails the test.
    const std::string explained = "`{" + std::string(field) + "}` (";
    EXPECT_NE(readme.find(explained), std::string::npos) << explained;
  }
}

// A post's {date} is its day in local time, as the C library writes it; unknown times give nothing.
TEST(PostDate, LocalDayOrNothing) {
  // Several of these lie at a UTC day's edge, where a date taken in UTC instead of local time
  // would differ: 1735689599 is the last second of 2024 in UTC but already 1 January 2025 in zones
  // east of it.
  const std::int64_t times[] = {1, 86399, 86400, 951782400 /* 2000-02-29 UTC */, 1710460800, 1735689599, 4102444800};
  for (const std::int64_t time : times) {
    const std::time_t when = static_cast<std::time_t>(time);
    std::tm local{};
    // The expected day is worked out in the zone of the machine running the test, so no zone has
    // to be set.
    ASSERT_NE(::localtime_r(&when, &local), nullptr);
    char expected[16];
    // Eight is four digits of year and two each for month and day; strftime does not count the
    // closing null.
    ASSERT_EQ(std::strftime(expected, sizeof expected, "%Y%m%d", &local), 8u);
    EXPECT_EQ(PostDate(time), expected) << time;
  }
  EXPECT_EQ(PostDate(0), "");
  EXPECT_EQ(PostDate(-5), "");
  // This many seconds is over 12,000 years, so the year would need five digits and break the
  // eight-digit form.
  EXPECT_EQ(PostDate(400000000000), "");  // past the year 9999
}

}  // namespace
}  // namespace tavrimo

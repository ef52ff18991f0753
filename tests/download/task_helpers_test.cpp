// Title cleaning and the directory test of the download task.
#include "download/task_helpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace tavrimo {
namespace {

// Checks two helpers against fixed expectations: a table of calls for the text replacement, and
// real entries in the temporary folder for the directory test. Each table row is one call with its
// expected text, and a row that fails does not stop the rows after it. The directory test builds
// its own folder, file and link first, and removes them at the end.
TEST(ReplacePairs, Cases) {
  struct Case {
    Text text;
    // An empty optional stands for an argument left out. Positions count from 1: start 3 on "xxxx"
    // leaves two characters and gives "xxyy".
    std::optional<int> count, start;
    std::optional<bool> matchCase;
    std::vector<ReplacePair> pairs;
    Text expected;
  };
  const std::vector<ReplacePair> firstFive = {{"\\", ""}, {"/", ""}, {":", ""}, {"*", ""}, {"?", ""}};
  const std::vector<ReplacePair> lastFour = {{"\"", ""}, {">", ""}, {"<", ""}, {"|", ""}};
  const Case cases[] = {
      {"a/b:c*d?e", {}, {}, {}, firstFive, "abcde"},
      {"\\/:*?", {}, {}, {}, firstFive, ""},
      {"say \"hi\" <x> | y", {}, {}, {}, lastFour, "say hi x  y"},
      {"标题/中文?", {}, {}, {}, firstFive, "标题中文"},
      {"aXaxa", {}, {}, {}, {{"x", "-"}}, "a-a-a"},          // case ignored by default
      {"aXaxa", {}, {}, true, {{"x", "-"}}, "aXa-a"},
      {"xxxx", 2, {}, {}, {{"x", "y"}}, "yyxx"},
      {"xxxx", 0, {}, {}, {{"x", "y"}}, "xxxx"},
      {"xxxx", -1, {}, {}, {{"x", "y"}}, "yyyy"},
      {"xxxx", {}, 3, {}, {{"x", "y"}}, "xxyy"},            // from position 3, the beginning kept
      {"xxxx", {}, 0, {}, {{"x", "y"}}, "yyyy"},
      {"abc", {}, {}, {}, {{"", "z"}}, "abc"},              // a missing pair changes nothing
      {"aaa", {}, {}, {}, {{"a", "aa"}}, "aaaaaa"},         // no rescanning of replacements
      {"ab", {}, {}, {}, {{"a", "b"}, {"b", "c"}}, "cc"},   // later pairs see earlier results
      {"", {}, {}, {}, firstFive, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReplacePairs(c.text, c.count, c.start, c.matchCase, c.pairs), c.expected) << c.text;
  }
}

TEST(IsDirectory, OnlyExistingDirectories) {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("tavrimo_isdir_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "file.txt") << "x";
  // The link lies beside the folder, not in it, so it is removed by itself at the end; remove_all
  // on the folder would leave it behind.
  fs::create_directory_symlink(dir, dir.string() + "_link");
  EXPECT_TRUE(IsDirectory(dir.string()));
  EXPECT_TRUE(IsDirectory(dir.string() + "_link"));
  EXPECT_FALSE(IsDirectory((dir / "file.txt").string()));
  EXPECT_FALSE(IsDirectory((dir / "missing").string()));
  EXPECT_FALSE(IsDirectory(""));
  fs::remove(dir.string() + "_link");
  fs::remove_all(dir);
}

}  // namespace
}  // namespace tavrimo

// The rules of one file name: the fitting to the file system and the title rule.
#include "naming/file_naming.h"

#include <gtest/gtest.h>

namespace tavrimo {
namespace {

TEST(FitFileName, CutsAtCharacterBoundaries) {
  struct Case {
    Text title, suffix;
    std::size_t expectedSize;
  };
  Text wide;
  for (int i = 0; i < 100; ++i) wide += "长";  // 300 bytes
  const Case cases[] = {
      {"short", ".mp4", 9},
      {Text(251, 'a'), ".mp4", 255},
      {Text(252, 'a'), ".mp4", 255},
      {wide, ".mp4", 253},        // 83 characters fit: 249 bytes + 4
      {wide, " (12).mp4", 255},   // 82 characters: 246 bytes + 9
      {"", ".mp4", 4},
  };
  for (const auto& c : cases) {
    Text name = FitFileName(c.title, c.suffix);
    EXPECT_EQ(name.size(), c.expectedSize) << c.title.size();
    EXPECT_EQ(name.substr(name.size() - c.suffix.size()), c.suffix);
    EXPECT_EQ(c.title.compare(0, name.size() - c.suffix.size(), name, 0, name.size() - c.suffix.size()), 0);
  }
}

// A title keeps its cleaned name; one that cleans away to nothing gets the blank-title text and its row's number.
TEST(FileTitle, BlankTitlesGetTheTextAndTheirRow) {
  struct Case {
    Text title;
    int row;
    Text expected;
  };
  const Case cases[] = {
      {"猫 的 视频", 1, "猫 的 视频"},
      {"a/b:c", 2, "abc"},
      {"", 3, Text(kBlankTitleNote) + "3"},
      {" . ", 12, Text(kBlankTitleNote) + "12"},
      {"?*:", 4, "标题为空白,请自己手动修改标题4"},
  };
  for (const Case& c : cases) EXPECT_EQ(FileTitle(c.title, c.row), c.expected) << c.title;
}

}  // namespace
}  // namespace tavrimo

// Checking the settings before they are kept: the template, the number of downloads at once, and a folder that
// must be written.
#include "settings/settings_check.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace tavrimo {
namespace {

namespace fs = std::filesystem;

class DownloadSettingsProblemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("tavrimo_settings_" + std::to_string(::getpid()));
    fs::create_directories(root_);
    std::ofstream(root_ / "file") << "x";
  }
  void TearDown() override { fs::remove_all(root_); }

  DownloadSettings WithFolder(const Text& folder) const {
    DownloadSettings settings;
    settings.folder = folder;
    return settings;
  }

  fs::path root_;
};

TEST_F(DownloadSettingsProblemTest, Folders) {
  struct Case {
    const char* what;
    Text folder;
    bool usable;
  };
  const Case cases[] = {
      {"the program's own", "", true},
      {"existing", root_.string(), true},
      {"missing, created", (root_ / "new" / "deeper").string(), true},
      {"a file in the way", (root_ / "file").string(), false},
      {"below a file", (root_ / "file" / "sub").string(), false},
      {"a folder that takes no files", "/proc", false},
      {"missing where nothing can be made", "/proc/tavrimo_settings_missing", false},
  };
  for (const auto& c : cases) {
    const Text problem = DownloadSettingsProblem(WithFolder(c.folder));
    EXPECT_EQ(problem, c.usable ? Text() : "无法写入下载文件夹: " + c.folder) << c.what;
    if (c.usable && !c.folder.empty()) {
      EXPECT_TRUE(fs::is_directory(c.folder)) << c.what;
    }
  }
}

TEST_F(DownloadSettingsProblemTest, TemplateAndDownloadsAtOnce) {
  struct Case {
    Text nameTemplate;
    int simultaneous;
    Text expected;
  };
  const Case cases[] = {
      {kDefaultNameTemplate, 1, ""},
      {kDefaultNameTemplate, kMostSimultaneousDownloads, ""},
      {"{author}/{title}", kDefaultSimultaneousDownloads, ""},
      {"{source}/{mix}_{title}", kDefaultSimultaneousDownloads, ""},
      {"{mix}/{source}", kDefaultSimultaneousDownloads, ""},
      {kDefaultNameTemplate, 0, "同时下载数须在 1 到 8 之间"},
      {kDefaultNameTemplate, kMostSimultaneousDownloads + 1, "同时下载数须在 1 到 8 之间"},
      {kDefaultNameTemplate, -3, "同时下载数须在 1 到 8 之间"},
      {"{foo}", kDefaultSimultaneousDownloads, "未知字段: {foo}"},
      {"../{title}", kDefaultSimultaneousDownloads, "命名模板不能含有 . 或 .. 这一级"},
  };
  for (const auto& c : cases) {
    DownloadSettings settings;
    settings.nameTemplate = c.nameTemplate;
    settings.simultaneousDownloads = c.simultaneous;
    EXPECT_EQ(DownloadSettingsProblem(settings), c.expected) << c.nameTemplate << " " << c.simultaneous;
  }
}

TEST_F(DownloadSettingsProblemTest, RefusedSettingsCreateNoFolder) {
  DownloadSettings settings = WithFolder((root_ / "never").string());
  settings.simultaneousDownloads = 0;
  EXPECT_NE(DownloadSettingsProblem(settings), "");
  settings.simultaneousDownloads = 1;
  settings.nameTemplate = "{foo}";
  EXPECT_NE(DownloadSettingsProblem(settings), "");
  EXPECT_FALSE(fs::exists(root_ / "never"));
}

}  // namespace
}  // namespace tavrimo

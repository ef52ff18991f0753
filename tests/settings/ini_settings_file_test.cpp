// The settings file read without Qt gives what QSettings wrote into it, however Qt had to write the text.
#include <gtest/gtest.h>

#include <QSettings>
#include <QString>
#include <filesystem>
#include <fstream>

#include "fixtures/owner_thread_queue.h"
#include "settings/ini_settings_file.h"

namespace tavrimo {
namespace {

// Compares what IniSettingsFile reads with what a real QSettings wrote, then covers a missing
// file, hand-written lines and the default path. Reads go by "group/name" keys and give nullopt
// for a key that is not there, which ReadDownloadSettings turns into a default. The path test
// changes environment variables of the whole process, so nothing else may read them meanwhile.
TEST(IniSettingsFile, ReadsBackEveryTextQSettingsWrote) {
  testing::TemporaryFolder folder;
  const std::string path = folder.Path() + "/tavrimo.conf";
  // Separators, quotes, control characters, outer spaces and non-ASCII text make QSettings quote
  // or escape a value, and a leading "@" is its own mark for variants. "topLevel" has no group,
  // and is read back without one.
  const std::vector<std::pair<std::string, std::string>> values = {
      {"download/folder", "/home/人/视频 下载"},
      {"download/nameTemplate", "{date}_{title}, {id}; x=y"},
      {"download/dayFolder", "false"},
      {"download/simultaneous", "3"},
      {"download/quoted", "say \"hi\"\\ now\ttab\nnew line"},
      {"download/spaces", "  leading and trailing  "},
      {"download/at", "@not a variant"},
      {"download/empty", ""},
      {"browser/window", "hidden"},
      {"topLevel", "值"},
      {"follow/pauseSeconds", "0"},
  };
  {
    QSettings settings(QString::fromStdString(path), QSettings::IniFormat);
    for (const auto& [key, value] : values) {
      settings.setValue(QString::fromStdString(key), QString::fromStdString(value));
    }
    // Set as an int and a bool rather than as strings, yet read back below as the texts "5" and
    // "true".
    settings.setValue(QStringLiteral("download/number"), 5);
    settings.setValue(QStringLiteral("download/flag"), true);
    settings.sync();
    ASSERT_EQ(settings.status(), QSettings::NoError);
  }
  // Built after the block has synced and closed the QSettings, so the whole file is on disk.
  const IniSettingsFile file(path);
  for (const auto& [key, value] : values) {
    const std::optional<Text> read = file.Read(key);
    ASSERT_TRUE(read.has_value()) << key;
    EXPECT_EQ(*read, value) << key;
  }
  EXPECT_EQ(file.Read("download/number"), std::optional<Text>("5"));
  EXPECT_EQ(file.Read("download/flag"), std::optional<Text>("true"));
  EXPECT_EQ(file.Read("download/missing"), std::nullopt);
  EXPECT_EQ(file.Read("folder"), std::nullopt) << "a grouped key read without its group";
}

TEST(IniSettingsFile, AMissingFileHoldsNothingAndTheDefaultsApply) {
  const IniSettingsFile file("/nonexistent/tavrimo.conf");
  EXPECT_EQ(file.Read(kFolderKey), std::nullopt);
  const DownloadSettings settings = ReadDownloadSettings(file);
  EXPECT_EQ(settings.simultaneousDownloads, DownloadSettings{}.simultaneousDownloads);
}

TEST(IniSettingsFile, PassesOverLinesThatAreNoSettings) {
  const std::map<Text, Text> values =
      ParseQtIniText("; a comment\n# another\ngarbage line\n[download]\nfolder = /x \r\n[unclosed\n=novalue\n"
                     "[%U4E0Ba]\nk%20ey=v\n");
  // The space and "\r" after "/x" are dropped. In the group name %U takes four hex digits, so
  // "%U4E0Ba" is U+4E0B followed by a plain "a".
  EXPECT_EQ(values, (std::map<Text, Text>{{"download/folder", "/x"}, {"下a/k ey", "v"}}));
}

TEST(IniSettingsFile, ProgramSettingsFileFollowsXdgConfigHome) {
  const char* before = std::getenv("XDG_CONFIG_HOME");
  // Copied, because setenv may invalidate the pointer that getenv returned.
  const Text saved = before != nullptr ? before : "";
  const char* home = std::getenv("HOME");
  const Text savedHome = home != nullptr ? home : "";
  ::setenv("XDG_CONFIG_HOME", "/tmp/cfg", 1);
  EXPECT_EQ(ProgramSettingsFilePath(), "/tmp/cfg/tavrimo/tavrimo.conf");
  ::setenv("XDG_CONFIG_HOME", "relative", 1);
  ::setenv("HOME", "/home/someone", 1);
  // A relative XDG_CONFIG_HOME is passed over, and the path is built from HOME and ".config".
  EXPECT_EQ(ProgramSettingsFilePath(), "/home/someone/.config/tavrimo/tavrimo.conf");
  if (home != nullptr) ::setenv("HOME", savedHome.c_str(), 1);
  if (before != nullptr) {
    ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  } else {
    ::unsetenv("XDG_CONFIG_HOME");
  }
}

}  // namespace
}  // namespace tavrimo

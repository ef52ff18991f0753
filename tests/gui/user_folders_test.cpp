// Choosing where the program writes: next to a program whose folder can be written, else the user's own folders.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "ui/about_window.h"
#include "ui/user_folders.h"

namespace tavrimo {
namespace {

// procfs refuses new files even to root, so it stands for an installed program's folder in tests run as root.
constexpr char kFolderRefusingFiles[] = "/proc";

// Points HOME at a fresh folder (and drops the XDG overrides) for one test.
class TemporaryHome {
 public:
  TemporaryHome() : oldHome_(qgetenv("HOME")) {
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
      saved_.emplace_back(name, qgetenv(name));
      qunsetenv(name);
    }
    qputenv("HOME", QFile::encodeName(home_.path()));
  }
  ~TemporaryHome() {
    qputenv("HOME", oldHome_);
    for (const auto& [name, value] : saved_) {
      if (!value.isEmpty()) qputenv(name, value);
    }
  }
  QString Path() const { return home_.path(); }

 private:
  QTemporaryDir home_;
  QByteArray oldHome_;
  std::vector<std::pair<const char*, QByteArray>> saved_;
};

TEST(UserFolders, TellsWhetherAFileCanBeCreated) {
  QTemporaryDir writable;
  ASSERT_TRUE(writable.isValid());
  EXPECT_TRUE(CanCreateFileIn(writable.path().toStdString()));
  EXPECT_TRUE(QDir(writable.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty())
      << "the probe file must not stay behind";
  EXPECT_FALSE(CanCreateFileIn(kFolderRefusingFiles));
  EXPECT_FALSE(CanCreateFileIn(writable.filePath(QStringLiteral("missing")).toStdString()));
}

TEST(UserFolders, WritableProgramFolderKeepsEverythingNextToTheProgram) {
  TemporaryHome home;
  QTemporaryDir program;
  ASSERT_TRUE(program.isValid());
  UserFolders folders = ChooseUserFolders(program.path());
  EXPECT_TRUE(folders.portable);
  EXPECT_EQ(folders.downloadBase, program.path().toStdString());
  EXPECT_EQ(folders.skinDirectory, program.path().toStdString());
  EXPECT_FALSE(QDir(home.Path()).exists(QStringLiteral("Videos"))) << "a portable run creates nothing in HOME";
}

TEST(UserFolders, InstalledProgramUsesTheVideosAndDataFoldersAndCreatesThem) {
  struct Case {
    const char* name;
    const char* userDirs;  // contents of ~/.config/user-dirs.dirs; none when null
    const char* videos;    // the videos folder, below HOME
  };
  const Case cases[] = {
      {"default videos folder", nullptr, "Videos"},
      {"videos folder renamed by the desktop", "XDG_VIDEOS_DIR=\"$HOME/Filme\"\n", "Filme"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TemporaryHome home;
    if (c.userDirs != nullptr) {
      ASSERT_TRUE(QDir(home.Path()).mkpath(QStringLiteral(".config")));
      QFile dirs(home.Path() + QStringLiteral("/.config/user-dirs.dirs"));
      ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
      dirs.write(c.userDirs);
    }
    UserFolders folders = ChooseUserFolders(QString::fromLatin1(kFolderRefusingFiles));
    EXPECT_FALSE(folders.portable);
    EXPECT_EQ(folders.downloadBase, (home.Path() + QLatin1Char('/') + QLatin1String(c.videos) +
                                     QStringLiteral("/Tavrimo")).toStdString());
    EXPECT_EQ(folders.skinDirectory,
              (home.Path() + QStringLiteral("/.local/share/") + QCoreApplication::applicationName()).toStdString());
    EXPECT_TRUE(QDir(QString::fromStdString(folders.downloadBase)).exists());
    EXPECT_TRUE(CanCreateFileIn(folders.skinDirectory));
  }
}

TEST(UserFolders, AboutWindowTellsTheDownloadFolderOnHover) {
  AboutWindow about;
  const QString base = QDir::toNativeSeparators(QString::fromStdString(ProgramUserFolders().downloadBase));
  EXPECT_TRUE(about.toolTip().contains(base + QStringLiteral("/<yyyyMMdd>/"))) << about.toolTip().toStdString();
  EXPECT_EQ(ProgramUserFolders().downloadBase, QCoreApplication::applicationDirPath().toStdString())
      << "the test program's folder can be written, so it is a portable run";
}

}  // namespace
}  // namespace tavrimo

// Choosing the folders the program writes to.
#include "ui/user_folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace tavrimo {

bool CanCreateFileIn(const QString& directory) {
  QTemporaryFile probe(QDir(directory).filePath(QStringLiteral(".tavrimo-write-test-XXXXXX")));
  return probe.open();  // removed again when probe goes out of scope
}

UserFolders ChooseUserFolders(const QString& programDirectory) {
  UserFolders folders;
  if (CanCreateFileIn(programDirectory)) {
    folders.downloadBase = programDirectory;
    folders.skinDirectory = programDirectory;
    folders.portable = true;
    return folders;
  }
  const QString videos = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
  folders.downloadBase = QDir(videos).filePath(QString::fromLatin1(kVideosSubfolder));
  folders.skinDirectory = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
  // The download task creates only the day folder itself, so its parent must already exist.
  QDir().mkpath(folders.downloadBase);
  QDir().mkpath(folders.skinDirectory);
  return folders;
}

const UserFolders& ProgramUserFolders() {
  static const UserFolders folders = ChooseUserFolders(QCoreApplication::applicationDirPath());
  return folders;
}

QString DownloadFolderNote(const UserFolders& folders) {
  return QStringLiteral("下载的视频保存在 (downloads go to): %1/<yyyyMMdd>/").arg(QDir::toNativeSeparators(folders.downloadBase));
}

}  // namespace tavrimo

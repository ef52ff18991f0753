// The standard folders of the desktop, handed to the folder policy.
#include "ui/user_folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

namespace tavrimo {

// Feeds the desktop's movie and local data locations into the three-argument ChooseUserFolders,
// which makes the choice, and words the result for the user.
UserFolders ChooseUserFolders(const QString& programDirectory) {
  return ChooseUserFolders(programDirectory.toStdString(),
                           QStandardPaths::writableLocation(QStandardPaths::MoviesLocation).toStdString(),
                           QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation).toStdString());
}

const UserFolders& ProgramUserFolders() {
  // A function static is initialised once, even when several threads make the first call together.
  static const UserFolders folders = ChooseUserFolders(QCoreApplication::applicationDirPath());
  return folders;
}

QString DownloadFolderNote(const UserFolders& folders) {
  // Only %1 is filled in; the date pattern is shown literally.
  return QStringLiteral("下载的视频保存在 (downloads go to): %1/<yyyyMMdd>/")
      .arg(QDir::toNativeSeparators(QString::fromStdString(folders.downloadBase)));
}

}  // namespace tavrimo

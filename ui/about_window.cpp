// The About window's design.
#include "ui/about_window.h"

#include <QGroupBox>
#include <QLabel>
#include <QPixmap>

#include "ui/about_text.h"
#include "ui/transparent_label.h"
#include "ui/user_folders.h"
#include "ui/window_placement.h"

namespace tavrimo {
namespace {

// Builds the About dialog from fixed positions: a group box that holds the description between two
// pictures. The description comes from AboutDescriptionText, and the tooltip names the download
// folder. Every widget gets a parent, and Qt deletes children with their parent, so nothing is
// deleted by hand.
QLabel* PictureBox(const char* name, const char* resource, const QRect& place, QWidget* parent) {
  auto* box = new QLabel(parent);
  box->setObjectName(QString::fromUtf8(name));
  box->setGeometry(place);
  box->setPixmap(QPixmap(QString::fromUtf8(resource)));
  // Stretches the picture to the box, whatever size the resource has.
  box->setScaledContents(true);
  return box;
}

}  // namespace

const QRect AboutWindow::kDesign(50, 50, 552, 248);

AboutWindow::AboutWindow(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("AboutWindow"));
  setWindowTitle(QString::fromUtf8(kCaption));
  PlaceAtDesign(this, kDesign);

  notesGroup_ = new QGroupBox(QStringLiteral("说明"), this);
  notesGroup_->setObjectName(QStringLiteral("分组框1"));
  notesGroup_->setGeometry(4, 1, 540, 221);

  // Positions from here on count from the corner of the group box, which is the parent, not from
  // the window.
  PictureBox("图片框2", ":/about/wechat.png", QRect(6, 40, 140, 140), notesGroup_);
  description_ = new TransparentLabel(QString::fromStdString(AboutDescriptionText()), notesGroup_);
  description_->setObjectName(QStringLiteral("透明标签1"));
  description_->setGeometry(159, 11, 224, 202);
  PictureBox("图片框1", ":/about/alipay.png", QRect(392, 40, 140, 140), notesGroup_);
  // The description lines are fixed; the folder the downloads actually go to is told on hover instead.
  setToolTip(DownloadFolderNote(ProgramUserFolders()));
}

}  // namespace tavrimo

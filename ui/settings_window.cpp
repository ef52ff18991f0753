// The settings window's controls and its check before closing.
#include "ui/settings_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <utility>

#include "naming/name_template.h"
#include "ui/follow_settings_group.h"

namespace tavrimo {
namespace {

// Pairs an enum value with the text its combo box row shows; the value travels as item data, so
// the text can change without touching what is saved.
struct QualityChoice {
  VideoQuality quality;
  const char* name;
};
// The order here is the order of the rows in the box. The first entry is also the one Show falls
// back to when the settings hold a value that is not listed.
constexpr QualityChoice kQualities[] = {
    {VideoQuality::kBestH264, "最高(H.264)"},
    {VideoQuality::kBestAny, "最高(含H.265)"},
    {VideoQuality::kStandard, "标准"},
};

struct BrowserChoice {
  BrowserWindow window;
  const char* name;
};
// As with the qualities, the first entry doubles as the fallback in Show, so the default has to
// stay on top.
constexpr BrowserChoice kBrowserChoices[] = {
    {BrowserWindow::kHidden, "隐藏（默认）"},
    {BrowserWindow::kShown, "显示窗口"},
};

// Both directions treat the program's text as UTF-8, which is what Qt's std::string conversions
// assume, so Chinese folder names survive the round trip.
QString FromText(const Text& text) { return QString::fromStdString(text); }
Text ToText(const QString& text) { return text.toStdString(); }

}  // namespace

// Builds every control first and fills in the values last. Widgets are created with a Qt parent,
// which deletes them with the window; the layouts made without one get theirs when they are added
// to the form or the outer layout.
SettingsWindow::SettingsWindow(const DownloadSettings& settings, const QString& defaultFolder, Validator validator,
                               QWidget* parent)
    : QDialog(parent), validator_(std::move(validator)) {
  setObjectName(QStringLiteral("SettingsWindow"));
  setWindowTitle(QString::fromUtf8(kCaption));

  folderEdit_ = new QLineEdit(this);
  // The default folder appears only as placeholder text. Settings() therefore returns an empty
  // folder while the field is empty, and Browse() reads the placeholder back as its starting
  // point.
  folderEdit_->setPlaceholderText(QDir::toNativeSeparators(defaultFolder));
  folderEdit_->setMinimumWidth(320);
  browseButton_ = new QPushButton(QStringLiteral("浏览..."), this);
  connect(browseButton_, &QPushButton::clicked, this, [this] { Browse(); });
  auto* folderRow = new QHBoxLayout;
  folderRow->addWidget(folderEdit_, 1);
  folderRow->addWidget(browseButton_);

  nameTemplateEdit_ = new QLineEdit(this);
  nameTemplateEdit_->setPlaceholderText(QString::fromUtf8(kDefaultNameTemplate));
  nameHint_ = new QLabel(
      QStringLiteral("可用 %1，\"/\" 建立子文件夹").arg(QString::fromStdString(NameTemplateFieldList())), this);
  nameHint_->setStyleSheet(QStringLiteral("color: #666;"));
  nameHint_->setWordWrap(true);
  nameHint_->setToolTip(
      QStringLiteral("{mix}: 作品所在合集的名字，不在合集里时为空\n"
                     "{source}: 列表的来源——主页和单个作品为作者名，合集为合集名，我的喜欢为 %1，我的收藏为 %2")
          .arg(QString::fromUtf8(kLikesSourceName), QString::fromUtf8(kCollectionsSourceName)));
  auto* nameColumn = new QVBoxLayout;
  nameColumn->addWidget(nameTemplateEdit_);
  nameColumn->addWidget(nameHint_);

  dayFolderBox_ = new QCheckBox(QStringLiteral("按日期建立子文件夹"), this);
  dayFolderBox_->setToolTip(QStringLiteral("每次下载放进以当天日期命名的文件夹 (yyyyMMdd)，再按文件名模板分下去"));

  simultaneousBox_ = new QSpinBox(this);
  // The spin box clamps whatever Show sets to this range, so a stored 0 would appear, and be read
  // back, as 1.
  simultaneousBox_->setRange(1, kMostSimultaneousDownloads);

  qualityBox_ = new QComboBox(this);
  for (const QualityChoice& choice : kQualities) {
    // The enum is kept as an int in the row's data. Show finds the row by that number and
    // Settings() casts it back, so neither depends on the row's position.
    qualityBox_->addItem(QString::fromUtf8(choice.name), static_cast<int>(choice.quality));
  }

  browserBox_ = new QComboBox(this);
  for (const BrowserChoice& choice : kBrowserChoices) {
    browserBox_->addItem(QString::fromUtf8(choice.name), static_cast<int>(choice.window));
  }
  browserBox_->setToolTip(QStringLiteral("显示窗口：在浏览器自己的窗口里打开主页，验证和登录直接在那里完成"));
  // A running browser keeps the way it was started: the choice applies when the browser starts next.
  browserNote_ = new QLabel(QStringLiteral("下次启动浏览器时生效"), this);
  browserNote_->setStyleSheet(QStringLiteral("color: #666;"));
  auto* browserRow = new QHBoxLayout;
  browserRow->addWidget(browserBox_);
  browserRow->addWidget(browserNote_, 1);

  // What is saved beside each post's media, every one off until the person turns it on.
  extrasGroup_ = new QGroupBox(QStringLiteral("同时保存"), this);
  sidecarBox_ = new QCheckBox(QStringLiteral("作品信息 (<名称>.json)"), extrasGroup_);
  sidecarBox_->setToolTip(
      QStringLiteral("作品的编号、链接、标题、文案、发布时间、类型、作者、话题、点赞评论分享收藏数、音乐和保存的文件"));
  coverBox_ = new QCheckBox(QStringLiteral("封面 (<名称>_cover.jpg)"), extrasGroup_);
  musicBox_ = new QCheckBox(QStringLiteral("音乐 (<名称>_music.mp3)"), extrasGroup_);
  musicBox_->setToolTip(QStringLiteral("没有音乐的作品不保存音乐文件"));
  auto* extrasColumn = new QVBoxLayout(extrasGroup_);
  extrasColumn->addWidget(sidecarBox_);
  extrasColumn->addWidget(coverBox_);
  extrasColumn->addWidget(musicBox_);

  problemLabel_ = new QLabel(this);
  problemLabel_->setObjectName(QStringLiteral("设置问题"));
  problemLabel_->setStyleSheet(QStringLiteral("color: #c00000;"));
  problemLabel_->setWordWrap(true);
  // Hidden until accept() has a problem to report.
  problemLabel_->hide();

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  okButton_ = buttons->button(QDialogButtonBox::Ok);
  okButton_->setText(QStringLiteral("确定"));
  cancelButton_ = buttons->button(QDialogButtonBox::Cancel);
  cancelButton_->setText(QStringLiteral("取消"));
  // accept() is overridden here, so OK goes through the validator first, while Cancel closes
  // without checking or reading the fields.
  connect(buttons, &QDialogButtonBox::accepted, this, &SettingsWindow::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &SettingsWindow::reject);

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("下载文件夹"), folderRow);
  form->addRow(QStringLiteral("文件名模板"), nameColumn);
  form->addRow(QString(), dayFolderBox_);
  form->addRow(QStringLiteral("同时下载数"), simultaneousBox_);
  form->addRow(QStringLiteral("画质"), qualityBox_);
  form->addRow(QStringLiteral("浏览器"), browserRow);
  followGroup_ = new FollowSettingsGroup(this);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(extrasGroup_);
  layout->addWidget(followGroup_);
  layout->addWidget(problemLabel_);
  layout->addWidget(buttons);

  // Has to come after the follow group is created, since Show writes to that group as well as to
  // the controls above.
  Show(settings);
}

void SettingsWindow::Show(const DownloadSettings& settings) {
  folderEdit_->setText(FromText(settings.folder));
  nameTemplateEdit_->setText(FromText(settings.nameTemplate));
  dayFolderBox_->setChecked(settings.dayFolder);
  simultaneousBox_->setValue(settings.simultaneousDownloads);
  // findData gives -1 for a value that has no row; selecting row 0 instead keeps the box from
  // going blank, which Settings() would read as 0.
  const int quality = qualityBox_->findData(static_cast<int>(settings.quality));
  qualityBox_->setCurrentIndex(quality < 0 ? 0 : quality);
  const int browser = browserBox_->findData(static_cast<int>(settings.browserWindow));
  browserBox_->setCurrentIndex(browser < 0 ? 0 : browser);
  sidecarBox_->setChecked(settings.extras.sidecar);
  coverBox_->setChecked(settings.extras.cover);
  musicBox_->setChecked(settings.extras.music);
  // DownloadSettings carries only the first two of the group's values. The schedule and the tray
  // state are read from the group and handed straight back, so that showing download settings does
  // not replace them.
  followGroup_->Show(settings.redownloadDeletedOnSync, settings.syncPauseSeconds, followGroup_->Schedule(),
                     followGroup_->CloseToTrayBox()->isEnabled());
}

// The counterpart of the last step in Show: the schedule and tray state are new, while the
// redownload choice and the pause are passed back as they stand in the controls, edits included.
void SettingsWindow::ShowSchedule(const ScheduleSettings& schedule, bool trayAvailable) {
  followGroup_->Show(followGroup_->RedownloadDeleted(), followGroup_->PauseSeconds(), schedule, trayAvailable);
}

ScheduleSettings SettingsWindow::Schedule() const { return followGroup_->Schedule(); }

// Reads the controls as they are at this moment, without validating; accept() hands the result to
// the validator. The schedule is not part of it and is read through Schedule().
DownloadSettings SettingsWindow::Settings() const {
  DownloadSettings settings;
  // Spaces around the path are dropped, so a field holding only spaces counts as empty.
  settings.folder = ToText(folderEdit_->text().trimmed());
  // An empty field shows the default template in grey, and means it.
  const QString nameTemplate = nameTemplateEdit_->text();
  settings.nameTemplate = nameTemplate.isEmpty() ? Text(kDefaultNameTemplate) : ToText(nameTemplate);
  settings.dayFolder = dayFolderBox_->isChecked();
  settings.simultaneousDownloads = simultaneousBox_->value();
  settings.quality = static_cast<VideoQuality>(qualityBox_->currentData().toInt());
  settings.browserWindow = static_cast<BrowserWindow>(browserBox_->currentData().toInt());
  // Filled by position: sidecar, cover, music. All three are bools, so a changed order would still
  // compile and silently swap the choices.
  settings.extras = {sidecarBox_->isChecked(), coverBox_->isChecked(), musicBox_->isChecked()};
  settings.redownloadDeletedOnSync = followGroup_->RedownloadDeleted();
  settings.syncPauseSeconds = followGroup_->PauseSeconds();
  return settings;
}

void SettingsWindow::accept() {
  // An empty text means no problem, and so does having no validator at all.
  const Text problem = validator_ ? validator_(Settings()) : Text();
  if (!problem.empty()) {
    problemLabel_->setText(FromText(problem));
    problemLabel_->show();
    // Returning before the base call keeps the window open with everything the person typed, so
    // the value can be corrected and OK pressed again.
    return;
  }
  problemLabel_->hide();
  // The base version closes the dialog with the accepted result; an unqualified call would enter
  // this function again.
  QDialog::accept();
}

// Changes only the text of the folder field; the choice counts once OK passes the check.
void SettingsWindow::Browse() {
  const QString start = folderEdit_->text().isEmpty() ? folderEdit_->placeholderText() : folderEdit_->text();
  const QString chosen = QFileDialog::getExistingDirectory(this, QStringLiteral("选择下载文件夹"), start);
  // The dialog returns an empty string when cancelled, and then the field keeps its text. Qt
  // returns paths with forward slashes, so C:/Videos is shown as C:\Videos on Windows.
  if (!chosen.isEmpty()) folderEdit_->setText(QDir::toNativeSeparators(chosen));
}

}  // namespace tavrimo

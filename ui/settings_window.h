// The settings window (SettingsWindow): where the downloads go, how files are named, how many run at once, which
// quality is saved, whether the browser shows its window, and what is saved beside the media.
#pragma once

#include <QDialog>
#include <functional>

#include "settings/download_settings.h"
#include "settings/schedule_settings.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace tavrimo {

class FollowSettingsGroup;

class SettingsWindow : public QDialog {
  Q_OBJECT

 public:
  static constexpr char kCaption[] = "设置";
  // Why settings cannot be kept, in words; "" when they can.
  using Validator = std::function<Text(const DownloadSettings&)>;

  // Shows settings. An empty folder field shows defaultFolder (where downloads go without a choice) in grey.
  SettingsWindow(const DownloadSettings& settings, const QString& defaultFolder, Validator validator,
                 QWidget* parent = nullptr);

  // The settings as the controls show them now.
  DownloadSettings Settings() const;

  // The following group's schedule and tray settings (the rest of it travels in DownloadSettings).
  void ShowSchedule(const ScheduleSettings& schedule, bool trayAvailable);
  ScheduleSettings Schedule() const;
  FollowSettingsGroup* FollowGroup() const { return followGroup_; }

  // "确定": asks the validator first; a refusal is shown in red in the window, which stays open.
  void accept() override;

  QLineEdit* FolderEdit() const { return folderEdit_; }
  QPushButton* BrowseButton() const { return browseButton_; }
  QLineEdit* NameTemplateEdit() const { return nameTemplateEdit_; }
  QCheckBox* DayFolderBox() const { return dayFolderBox_; }
  QSpinBox* SimultaneousBox() const { return simultaneousBox_; }
  QComboBox* QualityBox() const { return qualityBox_; }
  QComboBox* BrowserBox() const { return browserBox_; }
  QLabel* BrowserNote() const { return browserNote_; }
  QLabel* NameHint() const { return nameHint_; }
  QLabel* ProblemLabel() const { return problemLabel_; }
  // The group of what is saved beside the media.
  QGroupBox* ExtrasGroup() const { return extrasGroup_; }
  QCheckBox* SidecarBox() const { return sidecarBox_; }
  QCheckBox* CoverBox() const { return coverBox_; }
  QCheckBox* MusicBox() const { return musicBox_; }
  QPushButton* OkButton() const { return okButton_; }
  QPushButton* CancelButton() const { return cancelButton_; }

 private:
  void Show(const DownloadSettings& settings);
  void Browse();

  Validator validator_;
  QLineEdit* folderEdit_ = nullptr;
  QPushButton* browseButton_ = nullptr;
  QLineEdit* nameTemplateEdit_ = nullptr;
  QCheckBox* dayFolderBox_ = nullptr;
  QSpinBox* simultaneousBox_ = nullptr;
  QComboBox* qualityBox_ = nullptr;
  QComboBox* browserBox_ = nullptr;
  QLabel* browserNote_ = nullptr;
  QLabel* nameHint_ = nullptr;
  QLabel* problemLabel_ = nullptr;
  QGroupBox* extrasGroup_ = nullptr;
  QCheckBox* sidecarBox_ = nullptr;
  QCheckBox* coverBox_ = nullptr;
  QCheckBox* musicBox_ = nullptr;
  QPushButton* okButton_ = nullptr;
  QPushButton* cancelButton_ = nullptr;
  FollowSettingsGroup* followGroup_ = nullptr;
};

}  // namespace tavrimo

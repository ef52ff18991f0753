// The following group's controls.
#include "ui/follow_settings_group.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>

#include "settings/download_settings.h"

namespace tavrimo {

FollowSettingsGroup::FollowSettingsGroup(QWidget* parent) : QGroupBox(QStringLiteral("关注与同步"), parent) {
  setObjectName(QStringLiteral("关注设置"));
  redownloadBox_ = new QCheckBox(QStringLiteral("同步时重新下载被删除的作品"), this);
  redownloadBox_->setToolTip(QStringLiteral("关闭时，下载过但文件已被删除或移走的作品，同步不再下载"));

  pauseBox_ = new QSpinBox(this);
  pauseBox_->setRange(0, kMostSyncPauseSeconds);
  pauseBox_->setSuffix(QStringLiteral(" 秒"));
  pauseBox_->setToolTip(QStringLiteral("每同步完一个来源后等待的时间（随机增减一半），0 为不等待"));

  autoSyncBox_ = new QCheckBox(QStringLiteral("每隔"), this);
  hoursBox_ = new QSpinBox(this);
  hoursBox_->setRange(1, kMostAutoSyncHours);
  hoursBox_->setSuffix(QStringLiteral(" 小时自动同步"));
  hoursBox_->setEnabled(false);
  connect(autoSyncBox_, &QCheckBox::toggled, hoursBox_, &QSpinBox::setEnabled);
  auto* autoRow = new QHBoxLayout;
  autoRow->addWidget(autoSyncBox_);
  autoRow->addWidget(hoursBox_);
  autoRow->addStretch(1);

  closeToTrayBox_ = new QCheckBox(QStringLiteral("关闭窗口时最小化到托盘"), this);

  auto* form = new QFormLayout(this);
  form->addRow(QString(), redownloadBox_);
  form->addRow(QStringLiteral("来源之间暂停"), pauseBox_);
  form->addRow(QString(), autoRow);
  form->addRow(QString(), closeToTrayBox_);
  Show(false, kDefaultSyncPauseSeconds, ScheduleSettings{}, true);
}

void FollowSettingsGroup::Show(bool redownloadDeleted, int pauseSeconds, const ScheduleSettings& schedule,
                               bool trayAvailable) {
  redownloadBox_->setChecked(redownloadDeleted);
  pauseBox_->setValue(pauseSeconds);
  autoSyncBox_->setChecked(schedule.autoSync);
  hoursBox_->setValue(schedule.autoSyncHours);
  hoursBox_->setEnabled(schedule.autoSync);
  closeToTrayBox_->setChecked(schedule.closeToTray);
  closeToTrayBox_->setEnabled(trayAvailable);
  closeToTrayBox_->setToolTip(trayAvailable ? QString() : QStringLiteral("桌面没有托盘"));
}

bool FollowSettingsGroup::RedownloadDeleted() const { return redownloadBox_->isChecked(); }

int FollowSettingsGroup::PauseSeconds() const { return pauseBox_->value(); }

ScheduleSettings FollowSettingsGroup::Schedule() const {
  return {autoSyncBox_->isChecked(), hoursBox_->value(), closeToTrayBox_->isChecked()};
}

}  // namespace tavrimo

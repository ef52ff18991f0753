// The settings window's group "关注与同步": re-fetching deleted posts, the pause between sources, the automatic sync
// and closing to the tray.
#pragma once

#include <QGroupBox>

#include "settings/schedule_settings.h"

class QCheckBox;
class QLabel;
class QSpinBox;

namespace tavrimo {

class FollowSettingsGroup : public QGroupBox {
  Q_OBJECT

 public:
  explicit FollowSettingsGroup(QWidget* parent = nullptr);

  // trayAvailable: without a tray, closing to it cannot be chosen (the box is greyed and says why).
  void Show(bool redownloadDeleted, int pauseSeconds, const ScheduleSettings& schedule, bool trayAvailable);
  bool RedownloadDeleted() const;
  int PauseSeconds() const;
  ScheduleSettings Schedule() const;

  QCheckBox* RedownloadBox() const { return redownloadBox_; }
  QSpinBox* PauseBox() const { return pauseBox_; }
  QCheckBox* AutoSyncBox() const { return autoSyncBox_; }
  QSpinBox* AutoSyncHoursBox() const { return hoursBox_; }
  QCheckBox* CloseToTrayBox() const { return closeToTrayBox_; }

 private:
  QCheckBox* redownloadBox_ = nullptr;
  QSpinBox* pauseBox_ = nullptr;
  QCheckBox* autoSyncBox_ = nullptr;
  QSpinBox* hoursBox_ = nullptr;
  QCheckBox* closeToTrayBox_ = nullptr;
};

}  // namespace tavrimo

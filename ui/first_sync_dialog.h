// The small window "关注" asks in: what the first sync of a newly followed source takes.
#pragma once

#include <QDialog>
#include <optional>

#include "follow/follow_list.h"

class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace tavrimo {

class FirstSyncDialog : public QDialog {
  Q_OBJECT

 public:
  static constexpr char kCaption[] = "关注";
  static constexpr int kDefaultDays = 30;
  static constexpr int kMostDays = 36500;

  // sourceName names what is followed ("" when the listing did not say); "全部作品" is chosen when it opens.
  explicit FirstSyncDialog(const QString& sourceName, QWidget* parent = nullptr);

  // The choice as the controls show it now; the day count counts only with "最近N天".
  FirstSyncChoice Choice() const;

  QLabel* SourceLabel() const { return sourceLabel_; }
  QRadioButton* EverythingButton() const { return everything_; }
  QRadioButton* FromNowButton() const { return fromNow_; }
  QRadioButton* LastDaysButton() const { return lastDays_; }
  QSpinBox* DaysBox() const { return days_; }
  QPushButton* OkButton() const { return okButton_; }
  QPushButton* CancelButton() const { return cancelButton_; }

 private:
  QLabel* sourceLabel_ = nullptr;
  QRadioButton* everything_ = nullptr;
  QRadioButton* fromNow_ = nullptr;
  QRadioButton* lastDays_ = nullptr;
  QSpinBox* days_ = nullptr;
  QPushButton* okButton_ = nullptr;
  QPushButton* cancelButton_ = nullptr;
};

// Shows the dialog modally over parent: the choice it was closed with by "确定", or nothing when cancelled.
std::optional<FirstSyncChoice> AskFirstSyncChoice(QWidget* parent, const QString& sourceName);

}  // namespace tavrimo

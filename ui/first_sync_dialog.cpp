// The first-sync choice's controls.
#include "ui/first_sync_dialog.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace tavrimo {

FirstSyncDialog::FirstSyncDialog(const QString& sourceName, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FirstSyncDialog"));
  setWindowTitle(QString::fromUtf8(kCaption));
  sourceLabel_ = new QLabel(sourceName.isEmpty() ? QStringLiteral("关注当前列表的来源。第一次同步时下载：")
                                                 : QStringLiteral("关注“%1”。第一次同步时下载：").arg(sourceName),
                            this);
  sourceLabel_->setWordWrap(true);
  sourceLabel_->setMinimumWidth(300);
  everything_ = new QRadioButton(QStringLiteral("全部作品（默认）"), this);
  fromNow_ = new QRadioButton(QStringLiteral("只下载今后发布的作品"), this);
  lastDays_ = new QRadioButton(QStringLiteral("最近"), this);
  days_ = new QSpinBox(this);
  days_->setRange(1, kMostDays);
  days_->setValue(kDefaultDays);
  days_->setSuffix(QStringLiteral(" 天的作品"));
  days_->setEnabled(false);
  auto* group = new QButtonGroup(this);
  group->addButton(everything_);
  group->addButton(fromNow_);
  group->addButton(lastDays_);
  everything_->setChecked(true);
  connect(lastDays_, &QRadioButton::toggled, days_, &QSpinBox::setEnabled);

  auto* daysRow = new QHBoxLayout;
  daysRow->addWidget(lastDays_);
  daysRow->addWidget(days_);
  daysRow->addStretch(1);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  okButton_ = buttons->button(QDialogButtonBox::Ok);
  okButton_->setText(QStringLiteral("确定"));
  cancelButton_ = buttons->button(QDialogButtonBox::Cancel);
  cancelButton_->setText(QStringLiteral("取消"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(sourceLabel_);
  layout->addWidget(everything_);
  layout->addWidget(fromNow_);
  layout->addLayout(daysRow);
  layout->addWidget(buttons);
}

FirstSyncChoice FirstSyncDialog::Choice() const {
  if (fromNow_->isChecked()) return {FirstSyncKind::kFromNow, 0};
  if (lastDays_->isChecked()) return {FirstSyncKind::kLastDays, days_->value()};
  return {FirstSyncKind::kEverything, 0};
}

std::optional<FirstSyncChoice> AskFirstSyncChoice(QWidget* parent, const QString& sourceName) {
  QPointer<FirstSyncDialog> dialog = new FirstSyncDialog(sourceName, parent);
  const bool accepted = dialog->exec() == QDialog::Accepted;
  std::optional<FirstSyncChoice> choice;
  if (dialog && accepted) choice = dialog->Choice();
  delete dialog.data();
  return choice;
}

}  // namespace tavrimo

// The list's filter bar.
#include "ui/filter_bar.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

namespace tavrimo {

FilterBar::FilterBar(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("筛选栏"));
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(4, 2, 4, 2);
  layout->setSpacing(4);
  text_ = new QLineEdit(this);
  text_->setObjectName(QStringLiteral("筛选_标题"));
  text_->setPlaceholderText(QStringLiteral("标题包含…"));
  text_->setClearButtonEnabled(true);
  dates_ = new QCheckBox(QStringLiteral("日期"), this);
  dates_->setObjectName(QStringLiteral("筛选_日期"));
  const QDate today = QDate::currentDate();
  from_ = new QDateEdit(today.addMonths(-1), this);
  from_->setObjectName(QStringLiteral("筛选_起始日期"));
  to_ = new QDateEdit(today, this);
  to_->setObjectName(QStringLiteral("筛选_结束日期"));
  for (QDateEdit* edit : {from_, to_}) {
    edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    edit->setCalendarPopup(true);
    edit->setEnabled(false);
  }
  kind_ = new QComboBox(this);
  kind_->setObjectName(QStringLiteral("筛选_类型"));
  kind_->addItems({QStringLiteral("全部"), QStringLiteral("视频"), QStringLiteral("图集"), QStringLiteral("实况")});
  count_ = new QLabel(this);
  count_->setObjectName(QStringLiteral("筛选_行数"));
  count_->setStyleSheet(QStringLiteral("color: #666;"));
  note_ = new QLabel(this);
  note_->setObjectName(QStringLiteral("筛选_消息"));
  note_->setStyleSheet(QStringLiteral("color: #666;"));
  layout->addWidget(text_, 3);
  layout->addWidget(dates_);
  layout->addWidget(from_, 1);
  layout->addWidget(new QLabel(QStringLiteral("至"), this));
  layout->addWidget(to_, 1);
  layout->addWidget(kind_);
  layout->addWidget(count_);
  layout->addWidget(note_);
  connect(text_, &QLineEdit::textChanged, this, [this] { Changed(); });
  connect(dates_, &QCheckBox::toggled, this, [this](bool on) {
    from_->setEnabled(on);
    to_->setEnabled(on);
    Changed();
  });
  connect(from_, &QDateEdit::dateChanged, this, [this] { Changed(); });
  connect(to_, &QDateEdit::dateChanged, this, [this] { Changed(); });
  connect(kind_, &QComboBox::currentIndexChanged, this, [this] { Changed(); });
}

ListFilter FilterBar::Filter() const {
  ListFilter filter;
  filter.text = text_->text();
  if (dates_->isChecked()) {
    filter.from = from_->date();
    filter.to = to_->date();
  }
  filter.kind = static_cast<ListFilter::Kind>(kind_->currentIndex() < 0 ? 0 : kind_->currentIndex());
  return filter;
}

void FilterBar::SetFilter(const ListFilter& filter) {
  setting_ = true;
  text_->setText(filter.text);
  dates_->setChecked(filter.from.has_value() || filter.to.has_value());
  if (filter.from) from_->setDate(*filter.from);
  if (filter.to) to_->setDate(*filter.to);
  kind_->setCurrentIndex(static_cast<int>(filter.kind));
  setting_ = false;
  Changed();
}

void FilterBar::ShowCount(int shown, int total) {
  count_->setText(shown == total ? QStringLiteral("共 %1").arg(total) : QStringLiteral("显示 %1 / %2").arg(shown).arg(total));
}

void FilterBar::ShowNote(const QString& note) {
  note_->setText(note);
  note_->setToolTip(note);
}

void FilterBar::Changed() {
  if (!setting_) emit FilterChanged(Filter());
}

}  // namespace tavrimo

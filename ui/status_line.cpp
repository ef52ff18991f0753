// The status line.
#include "ui/status_line.h"

#include "util/program_texts.h"

namespace tavrimo {

StatusLine::StatusLine(QWidget* parent) : QLabel(parent) {
  setObjectName(QStringLiteral("状态栏"));
  setTextFormat(Qt::PlainText);
  setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

void StatusLine::Show(const QString& text) {
  setText(text);
  setToolTip(text);
}

QString RunProgressTitle(int ended, int total) {
  const QString caption = QString::fromUtf8(kProgramCaption);
  return total > 0 ? QStringLiteral("%1 - %2/%3").arg(caption).arg(ended).arg(total) : caption;
}

QString RunProgressText(int ended, int total) { return QStringLiteral("正在下载 %1/%2").arg(ended).arg(total); }

}  // namespace tavrimo

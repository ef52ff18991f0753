// The strip under the list that says what the program is doing: a listing's progress and end, a run's progress and
// end. A text stays until the next one replaces it.
#pragma once

#include <QLabel>
#include <QString>

namespace tavrimo {

class StatusLine : public QLabel {
  Q_OBJECT

 public:
  explicit StatusLine(QWidget* parent = nullptr);
  // Shows text (its whole text in the tooltip, for a strip too narrow to show all of it).
  void Show(const QString& text);
};

// The window title while a run goes on: "TavrimoV1.0 - 6/41"; the caption alone when no run goes on (total 0).
QString RunProgressTitle(int ended, int total);
// The status line while a run goes on: "正在下载 6/41".
QString RunProgressText(int ended, int total);

}  // namespace tavrimo

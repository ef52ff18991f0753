// The bar above the list that narrows what it shows: a title text, a date range and the kind of post.
#pragma once

#include <QWidget>

#include "ui/video_list_proxy.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;

namespace tavrimo {

// Every change of a control gives the whole filter at once (FilterChanged). The dates count only while "日期" is
// ticked. The count label says how many rows are shown of how many.
class FilterBar : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kHeight = 26;

  explicit FilterBar(QWidget* parent = nullptr);

  ListFilter Filter() const;
  // Sets the controls to filter; emits FilterChanged once.
  void SetFilter(const ListFilter& filter);
  // "显示 shown / total"; "共 total" when every row is shown.
  void ShowCount(int shown, int total);
  // A word of what happened to the list as a whole (an export's end), beside the count until the next.
  void ShowNote(const QString& note);

  QLineEdit* TextEdit() const { return text_; }
  QCheckBox* DatesBox() const { return dates_; }
  QDateEdit* FromEdit() const { return from_; }
  QDateEdit* ToEdit() const { return to_; }
  QComboBox* KindBox() const { return kind_; }
  QLabel* CountLabel() const { return count_; }
  QLabel* NoteLabel() const { return note_; }

 signals:
  void FilterChanged(const ListFilter& filter);

 private:
  void Changed();

  QLineEdit* text_ = nullptr;
  QCheckBox* dates_ = nullptr;
  QDateEdit* from_ = nullptr;
  QDateEdit* to_ = nullptr;
  QComboBox* kind_ = nullptr;
  QLabel* count_ = nullptr;
  QLabel* note_ = nullptr;
  bool setting_ = false;
};

}  // namespace tavrimo

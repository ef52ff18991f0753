// The About window (AboutWindow): the notes group with the description and the two sample payment pictures.
#pragma once

#include <QDialog>

class QGroupBox;
class QLabel;

namespace tavrimo {

class AboutWindow : public QDialog {
  Q_OBJECT

 public:
  static constexpr char kCaption[] = "关于";
  static const QRect kDesign;

  explicit AboutWindow(QWidget* parent = nullptr);

  QGroupBox* NotesGroup() const { return notesGroup_; }
  QLabel* DescriptionLabel() const { return description_; }

 private:
  QGroupBox* notesGroup_ = nullptr;
  QLabel* description_ = nullptr;
};

}  // namespace tavrimo

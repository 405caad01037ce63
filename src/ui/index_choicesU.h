// The index choices dialog: before a word index is built, the index's file name and what to do
// with an index of that name that exists already (delete it and start a new one, back it up
// and add to it, or add to it without a backup). The suite's indexing tool shows it and reads
// logic.IndexFileOpeningMode afterwards; TIndexChoicesLogic does the work.
#pragma once

#include <QDialog>
#include <array>

#include "ui/index_choices_logic.h"

class QButtonGroup;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;

namespace vx {

class TFormIndexChoices : public QDialog {
  Q_OBJECT
 public:
  explicit TFormIndexChoices(QWidget* parent = nullptr);

  // Showing: the name and option proposed anew (TIndexChoicesLogic::Show).
  void FormShow();
  // OK: the dialog closes with OK once the option is carried out, or stays open (the user
  // did not agree to the deletion, or a message said what failed).
  void ButtonOKClick();
  void ButtonHelpClick();
  // A click on an option: the "choose an index" warning when it adds to a missing index.
  void RadioGroupOptionsClick();

  TIndexChoicesControls ReadControls() const;
  void WriteControls(const TIndexChoicesControls& c);

  TIndexChoicesLogic logic;

  QLineEdit* ElFileNameEditIndexname = nullptr;
  QToolButton* BrowseButton = nullptr;
  QGroupBox* RadioGroupOptions = nullptr;
  std::array<QRadioButton*, 3> OptionItems{};
  QPushButton* ButtonOK = nullptr;
  QPushButton* ButtonHelp = nullptr;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void Browse();
  QButtonGroup* options_ = nullptr;
};

// The dialog made by the start-up (nullptr before and after).
extern TFormIndexChoices* FormIndexChoices;

}  // namespace vx

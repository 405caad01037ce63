// The small "Getting Started ..." wizard: the user names a word index and starts phase 0
// (build the base pairs), phase 1 (build the word groups) or phase 2 (show the result).
#pragma once

#include <QDialog>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace vx {

class TFormBraidletWizard : public QDialog {
  Q_OBJECT
 public:
  explicit TFormBraidletWizard(QWidget* parent = nullptr);

  // Checks the index name, records the files and posts the phase to the main window.
  bool RunWizardPhase(int Phase);

  QLineEdit* ElFileNameEditIndexFile = nullptr;
  QPushButton* ElPopupButtonBuild1 = nullptr;
  QPushButton* ElPopupButtonBuild2 = nullptr;
  QPushButton* ElPopupButtonShow = nullptr;
  QPushButton* ElPopupButtonHelp = nullptr;

  // Where a phase goes (the main window's phase request); set by the main window.
  std::function<void(int phase)> PostPhase;
  // Shows a message to the user (a message box unless a test replaces it).
  std::function<void(const QString&)> ShowMessage;

 protected:
  void showEvent(QShowEvent* e) override;  // FormActivate: the edit shows the last index

 private:
  void Browse();
};

// The wizard made by the start-up (nullptr before and after).
extern TFormBraidletWizard* FormBraidletWizard;

}  // namespace vx

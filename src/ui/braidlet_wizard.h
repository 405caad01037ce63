// The small "Getting Started ..." wizard: the user names a word index and starts phase 0
// (build the base pairs), phase 1 (build the word groups) or phase 2 (show the result).
#pragma once

#include <QDialog>
#include <functional>

#include "platform/suite_link.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace vx {

class TFormBraidletWizard : public QDialog {
  Q_OBJECT
 public:
  explicit TFormBraidletWizard(QWidget* parent = nullptr);
  ~TFormBraidletWizard() override;

  // Checks the index name, records the files and posts the phase to the main window; the
  // wizard closes only when the phase was posted.
  bool RunWizardPhase(int Phase);
  // Enables the steps that can run for the index named in the edit (the first needs its
  // .tokens file, the second the base pairs of the first, Show all three braidlet files),
  // makes the next step the default button and says in the hint line what it does.
  void UpdateSteps();
  // A line that says how the last step ended (empty: the hint of the steps shows). The user's
  // next edit of the name clears it.
  void SetStatus(const QString& text);

  QLineEdit* ElFileNameEditIndexFile = nullptr;
  QPushButton* ElPopupButtonBuild1 = nullptr;
  QPushButton* ElPopupButtonBuild2 = nullptr;
  QPushButton* ElPopupButtonShow = nullptr;
  QPushButton* ElPopupButtonHelp = nullptr;
  QLabel* LabelHint = nullptr;  // what the next step does, or how the last one ended

  // Where a phase goes (the main window's phase request); set by the main window.
  std::function<void(int phase)> PostPhase;
  // Shows a message to the user (a message box unless a test replaces it).
  std::function<void(const QString&)> ShowMessage;

 protected:
  void showEvent(QShowEvent* e) override;  // FormActivate: the edit shows the last index
  // Each activation registers the wizard as the tool's active child window in the shared
  // settings (its destruction takes the registration back).
  bool event(QEvent* e) override;

 private:
  void Browse();
  QString status_;
};

// The window id the wizard is known by in the shared settings.
TWindowId WizardWindowId();

// The wizard made by the start-up (nullptr before and after).
extern TFormBraidletWizard* FormBraidletWizard;

}  // namespace vx

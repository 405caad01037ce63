// Start-up and shut-down of the program, in their fixed order, as explicit steps that main()
// runs one after the other.
#pragma once

#include <memory>
#include <string>

namespace vx {

class TAutoJoinDlg;
class TDataModuleVendraxil;
class TFormBraidlet;
class TFormBraidletWizard;
class TFormBreakdown;
class TFormExport;
class TFormIndexChoices;
class TFormLemmaShower;
class TFormMIChoices;

// True when Qt can reach a display (or a platform was chosen explicitly); else `why` says so.
bool DisplayAvailable(std::string* why);

// The units' initialisation: tool number, settings binding, log file name.
void InitialiseUnits();
// The main block's test for the suite controller; starts it when its program exists.
void StartControllerIfNeeded();

// The data module and the forms of the program, each made once at start-up. The dialogs are
// windows of their own over the main window; their form variables (AutoJoinDlg, ...) hold
// them while they live.
struct TProgramForms {
  TProgramForms();
  ~TProgramForms();  // where the forms' types are complete
  TProgramForms(TProgramForms&&) noexcept;
  TProgramForms& operator=(TProgramForms&&) noexcept;
  std::unique_ptr<TDataModuleVendraxil> data_module;
  std::unique_ptr<TFormBraidlet> main_window;
  std::unique_ptr<TFormBraidletWizard> wizard;
  std::unique_ptr<TFormMIChoices> mi_choices;
  std::unique_ptr<TFormLemmaShower> lemma_shower;
  std::unique_ptr<TFormExport> export_dialog;
  std::unique_ptr<TAutoJoinDlg> auto_join;
  std::unique_ptr<TFormIndexChoices> index_choices;
  std::unique_ptr<TFormBreakdown> breakdown;
};
// Creates the data module, the main window, the wizard, the relationship choices dialog, the
// lemma forms window, the export dialog, the auto-join dialog, the index choices dialog and
// the breakdown window, in that order, and sets up each form's controls (QApplication must
// exist).
TProgramForms CreateForms();
// SIGTERM and SIGINT end the program as the Exit command does (the windows close in order and
// the suite link is closed), instead of killing it on the spot.
void InstallTerminationSignals();

// Frees the forms in the reverse order of their making (the dialogs, the wizard, the main
// window, which frees the document first), then the data module; every form variable is
// nullptr again.
void FreeForms(TProgramForms& forms);
// The units' finalisation with their closing log lines.
void FinaliseUnits();

}  // namespace vx

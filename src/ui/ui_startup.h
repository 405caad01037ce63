// Start-up and shut-down of the program, in their fixed order, as explicit steps that main()
// runs one after the other.
#pragma once

#include <memory>
#include <string>

namespace vx {

class TDataModuleVendraxil;
class TFormBraidlet;
class TFormBraidletWizard;

// True when Qt can reach a display (or a platform was chosen explicitly); else `why` says so.
bool DisplayAvailable(std::string* why);

// The units' initialisation: tool number, settings binding, log file name.
void InitialiseUnits();
// The main block's test for the suite controller; starts it when its program exists.
void StartControllerIfNeeded();

struct TProgramForms {
  std::unique_ptr<TDataModuleVendraxil> data_module;
  std::unique_ptr<TFormBraidlet> main_window;
  std::unique_ptr<TFormBraidletWizard> wizard;
};
// Creates the data module, the main window and the wizard, in that order (QApplication must
// exist).
TProgramForms CreateForms();
// SIGTERM and SIGINT end the program as the Exit command does (the windows close in order and
// the suite link is closed), instead of killing it on the spot.
void InstallTerminationSignals();

// Frees the forms (main window first, which frees the document first), then the data module.
void FreeForms(TProgramForms& forms);
// The units' finalisation with their closing log lines.
void FinaliseUnits();

}  // namespace vx

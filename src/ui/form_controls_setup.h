// The set-up of a form's controls that the tool shell does once a form is made: the edit
// controls' dead-key list (loaded once per run when the user customised it), labels that let
// the form's colour through, and file-name edits that carry the file dialogs' display option.
// (The suite's keyboard-layout switch at this point has no counterpart here.)
#pragma once

class QFileDialog;
class QLineEdit;
class QWidget;

namespace vx::uishell {

// Marks an edit as a file-name edit: SetupFormControls gives it the display option.
void MarkAsFileNameEdit(QLineEdit* edit);
bool IsFileNameEdit(const QWidget* w);
// The folder display option a file-name edit carries (0 when none was given).
int InitialDisplayOption(const QWidget* edit);
// The file dialog of a file-name edit shows the folder as its option asks: 1 in detail, 2 as
// a list, anything else in the dialog's own way.
void ApplyInitialDisplayOption(const QWidget* edit, QFileDialog& dialog);

// Sets up the form's controls:
// 1. once per run, when the shared settings say the dead-key list is customised, the list is
//    read from "customised deadkeys.dat" in the user's read/write folder; once it has loaded,
//    every edit control of the program types its combinations (a dead key, then the next
//    character, types the character the pair makes; a dead key then a blank types the dead
//    key; any other character types both);
// 2. every label lets the form's colour through; every file-name edit gets the shared open
//    and save dialog option; other edits are left alone, and every other control is looked
//    into, child by child.
void SetupFormControls(QWidget* Form);
// Whether the dead-key list was loaded by the first set-up of the run.
bool DeadKeyListLoaded();
// Forgets the once-per-run load (tests).
void ResetFormControlsSetupForTests();

}  // namespace vx::uishell

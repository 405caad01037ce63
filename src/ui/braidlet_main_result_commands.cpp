// The commands that work on a shown result: save-as, copy, text file names, export of all
// braidlets, the braidlets of the selected words, concordance and filtering. Each is a plain
// message for now; the result views replace them in their own files.
#include <QMessageBox>

#include "platform/vx_strings.h"
#include "ui/braidlet_main.h"

namespace vx {

void TFormBraidlet::CommandNotReady(const char* caption) {
  const QString text = QString::fromStdString(Format(ResStr("_VXCommandNotReady"), {caption}));
  AdvOfficeStatusBar1->PutAStatusbarMessage(kPanelLongMessage, text);
}

void TFormBraidlet::SaveTreeAs(int Tag) {
  if (Busy() || !fData) return;
  CommandNotReady(Tag == 2 ? "Save As Plain Text" : Tag == 24 ? "Save As XML Text" : "Save As Excel spreadsheet");
}
void TFormBraidlet::CopyTreeSelection() { if (!Busy() && fData) CommandNotReady("Copy"); }
void TFormBraidlet::ShowTextFileNames() { if (!Busy() && fData) CommandNotReady("Filenames"); }
void TFormBraidlet::ExportAllBraidlets() { if (!Busy() && fData) CommandNotReady("Vocabroll"); }
void TFormBraidlet::ElPopupButtonBraidletClick() {
  if (!Busy() && fData && !InLookup) CommandNotReady("Braidlets");
}
void TFormBraidlet::ConcordanceClick() { if (!Busy() && fData) CommandNotReady("Concordance"); }
void TFormBraidlet::FilterClick() { if (!Busy() && fData) CommandNotReady("Filter"); }
void TFormBraidlet::ClearFilterClick() { if (!Busy() && fData) CommandNotReady("Clear filter"); }

}  // namespace vx

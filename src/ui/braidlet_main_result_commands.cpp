// The commands that work on a shown result: save-as, copy, text file names, export of all
// braidlets, the braidlets of the selected words, concordance and filtering, each handed to the
// result views.
#include "ui/braidlet_main.h"
#include "ui/braidlet_main_detail.h"

namespace vx {

void TFormBraidlet::SaveTreeAs(int Tag) { ResultViews->SaveTreeAs(Tag); }
void TFormBraidlet::CopyTreeSelection() { ResultViews->CopyTreeSelection(); }
void TFormBraidlet::ShowTextFileNames() {
  if (!Busy() && fData) ResultViews->ShowTextFileNames();
}
void TFormBraidlet::ExportAllBraidlets() { ResultViews->ExportAllBraidlets(); }
void TFormBraidlet::ElPopupButtonBraidletClick() { ResultViews->BraidletClick(); }
void TFormBraidlet::ConcordanceClick() { ResultViews->ConcordanceClick(); }
void TFormBraidlet::FilterClick() { ResultViews->FilterClick(); }
void TFormBraidlet::ClearFilterClick() { ResultViews->ClearFilterClick(); }

}  // namespace vx

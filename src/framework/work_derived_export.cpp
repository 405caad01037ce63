// The document holder's list exports and workbook calls: its save-as settings handed to the
// writers of holder_list_export.h.
#include "framework/holder_list_export.h"
#include "framework/work_derived.h"
#include "platform/vx_messages.h"
#include "platform/vx_strings.h"

namespace vx {

// The vx:: prefix matters here and in the methods below: inside the class the bare name finds the
// member first, which hides the free function of the same name. A failure ends in the warning
// message, as nothing is returned to the caller.
void TVendraxilholder::DoCloseAnExcelfile(const std::string& aFilename, int aprocedure_signal) {
  std::string error;
  if (!vx::DoCloseAnExcelfile(aFilename, aprocedure_signal, &error))
    ShowSuiteMessage(TMessageKind::Warning, ResStr("_VXError"), FailedToSaveMessage(aFilename, error));
}

void TVendraxilholder::DoStartAnExcelFile(TExcel_job_task disambiguator, TVXBaseLemmaMatchCapableList* aList) {
  vx::DoStartAnExcelFile(disambiguator, aList, &ExportSettings);
}

bool TVendraxilholder::SaveListAsExcel(TVXBaseLemmaMatchCapableList* aList, const std::string& fname) {
  // The null test stands before the && so that *aList is not evaluated for a null list; the method
  // then returns false, just as for a failed save. The RTF, TXT and XML versions follow the same
  // rule.
  return aList && vx::SaveListAsExcel(*aList, fname, ExportSettings);
}

bool TVendraxilholder::SaveListAsRTF(TVXBaseLemmaMatchCapableList* aList, const std::string& fname,
                                     TRichEditDoc& RTFEdit) {
  return aList && vx::SaveListAsRTF(*aList, fname, RTFEdit, ExportSettings);
}

bool TVendraxilholder::SaveListAsTXT(TVXBaseLemmaMatchCapableList* aList, const std::string& fname) {
  return aList && vx::SaveListAsTXT(*aList, fname, ExportSettings);
}

bool TVendraxilholder::SaveListAsXML(TVXBaseLemmaMatchCapableList* aList, const std::string& fname) {
  return aList && vx::SaveListAsXML(*aList, fname, ExportSettings);
}

}  // namespace vx

#include "framework/holder_list_export.h"

#include <filesystem>

#include "framework/list_export_cells.h"
#include "platform/vx_excel.h"
#include "platform/vx_stream.h"
#include "platform/vx_strings.h"

namespace vx {

void DoStartAnExcelFile(TExcel_job_task, TListExportSource* aList,
                        const TVXExportSettings* settings) {
  StartAnExcelFile(1);
  if (aList) DefineExcelFormats(*aList, settings ? *settings : TVXExportSettings{});
}

bool DoCloseAnExcelfile(const std::string& aFilename, int, std::string* error) {
  if (aFilename.empty() || std::filesystem::path(aFilename).filename().empty()) return true;
  try {
    SaveAnExcelFile(aFilename);
    CloseAnExcelFile();
    return true;
  } catch (const std::exception& e) {
    CloseAnExcelFile();
    if (error) *error = e.what();
    return false;
  }
}

std::string FailedToSaveMessage(const std::string& filename, const std::string& reason) {
  return Format(ResStr("_VXFailedToSave"), {filename}) + (reason.empty() ? "" : " (" + reason + ")");
}

}  // namespace vx

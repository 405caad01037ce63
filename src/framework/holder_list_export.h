// The holder's document forms of a result list, and the workbook calls that the main window's
// spreadsheet save-as goes through.
#pragma once

#include <string>

#include "framework/vx_export_settings.h"

namespace vx {

class TListExportSource;

enum class TExcel_job_task { exc_saveas, exc_in_px_batch, exc_other };

// Starts a new workbook; with a list, the list's cell formats are defined in it.
void DoStartAnExcelFile(TExcel_job_task disambiguator, TListExportSource* aList,
                        const TVXExportSettings* settings = nullptr);
// Saves the open workbook under aFilename and closes it, when the name has a file-name part.
// A failure answers False with the reason in *error (the caller shows the failed-to-save
// message naming the file); the workbook is closed either way. An empty name, or one that
// names only a folder, does nothing and answers True with the workbook still open.
bool DoCloseAnExcelfile(const std::string& aFilename, int aprocedure_signal,
                        std::string* error = nullptr);

// The failed-to-save message naming the file.
std::string FailedToSaveMessage(const std::string& filename, const std::string& reason);

}  // namespace vx

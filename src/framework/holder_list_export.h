// The holder's document forms of a result list, and the workbook calls that the main window's
// spreadsheet save-as goes through.
#pragma once

#include <string>

#include "framework/vx_export_settings.h"

namespace vx {

class TListExportSource;
class TRichEditDoc;

enum class TExcel_job_task { exc_saveas, exc_in_px_batch, exc_other };

// Starts a new workbook; with a list, the list's cell formats are defined in it.
void DoStartAnExcelFile(TExcel_job_task disambiguator, TListExportSource* aList,
                        const TVXExportSettings* settings = nullptr);
// Saves the open workbook under aFilename and closes it, when the name has a file-name part.
// A failure answers False with the reason in *error (the caller shows the failed-to-save
// message naming the file); the workbook is closed either way. An empty name, or one that
// names only a folder, does nothing and answers True with the workbook still open.
bool DoCloseAnExcelfile(const std::string& aFilename, int aprocedure_signal, std::string* error = nullptr);

// The list exports of a result list: the rows and columns the settings select (row 0 is the
// heading row; rows run to TotalRowCount inclusive), the shown cells only.
// Plain text: UTF-16LE with a byte-order mark, CR LF after each line, cells separated by TAB;
// no file and False when no row gives a line.
bool SaveListAsTXT(TListExportSource& aList, const std::string& fname, const TVXExportSettings& settings);
// XML: UTF-8 with a byte-order mark, a root element for the suite and one for the list kind,
// one Row element per row with cells; always True (errors of the file system throw).
bool SaveListAsXML(TListExportSource& aList, const std::string& fname, const TVXExportSettings& settings);
// RTF, written into the given rich edit: the controller's caption, the list kind and the
// opened file's name as three lines at 12 points, then one line per selected row with cells,
// each shown cell followed by a tab. The rich edit is saved to fname as RTF (through a
// temporary file) when it holds any line; the answer says whether it did.
bool SaveListAsRTF(TListExportSource& aList, const std::string& fname, TRichEditDoc& RTFEdit,
                   const TVXExportSettings& settings);
// The suite controller's caption, heading the RTF form.
std::string VendraxilControllerCaption();
// Spreadsheet: a title over rows 1 to 3, column totals below it, then the rows; the workbook
// is saved under fname and left open (DoCloseAnExcelfile closes it).
bool SaveListAsExcel(TListExportSource& aList, const std::string& fname, TVXExportSettings& settings);
void StartAndDefineHeaderExcelFile(TListExportSource& aList, const TVXExportSettings& settings);

// "Word frequency" from "word FREQUENCY".
std::u16string TitleCasedString(const std::u16string& s);

// The failed-to-save message naming the file.
std::string FailedToSaveMessage(const std::string& filename, const std::string& reason);

}  // namespace vx

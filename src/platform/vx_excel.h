// The suite's spreadsheet writer: one workbook at a time, built in memory through numbered
// calls (rows and columns count from 1, sheets from 1) and written as an .xlsx file when
// saved. The calls keep the names the list exports use.
//
// Formats are defined once and then used by number. DefinedFormatNum0Based's parameters:
//   number_format  an Excel number format ("#,##0.00", "@", ...)
//   alignment      1 left, 2 right, 3 centre, 4 fill; other values leave the default
//   p1             bold when 1
//   p2             font colour (Windows BGR value) or kVXNoColour
//   p3             background colour (Windows BGR value) or kVXNoColour
//   p4             border colour (Windows BGR value) or kVXNoColour for no border
//   p5             font size in points, -1 for the default
//   p6             a header format: centred vertically and wrapped
//   p7             1: no background fill even when p3 holds a colour
#pragma once

#include <cstdint>
#include <string>

namespace vx {

inline constexpr std::int32_t kVXNoColour = 0x1FFFFFFF;

// Starts a new workbook with the given number of sheets (at least 1), dropping any open one.
void StartAnExcelFile(int sheets);
bool ExcelFileOpen();
int ExcelSheetCount();
// Adds a sheet at the end and makes it active; answers its number.
int AddASheet();
void SetAnActiveSheet(int sheet);
void SetAnActiveSheetname(int sheet, const std::string& name);
std::string ExcelSheetName(int sheet);

// Answers the new format's number (from 0).
int DefinedFormatNum0Based(int base, const std::string& number_format, int alignment, int p1, std::int32_t p2,
                           std::int32_t p3, std::int32_t p4, int p5, int p6, int p7);

void SetACellString(int row, int col, const std::string& text);
void SetACellStringWithFormat(int row, int col, const std::string& text, int format);
// Text given as HTML (font colours, bold, entities): written as a rich text cell.
void SetACellHTMLString(int row, int col, const std::string& html);
void SetACellHTMLStringWithFormat(int row, int col, const std::string& html, int format);
void SetACellInt(int row, int col, std::int64_t value);
void SetACellIntWithFormat(int row, int col, std::int64_t value, int format);
void SetACellDouble(int row, int col, double value);
void SetACellDoubleWithFormat(int row, int col, double value, int format);
void FormatACellDefinedFormatNum(int format, int row, int col);
void SetACellWordWrap(int row, int col);
void MergeCells(int row1, int col1, int row2, int col2, int format);
void SetAColumnWidthInChars(int col, double width);

// Writes the workbook under filename through a temporary file in the same folder, renamed
// into place only when complete. Throws EStreamError (naming the file) on failure; the
// workbook stays open either way.
void SaveAnExcelFile(const std::string& filename);
void CloseAnExcelFile();

// Column width in characters that a width in pixels and characters makes (pixels per
// character at the default font), as the list exports ask for it.
double AColumnWidthInChars(int pixels, double characters);

// The plain text that an HTML cell text shows (tags dropped, entities decoded).
std::string HtmlToPlainText(const std::string& html);

}  // namespace vx

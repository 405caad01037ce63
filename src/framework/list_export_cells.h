// The cells a result list supplies when it is exported: the heading and cell records, the
// spreadsheet formats, the four cell writers, concordance lines in three sections and XML
// element names.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "framework/vx_export_settings.h"
#include "platform/vx_excel.h"

namespace vx {

class TRichEditDoc;

// One column heading of a list.
struct TGridHead {
  std::u16string title;
  std::uint8_t data_kind = 0;  // 0 text, 4 and 6 left-aligned kinds too
  std::uint8_t decimals = 0;
  std::int32_t colour1 = kVXNoColour;
  bool totalled = false;  // the column gets column totals
  bool shown = true;
  std::int16_t width_chars = 10;
  std::int32_t colour2 = kVXNoColour;
  // A list grid's facts about the column: the type of an extra column (0 a computed column,
  // 2 a relative-entropy column; -1 a standard column), whether it shows a set, whether its
  // numbers are shares that may be coloured.
  std::int8_t extra_type = -1;
  bool set_column = false;
  bool percentage = false;
  // The suite's output-case kind of the column's text (0 unchanged; a list whose setting asks
  // for it gives every heading kind 3 when its headings are reset).
  std::uint8_t output_case = 0;
};

// True when the column shows numbers: a data kind other than the text kinds 0, 4 and 6, or a
// computed or relative-entropy extra column.
bool IsNumericHeading(const TGridHead& h);

enum TPendingFormat : std::uint8_t { pf_none = 0, pf_number = 1, pf_plot_positions = 2, pf_date = 3, pf_time_line = 4 };

struct TNumberDisplayAndSinglesRec {
  std::uint8_t display_kind = 0;  // 0 whole number, 1..4 with decimals
  float value = 0;
  std::uint8_t decimals = 0;
};

// One cell of a list row.
struct TGrid_data_rec {
  std::uint8_t data_kind = 0;  // 6: a concordance line
  std::uint8_t pending = pf_none;
  std::u16string text;
  std::u16string prefix, suffix;  // affixes shown around the text
  TNumberDisplayAndSinglesRec number;
  double date = 0;  // days, as a Julian-style serial
  std::int32_t true_column = 0;
  std::u16string column_title;
  bool shown = true;
  bool text_final = false;
  // Concordance line.
  std::u16string line;
  std::int32_t centre_start = 0;  // 1-based
  std::int32_t centre_length = 0;
  std::int32_t cut_position = 0;
  std::vector<std::int32_t> positions;
  // Time-line data: one value for each of the list's time-line date headings.
  std::vector<double> timeline_values;
  // A text's cell: the column is the list's main word column; the text's state on disk
  // (0 not tested, 1 present, 2 missing).
  bool main_column = false;
  std::uint8_t file_status = 0;
};

// A date heading of a list's time-line data, with the number of entries under it.
struct TTimeLineHeader {
  std::u16string title;
  std::int64_t count = 0;
};

// Spreadsheet cell position: column, row (0-based here, written +1), sheet.
struct TColRowAndSheet {
  std::int32_t col = 0, row = 0, sheet = 1;
};

// A list as the exports see it. Every result list is one (work_base.h); tests give their own.
class TListExportSource {
 public:
  virtual ~TListExportSource() = default;
  virtual int HeadingCount() const = 0;
  virtual TGridHead Heading(int i) const = 0;
  // Rows 0 (the heading row) to TotalRowCount() inclusive.
  virtual int TotalRowCount() const = 0;
  // The cells of a row, one per column (none for a row without cells).
  virtual std::vector<TGrid_data_rec> EntryDetailsAsGridDataRecs(int row) = 0;
  virtual std::u16string KindDisplayName() const = 0;
  // The list kind (-1 for a source that is no list of the suite).
  virtual int ExportListKind() const { return -1; }
  virtual std::string OpenedFilename() const { return {}; }
  virtual int ColumnTotalRows() const { return 0; }
  virtual TGrid_data_rec ColumnTotalData(int column, int total_row) const { return {}; }
  virtual bool IsEmptyDataColumn(int column) const { return false; }
  virtual int MainWordColumn() const { return 0; }
  virtual int ConcCharactersForText() const { return 0; }
  virtual std::vector<TTimeLineHeader> TimeLineDataDateHeaders() const { return {}; }

  // Spreadsheet formats defined by DefineExcelFormats.
  std::vector<int> excel_column_formats;
  int excel_standard_2DecPLaces_format = -1;
  int excel_header_format = -1;
  int excel_header_int_format = -1;
  std::string excel_header_format_str;
  int ExcelHeaderRows = 3;
  bool plain_text_flag = false;
};

// Defines the list's formats in the open workbook (columns to save only).
void DefineExcelFormats(TListExportSource& list, const TVXExportSettings& settings);

// A legal XML element name made from a text: letters, "_" and the name characters of the
// Latin, Greek and later ranges are kept; "#" becomes "num", "%" "percent", anything else "_";
// number >= 1 is appended. The empty text with number 0 gives "".
std::u16string XMLElementName(const std::u16string& text, int number);

// The text that names a number display kind in a heading: "" (0, the plain figure), "%" (1),
// "per thousand" (2), "per million" (3); other kinds name nothing.
std::u16string HeadingFromNumberType(int display_kind);
// A heading for a number display: the heading cut before the nearer of "%" and "per ", the
// display kind's name appended, the whole title-cased (trailing blanks dropped).
std::u16string HeadingForNumberDisplay(const std::u16string& heading, int display_kind);

// Rounds to the nearest integer, halves to the even neighbour.
std::int64_t RoundHalfEven(double v);

// Turns a pending number or date into its text (and marks the text final).
void FormatCellValueAsText(TGrid_data_rec& cell, bool thousands);
std::u16string FormattedWithDecimals(const TNumberDisplayAndSinglesRec& n, int decimals, bool thousands);

// The cell's text with its affixes.
std::u16string RelevantAffixesOfStringData(const TGrid_data_rec& cell);

// A word or cell text as every export writes it: each control character (U+0000 to U+001F
// and U+007F; TAB, CR and LF among them) becomes its sign in the Control Pictures block
// (U+2400 plus its code, U+2421 for U+007F: TAB gives U+2409, LF U+240A, CR U+240D), so no
// text can shift a column or split a line. Every other character stays as it is.
std::u16string ExportedText(std::u16string_view text);

struct TConcSections {
  std::u16string left, centre, right;
};
TConcSections ConcLinein3Sections(const TGrid_data_rec& cell, int chars_setting);

std::u16string DoExportaCellToTXT(TGrid_data_rec cell, int row, int true_column, const TListExportSource& list,
                                  bool thousands);
std::u16string DoExportaCellToXML(const TGrid_data_rec& cell, int row, int true_column);
// Appends the cell to the rich edit: data rows (row above 0) at 10 points in the base text
// colour, the heading row at 12 points in the heading colour; a concordance line in three
// coloured sections; every cell followed by a tab.
void DoExportaCellToRTF(TGrid_data_rec cell, int row, int true_column, const TListExportSource& list, bool thousands,
                        TRichEditDoc& RTFEdit);
void ExportConcLineToRTF(const TGrid_data_rec& cell, const TListExportSource& list, TRichEditDoc& RTFEdit);
void DoExportaCellToExcel(TColRowAndSheet pos, const TGrid_data_rec& cell, int row, int true_column,
                          TListExportSource& list, TVXExportSettings& settings);

}  // namespace vx

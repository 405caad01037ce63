/*
 * Turns a result list into plain text, XML, RTF or a workbook. The four exporters share one
 * pattern: they walk the list from row 0, ask it for the cells of each selected row, pass over
 * rows without cells, and give the selected, shown cells to the cell writer of their format. Text
 * and XML are gathered in memory and written at the end, while RTF grows in the caller's rich
 * edit. The workbook calls take no handle but act on the one open workbook, so it must be started
 * before cells are set and saved before it is closed.
 */
#include "framework/holder_list_export.h"

#include <filesystem>

#include "framework/framework_settings.h"
#include "framework/list_export_cells.h"
#include "framework/tree_save_writer.h"
#include "platform/vx_defs.h"
#include "platform/vx_excel.h"
#include "platform/vx_rich_edit.h"
#include "platform/vx_stream.h"
#include "platform/vx_strings.h"

namespace vx {

// The task has no effect here. A null settings pointer means the formats are defined from default
// settings.
void DoStartAnExcelFile(TExcel_job_task, TListExportSource* aList, const TVXExportSettings* settings) {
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
    // A save that throws skips the close above, so it is done here; otherwise the failed workbook
    // would stay open.
    CloseAnExcelFile();
    if (error) *error = e.what();
    return false;
  }
}

std::u16string TitleCasedString(const std::u16string& s) {
  std::u16string out = s;
  bool start = true;
  for (auto& c : out) {
    // Characters from 0xC0 up count as letters so that they do not break a word, but their case is
    // left alone: "élan VITAL" becomes "élan Vital".
    const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c >= 0xC0;
    if (letter) {
      if (start && c >= u'a' && c <= u'z') c = char16_t(c - 32);
      else if (!start && c >= u'A' && c <= u'Z') c = char16_t(c + 32);
      start = false;
    } else {
      // Only these four characters let the next letter be a capital. A digit or an apostrophe does
      // not, so "3RD" becomes "3rd" and "don't" becomes "Don't".
      start = c == u' ' || c == u'\t' || c == u'-' || c == u'(';
    }
  }
  return out;
}

namespace {

// The three bytes put in front are the UTF-8 byte-order mark; the text itself must already be
// UTF-8.
void SaveUtf8WithMark(const std::string& fname, const std::string& text) {
  std::string b = "\xEF\xBB\xBF" + text;
  WriteFileAtomically(fname, b.data(), b.size());
}

std::string U8(const std::u16string& s) { return Utf16ToUtf8(s); }

// The suite's concordance list, whose spreadsheets say how much of each line they keep.
constexpr int kConcordanceListKind = 10;

}  // namespace

bool SaveListAsTXT(TListExportSource& aList, const std::string& fname, const TVXExportSettings& settings) {
  aList.plain_text_flag = true;
  std::vector<std::u16string> lines;
  const bool thousands = settings.separate_thousands;
  for (int r = 0; r <= aList.TotalRowCount(); ++r) {
    if (!settings.RowSelected(r)) continue;
    const std::vector<TGrid_data_rec> cells = aList.EntryDetailsAsGridDataRecs(r);
    if (cells.empty()) continue;
    std::u16string line;
    bool first = true;
    for (std::size_t c = 0; c < cells.size(); ++c) {
      if (!settings.ColumnSelected(int(c)) || !cells[c].shown) continue;
      MyYieldProcess();
      // A tab before every cell but the first, so an empty cell keeps its column.
      if (!first) line += u'\t';
      // This tracks written cells rather than column numbers, so a line whose first columns are
      // hidden or unselected does not begin with a tab.
      first = false;
      line += DoExportaCellToTXT(cells[c], r, int(c), aList, thousands);
    }
    // A row that has cells but shows none of them still adds an empty line, and that is enough for
    // the file to be written.
    lines.push_back(line);
  }
  if (!lines.empty()) SaveLinesUtf16(fname, lines);
  aList.plain_text_flag = true;
  return !lines.empty();
}

bool SaveListAsXML(TListExportSource& aList, const std::string& fname, const TVXExportSettings& settings) {
  auto name = [](const std::u16string& t) {
    std::u16string n = XMLElementName(t, 0);
    if (n.empty()) n.assign(1, u'_');  // never an empty element name
    return U8(n);
  };
  const std::string root = name(u"Vendraxil Tools"), kind = name(aList.KindDisplayName());
  std::string out = "<" + root + ">\r\n<" + kind + ">\r\n";
  for (int r = 0; r <= aList.TotalRowCount(); ++r) {
    if (!settings.RowSelected(r)) continue;
    const std::vector<TGrid_data_rec> cells = aList.EntryDetailsAsGridDataRecs(r);
    if (cells.empty()) continue;
    // The number is the row's place in the list, not a running count: the heading is Row0, and if
    // only row 7 is selected its element is Row7.
    const std::string row = "Row" + std::to_string(r);
    out += "\t<" + row + ">\r\n";
    for (std::size_t c = 0; c < cells.size(); ++c) {
      if (!settings.ColumnSelected(int(c)) || !cells[c].shown) continue;
      MyYieldProcess();
      out += "\t\t" + U8(DoExportaCellToXML(cells[c], r, int(c))) + "\r\n";
    }
    out += "\t</" + row + ">\r\n";
  }
  out += "</" + kind + ">\r\n</" + root + ">";
  // The file is touched only once the whole document is built, so an exception while cells are
  // fetched leaves an existing file as it was.
  SaveUtf8WithMark(fname, out);
  return true;
}

std::string VendraxilControllerCaption() { return "Vendraxil Tools"; }

bool SaveListAsRTF(TListExportSource& aList, const std::string& fname, TRichEditDoc& RTFEdit,
                   const TVXExportSettings& settings) {
  // The caller's rich edit may hold earlier text, which would otherwise end up in the saved file.
  RTFEdit.Clear();
  RTFEdit.BeginUpdate();
  RTFEdit.SelAttributes.size = 12;
  RTFEdit.SetSelText(Utf8ToUtf16(VendraxilControllerCaption()) + u"\r\n" + aList.KindDisplayName() + u"\r\n" +
                     Utf8ToUtf16(aList.OpenedFilename()) + u"\r\n");
  const bool thousands = settings.separate_thousands;
  for (int r = 0; r <= aList.TotalRowCount(); ++r) {
    if (!settings.RowSelected(r)) continue;
    RTFEdit.SelectEnd();
    const std::vector<TGrid_data_rec> cells = aList.EntryDetailsAsGridDataRecs(r);
    if (cells.empty()) continue;
    for (std::size_t c = 0; c < cells.size(); ++c) {
      if (!settings.ColumnSelected(int(c)) || !cells[c].shown) continue;
      MyYieldProcess();
      DoExportaCellToRTF(cells[c], r, int(c), aList, thousands, RTFEdit);
    }
    // The selection goes back to the end so that the line break is appended after the last cell.
    RTFEdit.SelectEnd();
    RTFEdit.SetSelText(u"\r\n");
  }
  RTFEdit.EndUpdate();
  // The heading lines written above count too, so a list without any selected rows can still be
  // saved.
  const bool any = RTFEdit.LineCount() > 0;
  // Plain-text mode has to be off before the save, or the formatting would be lost.
  RTFEdit.PlainText = false;
  if (any) RTFEdit.SaveToFile(fname);
  return any;
}

void StartAndDefineHeaderExcelFile(TListExportSource& aList, const TVXExportSettings& settings) {
  DoStartAnExcelFile(TExcel_job_task::exc_saveas, &aList, &settings);
  const std::string kind = U8(aList.KindDisplayName());
  SetAnActiveSheetname(1, Format(ResStr("_VXVendraxilList"), {kind}));
  DefineExcelFormats(aList, settings);
  // With column totals the title reads as the kind followed by a note in brackets; without them it
  // is the suite's name, a colon and the kind.
  std::string title = aList.ColumnTotalRows() > 0 ? Format("%s (%s)", {kind, ResStr("_VXWithColumnTotals")})
                                                  : Format("%s: %s", {"Vendraxil Tools", kind});
  const std::string opened = aList.OpenedFilename();
  if (!opened.empty()) title += " (" + std::filesystem::path(opened).filename().string() + ")";
  MergeCells(1, 1, 3, 7, -1);
  SetACellStringWithFormat(1, 1, title, aList.excel_header_format);
  if (aList.ExportListKind() == kConcordanceListKind) {
    // How much of each concordance line the list keeps.
    const std::string kept =
        (GetConcSaveRecDisplayOptions() & kConcSentenceOnly) != 0
            ? ResStr("_VXSentenceOnly")
            : Format(ResStr("_VXNmanyCharactersSavedPerEntry"), {double(GetConcCharactersForTextOnly())});
    SetACellString(3, 8, "(" + kept + ")");
  }
  // Total rows start right under the three title rows, so total 1 is on sheet row 4 and total 2 on
  // row 5.
  for (int t = 1; t <= aList.ColumnTotalRows(); ++t) {
    int counter = -1;
    // Columns count from 0 here, so 16383 is the last of the 16384 columns a worksheet can hold.
    const int n = std::min(16383, aList.HeadingCount() - 1);
    for (int c = 0; c <= n; ++c) {
      if (!settings.ColumnSelected(c)) continue;
      ++counter;
      const TGrid_data_rec cell = aList.ColumnTotalData(c, t);
      if (c == 0) {
        // Column 0 supplies the label of the total row instead of a figure, and the label is
        // placed in the main word column.
        SetACellString(t + 3, aList.MainWordColumn() + 1, U8(RelevantAffixesOfStringData(cell)) + ": ");
      } else if (aList.Heading(c).totalled) {
        FormatACellDefinedFormatNum(aList.excel_standard_2DecPLaces_format, t + 3, counter + 1);
        SetACellDouble(t + 3, counter + 1, double(cell.number.value));
      }
    }
  }
}

bool SaveListAsExcel(TListExportSource& aList, const std::string& fname, TVXExportSettings& settings) {
  StartAndDefineHeaderExcelFile(aList, settings);
  aList.ExcelHeaderRows = 3 + aList.ColumnTotalRows();
  // The settings may come from an earlier save, whose extra sheets do not exist in this new
  // workbook.
  settings.positions_sheet_started = false;
  settings.timeline_sheet_started = false;
  // With two total rows the header takes 5 rows, so the list's heading goes to sheet row 6. The
  // position record below counts from 0 and holds 5 for it.
  int out_row = aList.ExcelHeaderRows + 1;  // sheet row of the next list row (from 1)
  for (int r = 0; r <= aList.TotalRowCount(); ++r) {
    if (!settings.RowSelected(r)) continue;
    const std::vector<TGrid_data_rec> cells = aList.EntryDetailsAsGridDataRecs(r);
    if (cells.empty()) continue;
    TColRowAndSheet pos{0, out_row - 1, 1};
    for (std::size_t c = 0; c < cells.size(); ++c, ++pos.col) {
      MyYieldProcess();
      if (!settings.ColumnSelected(int(c)) || !cells[c].shown) continue;
      if (r == 0)
        SetACellStringWithFormat(pos.row + 1, pos.col + 1, U8(TitleCasedString(cells[c].column_title)),
                                 aList.excel_header_format);
      else DoExportaCellToExcel(pos, cells[c], r, int(c), aList, settings);
    }
    // Only rows that were written move this on, so selected rows close up: without totals, list
    // rows 0, 4 and 9 land on sheet rows 4, 5 and 6.
    ++out_row;
  }
  SaveAnExcelFile(fname);
  return true;
}

// The reason is added in brackets only when there is one.
std::string FailedToSaveMessage(const std::string& filename, const std::string& reason) {
  return Format(ResStr("_VXFailedToSave"), {filename}) + (reason.empty() ? "" : " (" + reason + ")");
}

}  // namespace vx

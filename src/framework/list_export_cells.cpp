/*
 * Turns single cells of a result list into plain text, XML, rich text or spreadsheet cells. A cell
 * can arrive with a pending format: FormatCellValueAsText makes a number or date into text and
 * clears the mark, while the spreadsheet writer takes a pending number as a value, so that it
 * stays numeric in the sheet. For concordance lines, kind 6, the text, rich text and spreadsheet
 * writers share ConcLinein3Sections, and ExportedText replaces control characters.
 * DefineExcelFormats has to run before spreadsheet cells are written, because it stores in the
 * list the format numbers they use.
 */
#include "framework/list_export_cells.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "framework/holder_list_export.h"
#include "platform/vx_rich_edit.h"
#include "platform/vx_strings.h"
#include "shell/html_utils.h"

namespace vx {

namespace {

// Word-handling colours of the default style: text black on white, headers white on blue.
constexpr std::int32_t kTextColour = 0x000000;
constexpr std::int32_t kBackColour = 0xFFFFFF;
constexpr std::int32_t kHeaderText = 0xFFFFFF;
constexpr std::int32_t kHeaderBack = 0x8B4513;  // BGR
constexpr std::int32_t kSearchWordColour = 0x0000FF;

// Accepts only plain 24-bit colours; the no-colour mark, negative values and anything with higher
// bits make the callers fall back to the default colours.
bool IsOKColour(std::int32_t c) { return c != kVXNoColour && c >= 0 && c <= 0xFFFFFF; }

// Six upper-case digits padded with zeros, so 0x0000FF gives 0000FF; the mask keeps a negative
// value from printing eight digits.
std::string Hex6(std::int32_t c) {
  char b[16];
  std::snprintf(b, sizeof b, "%06X", unsigned(c) & 0xFFFFFFu);
  return b;
}

std::string U8(const std::u16string& s) { return Utf16ToUtf8(s); }

// The decimals become zeros after the point: 0 gives #,##0 and 2 gives #,##0.00.
std::string ColumnNumberFormat(int decimals) {
  if (decimals <= 0) return "#,##0";
  return "#,##0." + std::string(std::size_t(decimals), '0');
}

std::u16string AnyAngleBracketsToHTML(const std::u16string& s) {
  std::u16string out;
  for (char16_t c : s) {
    if (c == u'<') out += u"&lt;";
    else if (c == u'>') out += u"&gt;";
    else out.push_back(c);
  }
  return out;
}

}  // namespace

// Format numbers are stored by the count of exported columns, not by the column's place in the
// list: with only columns 0 and 2 selected, their formats land in slots 0 and 1, and their widths
// go to sheet columns 1 and 2.
void DefineExcelFormats(TListExportSource& list, const TVXExportSettings& settings) {
  list.excel_standard_2DecPLaces_format =
      DefinedFormatNum0Based(0, "#,##0.00", 2, 1, kTextColour, kBackColour, kVXNoColour, -1, 0, 1);
  list.excel_header_format_str = "excelheader";
  list.excel_header_int_format =
      DefinedFormatNum0Based(0, "#,##0", 1, 1, kHeaderText, kHeaderBack, kVXNoColour, -1, 1, 0);
  list.excel_header_format = DefinedFormatNum0Based(0, "@", 1, 1, kHeaderText, kHeaderBack, kVXNoColour, -1, 1, 0);
  const int n = list.HeadingCount();
  // Slots that no exported column fills keep -1, the same value column_format in
  // DoExportaCellToExcel gives for an index out of range.
  list.excel_column_formats.assign(std::size_t(n + 1), -1);
  int j = 0;
  // Index 16383 is the last one taken, because a worksheet holds at most 16384 columns.
  for (int i = 0; i <= std::min(16383, n - 1); ++i) {
    if (!settings.columns_to_end && !settings.ColumnSelected(i)) continue;
    const TGridHead h = list.Heading(i);
    const bool first_ok = IsOKColour(h.colour1);
    // The text kinds 0, 4 and 6 get alignment 1, the other kinds, which hold figures, get 2.
    const int align = (h.data_kind == 0 || h.data_kind == 4 || h.data_kind == 6) ? 1 : 2;
    // Here colour2 is the text colour and colour1 the fill; each is checked by itself, so a bad
    // value in one leaves the other in use.
    list.excel_column_formats[std::size_t(j)] = DefinedFormatNum0Based(
        0, ColumnNumberFormat(h.decimals), align, 1, IsOKColour(h.colour2) ? h.colour2 : kTextColour,
        first_ok ? h.colour1 : kBackColour, kVXNoColour, -1, 0, first_ok ? 0 : 1);
    if (h.shown)
      SetAColumnWidthInChars(
          j + 1, list.IsEmptyDataColumn(i) ? AColumnWidthInChars(96, 2.0) : AColumnWidthInChars(96, h.width_chars));
    ++j;
  }
}

// Digits in the text are not kept, so only the number adds digits: "Texts %" with number 2 gives
// Texts_percent2. A character outside the 16-bit range is two code units and gives two
// underscores.
std::u16string XMLElementName(const std::u16string& text, int number) {
  std::u16string out;
  for (char16_t c : text) {
    // The gaps between the ranges leave out U+00D7, U+00F7 and U+037E (the multiplication and
    // division signs and the Greek question mark), which XML names may not contain.
    const bool ok = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_' || (c >= 0xC0 && c <= 0xD6) ||
                    (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
                    (c >= 0x37F && c <= 0x1FFF);
    if (ok) out.push_back(c);
    else if (c == u'#') out += u"num";
    else if (c == u'%') out += u"percent";
    else out.push_back(u'_');
  }
  if (number >= 1)
    for (char ch : std::to_string(number)) out.push_back(char16_t(ch));
  return out;
}

std::u16string HeadingFromNumberType(int display_kind) {
  switch (display_kind) {
    case 1: return u"%";
    case 2: return u"per thousand";
    case 3: return u"per million";
    default: return u"";
  }
}

// For example "Freq. %" with kind 2 is cut to "Freq. " and becomes "Freq. per thousand" before
// title-casing; with kind 0 it ends as "Freq.". A heading with neither mark is only trimmed and
// title-cased.
std::u16string HeadingForNumberDisplay(const std::u16string& heading, int display_kind) {
  const std::size_t a = heading.find(u'%'), b = heading.find(u"per ");
  // npos is the largest size_t, so the minimum picks the nearer mark, or the one that exists, and
  // stays npos only when both are absent.
  const std::size_t at = std::min(a, b);
  std::u16string out = heading;
  if (at != std::u16string::npos) {
    out = heading.substr(0, at);
    const std::u16string name = HeadingFromNumberType(display_kind);
    // A blank is put in only where the cut left none and the name is a word: "Freq%" gives "Freq
    // per thousand" for kind 2 but "Freq%" for kind 1.
    if (!name.empty() && !out.empty() && out.back() != u' ' && name != u"%") out += u' ';
    out += name;
  }
  while (!out.empty() && out.back() == u' ') out.pop_back();
  return TitleCasedString(out);
}

// nearbyint follows the current floating-point rounding mode, which is half-to-even by default:
// 2.5 gives 2 and 3.5 gives 4. Code that changes the mode would change these results.
std::int64_t RoundHalfEven(double v) { return std::int64_t(std::nearbyint(v)); }

// Negative decimals count as 0. The point is looked up after printing, so separators go into the
// whole-number part only.
std::u16string FormattedWithDecimals(const TNumberDisplayAndSinglesRec& n, int decimals, bool thousands) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", std::max(0, decimals), double(n.value));
  std::string s = buf;
  if (thousands) {
    const std::size_t dot = s.find('.');
    std::size_t end = dot == std::string::npos ? s.size() : dot;
    const std::size_t begin = (!s.empty() && s[0] == '-') ? 1 : 0;
    // Works from the right, so that earlier positions stay valid after each insertion: -1234567.50
    // gets a comma at 5, then at 2, giving -1,234,567.50. Stopping above begin prevents a comma
    // straight after the sign or at the start, as in -123.
    for (std::ptrdiff_t i = std::ptrdiff_t(end) - 3; i > std::ptrdiff_t(begin); i -= 3) s.insert(std::size_t(i), ",");
  }
  return Utf8ToUtf16(s);
}

namespace {

// Days from the suite's date serial (days since 1899-12-30) to a calendar date.
std::u16string DateText(double serial) {
  // Civil-from-days (proleptic Gregorian) on days since 1970-01-01 (serial 25569).
  long z = long(std::floor(serial)) - 25569 + 719468;
  // z counts days from 1 March of year 0, so the leap day is the last day of a counting year. An
  // era is 400 years, 146097 days; the adjustment makes the division round down for negative z
  // too.
  const long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = unsigned(z - era * 146097);
  // Takes out the leap days before dividing by 365. Serial 25569 gives z 719468, era 4, day 135080
  // of the era and year 369 of the era, so 1969 counted from March.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  long y = long(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months count from March as 0. Continuing the example, day 306 gives mp 10, day 1 and month 1;
  // January and February belong to the next calendar year, so the result is 1970-01-01.
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  y += (m <= 2);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04ld-%02u-%02u", y, m, d);
  return Utf8ToUtf16(buf);
}

}  // namespace

void FormatCellValueAsText(TGrid_data_rec& cell, bool thousands) {
  switch (cell.pending) {
    case pf_number:
      if (cell.number.display_kind == 0) cell.text = Utf8ToUtf16(std::to_string(RoundHalfEven(cell.number.value)));
      else if (cell.number.display_kind <= 4)
        cell.text = FormattedWithDecimals(cell.number, cell.number.decimals, thousands);
      break;
    case pf_date: cell.text = cell.date == 0 ? u"??" : DateText(cell.date); break;
    default: break;
  }
  // Clearing pending makes a second call do nothing, and it sends the cell through the plain text
  // case of DoExportaCellToExcel.
  if (cell.pending != pf_none) {
    cell.text_final = true;
    cell.pending = pf_none;
  }
}

std::u16string RelevantAffixesOfStringData(const TGrid_data_rec& cell) { return cell.prefix + cell.text + cell.suffix; }

// Example: "see the cat sat" with centre_start 9 and length 3 gives "see the ", "cat" and " sat";
// a cut_position of 5 then drops four characters and leaves "the " on the left.
TConcSections ConcLinein3Sections(const TGrid_data_rec& cell, int chars_setting) {
  TConcSections s;
  const std::u16string& line = cell.line;
  // The stored start counts from 1, and 0 or less is taken as the beginning; the limits below keep
  // start and length inside the line, so substr cannot throw.
  const std::size_t start = cell.centre_start > 0 ? std::size_t(cell.centre_start - 1) : 0;
  const std::size_t a = std::min(start, line.size());
  const std::size_t len = std::min(std::size_t(std::max(0, cell.centre_length)), line.size() - a);
  s.left = line.substr(0, a);
  s.centre = line.substr(a, len);
  s.right = line.substr(a + len);
  // A cut position above 1 decides the left edge by itself, and chars_setting is then ignored;
  // blanks at the two outer ends are removed, those next to the centre stay.
  if (cell.cut_position > 1) {
    const std::size_t cut = std::min(std::size_t(cell.cut_position - 1), s.left.size());
    s.left = s.left.substr(cut);
    while (!s.left.empty() && s.left.front() == u' ') s.left.erase(s.left.begin());
    while (!s.right.empty() && s.right.back() == u' ') s.right.pop_back();
  } else {
    // Half of the characters to export goes to each side; 0 keeps whole contexts.
    const std::size_t n =
        std::size_t(chars_setting > 0 ? chars_setting : int(2 * (s.left.size() + s.right.size()))) / 2;
    // The left side keeps its end and the right side its beginning, the parts nearest the centre:
    // a setting of 80 keeps 40 on each side. With setting 0, n is the length of both sides
    // together, so nothing is cut.
    if (s.left.size() > n) s.left = s.left.substr(s.left.size() - n);
    if (s.right.size() > n) s.right.resize(n);
  }
  return s;
}

std::u16string ExportedText(std::u16string_view text) {
  std::u16string out(text);
  // Each replacement is one code unit for one, so the text can be changed in place and keeps its
  // length.
  for (char16_t& c : out) {
    if (c < 0x20) c = char16_t(0x2400 + c);
    else if (c == 0x7F) c = 0x2421;
  }
  return out;
}

// The cell is taken by value, so formatting it leaves the caller's cell pending. No separator is
// added; that is left to the caller.
std::u16string DoExportaCellToTXT(TGrid_data_rec cell, int, int, const TListExportSource& list, bool thousands) {
  FormatCellValueAsText(cell, thousands);
  if (cell.data_kind == 6) {
    const TConcSections s = ConcLinein3Sections(cell, list.ConcCharactersForText());
    return ExportedText(s.left + s.centre + s.right);
  }
  return ExportedText(RelevantAffixesOfStringData(cell));
}

// Nothing is formatted here: a pending number or date has to go through FormatCellValueAsText
// first, or its text is written as it stands. The value is put between double quotes inside the
// element.
std::u16string DoExportaCellToXML(const TGrid_data_rec& cell, int, int true_column) {
  std::u16string name = XMLElementName(cell.column_title, true_column);
  if (name.empty()) name.assign(1, u'_');  // never an empty element name
  std::u16string escaped;
  EscapeForXml(ExportedText(RelevantAffixesOfStringData(cell)), escaped);
  return u"<" + name + u">\"" + escaped + u"\"</" + name + u">";
}

void ExportConcLineToRTF(const TGrid_data_rec& cell, const TListExportSource& list, TRichEditDoc& RTFEdit) {
  const TConcSections s = ConcLinein3Sections(cell, list.ConcCharactersForText());
  RTFEdit.SelAttributes.colour = kTextColour;
  RTFEdit.SetSelText(ExportedText(s.left));
  RTFEdit.SelAttributes.colour = kSearchWordColour;
  RTFEdit.SetSelText(ExportedText(s.centre));
  RTFEdit.SelAttributes.colour = kTextColour;
  // The tab is added after ExportedText, which would otherwise turn it into a visible sign and
  // lose the column break.
  RTFEdit.SetSelText(ExportedText(s.right) + u"\t");
}

void DoExportaCellToRTF(TGrid_data_rec cell, int row, int, const TListExportSource& list, bool thousands,
                        TRichEditDoc& RTFEdit) {
  // Works on the function's own copy, so the caller's cell is unchanged. It has to come before the
  // text is read below.
  FormatCellValueAsText(cell, thousands);
  // Headings print in the header colour on the page (the spreadsheet's header fill), as
  // the header's own text colour is meant for that fill.
  RTFEdit.SelAttributes = row > 0 ? TRichTextAttributes{10, kTextColour} : TRichTextAttributes{12, kHeaderBack};
  if (cell.data_kind == 6) {
    ExportConcLineToRTF(cell, list, RTFEdit);
    return;
  }
  RTFEdit.SetSelText(ExportedText(RelevantAffixesOfStringData(cell)) + u"\t");
}

// The pending format picks the cell type, so numbers must arrive unformatted to be stored as
// numbers, and a date reaches the sheet only as text already made by FormatCellValueAsText.
// Positions and time lines put their count on sheet 1 and their values on sheet 2.
void DoExportaCellToExcel(TColRowAndSheet pos, const TGrid_data_rec& cell, int row, int true_column,
                          TListExportSource& list, TVXExportSettings& settings) {
  // The sheet functions count rows and columns from 1, pos from 0.
  const int r = pos.row + 1, c = pos.col + 1;
  auto column_format = [&]() {
    return true_column >= 0 && std::size_t(true_column) < list.excel_column_formats.size()
               ? list.excel_column_formats[std::size_t(true_column)]
               : -1;
  };
  switch (cell.pending) {
    case pf_none: {
      if (cell.data_kind == 6) {
        const TConcSections s = ConcLinein3Sections(cell, list.ConcCharactersForText());
        std::u16string l, m, rt;
        EscapeForXml(ExportedText(s.left), l);
        EscapeForXml(ExportedText(s.centre), m);
        EscapeForXml(ExportedText(s.right), rt);
        SetACellWordWrap(r, c);
        SetACellHTMLString(
            r, c, U8(l) + " <b><font color = \"#" + Hex6(kSearchWordColour) + "\">" + U8(m) + "</font></b> " + U8(rt));
      } else {
        const std::u16string text = ExportedText(RelevantAffixesOfStringData(cell));
        // An empty cell gets an empty string rather than an empty font element.
        SetACellHTMLString(r, c,
                           text.empty() ? std::string()
                                        : "<font color = \"#" + Hex6(kTextColour) + "\">" +
                                              U8(AnyAngleBracketsToHTML(text)) + "</font>");
      }
      break;
    }
    case pf_number:
      if (cell.number.display_kind == 0) SetACellIntWithFormat(r, c, RoundHalfEven(cell.number.value), column_format());
      else if (cell.number.display_kind <= 4)
        SetACellDoubleWithFormat(r, c, double(cell.number.value), column_format());
      break;
    case pf_plot_positions: {
      SetACellInt(r, 2, std::int64_t(cell.positions.size()));
      // The flag lives in the settings, so the second sheet is prepared once and later cells only
      // add rows. It has to be false when a new workbook is begun, or the headings are not
      // written.
      if (!settings.positions_sheet_started) {
        SetACellString(r, 7, Format(ResStr("_VXPlotDetails"), {ResStr("_VXNextWorksheet")}));
        while (ExcelSheetCount() < 2) SetAnActiveSheetname(AddASheet(), ResStr("_VXPositions"));
        SetAnActiveSheet(2);
        SetACellStringWithFormat(1, 1, ResStr("_VXN"), list.excel_header_format);
        SetACellStringWithFormat(1, 2, ResStr("_VXFilename"), list.excel_header_format);
        SetACellStringWithFormat(1, 3, ResStr("_VXPositions"), list.excel_header_format);
        MergeCells(1, 3, 1, 10, list.excel_header_format);
        settings.positions_sheet_started = true;
      }
      SetAnActiveSheet(2);
      // The detail row follows the list row: with the default of 3 header rows, list row 1 goes to
      // sheet row 7.
      const int prow = row + list.ExcelHeaderRows + 3;
      SetACellInt(prow, 1, row);
      SetACellString(prow, 2, U8(cell.text));
      // Values start in column 3, so 16382 of them end exactly in column 16384, the last one of a
      // worksheet; further positions are left out, though the count on sheet 1 includes them.
      const std::size_t n = std::min<std::size_t>(cell.positions.size(), 16382);
      for (std::size_t i = 0; i < n; ++i) SetACellInt(prow, int(3 + i), cell.positions[i]);
      // The cell functions take no sheet number and write to the active sheet, so sheet 1 must be
      // active again before the next cell.
      SetAnActiveSheet(1);
      break;
    }
    case pf_time_line: {
      SetACellInt(r, 2, std::int64_t(cell.timeline_values.size()));
      const int last_col = 16384;
      if (!settings.timeline_sheet_started) {
        SetACellString(r, 7, Format(ResStr("_VXPlotDetails"), {ResStr("_VXNextWorksheet")}));
        while (ExcelSheetCount() < 2) SetAnActiveSheetname(AddASheet(), ResStr("_VXTimeLineList"));
        SetAnActiveSheet(2);
        SetACellStringWithFormat(1, 1, ResStr("_VXN"), list.excel_header_format);
        SetACellStringWithFormat(1, 2, ResStr("_VXFilename"), list.excel_header_format);
        // The date headings from column 3 on, each with its count below it.
        const std::vector<TTimeLineHeader> heads = list.TimeLineDataDateHeaders();
        // The smallest limit decides: last_col - 2 is 16382, which keeps the last heading in
        // column 16384, the same bound as for the values below.
        const std::size_t n = std::min<std::size_t>({heads.size(), 16383, std::size_t(last_col - 2)});
        for (std::size_t i = 0; i < n; ++i) {
          const int col = int(3 + i);
          SetAColumnWidthInChars(col, AColumnWidthInChars(144, 144.0 / 7.0));  // 144 pixels
          std::u16string t;
          EscapeForXml(heads[i].title, t);
          SetACellHTMLStringWithFormat(1, col, U8(t), list.excel_header_format);
          SetACellIntWithFormat(2, col, heads[i].count, list.excel_header_int_format);
        }
        settings.timeline_sheet_started = true;
      }
      SetAnActiveSheet(2);
      const int prow = row + list.ExcelHeaderRows + 3;
      SetACellInt(prow, 1, row);
      SetACellString(prow, 2, U8(cell.text));
      const std::size_t n = std::min<std::size_t>(cell.timeline_values.size(), std::size_t(last_col - 2));
      for (std::size_t i = 0; i < n; ++i) {
        // The value is written first and the two-decimal format laid on it afterwards, as this
        // call takes no format.
        SetACellDouble(prow, int(3 + i), cell.timeline_values[i]);
        FormatACellDefinedFormatNum(list.excel_standard_2DecPLaces_format, prow, int(3 + i));
      }
      SetAnActiveSheet(1);
      break;
    }
    default: break;
  }
}

bool IsNumericHeading(const TGridHead& h) {
  return !(h.data_kind == 0 || h.data_kind == 4 || h.data_kind == 6) || h.extra_type == 0 || h.extra_type == 2;
}

}  // namespace vx

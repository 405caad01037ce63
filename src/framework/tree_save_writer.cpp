/*
 * Turns a flattened tree into a saved file: a spreadsheet, plain text, or escaped text between pre
 * tags, as the settings' format asks. WriteTreeSaveAs rejects an unusable name first, then either
 * fills a sheet cell by cell and closes it under that name, or builds all lines in memory and
 * writes them in one go. Both routes choose columns and rows through SavedColumns and SavedRows,
 * so the same settings pick the same data in each form. Standard exceptions end up as the result's
 * error text.
 */
#include "framework/tree_save_writer.h"

#include <algorithm>
#include <filesystem>

#include "framework/holder_list_export.h"
#include "framework/list_export_cells.h"
#include "platform/vx_excel.h"
#include "platform/vx_locale_compare.h"
#include "platform/vx_stream.h"
#include "platform/vx_strings.h"
#include "shell/html_utils.h"

namespace vx {

namespace {

std::u16string Num(long long n) { return Utf8ToUtf16(std::to_string(n)); }

// The columns to write, as indices into the rows' cells.
std::vector<int> SavedColumns(const TTreeSaveTable& t, const TVXExportSettings& s) {
  // The widest row counts as well as the headings, so cells beyond the last caption can still be
  // saved: 3 headings and a row of 5 cells give n = 5.
  int n = int(t.headings.size());
  for (const auto& r : t.rows) n = std::max(n, int(r.cells.size()));
  std::vector<int> cols;
  if (s.columns_to_end || s.columns_to_save.empty()) {
    for (int c = 0; c < n; ++c) cols.push_back(c);
  } else {
    // The settings' order and any repeats are kept, and indices outside the table are dropped: {2,
    // 0, 9} with n = 3 gives {2, 0}.
    for (int c : s.columns_to_save)
      if (c >= 0 && c < n) cols.push_back(c);
  }
  return cols;
}

// The tree rows to write, in the order of the settings' row list.
std::vector<int> SavedRows(const TTreeSaveTable& t, const TVXExportSettings& s) {
  std::vector<int> rows;
  const int n = int(t.rows.size());
  // An empty list means every row, just as the flag does.
  if (s.rows_to_end || s.rows_to_save.empty()) {
    for (int r = 0; r < n; ++r) rows.push_back(r);
  } else {
    // Row 0 stands for the heading and is skipped, so r - 1 cannot go negative: {0, 1, 3} with n =
    // 3 gives {0, 2}.
    for (int r : s.rows_to_save)
      if (r >= 1 && r <= n) rows.push_back(r - 1);
  }
  return rows;
}

// A negative level indents like level 0, and a row too short for column c yields the indent alone.
std::u16string CellText(const TTreeSaveRow& row, int c) {
  std::u16string out(std::size_t(std::max(0, row.level)) * 2, u' ');
  if (c < int(row.cells.size())) out += ExportedText(row.cells[std::size_t(c)]);
  return out;
}

// The spreadsheet's sheet 1: the headings (when chosen) in row 1, the rows below.
void WriteTreeSheet(const TTreeSaveTable& table, const TVXExportSettings& settings, TTreeSaveResult& res) {
  // The workbook started here is still open on return; WriteTreeSaveAs must close it.
  DoStartAnExcelFile(TExcel_job_task::exc_saveas, nullptr);
  SetAnActiveSheetname(1, Utf16ToUtf8(table.sheet_name));
  const auto cols = SavedColumns(table, settings);
  // Row numbers take column 1 and push the data one column to the right.
  const int first_col = settings.include_numbers ? 2 : 1;
  int out_row = 1;
  if (settings.include_headings) {
    if (settings.include_numbers) SetACellString(out_row, 1, "N");
    for (std::size_t j = 0; j < cols.size(); ++j)
      if (cols[j] < int(table.headings.size()))
        SetACellString(out_row, first_col + int(j), Utf16ToUtf8(ExportedText(table.headings[std::size_t(cols[j])])));
    ++out_row;
  }
  for (std::size_t j = 0; j < cols.size(); ++j) SetAColumnWidthInChars(first_col + int(j), 30);
  const auto rows = SavedRows(table, settings);
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const TTreeSaveRow& row = table.rows[std::size_t(rows[k])];
    // Skipped before out_row moves, so the sheet has no gap, while k still counts the row: with
    // the second of three rows hidden, adjacent sheet rows are numbered 1 and 3.
    if (row.hidden) continue;
    if (settings.include_numbers) SetACellInt(out_row, 1, std::int64_t(k + 1));
    for (std::size_t j = 0; j < cols.size(); ++j) {
      const std::size_t c = std::size_t(cols[j]);
      // The test is for a value being present, so a stored 0 is still written as a number.
      if (c < row.numbers.size() && row.numbers[c]) SetACellInt(out_row, first_col + int(j), *row.numbers[c]);
      else if (c < row.cells.size())
        SetACellString(out_row, first_col + int(j), Utf16ToUtf8(ExportedText(row.cells[c])));
    }
    ++out_row;
    ++res.rows_written;
  }
}

}  // namespace

std::vector<std::u16string> TreeSaveLines(const TTreeSaveTable& table, const TVXExportSettings& settings) {
  std::vector<std::u16string> lines;
  const auto cols = SavedColumns(table, settings);
  if (settings.include_headings) {
    std::u16string h = settings.include_numbers ? u"N" : u"";
    // With a number column in front, the first data column needs a TAB too.
    bool first = !settings.include_numbers;
    for (int c : cols) {
      if (!first) h += u'\t';
      first = false;
      // A column without a caption still got its TAB, which keeps later captions above their own
      // columns.
      if (c < int(table.headings.size())) h += ExportedText(table.headings[std::size_t(c)]);
    }
    lines.push_back(h);
  }
  const auto rows = SavedRows(table, settings);
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const TTreeSaveRow& row = table.rows[std::size_t(rows[k])];
    if (row.hidden) continue;
    std::u16string line = settings.include_numbers ? Num(static_cast<long long>(k + 1)) : u"";
    bool first = !settings.include_numbers;
    for (int c : cols) {
      if (!first) line += u'\t';
      first = false;
      line += CellText(row, c);
    }
    lines.push_back(line);
  }
  return lines;
}

void SaveLinesUtf16(const std::string& filename, const std::vector<std::u16string>& lines) {
  const std::vector<std::uint8_t> b = Utf16LETextFileBytes(lines);
  WriteFileAtomically(filename, b.data(), b.size());
}

TTreeSaveResult WriteTreeSaveAs(const TTreeSaveTable& table, const TVXExportSettings& settings) {
  TTreeSaveResult res;
  res.filename = settings.filename;
  // A path ending in a separator has no file name part and is refused here, before anything is
  // opened.
  if (settings.filename.empty() || std::filesystem::path(settings.filename).filename().empty()) {
    res.error = ResStr("_VXProvideAFilenameOrCancel");
    return res;
  }
  try {
    if (settings.format == sf_spreadsheet) {
      WriteTreeSheet(table, settings, res);
      std::string error;
      if (!DoCloseAnExcelfile(settings.filename, 30, &error)) {
        res.error = error;
        // Rows already counted were not saved after all.
        res.rows_written = 0;
        return res;
      }
    } else {
      std::vector<std::u16string> lines = TreeSaveLines(table, settings);
      // Counted before the pre lines are added: 10 lines with a heading make 9 rows.
      res.rows_written = int(lines.size()) - (settings.include_headings ? 1 : 0);
      if (settings.format == sf_xml) {
        for (auto& l : lines) {
          std::u16string e;
          // Escaping comes before the tags are put in, so the tags themselves stay markup.
          EscapeForXml(l, e);
          l = e;
        }
        lines.insert(lines.begin(), u"<pre>");
        lines.push_back(u"</pre>");
      }
      SaveLinesUtf16(settings.filename, lines);
    }
    res.ok = true;
  } catch (const std::exception& e) {
    res.error = e.what();
    res.rows_written = 0;
  }
  return res;
}

}  // namespace vx

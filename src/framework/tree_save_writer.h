// Writes the rows of a tree as plain text, as text under an ".htm" name or as a spreadsheet,
// with the save-as settings. The tree hands over its rows in display order (parents before
// their children), each with its level, hidden state and cell texts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "framework/vx_export_settings.h"

namespace vx {

struct TTreeSaveRow {
  int level = 0;
  bool hidden = false;
  std::vector<std::u16string> cells;  // in column order
  // The value of a cell that shows a plain number (a spreadsheet writes it as a number);
  // empty or shorter than cells where the cells are texts.
  std::vector<std::optional<std::int64_t>> numbers;
};

struct TTreeSaveTable {
  std::vector<std::u16string> headings;  // one per column, in column order
  std::vector<TTreeSaveRow> rows;        // every row of the tree
  std::u16string sheet_name;             // spreadsheet: name of sheet 1
};

struct TTreeSaveResult {
  bool ok = false;
  std::string filename;  // the file actually written
  std::string error;     // why not, when !ok
  int rows_written = 0;
};

// The save-as dialog numbers rows from 0 for the heading row, so data row r of its lists is
// tree row r - 1; columns count from 0 in the settings.
//
// Text and ".htm": UTF-16LE with a byte-order mark, CR LF after every line, cells separated by
// TAB. The optional heading line holds "N" (with numbers) and the captions of the saved
// columns, each above its own column. A data line is the row's number among the chosen rows
// (when numbers are included; hidden rows are left out but keep their numbers) and, for each
// saved column, two blanks per level and the cell's text. In the ".htm" form the same lines
// are escaped and put between <pre> lines so that a browser shows them as they stand.
//
// Spreadsheet: sheet 1 carries the headings in row 1 when they are included and the data rows
// below them, row numbers in column 1 when included. Cells are not padded: a cell with a value
// in numbers is a number cell, the others text. Every file goes through a temporary name and a
// rename, so a failure leaves any earlier file as it was.
TTreeSaveResult WriteTreeSaveAs(const TTreeSaveTable& table, const TVXExportSettings& settings);

// The lines of the plain-text form (without line ends), for tests and the clipboard.
std::vector<std::u16string> TreeSaveLines(const TTreeSaveTable& table, const TVXExportSettings& settings);

// Saves lines as UTF-16LE with a byte-order mark, CR LF after each, through a temporary file.
void SaveLinesUtf16(const std::string& filename, const std::vector<std::u16string>& lines);

}  // namespace vx

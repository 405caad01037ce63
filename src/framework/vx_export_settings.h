// The save-as settings: one record in each holder and one in the save-as dialog, handed
// between the dialog, the main window and the list exports.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vx {

enum TVXSaveAsFormat : std::uint8_t {
  sf_plain_text = 0,
  sf_xml = 1,
  sf_spreadsheet = 2,
  sf_rtf = 3,
  sf_own_type = 4,
  sf_all_files = 5,
};

struct TVXExportSettings {
  bool separate_thousands = true;
  bool include_numbers = true;
  bool include_headings = true;
  bool rows_to_end = false;     // the row list reached the last row and was dropped
  bool columns_to_end = false;  // the same for columns
  bool positions_sheet_started = false;
  bool timeline_sheet_started = false;
  std::uint8_t format = sf_plain_text;
  std::int32_t first_row = 0;
  std::int32_t first_column = 0;
  std::int32_t last_row = 0;
  std::int32_t last_column = 0;
  std::vector<std::int32_t> columns_to_save;  // empty: all
  std::vector<std::int32_t> rows_to_save;     // empty: all
  char16_t column_separator = u'\t';
  std::string filename;

  bool RowSelected(int r) const;
  bool ColumnSelected(int c) const;
};

inline bool TVXExportSettings::RowSelected(int r) const {
  if (rows_to_end) return true;
  for (auto x : rows_to_save)
    if (x == r) return true;
  return false;
}

inline bool TVXExportSettings::ColumnSelected(int c) const {
  if (columns_to_end) return true;
  for (auto x : columns_to_save)
    if (x == c) return true;
  return false;
}

}  // namespace vx

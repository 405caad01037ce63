/*
 * Keeps one workbook in memory and turns it into an .xlsx file with libxlsxwriter at save time.
 * The setters store cells, widths, merges and sheet names in a shared Book, most of them on
 * whichever sheet is active, so the active sheet must be chosen before its cells are filled. Sheet
 * names and cell texts are stored as given and made legal only when read back or written. Saving
 * reads the Book without changing it, so it can be saved again or filled further. The shared state
 * has no lock, so calls must not overlap between threads.
 */
#include "platform/vx_excel.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <xlsxwriter.h>

#include "platform/vx_stream.h"

namespace vx {

namespace {

struct Run {
  std::string text;
  std::int32_t colour = kVXNoColour;  // BGR
  bool bold = false;
};

// Kind picks the field that is written; format and wrap are separate from it, so a cell may be
// formatted before or after it gets its content. A format of -1 means no defined format.
struct Cell {
  enum Kind { None, Text, Rich, Number } kind = None;
  std::string text;
  std::vector<Run> runs;
  double number = 0;
  int format = -1;
  bool wrap = false;
};

// Black is 0 and therefore a real colour, which is why the colour fields default to kVXNoColour
// and not to zero.
struct FormatDef {
  std::string number_format;
  int alignment = 0;
  int p1 = 0;
  std::int32_t p2 = kVXNoColour, p3 = kVXNoColour, p4 = kVXNoColour;
  int p5 = -1, p6 = 0, p7 = 0;
};

struct Merge {
  int r1, c1, r2, c2, format;
};

// Cells are keyed by (row, column) counting from 1, and only touched cells exist. The map's order
// makes the save go row by row.
struct Sheet {
  std::string name;
  std::map<std::pair<int, int>, Cell> cells;
  std::map<int, double> widths;
  std::vector<Merge> merges;
};

// The active number counts from 1 and stays within 1 to the number of sheets; active_sheet indexes
// with it unchecked.
struct Book {
  std::vector<Sheet> sheets;
  std::vector<FormatDef> formats;
  int active = 1;
};

std::unique_ptr<Book> g_book;

// Starts a one-sheet workbook when none is open, so a setter works without an earlier
// StartAnExcelFile.
Book& book() {
  if (!g_book) StartAnExcelFile(1);
  return *g_book;
}

Sheet& active_sheet() {
  Book& b = book();
  return b.sheets[std::size_t(b.active - 1)];
}

// Creates the cell on first use and clamps rows and columns below 1 to 1, so a write to row 0
// lands in row 1.
Cell& cell_at(int row, int col) {
  if (row < 1) row = 1;
  if (col < 1) col = 1;
  return active_sheet().cells[{row, col}];
}

// Writes a code point as one to four UTF-8 bytes. For example 0xA0 takes the two-byte branch: 0xC0
// | 2 gives C2, and 0x80 | 0x20 gives A0.
void AppendUtf8(std::string& out, unsigned cp) {
  if (cp < 0x80) out.push_back(char(cp));
  else if (cp < 0x800) {
    out.push_back(char(0xC0 | (cp >> 6)));
    out.push_back(char(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(char(0xE0 | (cp >> 12)));
    out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(char(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(char(0xF0 | (cp >> 18)));
    out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(char(0x80 | (cp & 0x3F)));
  }
}

// Decodes the entities of a piece of HTML text.
std::string Decode(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '&') {
      out.push_back(s[i]);
      continue;
    }
    const std::size_t semi = s.find(';', i);
    // An entity name holds at most 9 characters; with no semicolon that near, the ampersand is
    // ordinary text.
    if (semi == std::string::npos || semi - i > 10) {
      out.push_back('&');
      continue;
    }
    const std::string name = s.substr(i + 1, semi - i - 1);
    unsigned cp = 0;
    if (name == "lt") cp = '<';
    else if (name == "gt") cp = '>';
    else if (name == "amp") cp = '&';
    else if (name == "quot") cp = '"';
    else if (name == "apos") cp = '\'';
    else if (name == "ast") cp = '*';
    else if (name == "nbsp") cp = 0xA0;
    else if (name.size() > 1 && name[0] == '#') {
      char* end = nullptr;
      // "&#x41;" is read from its third character in base 16 and "&#65;" from its second in base
      // 10; both give "A". Leftover characters that are not digits void the number.
      const bool hex = name[1] == 'x' || name[1] == 'X';
      cp = unsigned(std::strtoul(name.c_str() + (hex ? 2 : 1), &end, hex ? 16 : 10));
      if (!end || *end) cp = 0;
    }
    // Zero marks an unknown or malformed entity. Only the ampersand is output here and the loop
    // goes on with the next character, so "&foo;" comes out unchanged.
    if (cp == 0) {
      out.push_back('&');
      continue;
    }
    AppendUtf8(out, cp);
    // Leaves i on the semicolon, which the loop's increment then skips.
    i = semi;
  }
  return out;
}

// Splits HTML into runs: <font color = "#RRGGBB"> and <b> change the run's looks; every
// other tag is dropped.
std::vector<Run> ParseHtml(const std::string& html) {
  std::vector<Run> runs;
  // A stack of font colours whose bottom entry, no colour, is never popped, so back() is valid
  // even after a surplus closing tag.
  std::vector<std::int32_t> colours{kVXNoColour};
  int bold = 0;
  std::string pending;
  // Ends the current run with the looks in force so far, so it must run before a tag changes them.
  // Entities are decoded only here, after the tags are split off, so "&lt;b&gt;" stays visible
  // text and is not taken for a tag.
  auto flush = [&] {
    if (pending.empty()) return;
    runs.push_back({Decode(pending), colours.back(), bold > 0});
    pending.clear();
  };
  std::size_t i = 0;
  while (i < html.size()) {
    if (html[i] != '<') {
      pending.push_back(html[i++]);
      continue;
    }
    const std::size_t gt = html.find('>', i);
    // A "<" that is never closed is kept as text together with all that follows it.
    if (gt == std::string::npos) {
      pending.append(html, i, std::string::npos);
      break;
    }
    std::string tag = html.substr(i + 1, gt - i - 1);
    for (auto& c : tag) c = char(std::tolower(static_cast<unsigned char>(c)));
    flush();
    if (tag == "b") ++bold;
    else if (tag == "/b") bold = bold > 0 ? bold - 1 : 0;
    else if (tag.rfind("font", 0) == 0) {
      // A font tag without a colour pushes the current one again, so that its closing tag has an
      // entry of its own to pop.
      std::int32_t colour = colours.back();
      const std::size_t hash = tag.find('#');
      if (hash != std::string::npos) {
        // The conversion stops at the closing quote. "#FF8000" reads as 0xFF8000 and is stored
        // with its outer bytes swapped, as 0x0080FF.
        const unsigned rgb = unsigned(std::strtoul(tag.c_str() + hash + 1, nullptr, 16));
        // Stored as a Windows colour (BGR) like every other colour of the suite.
        colour = std::int32_t(((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF));
      }
      colours.push_back(colour);
    } else if (tag == "/font") {
      if (colours.size() > 1) colours.pop_back();
    }
    i = gt + 1;
  }
  flush();
  return runs;
}

// Swaps the red and blue bytes, because libxlsxwriter takes 0xRRGGBB: 0x0000FF, red in BGR,
// becomes 0xFF0000.
lxw_color_t Rgb(std::int32_t bgr) {
  const unsigned v = unsigned(bgr);
  return lxw_color_t(((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF));
}

// Anything outside 0 to 0xFFFFFF counts as no colour, including negative values.
bool HasColour(std::int32_t c) { return c != kVXNoColour && c >= 0 && c <= 0xFFFFFF; }

// Excel refuses sheet names that are empty, longer than 31 characters, or hold []:*?/\.
std::string LegalSheetName(const std::string& name, int number) {
  std::string out;
  for (char c : name) out.push_back(std::strchr("[]:*?/\\", c) ? '_' : c);
  while (!out.empty() && out.front() == '\'') out.erase(out.begin());
  while (!out.empty() && out.back() == '\'') out.pop_back();
  // Cut at 31 characters without splitting a UTF-8 sequence.
  std::size_t chars = 0, cut = out.size();
  // Counts only bytes that start a character, so the cut falls just before the 32nd character and
  // its continuation bytes go with it.
  for (std::size_t i = 0; i < out.size(); ++i) {
    if ((static_cast<unsigned char>(out[i]) & 0xC0) != 0x80) {
      if (chars == 31) {
        cut = i;
        break;
      }
      ++chars;
    }
  }
  out.resize(cut);
  // The fallback uses the sheet's own number, so an empty name on sheet 3 becomes "Sheet3".
  if (out.empty()) out = "Sheet" + std::to_string(number);
  return out;
}

// XML text may hold no control characters other than TAB, LF and CR.
std::string LegalText(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    const unsigned char u = static_cast<unsigned char>(c);
    // Bytes from 128 up pass through, so UTF-8 sequences stay whole.
    if (u < 32 && u != 9 && u != 10 && u != 13) continue;
    out.push_back(c);
  }
  return out;
}

void Check(lxw_error e, const std::string& filename) {
  if (e != LXW_NO_ERROR) throw EStreamError("Cannot write the spreadsheet " + filename + ": " + lxw_strerror(e));
}

}  // namespace

// Format numbers belong to the workbook they were defined in; starting a new one empties the list,
// so they must be defined again.
void StartAnExcelFile(int sheets) {
  g_book = std::make_unique<Book>();
  if (sheets < 1) sheets = 1;
  for (int i = 1; i <= sheets; ++i) g_book->sheets.push_back({"Sheet" + std::to_string(i), {}, {}, {}});
  g_book->active = 1;
}

bool ExcelFileOpen() { return g_book != nullptr; }
int ExcelSheetCount() { return g_book ? int(g_book->sheets.size()) : 0; }

// With no workbook open, book() first makes one holding a sheet, so the new sheet is then number
// 2.
int AddASheet() {
  Book& b = book();
  b.sheets.push_back({"Sheet" + std::to_string(b.sheets.size() + 1), {}, {}, {}});
  b.active = int(b.sheets.size());
  return b.active;
}

// A number out of range leaves the active sheet as it was.
void SetAnActiveSheet(int sheet) {
  Book& b = book();
  if (sheet >= 1 && sheet <= int(b.sheets.size())) b.active = sheet;
}

// Also makes the named sheet active, so cell calls that follow go to it.
void SetAnActiveSheetname(int sheet, const std::string& name) {
  Book& b = book();
  if (sheet < 1 || sheet > int(b.sheets.size())) return;
  b.sheets[std::size_t(sheet - 1)].name = name;
  b.active = sheet;
}

std::string ExcelSheetName(int sheet) {
  if (!g_book || sheet < 1 || sheet > int(g_book->sheets.size())) return {};
  return LegalSheetName(g_book->sheets[std::size_t(sheet - 1)].name, sheet);
}

// Numbers are positions in a list that only grows, so they stay valid for as long as the workbook
// is open.
int DefinedFormatNum0Based(int base, const std::string& number_format, int alignment, int p1, std::int32_t p2,
                           std::int32_t p3, std::int32_t p4, int p5, int p6, int p7) {
  Book& b = book();
  b.formats.push_back({number_format, alignment, p1, p2, p3, p4, p5, p6, p7});
  return int(b.formats.size()) - 1;
}

void SetACellString(int row, int col, const std::string& text) {
  Cell& c = cell_at(row, col);
  c.kind = Cell::Text;
  c.text = text;
}

void SetACellStringWithFormat(int row, int col, const std::string& text, int format) {
  SetACellString(row, col, text);
  cell_at(row, col).format = format;
}

void SetACellHTMLString(int row, int col, const std::string& html) {
  Cell& c = cell_at(row, col);
  c.kind = Cell::Rich;
  c.runs = ParseHtml(html);
  c.text.clear();
  // The joined plain text serves the save when fewer than two runs have text, and when the cell
  // begins a merge.
  for (const Run& r : c.runs) c.text += r.text;
}

void SetACellHTMLStringWithFormat(int row, int col, const std::string& html, int format) {
  SetACellHTMLString(row, col, html);
  cell_at(row, col).format = format;
}

// Spreadsheet numbers are doubles, so whole numbers are exact only up to 2^53 in size.
void SetACellInt(int row, int col, std::int64_t value) { SetACellDouble(row, col, double(value)); }
void SetACellIntWithFormat(int row, int col, std::int64_t value, int format) {
  SetACellDoubleWithFormat(row, col, double(value), format);
}

void SetACellDouble(int row, int col, double value) {
  Cell& c = cell_at(row, col);
  c.kind = Cell::Number;
  c.number = value;
}

void SetACellDoubleWithFormat(int row, int col, double value, int format) {
  SetACellDouble(row, col, value);
  cell_at(row, col).format = format;
}

// A cell given only a format is still stored, and is saved as a blank cell with that format.
void FormatACellDefinedFormatNum(int format, int row, int col) { cell_at(row, col).format = format; }
void SetACellWordWrap(int row, int col) { cell_at(row, col).wrap = true; }

// Only records the range; it is checked and applied at save time, after the cells are written.
void MergeCells(int row1, int col1, int row2, int col2, int format) {
  active_sheet().merges.push_back({row1, col1, row2, col2, format});
}

// Columns below 1 are ignored here, whereas cell calls clamp them to 1.
void SetAColumnWidthInChars(int col, double width) {
  if (col >= 1) active_sheet().widths[col] = width;
}

double AColumnWidthInChars(int pixels, double characters) {
  // The default font is about 7 pixels a character; the pixel figure is the width of
  // a column that the grid showed at 96 dots per inch.
  (void)pixels;
  return characters < 1 ? 1.0 : characters;
}

// Uses the same parser as the rich cells, so the result equals the text such a cell shows.
std::string HtmlToPlainText(const std::string& html) {
  std::string out;
  for (const Run& r : ParseHtml(html)) out += r.text;
  return out;
}

void SaveAnExcelFile(const std::string& filename) {
  if (!g_book) throw EStreamError("No spreadsheet is open to save as " + filename);
  const Book& b = *g_book;
  namespace fs = std::filesystem;
  const fs::path target(filename);
  // The temporary file sits beside the target because a rename cannot cross file systems. A bare
  // file name has no parent path, so the current folder is used.
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  std::string tmpl = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
  // mkstemp creates the file and replaces the X characters in the buffer with the name it chose,
  // so the name is copied only afterwards.
  const int fd = mkstemp(tmpl.data());
  if (fd < 0) throw EStreamError("Cannot write the spreadsheet " + filename + ": " + std::strerror(errno));
  ::fchmod(fd, 0644);
  ::close(fd);
  const std::string tmp = tmpl;

  lxw_workbook* wb = workbook_new(tmp.c_str());
  if (!wb) {
    ::unlink(tmp.c_str());
    throw EStreamError("Cannot write the spreadsheet " + filename);
  }
  try {
    std::vector<lxw_format*> formats;
    std::map<std::pair<int, bool>, lxw_format*> wrapped;  // (format, wrap) variants
    std::vector<FormatDef> defs = b.formats;
    // Makes each (format, wrap) pair once and reuses it. A null result means the default look. A
    // cell with format -1 and wrap set still gets a format, one holding nothing but the wrap.
    auto make_format = [&](int f, bool wrap) -> lxw_format* {
      if ((f < 0 || f >= int(defs.size())) && !wrap) return nullptr;
      auto key = std::make_pair(f, wrap);
      auto it = wrapped.find(key);
      if (it != wrapped.end()) return it->second;
      lxw_format* fm = workbook_add_format(wb);
      if (f >= 0 && f < int(defs.size())) {
        const FormatDef& d = defs[std::size_t(f)];
        if (!d.number_format.empty()) format_set_num_format(fm, d.number_format.c_str());
        switch (d.alignment) {
          case 1: format_set_align(fm, LXW_ALIGN_LEFT); break;
          case 2: format_set_align(fm, LXW_ALIGN_RIGHT); break;
          case 3: format_set_align(fm, LXW_ALIGN_CENTER); break;
          case 4: format_set_align(fm, LXW_ALIGN_FILL); break;
          default: break;
        }
        if (d.p1 == 1) format_set_bold(fm);
        if (HasColour(d.p2)) format_set_font_color(fm, Rgb(d.p2));
        if (HasColour(d.p3) && d.p7 != 1) format_set_bg_color(fm, Rgb(d.p3));
        if (HasColour(d.p4)) {
          format_set_border(fm, LXW_BORDER_THIN);
          format_set_border_color(fm, Rgb(d.p4));
        }
        if (d.p5 > 0) format_set_font_size(fm, d.p5);
        if (d.p6 == 1) {
          format_set_align(fm, LXW_ALIGN_VERTICAL_CENTER);
          format_set_text_wrap(fm);
        }
      }
      if (wrap) format_set_text_wrap(fm);
      wrapped[key] = fm;
      return fm;
    };

    for (std::size_t s = 0; s < b.sheets.size(); ++s) {
      const Sheet& sh = b.sheets[s];
      std::string name = LegalSheetName(sh.name, int(s + 1));
      // Two sheets of one name are refused: number the later one.
      for (std::size_t t = 0; t < s; ++t)
        if (LegalSheetName(b.sheets[t].name, int(t + 1)) == name) {
          // With a one-digit sheet number, 27 bytes plus " (2)" come to 31, the longest name Excel
          // takes.
          name = name.substr(0, 27) + " (" + std::to_string(s + 1) + ")";
          break;
        }
      lxw_worksheet* ws = workbook_add_worksheet(wb, name.c_str());
      // If the library refuses the name, a null name lets it choose its own default.
      if (!ws) ws = workbook_add_worksheet(wb, nullptr);
      if (!ws) throw EStreamError("Cannot add a sheet to the spreadsheet " + filename);
      for (const auto& [col, width] : sh.widths)
        worksheet_set_column(ws, lxw_col_t(col - 1), lxw_col_t(col - 1), width, nullptr);
      for (const auto& [pos, c] : sh.cells) {
        // The library counts rows and columns from 0, the Book from 1.
        const lxw_row_t r = lxw_row_t(pos.first - 1);
        const lxw_col_t k = lxw_col_t(pos.second - 1);
        lxw_format* fm = make_format(c.format, c.wrap);
        switch (c.kind) {
          case Cell::Text: worksheet_write_string(ws, r, k, LegalText(c.text).c_str(), fm); break;
          case Cell::Rich: {
            // A rich string needs two runs at least; fewer become a plain string.
            std::vector<Run> runs;
            for (const Run& run : c.runs)
              if (!run.text.empty()) runs.push_back(run);
            if (runs.size() < 2) {
              worksheet_write_string(ws, r, k, LegalText(c.text).c_str(), fm);
              break;
            }
            // Sized in advance because ptrs holds the addresses of its elements.
            std::vector<lxw_rich_string_tuple> tuples(runs.size());
            std::vector<lxw_rich_string_tuple*> ptrs;
            std::vector<std::string> texts;
            // The tuples point into these strings. Without the reserve, a growing vector could
            // move them and leave earlier pointers dangling.
            texts.reserve(runs.size());
            for (std::size_t i = 0; i < runs.size(); ++i) {
              lxw_format* rf = nullptr;
              if (HasColour(runs[i].colour) || runs[i].bold) {
                rf = workbook_add_format(wb);
                if (HasColour(runs[i].colour)) format_set_font_color(rf, Rgb(runs[i].colour));
                if (runs[i].bold) format_set_bold(rf);
              }
              texts.push_back(LegalText(runs[i].text));
              tuples[i].format = rf;
              tuples[i].string = const_cast<char*>(texts.back().c_str());
              ptrs.push_back(&tuples[i]);
            }
            // The library finds the end of the run list by this null pointer.
            ptrs.push_back(nullptr);
            worksheet_write_rich_string(ws, r, k, ptrs.data(), fm);
            break;
          }
          case Cell::Number: worksheet_write_number(ws, r, k, c.number, fm); break;
          case Cell::None:
            // A blank cell is written only to carry its format, such as a fill or border.
            if (fm) worksheet_write_blank(ws, r, k, fm);
            break;
        }
      }
      for (const Merge& m : sh.merges) {
        if (m.r2 < m.r1 || m.c2 < m.c1) continue;
        // A merge keeps the text of its first cell.
        auto it = sh.cells.find({m.r1, m.c1});
        const std::string text = it != sh.cells.end() ? LegalText(it->second.text) : "";
        lxw_format* fm = make_format(it != sh.cells.end() ? it->second.format : m.format, false);
        // The library does not accept a merge of a single cell, so such a range stays an ordinary
        // cell.
        if (m.r1 == m.r2 && m.c1 == m.c2) continue;
        worksheet_merge_range(ws, lxw_row_t(m.r1 - 1), lxw_col_t(m.c1 - 1), lxw_row_t(m.r2 - 1), lxw_col_t(m.c2 - 1),
                              text.c_str(), fm);
      }
    }
    const lxw_error e = workbook_close(wb);
    // workbook_close frees the workbook even when it reports an error, so the pointer is cleared
    // before Check can throw; otherwise the handler would close it twice.
    wb = nullptr;
    Check(e, filename);
    std::error_code ec;
    // A rename would replace the link itself and not the file it points to, so the save stops here
    // and the handler removes the temporary file.
    if (fs::is_symlink(target, ec)) throw EStreamError("Refusing to write through the link " + filename);
    fs::rename(tmp, target, ec);
    if (ec) throw EStreamError("Cannot write the spreadsheet " + filename + ": " + ec.message());
  } catch (...) {
    // Reached with an open workbook when something failed before the close; closing is what frees
    // it. It may also write the temporary file, so the unlink comes after.
    if (wb) workbook_close(wb);
    ::unlink(tmp.c_str());
    throw;
  }
}

void CloseAnExcelFile() { g_book.reset(); }

}  // namespace vx

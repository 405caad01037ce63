/*
 * Checks the export writers, mainly by building small in-memory lists and tables, writing them to
 * a temporary directory and reading the result back as UTF-16 lines, raw bytes, workbook cells or
 * RTF turned back into text. The fake lists implement the list source interface with a few fixed
 * rows, so the expected files can be spelled out in full. The open workbook is state shared by the
 * whole process: saving a list as a spreadsheet leaves it open, and the test closes it before
 * reading the file. Failure cases also count the directory entries, so a leftover partial file
 * would show.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "framework/braidlets_export_file.h"
#include "framework/holder_list_export.h"
#include "framework/list_export_cells.h"
#include "framework/tree_save_writer.h"
#include "platform/tarnbuf.h"
#include "platform/vx_excel.h"
#include "platform/vx_stream.h"
#include "platform/vx_strings.h"
#include "support/test_support.h"
#include "support/utf16_lines.h"
#include "support/xlsx_reader.h"

namespace {

using vx::Utf16ToUtf8;

using vxtest::Utf16Lines;

using V = std::vector<std::string>;

TEST(BraidletExport, MergesCaseInsensitivelyKeepsHighestCountAndSorts) {
  vx::TBraidletExportList l(vx::kLCID_EnglishUS);
  l.Add(u"fast food", 4);
  l.Add(u"bread butter", 2);
  // The counts arrive as 4, 6, 5, so neither the last value nor a sum (15) would pass, only the
  // maximum 6. The spelling written is the lower-case one that was added first.
  l.Add(u"Fast Food", 6);  // same text in other letters: one line, highest count
  l.Add(u"fast food", 5);
  l.Add(u"\u00e9t\u00e9 chaud", 3);
  l.Add(u"ete chaud", 1);  // accents make a different text
  EXPECT_EQ(l.Count(), 4u);
  vxtest::TempDir dir;
  const std::string f = dir.file("r.braidlets.txt");
  l.SaveToFile(f, 1234567);
  EXPECT_EQ(Utf16Lines(f),
            (V{"\\TOTAL\\\t1234567", "bread butter\t2", "ete chaud\t1", "\xc3\xa9t\xc3\xa9 chaud\t3", "fast food\t6"}));
}

TEST(BraidletExport, EmptyListAndFileNames) {
  vx::TBraidletExportList l(vx::kLCID_EnglishUS);
  const auto b = l.FileBytes(0);
  // The exact bytes: the FF FE mark, then little-endian UTF-16 with the line closed by CR LF. An
  // empty list still gets its total line.
  const std::vector<std::uint8_t> want{0xFF, 0xFE, '\\', 0, 'T',  0, 'O', 0, 'T',  0, 'A',  0,
                                       'L',  0,    '\\', 0, '\t', 0, '0', 0, '\r', 0, '\n', 0};
  EXPECT_EQ(b, want);
  // The old extension is replaced rather than added to, and the folder is kept.
  EXPECT_EQ(vx::BraidletExportFilename("/d/brown.base_pairs"), "/d/brown.braidlets.txt");
}

TEST(BraidletExport, FailedWriteLeavesOldFileAndThrows) {
  vxtest::TempDir dir;
  vx::TBraidletExportList l(vx::kLCID_EnglishUS);
  l.Add(u"a b", 1);
  EXPECT_THROW(l.SaveToFile(dir.file("no/such/folder/x.txt"), 1), vx::EStreamError);
  // A name of 304 characters is longer than common file systems take for one path component, so
  // the write fails although the folder exists.
  EXPECT_THROW(l.SaveToFile(dir.file(std::string(300, 'n') + ".txt"), 1), vx::EStreamError);
  // Counts the directory entries: neither failed write may leave a file, not even a temporary one.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 0);
}

// A small detail tree: root, two clusters, the second with a child, one hidden cluster.
vx::TTreeSaveTable DetailTable() {
  vx::TTreeSaveTable t;
  t.headings = {u"Braidlet", u"Freq.", u"Details"};
  t.sheet_name = u"Vendraxil Braidlets list";
  // A row is its level in the tree, its hidden flag and its cells. The row at index 2 is hidden,
  // so numbering and row choice can be checked across a gap. Some counts carry a leading space of
  // their own, which the text form keeps and the spreadsheet drops.
  t.rows = {{0, false, {u"fast", u"", u""}},
            {1, false, {u"fast-food", u" 3", u"fast-food"}},
            {1, true, {u"fast-lane", u" 1", u""}},
            {1, false, {u"fast-car", u"(+2) 5", u"a<b & \"c\""}},
            {2, false, {u"fast-car-red", u" 2", u""}}};
  return t;
}

TEST(TreeSave, PlainTextEveryRowAndColumnHeadingsAboveColumns) {
  vxtest::TempDir dir;
  vx::TVXExportSettings s;
  s.include_numbers = true;
  s.include_headings = true;
  s.filename = dir.file("t.txt");
  const auto r = vx::WriteTreeSaveAs(DetailTable(), s);
  ASSERT_TRUE(r.ok) << r.error;
  // Five rows less the hidden one. The heading line is not counted.
  EXPECT_EQ(r.rows_written, 4);
  // Two spaces per level go in front of each cell, not just the first, which sets the text off by
  // depth in all columns. At level 1 the cell " 3" becomes "   3": two spaces of indent and its
  // own one.
  EXPECT_EQ(Utf16Lines(s.filename),
            (V{"N\tBraidlet\tFreq.\tDetails", "1\tfast\t\t", "2\t  fast-food\t   3\t  fast-food",
               // row 3 is hidden: left out, its number skipped
               "4\t  fast-car\t  (+2) 5\t  a<b & \"c\"", "5\t    fast-car-red\t     2\t    "}));
}

TEST(TreeSave, ChosenRowsAndColumnsWithoutNumbers) {
  vxtest::TempDir dir;
  vx::TVXExportSettings s;
  s.include_numbers = false;
  s.include_headings = false;
  // Rows count from 1 but columns from 0. Rows 2 and 4 are therefore the table entries at index 1
  // and 3, "fast-food" and "fast-car", while columns 0 and 1 are the first two.
  s.rows_to_save = {2, 4};  // dialog rows: 1 is the first tree row
  s.columns_to_save = {0, 1};
  s.filename = dir.file("t.txt");
  ASSERT_TRUE(vx::WriteTreeSaveAs(DetailTable(), s).ok);
  EXPECT_EQ(Utf16Lines(s.filename), (V{"  fast-food\t   3", "  fast-car\t  (+2) 5"}));
}

TEST(TreeSave, HtmIsEscaped) {
  vxtest::TempDir dir;
  vx::TVXExportSettings s;
  // For a tree, this format gives the same tabbed lines as plain text, escaped and wrapped in a
  // pre element.
  s.format = vx::sf_xml;
  s.include_numbers = false;
  s.filename = dir.file("t.htm");
  ASSERT_TRUE(vx::WriteTreeSaveAs(DetailTable(), s).ok);
  const auto lines = Utf16Lines(s.filename);
  // Opening tag, headings, four visible rows, closing tag. The headings are there by default, as
  // the settings do not mention them, so "fast-car" is at index 4.
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines.front(), "<pre>");
  EXPECT_EQ(lines.back(), "</pre>");
  EXPECT_EQ(lines[4], "  fast-car\t  (+2) 5\t  a&lt;b &amp; &quot;c&quot;");
}

TEST(TreeSave, SpreadsheetCellsReadBackUnpaddedWithNumberCells) {
  vxtest::TempDir dir;
  vx::TTreeSaveTable t = DetailTable();
  // Gives the count column a numeric value for the rows at index 1, 2 and 4. The "(+2) 5" row at
  // index 3 gets none, so its cell has to stay text.
  for (auto& [row, value] : std::vector<std::pair<int, int>>{{1, 3}, {2, 1}, {4, 2}}) {
    t.rows[std::size_t(row)].numbers.resize(3);
    t.rows[std::size_t(row)].numbers[1] = value;
  }
  // Both rounds write to the same file name, so the second also checks that an existing workbook
  // is replaced.
  for (bool headings : {false, true}) {
    SCOPED_TRACE(headings);
    vx::TVXExportSettings s;
    s.format = vx::sf_spreadsheet;
    s.include_numbers = true;
    s.include_headings = headings;
    s.filename = dir.file("t.xlsx");
    ASSERT_TRUE(vx::WriteTreeSaveAs(t, s).ok);
    // The tree writer closes the workbook itself, unlike SaveListAsExcel, which leaves that to its
    // caller.
    EXPECT_FALSE(vx::ExcelFileOpen());
    const auto x = vxtest::ReadXlsx(s.filename);
    ASSERT_TRUE(x.ok);
    EXPECT_EQ(x.sheet_names, (V{"Vendraxil Braidlets list"}));
    const auto& c = x.sheets[0].cells;
    const auto& numbers = x.sheets[0].numbers;
    // The headings in row 1 when chosen, the rows right below (or from row 1).
    auto at = [&](char col, int row) { return std::string(1, col) + std::to_string(row + (headings ? 1 : 0)); };
    if (headings) {
      EXPECT_EQ(c.at("A1"), "N");
      EXPECT_EQ(c.at("B1"), "Braidlet");
      EXPECT_EQ(c.at("D1"), "Details");
    }
    EXPECT_EQ(c.at(at('A', 1)), "1");
    EXPECT_EQ(c.at(at('B', 2)), "fast-food");
    EXPECT_EQ(c.at(at('C', 2)), "3");
    // The numbers map tells a numeric cell from text that merely looks like a number: C for
    // "fast-food" must be in it, C for "(+2) 5" must not.
    EXPECT_EQ(numbers.count(at('C', 2)), 1u);
    EXPECT_EQ(c.at(at('A', 3)), "4");  // the hidden row's number is skipped
    EXPECT_EQ(c.at(at('C', 3)), "(+2) 5");
    EXPECT_EQ(numbers.count(at('C', 3)), 0u);
    EXPECT_EQ(c.at(at('D', 3)), "a<b & \"c\"");
    EXPECT_EQ(c.at(at('B', 4)), "fast-car-red");
    // Four visible rows fill four sheet rows. The hidden one leaves a gap in the numbers in column
    // A but no empty row.
    EXPECT_EQ(c.count(at('A', 5)), 0u);
  }
}

TEST(TreeSave, BadTargetsGiveAMessageAndKeepTheOldFile) {
  vxtest::TempDir dir;
  const std::string keep = dir.file("keep.txt");
  vxtest::WriteText(keep, "old");
  vxtest::WriteText(dir.file("afile"), "x");
  // The targets are a missing folder, a plain file used as a folder, a name that is too long and
  // an empty name. For a tree, failure comes back in the result with a message and not as an
  // exception, whatever the format.
  for (const std::string& name :
       {dir.file("missing/t.txt"), dir.file("afile/t.txt"), dir.file(std::string(300, 'x') + ".txt"), std::string()}) {
    for (auto fmt : {vx::sf_plain_text, vx::sf_xml, vx::sf_spreadsheet}) {
      vx::TVXExportSettings s;
      s.format = fmt;
      s.filename = name;
      const auto r = vx::WriteTreeSaveAs(DetailTable(), s);
      EXPECT_FALSE(r.ok) << name;
      EXPECT_FALSE(r.error.empty());
    }
  }
  // Three bytes are the "old" written at the start. After twelve failed saves the folder still
  // holds just the two files made above.
  EXPECT_EQ(vxtest::ReadAll(keep).size(), 3u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 2);
}

// Characters that cannot stand in an element name become underscores, "%" and "#" become words,
// and a nonzero number is appended. "Freq." with 3 gives "Freq_" and then "Freq_3". A leading
// digit is replaced too, so "1st" gives "_st", and accented letters stay.
TEST(ListExportCells, XmlElementNames) {
  const struct {
    std::u16string text;
    int n;
    std::u16string want;
  } cases[] = {{u"Freq.", 3, u"Freq_3"},
               {u"%", 0, u"percent"},
               {u"1st", 0, u"_st"},
               {u" ", 0, u"_"},
               {u"#", 2, u"num2"},
               {u"", 0, u""},
               {u"\u00e9t\u00e9\u2014x", 0, u"\u00e9t\u00e9_x"},
               {u"\u00d7", 0, u"_"}};
  for (const auto& c : cases) EXPECT_EQ(vx::XMLElementName(c.text, c.n), c.want) << c.n;
}

TEST(ListExportCells, NumbersDatesAndXmlCells) {
  // Ties go to the even neighbour: 2.5 goes down to 2 and 3.5 up to 4. Rounding ties away from
  // zero would give 3 for the first and -3 for the last.
  EXPECT_EQ(vx::RoundHalfEven(2.5), 2);
  EXPECT_EQ(vx::RoundHalfEven(3.5), 4);
  EXPECT_EQ(vx::RoundHalfEven(-2.5), -2);
  vx::TGrid_data_rec d;
  d.pending = vx::pf_date;
  vx::FormatCellValueAsText(d, false);
  // No date was set, so the cell shows question marks instead of day zero of the calendar.
  EXPECT_EQ(d.text, u"??");
  EXPECT_TRUE(d.text_final);
  // The first call has made the text final, so the cell is marked as pending again before it is
  // formatted with a real date.
  d.pending = vx::pf_date;
  // Days are counted from 1899-12-30, the usual spreadsheet day number.
  d.date = 45292;  // 2024-01-01
  vx::FormatCellValueAsText(d, false);
  EXPECT_EQ(d.text, u"2024-01-01");
  vx::TGrid_data_rec n;
  n.pending = vx::pf_number;
  // The last member gives the decimals: 12345.678 with 2 comes out as "12,345.68", and the value
  // 2.5 with 0 in the lists further down as "2".
  n.number = {1, 12345.678f, 2};
  vx::FormatCellValueAsText(n, true);
  EXPECT_EQ(n.text, u"12,345.68");

  vx::TGrid_data_rec x;
  x.text = u"a<b\x01";
  x.column_title = u"";
  // An empty title would give an empty element name, so the cell writer falls back to "_". XML 1.0
  // does not allow U+0001 even as a character reference, which is why a visible sign takes its
  // place.
  EXPECT_EQ(vx::DoExportaCellToXML(x, 1, 0), u"<_>\"a&lt;b\u2401\"</_>");  // no raw control character
  x.column_title = u"Freq.";
  EXPECT_EQ(vx::DoExportaCellToXML(x, 1, 2), u"<Freq_2>\"a&lt;b\u2401\"</Freq_2>");
}

TEST(ListExportCells, ConcordanceLineSections) {
  vx::TGrid_data_rec c;
  c.data_kind = 6;
  c.line = u"the quick brown fox jumps";
  // The start counts from 1: "the quick " is 10 characters long, so "brown" starts at 11.
  c.centre_start = 11;  // "brown"
  c.centre_length = 5;
  auto s = vx::ConcLinein3Sections(c, 0);  // 0: whole contexts
  EXPECT_EQ(s.left, u"the quick ");
  EXPECT_EQ(s.centre, u"brown");
  EXPECT_EQ(s.right, u" fox jumps");
  // The width is shared between the two sides: 8 allows 4 characters to the left and 4 to the
  // right of the centre, whose own length is not taken from it.
  s = vx::ConcLinein3Sections(c, 8);
  EXPECT_EQ(s.left, u"ick ");
  EXPECT_EQ(s.right, u" fox");
  // A cut position, also counted from 1, decides where the left context starts and overrides the
  // width there: position 5 is the "q", which gives 6 characters although the width allows 4.
  c.cut_position = 5;
  s = vx::ConcLinein3Sections(c, 8);
  EXPECT_EQ(s.left, u"quick ");
}

// A list without rows but with a heading count the test can change, for checking how a workbook is
// started. The decimals run through 0, 1 and 2, so the columns do not all ask for the same number
// format.
class FakeList : public vx::TListExportSource {
 public:
  int headings = 3;
  int HeadingCount() const override { return headings; }
  vx::TGridHead Heading(int i) const override {
    vx::TGridHead h;
    h.title = u"h" + vx::Utf8ToUtf16(std::to_string(i));
    h.decimals = std::uint8_t(i % 3);
    return h;
  }
  int TotalRowCount() const override { return 0; }
  std::vector<vx::TGrid_data_rec> EntryDetailsAsGridDataRecs(int) override { return {}; }
  std::u16string KindDisplayName() const override { return u"Fake"; }
};

TEST(HolderListExport, StartWithAndWithoutListAndClose) {
  FakeList l;
  // Without a list there is nowhere to put column formats, but the workbook is opened all the
  // same.
  vx::DoStartAnExcelFile(vx::TExcel_job_task::exc_saveas, nullptr);
  EXPECT_TRUE(vx::ExcelFileOpen());
  EXPECT_TRUE(l.excel_column_formats.empty());
  // A name without a file-name part does nothing; the workbook stays open.
  EXPECT_TRUE(vx::DoCloseAnExcelfile("", 30));
  EXPECT_TRUE(vx::DoCloseAnExcelfile("/tmp/", 30));
  EXPECT_TRUE(vx::ExcelFileOpen());
  vx::TVXExportSettings s;
  s.columns_to_end = true;
  // A worksheet has at most 16384 columns, so more headings than that must not lead to formats for
  // columns that cannot exist.
  l.headings = 17000;  // only the first 16384 get formats
  vx::DoStartAnExcelFile(vx::TExcel_job_task::exc_saveas, &l, &s);
  // One entry more than there are headings. Index 16383 is the last column with a format, and from
  // 16384 on the entry is -1, meaning none.
  ASSERT_EQ(l.excel_column_formats.size(), 17001u);
  EXPECT_GE(l.excel_column_formats[16383], 0);
  EXPECT_EQ(l.excel_column_formats[16384], -1);
  EXPECT_GE(l.excel_header_format, 0);
  std::string err;
  vxtest::TempDir dir;
  // A failed save still closes the workbook, so the next export does not start with a stale one.
  // The message names the target path.
  EXPECT_FALSE(vx::DoCloseAnExcelfile(dir.file("none/x.xlsx"), 30, &err));
  EXPECT_NE(err.find("none/x.xlsx"), std::string::npos);
  EXPECT_FALSE(vx::ExcelFileOpen());
}

}  // namespace

namespace {

// Three columns; row 0 the headings; each data row has a word, a number and a text, the
// number hidden in row 2; row 3 has no cells.
class RowsList : public vx::TListExportSource {
 public:
  int HeadingCount() const override { return 3; }
  vx::TGridHead Heading(int i) const override {
    vx::TGridHead h;
    h.title = i == 0 ? u"word" : i == 1 ? u"freq" : u"note";
    return h;
  }
  int TotalRowCount() const override { return 3; }
  std::vector<vx::TGrid_data_rec> EntryDetailsAsGridDataRecs(int row) override {
    // Row 3 is counted in the total but delivers no cells, so writers must cope with an empty row.
    if (row == 3) return {};
    std::vector<vx::TGrid_data_rec> cells(3);
    for (int c = 0; c < 3; ++c) {
      // The XML element names come from the title stored in the cell, so it is filled in for data
      // rows too.
      cells[std::size_t(c)].column_title = Heading(c).title;
      cells[std::size_t(c)].true_column = c;
    }
    if (row == 0) {
      for (int c = 0; c < 3; ++c) cells[std::size_t(c)].text = Heading(c).title;
      return cells;
    }
    cells[0].text = row == 1 ? u"fast" : u"car";
    cells[1].pending = vx::pf_number;
    // Both values are ties with no decimals, so the rounding rule shows in the output: 2.5 is
    // written as 2.
    cells[1].number = {0, row == 1 ? 2.5f : 3.5f, 0};
    cells[1].shown = row != 2;
    cells[2].text = u"a<b";
    return cells;
  }
  std::u16string KindDisplayName() const override { return u"word list"; }
};

TEST(HolderListExport, PlainTextAndXml) {
  vxtest::TempDir dir;
  RowsList l;
  vx::TVXExportSettings s;
  s.rows_to_save = {};  // no row chosen
  // With no row to write, the text writer returns false and creates no file.
  EXPECT_FALSE(vx::SaveListAsTXT(l, dir.file("none.txt"), s));
  EXPECT_FALSE(std::filesystem::exists(dir.file("none.txt")));
  s.rows_to_end = s.columns_to_end = true;
  ASSERT_TRUE(vx::SaveListAsTXT(l, dir.file("l.txt"), s));
  // In text a hidden cell goes together with its tab, so "a<b" moves up to second place in row 2.
  // Row 3 has no cells and gives no line.
  EXPECT_EQ(Utf16Lines(dir.file("l.txt")), (V{"word\tfreq\tnote", "fast\t2\ta<b", "car\ta<b"}));
  ASSERT_TRUE(vx::SaveListAsXML(l, dir.file("l.xml"), s));
  auto b = vxtest::ReadAll(dir.file("l.xml"));
  // The first three bytes are the UTF-8 mark, compared separately below.
  const std::string x(b.begin() + 3, b.end());
  EXPECT_EQ(std::string(b.begin(), b.begin() + 3), "\xEF\xBB\xBF");
  EXPECT_EQ(x.substr(0, 31), "<Vendraxil_Tools>\r\n<word_list>\r");
  // The column index is appended to the element name unless it is 0, so the third column is
  // "note2" while the first stays "word". The hidden second column is left out without shifting
  // that number.
  EXPECT_NE(x.find("\t<Row2>\r\n\t\t<word>\"car\"</word>\r\n\t\t<note2>\"a&lt;b\"</note2>\r\n\t</Row2>"),
            std::string::npos)
      << x;
  EXPECT_EQ(x.find("Row3"), std::string::npos);
  EXPECT_EQ(x.substr(x.size() - 32), "</word_list>\r\n</Vendraxil_Tools>");
  // No row chosen: only the two opening and two closing lines.
  s.rows_to_end = false;
  // Unlike the text writer, the XML writer reports success here and writes the file.
  ASSERT_TRUE(vx::SaveListAsXML(l, dir.file("e.xml"), s));
  b = vxtest::ReadAll(dir.file("e.xml"));
  EXPECT_EQ(std::string(b.begin() + 3, b.end()),
            "<Vendraxil_Tools>\r\n<word_list>\r\n</word_list>\r\n</Vendraxil_Tools>");
}

TEST(HolderListExport, SpreadsheetKeepsColumnsOfHiddenCells) {
  vxtest::TempDir dir;
  RowsList l;
  vx::TVXExportSettings s;
  s.rows_to_end = s.columns_to_end = true;
  ASSERT_TRUE(vx::SaveListAsExcel(l, dir.file("l.xlsx"), s));
  EXPECT_TRUE(vx::ExcelFileOpen());  // saved, left open
  // The file is read only after the workbook that the save left open has been closed.
  vx::CloseAnExcelFile();
  const auto x = vxtest::ReadXlsx(dir.file("l.xlsx"));
  ASSERT_TRUE(x.ok);
  const auto& c = x.sheets[0].cells;
  EXPECT_EQ(c.at("A1"), "Vendraxil Tools: word list");
  // The title block takes rows 1 to 3 and the headings row 4, so data row r is at sheet row r + 4.
  EXPECT_EQ(x.sheets[0].merges, V{"A1:G3"});
  EXPECT_EQ(c.at("A4"), "Word");  // the headings follow the three title rows
  EXPECT_EQ(c.at("B4"), "Freq");
  EXPECT_EQ(c.at("B5"), "2");  // 2.5 rounds to the even neighbour
  EXPECT_EQ(c.at("A6"), "car");
  EXPECT_EQ(c.count("B6"), 0u);  // hidden: its column stays empty
  EXPECT_EQ(c.at("C6"), "a<b");
  // Capitals inside a word are lowered, and a letter straight after a bracket counts as the start
  // of a word.
  EXPECT_EQ(vx::TitleCasedString(u"word FREQUENCY (per text)"), u"Word Frequency (Per Text)");
}

TEST(HolderListExport, ConcordanceSpreadsheetSaysHowMuchOfEachLineItKeeps) {
  struct Concordance : RowsList {
    // This kind makes the writer treat the list as a concordance. The rows are still those of
    // RowsList.
    int ExportListKind() const override { return 10; }
  };
  vxtest::TempDir dir;
  vx::TVXExportSettings s;
  s.rows_to_end = s.columns_to_end = true;
  const struct {
    int options, chars;
    // With 8 set in the options the note speaks of sentences and ignores the character count,
    // although 120 is set in both cases.
    const char* want;
  } cases[] = {{8 | 1, 120, "(sentence only)"}, {1, 120, "(120 characters saved per entry)"}};
  for (const auto& c : cases) {
    vx::TarnbufSetInt("conc_display_options", 0, 0, c.options);
    vx::TarnbufSetInt("conc_characters_for_text_only", 0, 0, c.chars);
    Concordance l;
    ASSERT_TRUE(vx::SaveListAsExcel(l, dir.file("c.xlsx"), s));
    vx::CloseAnExcelFile();
    const auto x = vxtest::ReadXlsx(dir.file("c.xlsx"));
    ASSERT_TRUE(x.ok);
    // H is the first column to the right of the merged title block A1:G3.
    EXPECT_EQ(x.sheets[0].cells.at("H3"), c.want);
  }
  // The store is shared by the whole process, so the values are removed to keep them out of later
  // tests.
  vx::TarnbufDelete("conc_display_options", 0, 0);
  vx::TarnbufDelete("conc_characters_for_text_only", 0, 0);
}

}  // namespace

#include "platform/vx_rich_edit.h"

namespace {

// Reads RTF back as text: control words dropped except \par (CR LF), \tab and \uN? (with its
// one replacement character skipped); checks the groups balance and the bytes are 7-bit.
std::u16string RtfToText(const std::string& rtf) {
  std::u16string out;
  int depth = 0;
  for (std::size_t i = 0; i < rtf.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(rtf[i]);
    EXPECT_LT(c, 128u) << "at " << i;
    if (c == '{') {
      ++depth;
      continue;
    }
    if (c == '}') {
      --depth;
      EXPECT_GE(depth, 0);
      continue;
    }
    // Bare line ends in RTF are only layout of the source; a real one is written as a control
    // word.
    if (c == '\r' || c == '\n') continue;
    if (c != '\\') {
      // Document text sits directly in the outer group. Deeper groups, such as the font and colour
      // tables, are read for balance but give no text.
      if (depth == 1) out.push_back(char16_t(c));
      continue;
    }
    const char n = rtf[++i];
    if (n == '\\' || n == '{' || n == '}') {
      if (depth == 1) out.push_back(char16_t(n));
      continue;
    }
    // Collects the rest of the control word's letters; the first one is already in n and is put in
    // front afterwards. The number, which may be negative, follows.
    std::string word;
    while (i + 1 < rtf.size() && std::isalpha(static_cast<unsigned char>(rtf[i + 1]))) word += rtf[++i];
    word.insert(word.begin(), n);
    std::string num;
    while (i + 1 < rtf.size() && (std::isdigit(static_cast<unsigned char>(rtf[i + 1])) || rtf[i + 1] == '-'))
      num += rtf[++i];
    // One space after a control word only ends it and is not text. A second space would be.
    if (i + 1 < rtf.size() && rtf[i + 1] == ' ') ++i;
    // Checked only now, after the whole word has been consumed, or its letters would be taken for
    // text in the next rounds.
    if (depth != 1) continue;
    if (word == "par") out += u"\r\n";
    else if (word == "tab") out += u"\t";
    else if (word == "u") {
      // The number is a signed 16-bit value, and the conversion brings it back into range: -223
      // becomes 65313, which is U+FF21. The step after it skips the "?" that stands in for readers
      // without Unicode.
      out.push_back(char16_t(std::stoi(num)));
      ++i;
    }
  }
  EXPECT_EQ(depth, 0);
  return out;
}

TEST(RichEdit, RtfEscapesAndKeepsEveryCharacter) {
  vx::TRichEditDoc d;
  const std::u16string text = u"a\\b{c}\t\u00e9\u2014\uff21\r\nnext";
  // Attributes apply to text inserted after they are set. The text is split after its third
  // character, so each part forms a run of its own.
  d.SelAttributes = {12, 0x0000FF};
  d.SetSelText(text.substr(0, 3));
  d.SelAttributes = {10, 0};
  d.SetSelText(text.substr(3));
  EXPECT_EQ(d.Runs().size(), 2u);
  EXPECT_EQ(d.LineCount(), 2);
  const std::string rtf = d.RtfText();
  EXPECT_EQ(rtf.rfind("{\\rtf1", 0), 0u);
  EXPECT_NE(rtf.find("\\red255\\green0\\blue0;"), std::string::npos);  // BGR 0x0000FF is red
  EXPECT_NE(rtf.find("\\u-223?"), std::string::npos);                  // U+FF21 as signed 16 bits
  // Reading back must give the same text, including backslash, braces, tab and the characters
  // beyond 7 bits.
  EXPECT_EQ(RtfToText(rtf), text + u"");
  d.Clear();
  EXPECT_EQ(d.LineCount(), 0);
  d.SetSelText(u"x\r\n");
  // A final CR LF ends the line and does not start another, so this is one line, not two.
  EXPECT_EQ(d.LineCount(), 1);
}

TEST(HolderListExport, RtfRowsAndHeadingsAndAFailedWrite) {
  vxtest::TempDir dir;
  RowsList l;
  vx::TVXExportSettings s;
  s.rows_to_end = s.columns_to_end = true;
  vx::TRichEditDoc ed;
  // The writer must empty the document first, or this text would turn up in the file.
  ed.SetSelText(u"left over");
  ASSERT_TRUE(vx::SaveListAsRTF(l, dir.file("l.rtf"), ed, s));
  EXPECT_FALSE(ed.PlainText);
  const auto b = vxtest::ReadAll(dir.file("l.rtf"));
  // In RTF a tab follows every cell, the last one included, whereas the plain text writer puts
  // tabs only between cells. The hidden number again goes without leaving a gap.
  EXPECT_EQ(RtfToText(std::string(b.begin(), b.end())),
            u"Vendraxil Tools\r\nword list\r\n\r\nword\tfreq\tnote\t\r\nfast\t2\ta<b\t\r\ncar\ta<b\t\r\n");
  // The heading row at 12 points, data rows at 10.
  bool heading = false, data = false;
  // Both flags start as false, so a missing run fails the test just as a wrong size does.
  for (const auto& r : ed.Runs()) {
    if (r.text.find(u"freq") != std::u16string::npos) heading = r.attr.size == 12;
    if (r.text.find(u"fast") != std::u16string::npos) data = r.attr.size == 10;
  }
  EXPECT_TRUE(heading);
  EXPECT_TRUE(data);
  // No row chosen: the three title lines still make lines, so the file is written.
  s.rows_to_end = false;
  EXPECT_TRUE(vx::SaveListAsRTF(l, dir.file("e.rtf"), ed, s));
  EXPECT_EQ(ed.LineCount(), 3);
  // A target that cannot be written throws and leaves nothing behind.
  EXPECT_THROW(vx::SaveListAsRTF(l, dir.file("none/x.rtf"), ed, s), vx::EStreamError);
  // The two files are those of the successful saves.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 2);
}

TEST(ListExportCells, ConcordanceLineIntoRtfColoursItsCentre) {
  struct ConcList : vx::TListExportSource {
    int HeadingCount() const override { return 1; }
    vx::TGridHead Heading(int) const override { return {}; }
    int TotalRowCount() const override { return 0; }
    std::vector<vx::TGrid_data_rec> EntryDetailsAsGridDataRecs(int) override { return {}; }
    std::u16string KindDisplayName() const override { return u"c"; }
  } l;
  vx::TGrid_data_rec c;
  c.data_kind = 6;
  c.line = u"the quick brown fox";
  c.centre_start = 11;
  c.centre_length = 5;
  vx::TRichEditDoc ed;
  // The cell is inserted as three runs, left context, centre and right context, so the centre can
  // have its own colour. The closing tab belongs to the last run.
  vx::DoExportaCellToRTF(c, 1, 0, l, false, ed);
  ASSERT_EQ(ed.Runs().size(), 3u);
  EXPECT_EQ(ed.Runs()[1].text, u"brown");
  EXPECT_NE(ed.Runs()[1].attr.colour, ed.Runs()[0].attr.colour);
  EXPECT_EQ(ed.Runs()[2].text, u" fox\t");
  EXPECT_EQ(ed.Runs()[0].attr.size, 10);
}

}  // namespace

namespace {

// The kind picks the unit: 0 none, 1 percent, 2 per thousand, 3 per million. The heading is cut at
// its first "per" or "%", then the new unit is added and the words capitalised. "freq. per 1,000
// words" with 1 is cut to "freq." and gives "Freq. %". Without such a mark no unit is added.
TEST(ListExportCells, HeadingsForANumberDisplay) {
  const struct {
    std::u16string heading;
    int kind;
    std::u16string want;
  } cases[] = {
      {u"texts %", 2, u"Texts Per Thousand"},
      {u"freq. per 1,000 words", 1, u"Freq. %"},
      {u"hits per text %", 3, u"Hits Per Million"},  // the nearer of the two
      {u"% of texts", 1, u"%"},
      {u"freq.", 3, u"Freq."},  // neither: the whole heading
      {u"texts %", 0, u"Texts"},
  };
  // Compared as UTF-8 so that a failure prints readable text.
  for (const auto& c : cases)
    EXPECT_EQ(Utf16ToUtf8(vx::HeadingForNumberDisplay(c.heading, c.kind)), Utf16ToUtf8(c.want))
        << Utf16ToUtf8(c.heading);
}

// Two data rows of time-line data under three date headings, one of them with a "<".
class TimeLineList : public vx::TListExportSource {
 public:
  int HeadingCount() const override { return 2; }
  vx::TGridHead Heading(int) const override { return {}; }
  int TotalRowCount() const override { return 2; }
  std::vector<vx::TGrid_data_rec> EntryDetailsAsGridDataRecs(int row) override {
    std::vector<vx::TGrid_data_rec> cells(2);
    cells[0].text = row == 0 ? u"word" : row == 1 ? u"fast" : u"car";
    cells[1].column_title = u"plot";
    if (row == 0) return cells;
    cells[1].pending = vx::pf_time_line;
    cells[1].text = row == 1 ? u"a.txt" : u"b.txt";
    // Row 2 has fewer values than there are date headings, so the rest of its line on the
    // time-line sheet must stay empty.
    cells[1].timeline_values = row == 1 ? std::vector<double>{1.5, 0, 2.25} : std::vector<double>{4};
    return cells;
  }
  std::u16string KindDisplayName() const override { return u"word list"; }
  std::vector<vx::TTimeLineHeader> TimeLineDataDateHeaders() const override {
    // A heading carries a label and a number. The label goes to row 1 of the time-line sheet and
    // the number below it in row 2.
    return {{u"1990", 7}, {u"<1991>", 3}, {u"1992", 0}};
  }
};

TEST(HolderListExport, TimeLineDataGoesToItsOwnSheet) {
  vxtest::TempDir dir;
  TimeLineList l;
  vx::TVXExportSettings s;
  s.rows_to_end = s.columns_to_end = true;
  ASSERT_TRUE(vx::SaveListAsExcel(l, dir.file("t.xlsx"), s));
  vx::CloseAnExcelFile();
  // The save records in the caller's settings that it has started the second sheet.
  EXPECT_TRUE(s.timeline_sheet_started);
  const auto x = vxtest::ReadXlsx(dir.file("t.xlsx"));
  ASSERT_TRUE(x.ok);
  ASSERT_EQ(x.sheet_names.size(), 2u);
  EXPECT_EQ(x.sheet_names[1], "Time-line list");
  const auto& a = x.sheets[0].cells;
  EXPECT_EQ(a.at("A5"), "fast");
  EXPECT_EQ(a.at("B5"), "3");  // the number of values in column 2
  EXPECT_EQ(a.at("B6"), "1");
  // One pointer to the other sheet is enough, so it stands to the right of the first data row that
  // has such a cell.
  EXPECT_EQ(a.at("G5"), "plot details: see the next worksheet");
  EXPECT_EQ(a.count("G6"), 0u);  // only the first such cell
  const auto& t = x.sheets[1].cells;
  EXPECT_EQ(t.at("A1"), "N");
  EXPECT_EQ(t.at("B1"), "Filename");
  EXPECT_EQ(t.at("C1"), "1990");
  EXPECT_EQ(t.at("D1"), "<1991>");
  EXPECT_EQ(t.at("D2"), "3");
  // Data row r at r + header rows (3) + 3.
  EXPECT_EQ(t.at("A7"), "1");
  EXPECT_EQ(t.at("B7"), "a.txt");
  // Values start in column C, after the row number and the file name, so the third value of row 1
  // is in E.
  EXPECT_EQ(t.at("C7"), "1.5");
  EXPECT_EQ(t.at("E7"), "2.25");
  EXPECT_EQ(t.at("A8"), "2");
  EXPECT_EQ(t.at("C8"), "4");
  EXPECT_EQ(t.count("D8"), 0u);
}

}  // namespace

namespace {

// Words holding TAB, CR, LF and another control character, as a damaged or odd corpus gives.
const std::u16string kOddWords[] = {u"fast\tfood", u"one\rtwo", u"line\r\nbreak", u"bell\x07"};
// What every export writes for them: the characters' signs, one line per word.
const V kOddWordsWritten = {
    "fast\xe2\x90\x89"
    "food",
    "one\xe2\x90\x8dtwo",
    "line\xe2\x90\x8d\xe2\x90\x8a"
    "break",
    "bell\xe2\x90\x87"};

// One column of odd words under the heading "word".
class OddWordsList : public vx::TListExportSource {
 public:
  int HeadingCount() const override { return 1; }
  vx::TGridHead Heading(int) const override { return {u"word"}; }
  int TotalRowCount() const override { return 4; }
  std::vector<vx::TGrid_data_rec> EntryDetailsAsGridDataRecs(int row) override {
    std::vector<vx::TGrid_data_rec> cells(1);
    cells[0].column_title = u"word";
    // Row 0 is the heading, so data row r takes word r - 1, and the total of 4 must match the
    // number of words.
    cells[0].text = row == 0 ? u"word" : kOddWords[row - 1];
    return cells;
  }
  std::u16string KindDisplayName() const override { return u"word list"; }
};

TEST(ExportedText, ControlCharactersBecomeTheirSignsAndNothingElseChanges) {
  // Codes 0 to 1F map to U+2400 plus the code, so tab (9) gives U+2409. Delete (7F) lies outside
  // that range and has its own sign, U+2421.
  EXPECT_EQ(vx::ExportedText(u"a\tb\rc\nd"), u"a\u2409b\u240dc\u240ad");
  // The length is passed because the text starts with a zero character, which would otherwise end
  // it at once.
  EXPECT_EQ(vx::ExportedText(std::u16string(u"\0\x1f\x7f", 3)), u"\u2400\u241f\u2421");
  // Characters that look special but are no control codes must pass unchanged: a no-break space,
  // the line separator U+2028, backslashes and a surrogate pair.
  const std::u16string kept = u" ~\u00a0\u00e9\u2028\\TOTAL\\ \U0001F600";
  EXPECT_EQ(vx::ExportedText(kept), kept);
}

// Every text form keeps its columns and lines whatever the words hold.
TEST(ExportedText, EveryWriterKeepsColumnsAndLines) {
  vxtest::TempDir dir;
  vx::TBraidletExportList braidlets(vx::kLCID_EnglishUS);
  vx::TTreeSaveTable tree;
  tree.headings = {u"Braidlet", u"Freq."};
  for (int i = 0; i < 4; ++i) {
    // The counts follow the order of adding, 1 to 4, while the file is sorted by text. The
    // expected counts 4, 1, 3, 2 therefore show that each stays with its own word.
    braidlets.Add(kOddWords[i], i + 1);
    tree.rows.push_back({0, false, {kOddWords[i], u"1"}});
  }
  braidlets.SaveToFile(dir.file("b.txt"), 10);
  EXPECT_EQ(Utf16Lines(dir.file("b.txt")), (V{"\\TOTAL\\\t10", kOddWordsWritten[3] + "\t4", kOddWordsWritten[0] + "\t1",
                                              kOddWordsWritten[2] + "\t3", kOddWordsWritten[1] + "\t2"}));

  vx::TVXExportSettings s;
  s.include_numbers = s.include_headings = false;
  V tree_lines;
  // The rows are at level 0, so no indent is expected before either cell.
  for (const auto& w : kOddWordsWritten) tree_lines.push_back(w + "\t1");
  for (auto [format, name] : {std::pair{vx::sf_plain_text, "t.txt"}, std::pair{vx::sf_xml, "t.htm"}}) {
    s.format = format;
    s.filename = dir.file(name);
    ASSERT_TRUE(vx::WriteTreeSaveAs(tree, s).ok) << name;
    V lines = Utf16Lines(s.filename);
    if (format == vx::sf_xml) lines = V(lines.begin() + 1, lines.end() - 1);  // inside <pre>
    EXPECT_EQ(lines, tree_lines) << name;
  }
  s.format = vx::sf_spreadsheet;
  s.filename = dir.file("t.xlsx");
  ASSERT_TRUE(vx::WriteTreeSaveAs(tree, s).ok);
  EXPECT_EQ(vxtest::ReadXlsx(s.filename).sheets[0].cells.at("A3"), kOddWordsWritten[2]);  // no headings: from row 1

  OddWordsList list;
  s.rows_to_end = s.columns_to_end = true;
  ASSERT_TRUE(vx::SaveListAsTXT(list, dir.file("l.txt"), s));
  V list_lines{"word"};
  list_lines.insert(list_lines.end(), std::begin(kOddWordsWritten), std::end(kOddWordsWritten));
  EXPECT_EQ(Utf16Lines(dir.file("l.txt")), list_lines);
  ASSERT_TRUE(vx::SaveListAsXML(list, dir.file("l.xml"), s));
  const auto x = vxtest::ReadAll(dir.file("l.xml"));
  EXPECT_NE(std::string(x.begin(), x.end()).find("<word>\"" + kOddWordsWritten[2] + "\"</word>"), std::string::npos);
  vx::TRichEditDoc ed;
  ASSERT_TRUE(vx::SaveListAsRTF(list, dir.file("l.rtf"), ed, s));
  const auto r = vxtest::ReadAll(dir.file("l.rtf"));
  // The search text spans two whole lines. A raw tab or line end left inside a word would split it
  // and the search would fail.
  EXPECT_NE(RtfToText(std::string(r.begin(), r.end()))
                .find(u"\r\nfast\u2409"
                      "food\t\r\none\u240dtwo\t\r\n"),
            std::u16string::npos);
  ASSERT_TRUE(vx::SaveListAsExcel(list, dir.file("l.xlsx"), s));
  vx::CloseAnExcelFile();
  // Three title rows and the heading row come first, so the second word is in row 6.
  EXPECT_EQ(vxtest::ReadXlsx(dir.file("l.xlsx")).sheets[0].cells.at("A6"), kOddWordsWritten[1]);
}

}  // namespace

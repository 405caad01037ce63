// Chosen texts in their outside forms: the tool's temporary set file, set files and plain-text
// lists named by the user, the plain-text list written out, the printed list and the display
// strings.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "framework/chosenfilesbaseU_new.h"
#include "framework/my_TagSwapLists.h"
#include "platform/vx_dates.h"
#include "platform/vx_log.h"
#include "platform/vx_strings.h"
#include "support/test_support.h"

using namespace vx;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> FullNames(const TVXFileDetails& d) {
  std::vector<std::string> out;
  for (int i = 0; i < d.FilesCount(); ++i) out.push_back(d.FullFilename(i));
  return out;
}

// Writes the text as a UTF-16 file: the mark FF FE first, then each code unit with its low byte
// before its high byte, so that é (0x00E9) becomes E9 00. The shifts give the same bytes whatever
// the byte order of the machine.
void WriteUtf16(const std::string& file, const std::u16string& text) {
  std::vector<std::uint8_t> b{0xFF, 0xFE};
  for (char16_t c : text) b.push_back(std::uint8_t(c)), b.push_back(std::uint8_t(c >> 8));
  vxtest::WriteAll(file, b);
}

}  // namespace

TEST(ChosenTextsLists, TemporaryFileOfTheTool) {
  vxtest::TempDir dir;
  vxtest::WriteText(dir.file("a.txt"), "alpha");
  TVXFileDetails set(false, kToolBraidlet, nullptr);
  EXPECT_EQ(set.TempFilename(), my_temp_path() + "Braidlet.chosen_texts");
  // The temporary file lies in the shared temporary folder and not in the test's own, so one left
  // from an earlier run would make the next load succeed. For the same reason it is removed again
  // at the end.
  fs::remove(set.TempFilename());
  EXPECT_FALSE(set.LoadedChosenFromTempFile());
  ASSERT_TRUE(set.ToolAddAFile(dir.file("a.txt")));
  set.Notes().Add("a note");

  const std::string log = dir.file("log.txt");
  vxtest::WriteText(log, "");
  SetLogFilename(log);
  // Logging is a switch for the whole process, so it is on for this one save and off again at
  // once.
  global_keeping_log = true;
  ASSERT_TRUE(set.SavedToTempFile());
  global_keeping_log = false;
  const auto logged = vxtest::ReadAll(log);
  EXPECT_NE(std::string(logged.begin(), logged.end()).find(set.TempFilename() + " saved YES"), std::string::npos);

  TVXFileDetails back(false, kToolBraidlet, nullptr);
  back.ToolAddAFile(dir.file("a.txt"));  // reading empties the set first
  ASSERT_TRUE(back.LoadedChosenFromTempFile());
  EXPECT_EQ(FullNames(back), std::vector<std::string>{dir.file("a.txt")});
  EXPECT_EQ(back.Notes(), (TMyStreamableStringlist{"a note"}));
  EXPECT_EQ(back.ReadChosenFromFile(dir.file("a.txt.chosen")), tvl_failed);  // missing
  // 200 bytes are more than the 101 that stand before the first entry of a set's file, so it is
  // the content that is refused and not the length.
  vxtest::WriteText(dir.file("foreign.chosen"), std::string(200, 'x'));
  EXPECT_EQ(back.ReadChosenFromFile(dir.file("foreign.chosen")), tvl_failed);
  // The set held one text from the load above; after failed reads it is empty and does not fall
  // back to what it had.
  EXPECT_EQ(back.FilesCount(), 0);

  // A file the user names in the set's format.
  ASSERT_TRUE(set.SaveAllChosenToFile(dir.file("mine.set")));
  // The result tells which format was found: tvl_VX_Format for a set's file, tvl_txt for a plain
  // list.
  EXPECT_EQ(back.ReadChosenFromFile(dir.file("mine.set")), tvl_VX_Format);
  EXPECT_EQ(back.FilesCount(), 1);
  // Writing into a folder that is not there fails and says why.
  EXPECT_FALSE(set.SaveAllChosenToFile(dir.file("no/such/folder.set")));
  EXPECT_NE(set.LastError().find("no/such/folder.set"), std::string::npos) << set.LastError();
  fs::remove(set.TempFilename());
}

TEST(ChosenTextsLists, PlainTextListLines) {
  vxtest::TempDir dir;
  for (const char* n : {"a.txt", "b.txt", "c.htm"}) vxtest::WriteText(dir.file(n), n);
  // The date expected of a text whose line gives none, or gives one that cannot be read: the
  // file's own date, turned into a Julian date.
  const double a_time = DateTimeToJulianAddingConst(FileDateTime(dir.file("a.txt")));
  double parsed = 0;
  ASSERT_TRUE(UserStrDateAndTimeParsed("2001-02-03", parsed));
  // Entry i of dates belongs to entry i of names, and 0 means that the date is not compared, as
  // for c.htm in the case of the same file twice.
  struct Case {
    const char* what;
    std::u16string lines;  // $ stands for the folder
    std::vector<std::string> names;
    std::vector<double> dates;
  } cases[] = {
      {"date and file", u"2001-02-03\t$/a.txt\r\n", {"a.txt"}, {parsed}},
      {"file only", u"  $/a.txt  \r\n\r\n", {"a.txt"}, {a_time}},
      {"file and date after it", u"$/a.txt\t2001-02-03\n", {"a.txt"}, {parsed}},
      {"missing file passed over", u"2001-02-03\t$/b.txt\n$/gone.txt\n", {"b.txt"}, {parsed}},
      {"the same file twice", u"$/a.txt\n$/a.txt\n$/c.htm\n", {"a.txt", "c.htm"}, {a_time, 0}},
      {"a date that is no date", u"soon\t$/a.txt\n", {"a.txt"}, {a_time}},
  };
  for (const auto& c : cases) {
    std::u16string text = c.lines;
    // Puts the folder in place of each $ until none is left. The folder's path must hold no $
    // itself, or the loop would find it again and not end.
    for (std::size_t p; (p = text.find(u'$')) != std::u16string::npos;)
      text.replace(p, 1, Utf8ToUtf16(dir.path().string()));
    WriteUtf16(dir.file("list.TXT"), text);  // an extension in capitals still names a list
    TVXFileDetails set(true, kToolBraidlet, nullptr);
    ASSERT_EQ(set.ReadChosenFromFile(dir.file("list.TXT")), tvl_txt) << c.what;
    std::vector<std::string> names;
    for (int i = 0; i < set.FilesCount(); ++i) names.push_back(set.Files()[i].data.name);
    EXPECT_EQ(names, c.names) << c.what;
    for (std::size_t i = 0; i < c.dates.size(); ++i)
      if (c.dates[i] != 0) {
        // Julian dates count days, so 1e-6 allows a difference of about 0.09 seconds.
        EXPECT_NEAR(set.Files()[int(i)].data.textual_date, c.dates[i], 1e-6) << c.what;
      }
    EXPECT_EQ(set.Files()[0].data.words, -1);
    EXPECT_EQ(set.Notes().Count(), 1);
    // The number in the note is that of the texts taken in, not of the lines: three lines that
    // name a.txt twice and c.htm once give 2.
    EXPECT_EQ(set.Notes()[0],
              Format(ResStr("_VXNManyTextFilesLoadedFrom"), {double(names.size()), dir.file("list.TXT")}));
  }

  // A list that names no existing text: nothing read, the note still made.
  vxtest::WriteText(dir.file("none.txt"), "gone.txt\n\n");
  // Failure here means that no text was added, although the list itself could be opened. That is
  // why there is a note, which names the list the user chose.
  TVXFileDetails set(false, kToolBraidlet, nullptr);
  EXPECT_EQ(set.ReadChosenFromFile(dir.file("none.txt")), tvl_failed);
  EXPECT_EQ(set.FilesCount(), 0);
  EXPECT_EQ(set.Notes().Count(), 1);
  EXPECT_EQ(set.ReadChosenFromPlainTextFile(dir.file("missing.txt")), tvl_failed);
}

TEST(ChosenTextsLists, WritingAPlainTextList) {
  vxtest::TempDir dir;
  vxtest::WriteText(dir.file("a.txt"), "a");
  vxtest::WriteText(dir.file("\xC3\xA9t\xC3\xA9.txt"), "e");
  TVXFileDetails set(false, kToolBraidlet, nullptr);
  set.AddedFolderContents(dir.path().string(), "*.txt", false, false);
  ASSERT_EQ(set.FilesCount(), 2);
  ASSERT_TRUE(set.WriteAllChosenToFileAsPlainText(dir.file("list.out")));
  // The expected bytes are built by hand from the names in the set's order: the mark FF FE, then
  // each full name with CR LF and no date beside it. The accented name shows that names are
  // converted from UTF-8 and not copied byte by byte.
  std::u16string want;
  for (const auto& n : FullNames(set)) want += Utf8ToUtf16(n) + u"\r\n";
  std::vector<std::uint8_t> bytes{0xFF, 0xFE};
  for (char16_t c : want) bytes.push_back(std::uint8_t(c)), bytes.push_back(std::uint8_t(c >> 8));
  EXPECT_EQ(vxtest::ReadAll(dir.file("list.out")), bytes);
  // The list it wrote reads back as the same texts.
  fs::rename(dir.file("list.out"), dir.file("list.txt"));
  TVXFileDetails back(false, kToolBraidlet, nullptr);
  // The ending .txt makes the reader take the file for a plain list, which is why it was renamed
  // from list.out first.
  EXPECT_EQ(back.ReadChosenFromFile(dir.file("list.txt")), tvl_txt);
  EXPECT_EQ(FullNames(back), FullNames(set));
  // A list that cannot be written is a failure.
  EXPECT_FALSE(set.WriteAllChosenToFileAsPlainText(dir.file("missing/list.txt")));
  EXPECT_FALSE(set.LastError().empty());
}

TEST(ChosenTextsLists, DisplayStrings) {
  struct {
    std::string got, want;
  } cases[] = {
      {TVXFileDetails::SizeAsString(0), "0"},
      {TVXFileDetails::SizeAsString(1234567), "1,234,567"},
      {TVXFileDetails::SizeAsString(5000000000LL), "5,000,000,000"},
      {TVXFileDetails::WordsAsString(0), "??"},
      {TVXFileDetails::WordsAsString(-1), "??"},
      {TVXFileDetails::WordsAsString(1200), "1,200"},
      {TVXFileDetails::WantedAsString(0), "??"},
      {TVXFileDetails::WantedAsString(1), "OK"},
      {TVXFileDetails::WantedAsString(2), "not found"},
      {TVXFileDetails::WantedAsString(3), ""},
      {TVXFileDetails::KindAsString(0), "?"},
      {TVXFileDetails::KindAsString(fc_UTF8), "8"},
      {TVXFileDetails::KindAsString(fc_Document | fc_OfficeXML), "D"},
      {TVXFileDetails::KindAsString(fc_OfficeXML), "D"},
      {TVXFileDetails::KindAsString(fc_ANSI | fc_UTF16 | fc_UTF16BE | fc_Zip), "AUBUZ"},
      {TVXFileDetails::FormatJulianDateAsString(DateTimeToJulianAddingConst(EncodeDateTime(1999, 12, 31)), 0),
       "1999-12-31"},
      {TVXFileDetails::FormatJulianDateAsString(0, 0), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

namespace {

// A page of 1000 by 1400 units whose lines are 20 high; it records what is drawn.
struct FakePage : TChosenListCanvas {
  // The first four numbers after the page are the clipping rectangle, and x and y are where the
  // text is placed. With right set, x is the right end of the text and not its left.
  struct Cell {
    int page, clip_left, clip_top, clip_right, clip_bottom, x, y;
    std::string text;
    bool right, bold;
  };
  std::vector<Cell> cells;
  int page = 0;
  // The font's weight is set apart from the drawing, so the last value is remembered here and
  // copied into each cell drawn after it.
  bool bold = false, begun = false, ended = false;
  bool BeginDoc() override { return begun = true; }
  void EndDoc() override { ended = true; }
  void NewPage() override { ++page; }
  int PageWidth() const override { return 1000; }
  int PageHeight() const override { return 1400; }
  // The test asks for a font of 4 points, so this check holds only if printing raises the size to
  // at least 8.
  void SetFont(const std::string&, int points, bool b) override {
    bold = b;
    EXPECT_GE(points, 8);
  }
  // One height for any text and font makes the line count exact, with no dependence on installed
  // fonts.
  int TextHeight(const std::string&) override { return 20; }
  void DrawCell(int l, int t, int r, int b, int x, int y, const std::string& text, bool right_aligned) override {
    cells.push_back({page, l, t, r, b, x, y, text, right_aligned, bold});
  }
};

}  // namespace

TEST(ChosenTextsLists, PrintedListLayout) {
  TVXFileDetails set(false, kToolBraidlet, nullptr);
  for (int i = 0; i < 100; ++i) {
    TChosenFile_BaseRec r;
    // With -1 the folder is taken from the name passed to AddedAFile, here "/corpus".
    r.folder_index = -1;
    r.name = "text" + std::to_string(i) + ".txt";
    r.size = 1000 + i;
    r.words = i;
    r.kind = fc_UTF8;
    r.wanted = fw_found;
    set.AddedAFile(r, "/corpus");
  }
  FakePage page;
  ASSERT_TRUE(set.Print(page, TPrintFont{"Serif", 4}, kToolBraidlet));
  EXPECT_TRUE(page.begun && page.ended);
  // Title and headings in bold; top margin 140, bottom limit 1260, margins of 100 at the sides.
  ASSERT_GE(page.cells.size(), 7u);
  EXPECT_EQ(page.cells[0].text, Format(ResStr("_VXXTextFiles"), {Tool_Name(kToolBraidlet)}));
  // The title stands at 140 and the headings at 180, so one line of 20 is left free between them
  // and the first text comes at 200.
  EXPECT_EQ(page.cells[0].y, 140);
  EXPECT_EQ(page.cells[1].text, ResStr("_VXFilename"));
  EXPECT_EQ(page.cells[1].y, 180);
  // Cell 0 is the title and cells 1 to 6 are the column headings. Each text then takes six cells,
  // so the first text has cells 7 to 12, from its name to its "OK".
  for (int i = 0; i < 7; ++i) EXPECT_TRUE(page.cells[std::size_t(i)].bold);
  EXPECT_FALSE(page.cells[7].bold);
  std::map<int, int> lines_per_page;
  for (const auto& c : page.cells) {
    EXPECT_GE(c.clip_left, 100);
    EXPECT_LE(c.clip_right, 900) << c.text;  // the right margin is kept
    EXPECT_EQ(c.clip_top, 140);
    EXPECT_EQ(c.clip_bottom, 1260);
    EXPECT_LE(c.y + 20, 1260) << c.text << " on page " << c.page;  // no line crosses the limit
    // The name column, right-aligned at the middle of the page, gives one cell for each text, so
    // counting it counts texts. The last on the first page is at 200 + 52 * 20 = 1240 and ends
    // exactly at the limit of 1260.
    if (c.x == 500 && c.right) ++lines_per_page[c.page];
  }
  // (1260 - 140) / 20 = 56 lines a page: 53 texts under the three heading lines, then 47.
  EXPECT_EQ(lines_per_page, (std::map<int, int>{{0, 53}, {1, 47}}));
  // The file name ends at the middle of the page, the last column at the right margin.
  const auto& name = page.cells[7];
  EXPECT_EQ(name.text, "/corpus/text0.txt");
  EXPECT_TRUE(name.right);
  EXPECT_EQ(name.clip_left, 100);
  EXPECT_EQ(page.cells[12].text, "OK");
  EXPECT_EQ(page.cells[12].x, 900);
  EXPECT_EQ(page.cells[8].text, "1,000");
  EXPECT_EQ(page.cells[9].text, "??");
  EXPECT_EQ(page.cells[10].text, "8");
}

// A result list exported through the document holder: the word list in each of the four forms.
#include <gtest/gtest.h>

#include <filesystem>

#include "framework/KorvaneFilenamesU.h"
#include "framework/stats_unit.h"
#include "framework/vocabroll_base.h"
#include "framework/work_derived.h"
#include "platform/vx_excel.h"
#include "platform/vx_messages.h"
#include "platform/vx_rich_edit.h"
#include "platform/vx_stream.h"
#include "platform/vx_strings.h"
#include "support/test_support.h"
#include "support/utf16_lines.h"
#include "support/xlsx_reader.h"

using namespace vx;

namespace {

using V = std::vector<std::string>;
using vxtest::Utf16Lines;

// Bytes are handed over unconverted, so the byte order mark and the CRLF line ends stay in the
// string for the caller to compare.
std::string Utf8File(const std::string& file) {
  const auto b = vxtest::ReadAll(file);
  return std::string(b.begin(), b.end());
}

// A word list of three words in a corpus of 10 tokens and one text (so the texts columns have
// nothing to show), with columns 0 to 4 chosen for export.
struct WordListDoc {
  // Both lists are built with the holder's address, so the holder must be declared first. Members
  // are destroyed in reverse order, so the lists go before it.
  TVendraxilholder holder{nullptr, nullptr, nullptr, DefaultTextSettings(), false, false, nullptr, nullptr};
  TVXStatsList stats{&holder, &MakeBlankEntry<TStatsEntry>, 0};
  TVXVocabroll list{&holder, &MakeBlankVocabrollEntry, 0, 0};
  WordListDoc() {
    holder.StatsList = &stats;
    // The three frequencies below add up to this, 6 + 3 + 1 = 10, which gives the shares of 60, 30
    // and 10 per cent that the tests expect.
    stats.Overall_stats.tokens = 10;
    TOne_text_stats_rec text;
    text.filename = "/corpus/a.txt";
    stats.Add(std::make_unique<TStatsEntry>(text, &stats, false));
    for (auto [word, freq] : std::vector<std::pair<std::u16string, int>>{{u"the", 6}, {u"cat", 3}, {u"a<b", 1}}) {
      TVocabroll_entry_rec r;
      r.word = list.NewWord(word);
      r.prefix = list.NewWord(u"");
      r.suffix = list.NewWord(u"");
      r.freq = freq;
      r.texts = 1;
      list.Add(std::make_unique<TVocabrollEntry>(&list, r));
    }
    // With this false, the set below decides which columns are written.
    holder.ExportSettings.columns_to_end = false;
    holder.ExportSettings.columns_to_save = {0, 1, 2, 3, 4};
  }
};

TEST(HolderListExportOfAList, PlainTextHasHeadingsNumbersAndBlankCellsForNoValue) {
  vxtest::TempDir dir;
  WordListDoc d;
  ASSERT_TRUE(d.holder.SaveListAsTXT(&d.list, dir.file("w.txt")));
  EXPECT_EQ(Utf16Lines(dir.file("w.txt")),
            (V{"N\tWord\tFreq.\t%\tTexts", "1\tthe\t6\t60.00\t", "2\tcat\t3\t30.00\t", "3\ta<b\t1\t10.00\t"}));
  // Only row 2 (the second word) chosen.
  d.holder.ExportSettings.rows_to_end = false;
  // Rows count from 1, so 2 is "cat", which keeps its number 2 in the N cell. With rows chosen the
  // heading line is left out, as the single expected line shows.
  d.holder.ExportSettings.rows_to_save = {2};
  ASSERT_TRUE(d.holder.SaveListAsTXT(&d.list, dir.file("r.txt")));
  EXPECT_EQ(Utf16Lines(dir.file("r.txt")), (V{"2\tcat\t3\t30.00\t"}));
  EXPECT_FALSE(d.holder.SaveListAsTXT(nullptr, dir.file("n.txt")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("n.txt")));
}

TEST(HolderListExportOfAList, StatisticsListGivesItsOverallRowFirst) {
  vxtest::TempDir dir;
  WordListDoc d;
  TOne_text_stats_rec text;
  text.filename = "/corpus/b.txt";
  text.tokens = 4;
  d.stats.Add(std::make_unique<TStatsEntry>(text, &d.stats, false));
  // Entry 0 is the text the fixture added. Its 6 tokens and the new text's 4 make up the overall
  // 10 set there.
  d.stats.Entry(0)->fdata.tokens = 6;
  d.holder.ExportSettings.columns_to_save = {0, 1, 3};
  ASSERT_TRUE(d.holder.SaveListAsTXT(&d.stats, dir.file("s.txt")));
  // The overall row has an empty N cell, and numbering starts at 1 with the first text. File names
  // appear without their folder here, unlike in the text-file list.
  EXPECT_EQ(Utf16Lines(dir.file("s.txt")),
            (V{"N\tFilename\ttokens in text", "\tOverall\t10", "1\ta.txt\t6", "2\tb.txt\t4"}));
}

// The concordance tool's text-file list exports its five columns; a word count of -1 (not
// counted) leaves its cell empty.
TEST(HolderListExportOfAList, TextFileListGivesItsColumns) {
  vxtest::TempDir dir;
  WordListDoc d;
  TKorvaneFilenamelist texts{&d.holder, nullptr, 0};
  // b.txt goes in before a.txt and the file shows them in that order: rows are numbered as they
  // stand in the list, not by name.
  for (auto [name, words] : std::vector<std::pair<std::string, int>>{{"/corpus/b.txt", -1}, {"/corpus/a.txt", 250}}) {
    TKorvaneFilenameEntryRecPlus r;
    r.full_filename = name;
    r.old.words_in_source_file = words;
    r.additional.file_size = 4000;
    r.additional.hits_this_file = 7;
    texts.Add(std::make_unique<TKorvaneFilenameEntry>(&texts, r));
  }
  ASSERT_TRUE(d.holder.SaveListAsTXT(&texts, dir.file("t.txt")));
  EXPECT_EQ(Utf16Lines(dir.file("t.txt")),
            (V{"N\tFilename\tSize\tWords\tHits", "1\t/corpus/b.txt\t4000\t\t7", "2\t/corpus/a.txt\t4000\t250\t7"}));
}

TEST(HolderListExportOfAList, XmlElementsCarryTheNumbersAsShown) {
  vxtest::TempDir dir;
  WordListDoc d;
  ASSERT_TRUE(d.holder.SaveListAsXML(&d.list, dir.file("w.xml")));
  const std::string x = Utf8File(dir.file("w.xml"));
  EXPECT_EQ(x.rfind("\xEF\xBB\xBF<Vendraxil_Tools>\r\n<Word_list>\r\n", 0), 0u);
  // Element names join the heading and the column index: "Freq." in column 2 becomes Freq_2 and
  // "%" in column 3 becomes percent3, while column 0 has no index. An empty cell still gets its
  // element.
  EXPECT_NE(x.find("\t<Row3>\r\n\t\t<N>\"3\"</N>\r\n\t\t<Word1>\"a&lt;b\"</Word1>\r\n"
                   "\t\t<Freq_2>\"1\"</Freq_2>\r\n\t\t<percent3>\"10.00\"</percent3>\r\n"
                   "\t\t<Texts4>\"\"</Texts4>\r\n\t</Row3>"),
            std::string::npos)
      << x;
  EXPECT_EQ(x.find("Row4"), std::string::npos);
}

TEST(HolderListExportOfAList, RtfHasTitleLinesAndOneLinePerRow) {
  vxtest::TempDir dir;
  WordListDoc d;
  d.holder.OpenedFilename = "/results/words.lst";
  TRichEditDoc ed;
  ASSERT_TRUE(d.holder.SaveListAsRTF(&d.list, dir.file("w.rtf"), ed));
  TRichEditDoc back;
  ASSERT_TRUE(ReadRtfInto(Utf8File(dir.file("w.rtf")), back));
  // Each cell is followed by a tab, the last one too, so a row with an empty Texts cell ends in
  // two tabs where the plain text form ends in one.
  EXPECT_EQ(back.Text(),
            u"Vendraxil Tools\r\nWord list\r\n/results/words.lst\r\nN\tWord\tFreq.\t%\tTexts\t\r\n"
            u"1\tthe\t6\t60.00\t\t\r\n2\tcat\t3\t30.00\t\t\r\n3\ta<b\t1\t10.00\t\t\r\n");
}

TEST(HolderListExportOfAList, SpreadsheetWritesNumberCellsBelowTheTitle) {
  vxtest::TempDir dir;
  WordListDoc d;
  d.holder.OpenedFilename = "/results/words.lst";
  ASSERT_TRUE(d.holder.SaveListAsExcel(&d.list, dir.file("w.xlsx")));
  EXPECT_TRUE(ExcelFileOpen());
  // Saving leaves the workbook open and this call closes it, so the file is read only afterwards.
  d.holder.DoCloseAnExcelfile(dir.file("w.xlsx"), 30);
  EXPECT_FALSE(ExcelFileOpen());
  const auto x = vxtest::ReadXlsx(dir.file("w.xlsx"));
  ASSERT_TRUE(x.ok);
  const auto& s = x.sheets[0];
  EXPECT_EQ(x.sheet_names[0], "Vendraxil Word list list");
  EXPECT_EQ(s.cells.at("A1"), "Vendraxil Tools: Word list (words.lst)");
  EXPECT_EQ(s.cells.count("H3"), 0u);  // only a concordance says how much of its lines it keeps
  // Headings stand in row 4 and the first word in row 5, so the third word is in row 7. The share
  // is stored as the number 60, not as the text 60.00 of the other forms.
  const std::map<std::string, std::string> want = {{"A4", "N"},     {"B4", "Word"}, {"C4", "Freq."}, {"D4", "%"},
                                                   {"E4", "Texts"}, {"A5", "1"},    {"B5", "the"},   {"C5", "6"},
                                                   {"D5", "60"},    {"B7", "a<b"},  {"D7", "10"}};
  for (const auto& [ref, text] : want) {
    ASSERT_TRUE(s.cells.count(ref)) << ref;
    EXPECT_EQ(s.cells.at(ref), text) << ref;
  }
  for (const char* ref : {"A5", "C5", "D5"}) EXPECT_TRUE(s.numbers.count(ref)) << ref;
  EXPECT_EQ(s.cells.count("E5"), 0u);  // no value to show
  EXPECT_EQ(s.cells.count("F5"), 0u);  // not chosen
}

TEST(HolderListExportOfAList, WorkbookCallsOfTheHolder) {
  vxtest::TempDir dir;
  WordListDoc d;
  d.holder.DoStartAnExcelFile(TExcel_job_task::exc_saveas, nullptr);
  EXPECT_TRUE(ExcelFileOpen());
  EXPECT_TRUE(d.list.excel_column_formats.empty());
  d.holder.DoCloseAnExcelfile(dir.file("sub/"), 30);  // no file-name part: stays open
  EXPECT_TRUE(ExcelFileOpen());
  d.holder.DoStartAnExcelFile(TExcel_job_task::exc_saveas, &d.list);
  // There is one slot more than there are headings. Index 4 is the last chosen column and 5 the
  // first one not chosen, which holds -1.
  EXPECT_EQ(d.list.excel_column_formats.size(), d.list.fGridHeadings.size() + 1);
  EXPECT_GE(d.list.excel_column_formats[4], 0);  // the five chosen columns have formats
  EXPECT_EQ(d.list.excel_column_formats[5], -1);
  // A workbook that cannot be saved: the message names the file, and the call returns.
  std::vector<std::string> shown;
  // The hook holds a reference to the local vector, so it is cleared right after the call; left
  // set, it would refer to a dead object once the test ends.
  ShowMessageHook = [&](TMessageKind, const std::string&, const std::string& text) { shown.push_back(text); };
  // The folder "none" was never made, so saving fails. Unlike the call without a file name, this
  // one closes the workbook all the same.
  d.holder.DoCloseAnExcelfile(dir.file("none/w.xlsx"), 30);
  ShowMessageHook = nullptr;
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find(dir.file("none/w.xlsx")), std::string::npos);
  EXPECT_FALSE(ExcelFileOpen());
}

}  // namespace

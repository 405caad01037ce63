// The texts of a request to the concordance tool as chosen texts (the receiving side), and the
// statistics list's texts as chosen-texts records, the holder's zip count and the statistics
// grid's file-name cell.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "framework/KorvaneFilenamesU.h"
#include "framework/chosenfilesbaseU_new.h"
#include "framework/communicate_with_korvane.h"
#include "framework/work_derived.h"
#include "platform/tarnbuf.h"
#include "platform/vx_dates.h"
#include "platform/vx_strings.h"
#include "support/test_support.h"
#include "support/zip_maker.h"

using namespace vx;
namespace fs = std::filesystem;

namespace {

// Three texts of a corpus; the statistics list of it, in that order, text 2 missing on disk.
struct StatsCorpus {
  // Members are built in this order and destroyed in reverse. The list takes the holder's address
  // in its initializer, so the holder has to be declared before it and outlive it.
  vxtest::TempDir dir;
  TVXBaseHolder holder;
  TVXStatsList stats{&holder, &MakeBlankEntry<TStatsEntry>, CurrentSignature(current_tool_var)};
  StatsCorpus() {
    for (const char* n : {"zero.txt", "one.txt", "two.txt"}) {
      TOne_text_stats_rec r;
      r.filename = dir.file(std::string("sub/") + n);
      // The size follows from the name's length, so expected figures can be worked out: zero.txt
      // gives 100 + 8 = 108, one.txt and two.txt give 107. The files written below hold one
      // character each, so a size taken from disk would not match.
      r.text_size = std::uint32_t(100 + std::strlen(n));
      r.date = 2460000.5 + double(r.text_size);
      stats.Add(std::make_unique<TStatsEntry>(r, &stats, false));
    }
    fs::create_directories(dir.file("sub"));
    vxtest::WriteText(dir.file("sub/zero.txt"), "0");
    vxtest::WriteText(dir.file("sub/one.txt"), "1");
    // This sets each entry's state from the disk, so it has to come after the two files are
    // written. Run earlier, it would mark those texts as gone too, and the request tests would
    // lose them.
    stats.FilesStillExisting(true);
  }
};

// Makes an item for the given list with its jumps in the order passed, so a test can hand them
// over unsorted. A jump is a text's index in the statistics list, then a position in that text.
// The caller passes the result on to Add.
std::unique_ptr<TKorvaneInfoClass> Item(TTellKorvaneList& list, std::vector<TKorvaneJumpTo> jumps) {
  auto item = std::make_unique<TKorvaneInfoClass>(&list);
  for (const auto& j : jumps) item->data.jumplist->Add(j);
  item->data.word_details[1] = "word";
  return item;
}

// Names come out in index order, so comparing two such vectors checks the order of the texts as
// well as which ones are there.
std::vector<std::string> FullNames(const TSharedChosenFilesClass& d) {
  std::vector<std::string> out;
  for (int i = 0; i < d.FilesCount(); ++i) out.push_back(d.FullFilename(i));
  return out;
}

// Positions are stored as signed 32-bit values, so 0x80000005 is held as a negative number; the
// cast gives back the unsigned position. The text's jump list must not be null here.
std::vector<std::uint32_t> Jumps(const TSharedChosenFilesClass& d, int i) {
  std::vector<std::uint32_t> out;
  for (std::int32_t v : *d.Files()[i].data.jumps) out.push_back(std::uint32_t(v));
  return out;
}

}  // namespace

TEST(ChosenRecords, StatisticsEntriesAsChosenTexts) {
  StatsCorpus c;
  TChosenFileDetailsFullRec d;
  // Entry 1 is one.txt, hence the size 107. The record carries its folder as text, with a folder
  // index of -1, and its jump list is present but empty rather than null.
  c.stats.Entry(1)->DataAsChosenFileRec(d);
  EXPECT_EQ(d.folder_index, -1);
  EXPECT_EQ(d.size, 107);
  EXPECT_EQ(d.textual_date, 2460000.5 + 107);
  EXPECT_EQ(d.wanted, fw_found);
  ASSERT_TRUE(d.jumps);
  EXPECT_TRUE(d.jumps->Empty());
  EXPECT_EQ(d.name, "one.txt");
  EXPECT_EQ(d.folder, c.dir.file("sub"));
  EXPECT_EQ(d.datetime, 0);
  EXPECT_EQ(d.zip_entry, 0);

  TVXFileDetails set(true, kToolBraidlet, nullptr);
  // A null set is refused with false. The real set then gets all three texts, two.txt included,
  // because this route does not drop texts that are gone from disk.
  EXPECT_FALSE(c.stats.BuildVXFileDetails(nullptr));
  EXPECT_TRUE(c.stats.BuildVXFileDetails(&set));
  EXPECT_EQ(FullNames(set), (std::vector<std::string>{c.dir.file("sub/zero.txt"), c.dir.file("sub/one.txt"),
                                                      c.dir.file("sub/two.txt")}));
  EXPECT_FALSE(c.stats.BuildVXFileDetails(&set));  // every text is in already
  EXPECT_EQ(set.FilesCount(), 3);
}

TEST(RequestTexts, JumpsGoToTheirTextsSortedUnsigned) {
  StatsCorpus c;
  TTellKorvaneList list(kToolBraidlet, kToolConcordance);
  list.inclusions.include_stats = 1;
  list.inclusions.include_jumps = 1;
  list.TellKorvaneStats = &c.stats;
  // Unsorted jumps with three kinds that must vanish: text 7 does not exist, -1 is no text, and
  // text 2 has no file on disk. Position 0x80000005 is above the signed range, so it shows whether
  // sorting is unsigned.
  list.Add(Item(list, {{1, 20}, {0, 900}, {1, 0x80000005u}, {7, 1}, {-1, 3}, {2, 40}, {1, 5}}));
  // A second item with another jump to text 0, so positions from different items have to be
  // merged. The entry with kNoJumpPosition must add nothing.
  list.Add(Item(list, {{0, 30}, {0, kNoJumpPosition}}));
  ASSERT_TRUE(list.SavedToTempfile());

  // No file name is handed over: the reading list is made with the same pair of tools as the
  // writing one and finds the request from that.
  TTellKorvaneList back(kToolBraidlet, kToolConcordance);
  ASSERT_TRUE(back.ReadFromTempfile());
  std::unique_ptr<TVXFileDetails> texts = back.OtherToolRequestFiles();
  // The file holds each item's jumps by byte position; the texts come in the order first met,
  // text 2 (gone) and the jumps to no text are left out.
  EXPECT_EQ(FullNames(*texts), (std::vector<std::string>{c.dir.file("sub/one.txt"), c.dir.file("sub/zero.txt")}));
  // Sorted by position, the first item meets text 1 at 5 before text 0 at 900, so one.txt comes
  // first. A signed sort would put 0x80000005 ahead of 5.
  EXPECT_EQ(Jumps(*texts, 0), (std::vector<std::uint32_t>{5, 20, 0x80000005u}));
  // 900 comes from the first item and 30 from the second, so the sort has to run over the merged
  // list.
  EXPECT_EQ(Jumps(*texts, 1), (std::vector<std::uint32_t>{30, 900}));
  EXPECT_EQ(texts->fTool, kToolBraidlet);
  // The total adds the sizes in the statistics records, 107 for one.txt and 108 for zero.txt.
  EXPECT_EQ(texts->TotalBytes(), 107 + 108);

  // A subset: the given jumps only, in their order, unsorted.
  TKorvaneJumpToList some;
  some.Add(TKorvaneJumpTo{0, 77});
  some.Add(TKorvaneJumpTo{0, 12});
  // There is no text 9, so this jump is dropped and adds no text to the subset.
  some.Add(TKorvaneJumpTo{9, 1});
  std::unique_ptr<TVXFileDetails> sub = back.SubSetOfOtherToolRequestFiles(some);
  EXPECT_EQ(FullNames(*sub), std::vector<std::string>{c.dir.file("sub/zero.txt")});
  EXPECT_EQ(Jumps(*sub, 0), (std::vector<std::uint32_t>{77, 12}));

  // The set's faults reach the receiving tool as an error with the set's message.
  try {
    // The set holds two texts, so index 99 has to raise; the failure below is reached only if the
    // call returns.
    texts->GetFullFileDetails(99);
    ADD_FAILURE() << "no error raised";
  } catch (const EChosenTextsError& e) {
    EXPECT_STREQ(e.what(), "Text filename handling error");
  }
  // The request file is not placed in the temporary folder of the corpus, so the test has to
  // delete it itself.
  fs::remove(list.TempFilename());
}

TEST(RequestTexts, WithoutJumpsEveryTextThatExists) {
  StatsCorpus c;
  TTellKorvaneList list(kToolBraidlet, kToolConcordance);
  list.TellKorvaneStats = &c.stats;
  list.inclusions.include_stats = 1;
  // The list is asked directly here, without a trip through the file. With no jumps included, each
  // text still on disk is taken in list order, and two.txt drops out.
  EXPECT_EQ(FullNames(*list.OtherToolRequestFiles()),
            (std::vector<std::string>{c.dir.file("sub/zero.txt"), c.dir.file("sub/one.txt")}));
  EXPECT_TRUE(list.OtherToolRequestFiles()->Files()[0].data.jumps->Empty());
  // The pointer to the statistics is still set, but the inclusion flag decides: without it the
  // request yields an empty set, not null.
  list.inclusions.include_stats = 0;
  EXPECT_EQ(list.OtherToolRequestFiles()->FilesCount(), 0);
}

TEST(RequestTexts, ConcordanceToolsRequestReadsBackAsTheTextsSent) {
  // What the concordance tool sends: a choice of texts, one of them inside a zip archive.
  vxtest::TempDir dir;
  fs::create_directories(dir.file("c"));
  vxtest::WriteText(dir.file("c/a.txt"), "alpha");
  vxtest::WriteText(dir.file("c/b.txt"), "beta beta");
  vxtest::WriteZip(dir.file("c/more.zip"), {{"in/c.txt", "gamma"}});
  TVXFileDetails sent(GetRestrictTo3LetterExtensions(), kToolConcordance, nullptr);
  // The last argument makes archives open up: a.txt, b.txt and in/c.txt inside more.zip give 3.
  // The archive itself does not match the pattern.
  ASSERT_EQ(sent.AddedFolderContents(dir.file("c"), "*.txt", false, true), 3);

  TVXBaseHolder holder;
  TKorvaneFilenamelist texts(&holder, &MakeBlankEntry<TKorvaneFilenameEntry>, CurrentSignature(kToolConcordance));
  for (int i = 0; i < sent.FilesCount(); ++i)
    texts.Add(std::make_unique<TKorvaneFilenameEntry>(&texts, sent.GetFullFileDetails(i), i));
  TTellKorvaneList list(kToolConcordance, kToolBraidlet);
  list.inclusions.called_by = kToolConcordance;
  list.inclusions.include_stats = 1;
  list.TellKorvaneStats = &texts;
  // The item has no jumps and include_jumps is left unset, so the receiver must return every text
  // sent.
  list.Add(Item(list, {}));
  ASSERT_TRUE(list.SavedToTempfile());

  TTellKorvaneList back(kToolConcordance, kToolBraidlet);
  ASSERT_TRUE(back.ReadFromTempfile());
  std::unique_ptr<TVXFileDetails> got = back.OtherToolRequestFiles();
  // This is an ASSERT because the loop below indexes both sets with the same i and needs them
  // equally long.
  ASSERT_EQ(FullNames(*got), FullNames(sent));
  for (int i = 0; i < sent.FilesCount(); ++i) {
    EXPECT_EQ(got->Files()[i].data.size, sent.Files()[i].data.size) << i;
    EXPECT_EQ(got->Files()[i].data.textual_date, sent.Files()[i].data.textual_date) << i;
    EXPECT_EQ(got->FolderName(i), sent.FolderName(i)) << i;
  }
  EXPECT_EQ(got->TotalBytes(), sent.TotalBytes());
  fs::remove(list.TempFilename());
}

TEST(HolderTextHelpers, ZipArchivesAmongTheChosenTexts) {
  vxtest::TempDir dir;
  vxtest::WriteText(dir.file("a.txt"), "a");
  // The archive has eleven entries, but the first is a folder and must not be counted as a text.
  vxtest::WriteZip(dir.file("ten.zip"), [] {
    std::vector<std::pair<std::string, std::string>> e{{"folder/", ""}};
    for (int i = 0; i < 10; ++i) e.emplace_back("t" + std::to_string(i) + ".txt", "x");
    return e;
  }());
  TVXFileDetails set(false, kToolBraidlet, nullptr);
  set.AddedFolderContents(dir.path().string(), "*.*", false, false);  // the archive as one text
  ASSERT_EQ(set.FilesCount(), 2);
  TTextsett_rec32 ts{};
  TVendraxilholder holder({}, {}, {}, ts, false, false, nullptr, nullptr);
  // The check adjusts the total that is already set, so the number of chosen texts has to go in
  // first.
  holder.SetTotalFilesToProcess(2);
  holder.CheckAllFnamesForZippedEntries(set);
  // The archive already counts as one of the 2 texts, so its ten texts add nine: 2 - 1 + 10 = 11.
  EXPECT_EQ(holder.TotalFilesToProcess(), 2 + 9);
  // Texts taken from inside the archive are texts like any other.
  TVXFileDetails inside(false, kToolBraidlet, nullptr);
  inside.AddedFolderContents(dir.path().string(), "*.txt", false, true);
  ASSERT_EQ(inside.FilesCount(), 11);
  holder.SetTotalFilesToProcess(11);
  holder.CheckAllFnamesForZippedEntries(inside);
  // a.txt and the ten texts in the archive were each counted on their own. Counting the archive's
  // contents again for each of them would inflate the total.
  EXPECT_EQ(holder.TotalFilesToProcess(), 11);
}

TEST(HolderTextHelpers, StatisticsGridFileNameCell) {
  StatsCorpus c;
  TTextsett_rec32 ts{};
  TVendraxilholder holder({}, {}, {}, ts, false, false, nullptr, nullptr);
  // Row 0 holds the headings, so row 2 shows entry 1, one.txt. Its status is 1 for a file on disk;
  // row 3 is two.txt with status 2.
  TGrid_data_rec cell = holder.AStatsFilenameDataRec(&c.stats, 1, 2);
  EXPECT_EQ(cell.text, Utf8ToUtf16(c.dir.file("sub/one.txt")));
  EXPECT_EQ(cell.date, 2460000.5 + 107);
  EXPECT_EQ(cell.file_status, 1);
  EXPECT_EQ(cell.main_column, c.stats.MainWordColumn() == 1);
  EXPECT_EQ(holder.AStatsFilenameDataRec(&c.stats, 1, 3).file_status, 2);  // gone from disk
  EXPECT_EQ(holder.AStatsFilenameDataRec(&c.stats, 0, 0).text, Utf8ToUtf16(ResStr("_VXN")));
  EXPECT_EQ(holder.AStatsFilenameDataRec(&c.stats, 1, 0).text, Utf8ToUtf16(ResStr("_VXFilename")));
  EXPECT_EQ(holder.AStatsFilenameDataRec(&c.stats, 0, 2).text, u"2");
  // Empty cells: a row beyond the texts, a negative place, another kind of list, and while data
  // are not to be shown.
  const TGrid_data_rec empty;
  // A list of file names rather than statistics: the cell function must recognise the kind and
  // return an empty cell.
  TKorvaneFilenamelist other(&holder, &MakeBlankEntry<TKorvaneFilenameEntry>, CurrentSignature(kToolConcordance));
  for (const TGrid_data_rec& e :
       {holder.AStatsFilenameDataRec(&c.stats, 1, 4), holder.AStatsFilenameDataRec(&c.stats, -1, 1),
        holder.AStatsFilenameDataRec(&other, 1, 1), holder.AStatsFilenameDataRec(nullptr, 1, 1)}) {
    EXPECT_TRUE(e.text.empty());
    EXPECT_EQ(e.file_status, 0);
    EXPECT_EQ(e.date, empty.date);
  }
  Global_Busy_Dont_Show_Data = true;
  EXPECT_TRUE(holder.AStatsFilenameDataRec(&c.stats, 1, 1).text.empty());
  // The flag is global to the process, so it has to be put back or later tests would get empty
  // cells.
  Global_Busy_Dont_Show_Data = false;
}

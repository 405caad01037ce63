/*
 * Checks the statistics list from end to end: entries go in, are written to a file or stream, read
 * back, and shown as grid cells or searched by name. The fixture gives each test a fresh holder,
 * folder and empty list. Round trips compare whole records byte by byte, and the layout test walks
 * the file with a running offset, so a changed field size shows at once. Truncated, foreign or
 * damaged files must make reading return false. The rest covers presence on disk, the overall row,
 * empty columns and the arithmetic for means and deviations.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "framework/stats_unit.h"
#include "platform/vx_filetests.h"
#include "platform/vx_stream.h"
#include "platform/vx_streamforms.h"
#include "platform/vx_strings.h"
#include "support/test_support.h"

using namespace vx;

namespace {

// The fill has to come first, as it would overwrite the fields set after it. Different fill values
// per text also show records that were swapped.
TOne_text_stats_rec Text(const std::string& name, std::int32_t tokens, std::uint8_t fill) {
  TOne_text_stats_rec r;
  // Every byte set, so a round trip that loses or moves any of them shows.
  std::memset(&r.Bytes(), fill, kStatsRecordSize);
  r.tokens = tokens;
  r.sttr_basis = 1000;
  r.folder_index = 0;
  r.filename = name;
  return r;
}

std::unique_ptr<TVXStatsList> MakeList(TVXBaseHolder& h) {
  return std::make_unique<TVXStatsList>(&h, &MakeBlankEntry<TStatsEntry>, CurrentSignature(current_tool_var));
}

// The list is built from the holder's address in its initializer, so the holder must be declared
// first; it is then also destroyed last of the two.
struct StatsFixture : ::testing::Test {
  TVXBaseHolder holder;
  vxtest::TempDir dir;
  std::unique_ptr<TVXStatsList> list = MakeList(holder);

  // Two texts have different folders and the one between them has none, which tests the folder
  // list. The overall token count is the sum 100 + 200 + 300 = 600.
  void Fill() {
    list->Add(std::make_unique<TStatsEntry>(Text("/corpus/a/one.txt", 100, 0x11), list.get(), false));
    list->Add(std::make_unique<TStatsEntry>(Text("two.txt", 200, 0x22), list.get(), false));
    list->Add(std::make_unique<TStatsEntry>(Text("/corpus/b/three.txt", 300, 0x33), list.get(), false));
    list->Overall_stats.tokens = 600;
    list->Overall_stats.sttr_basis = 1000;
  }
};

}  // namespace

TEST_F(StatsFixture, StatsFileRoundTripsByteForByte) {
  Fill();
  std::string fname = dir.file("c.stats");
  ASSERT_TRUE(list->SaveToFile(fname));

  auto back = MakeList(holder);
  ASSERT_TRUE(back->ReadFromFile(fname));
  ASSERT_EQ(back->Count(), 3);
  // The folder of each text is kept apart from its name. The list has three places here, the
  // middle one empty, so the folder indexes of later texts still fit.
  EXPECT_EQ(back->folderlist, list->folderlist);
  ASSERT_EQ(back->folderlist.size(), 3u);
  EXPECT_EQ(back->folderlist[1], "");  // the text without a folder keeps its place
  for (int i = 0; i < 3; ++i) {
    const auto& a = list->Entry(i)->fdata;
    const auto& b = back->Entry(i)->fdata;
    EXPECT_EQ(std::memcmp(&a.Bytes(), &b.Bytes(), kStatsRecordSize), 0) << i;
    // Text fills the sentinel's bytes like all others, so the comparison above passes only if the
    // source record has received the proper sentinel too.
    EXPECT_EQ(b.sentinel, sentinel_const);
    EXPECT_EQ(back->FullFilenameOf(i), list->FullFilenameOf(i));
  }
  EXPECT_EQ(back->FullFilenameOf(0), "/corpus/a/one.txt");
  EXPECT_EQ(back->FullFilenameOf(1), "two.txt");
  // An index past the last text gives an empty name instead of an error.
  EXPECT_EQ(back->FullFilenameOf(3), "");
  EXPECT_EQ(back->Overall_stats.tokens, 600);
  EXPECT_EQ(back->Overall_stats.filename, list->Overall_stats.filename);
  EXPECT_EQ(back->fVersion, kStatsListVersion);

  // Writing the list read back gives the same file.
  std::string again = dir.file("again.stats");
  ASSERT_TRUE(back->SaveToFile(again));
  EXPECT_EQ(vxtest::ReadAll(again), vxtest::ReadAll(fname));
}

TEST_F(StatsFixture, FileLayout) {
  Fill();
  std::string fname = dir.file("c.stats");
  ASSERT_TRUE(list->SaveToFile(fname));
  auto bytes = vxtest::ReadAll(fname);
  TCheckSignature block;
  std::memcpy(block.bytes.data(), bytes.data(), kSignatureBlockSize);
  EXPECT_EQ(DiskFileType(block), kListStats);
  // From here p marks the start of each part in turn, and it must advance by exactly that part's
  // size: 16 for the list header, 104 for the sort block and 2 for the holder bytes. The first
  // entry thus starts 122 bytes after the signature block.
  std::size_t p = kSignatureBlockSize;
  std::int32_t v;
  std::memcpy(&v, &bytes[p], 4);
  EXPECT_EQ(v, 22);  // list version
  EXPECT_EQ(bytes[p + 4], kListStats);
  std::memcpy(&v, &bytes[p + 8], 4);
  EXPECT_EQ(v, 3);  // entries
  p += 16;
  EXPECT_EQ(bytes[p + 17], 1);  // sorted flag of the sort block
  p += 104;
  EXPECT_EQ(bytes[p], 0);  // ANSI holder
  EXPECT_EQ(bytes[p + 1], 0);
  p += 2;
  // First entry: record, name, then the two flag bytes.
  std::uint32_t sentinel;
  // The sentinel sits at offset 336 of the 360-byte record; finding it there confirms that every
  // part before it has the expected size.
  std::memcpy(&sentinel, &bytes[p + 336], 4);
  EXPECT_EQ(sentinel, sentinel_const);
  p += 360;
  std::int32_t n;
  std::memcpy(&n, &bytes[p], 4);
  // The name is stored as a length and characters, without its folder /corpus/a.
  EXPECT_EQ(std::string(bytes.begin() + long(p) + 4, bytes.begin() + long(p) + 4 + n), "one.txt");
  p += 4 + std::size_t(n);
  EXPECT_EQ(bytes[p], 0);
  EXPECT_EQ(bytes[p + 1], 0);
}

TEST_F(StatsFixture, TruncatedOrForeignFilesFailCleanly) {
  Fill();
  std::string fname = dir.file("c.stats");
  ASSERT_TRUE(list->SaveToFile(fname));
  auto bytes = vxtest::ReadAll(fname);
  // The cuts fall in different parts. With a signature block of 57 bytes, 10 is inside it, 60 in
  // the list header, 100 in the sort block and 300 in the first record. The last cut drops a
  // single byte at the end.
  for (std::size_t cut : {std::size_t(10), std::size_t(60), std::size_t(100), std::size_t(300), bytes.size() - 1}) {
    std::string t = dir.file("t.stats");
    vxtest::WriteAll(t, std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + long(cut)));
    auto back = MakeList(holder);
    EXPECT_FALSE(back->ReadFromFile(t)) << cut;
  }
  // A block of another list kind.
  auto other = bytes;
  TCheckSignature b = MakeSignatureBlock(kListWordIndex);
  // Only the block is replaced; everything after it is still a valid statistics list, so the kind
  // in the block alone must cause the refusal.
  std::memcpy(other.data(), b.bytes.data(), kSignatureBlockSize);
  vxtest::WriteAll(dir.file("o.stats"), other);
  EXPECT_FALSE(MakeList(holder)->ReadFromFile(dir.file("o.stats")));
  // A damaged count must not make the reader allocate or loop without end.
  auto huge = bytes;
  std::int32_t big = 0x7FFFFFF0;
  // The count lies 8 bytes into the list header. It now claims over two billion entries, while the
  // file holds three.
  std::memcpy(&huge[kSignatureBlockSize + 8], &big, 4);
  vxtest::WriteAll(dir.file("h.stats"), huge);
  EXPECT_FALSE(MakeList(holder)->ReadFromFile(dir.file("h.stats")));
  // A missing file raises a stream error, unlike the damaged ones above, which return false.
  EXPECT_THROW(MakeList(holder)->ReadFromFile(dir.file("missing.stats")), EStreamError);
}

TEST_F(StatsFixture, ZeroBasisTakesTheDefault) {
  TOne_text_stats_rec r = Text("x.txt", 1, 0);
  // Text sets 1000 itself, so it is overwritten with 0 here; otherwise the default could not be
  // told from the stored value.
  r.sttr_basis = 0;
  list->Add(std::make_unique<TStatsEntry>(r, list.get(), false));
  TOne_text_stats_rec r2 = Text("y.txt", 1, 0);
  r2.sttr_basis = 500;
  list->Add(std::make_unique<TStatsEntry>(r2, list.get(), false));
  TMemoryStream m;
  ASSERT_TRUE(list->SaveToStream(m));
  // Writing leaves the position at the end, so it must go back to the start before reading.
  m.SetPosition(0);
  auto back = MakeList(holder);
  ASSERT_TRUE(back->ReadFromStream(m));
  EXPECT_EQ(back->Entry(0)->fdata.sttr_basis, 1000);
  EXPECT_EQ(back->Entry(1)->fdata.sttr_basis, 500);
}

// a.txt is missing but its folder exists, so its absence must not rule out b.txt in the same
// folder. The last two texts share a folder that does not exist at all. The result is the number
// of texts found, here 1.
TEST_F(StatsFixture, FilesStillExistingKeepsAPresentTextAfterAMissingOne) {
  std::string a = dir.file("a.txt"), b = dir.file("b.txt");
  vxtest::WriteText(b, "text");
  list->Add(std::make_unique<TStatsEntry>(Text(a, 1, 0), list.get(), false));
  list->Add(std::make_unique<TStatsEntry>(Text(b, 1, 0), list.get(), false));
  list->Add(std::make_unique<TStatsEntry>(Text(dir.file("gone/c.txt"), 1, 0), list.get(), false));
  list->Add(std::make_unique<TStatsEntry>(Text(dir.file("gone/d.txt"), 1, 0), list.get(), false));
  EXPECT_EQ(list->FilesStillExisting(true), 1);
  EXPECT_EQ(list->Entry(0)->fdata.still_exists, 0);
  EXPECT_EQ(list->Entry(1)->fdata.still_exists, 1);
  EXPECT_EQ(list->Entry(2)->fdata.still_exists, 0);
  EXPECT_EQ(list->Entry(3)->fdata.still_exists, 0);
}

TEST_F(StatsFixture, OverallRowAndNumbers) {
  list->Add(std::make_unique<TStatsEntry>(Text("a", 1, 0), list.get(), false));
  // One text has no overall row, since it would only repeat that text; the row appears with the
  // second.
  EXPECT_EQ(list->OverallCount(), 0);
  list->Add(std::make_unique<TStatsEntry>(Text("b", 1, 0), list.get(), false));
  EXPECT_EQ(list->OverallCount(), 1);
  // With no tokens used the ratio would divide by zero, so the cell must carry the mark for no
  // value. Row 1 is entry 0, as row 0 is the overall row.
  list->Entry(0)->fdata.tokens_used.count = 0;
  EXPECT_EQ(list->NumericalData(7, 1).value, kNoValueMark);  // types per tokens used, none used
  // Length 1 is in column 28, so length 3 is in 28 + 2 = 30. Column 31, for length 4, has no words
  // and counts as empty below.
  list->Entry(0)->fdata.word_lengths[3] = 7;
  EXPECT_EQ(list->NumericalData(30, 1).value, 7.0f);  // column 28 is length 1

  EXPECT_FALSE(list->IsEmptyDataColumn(1));
  EXPECT_FALSE(list->IsEmptyDataColumn(30));
  EXPECT_TRUE(list->IsEmptyDataColumn(31));
  EXPECT_EQ(list->HeaderColumnToSortNeeded(1), 0);
  EXPECT_EQ(list->HeaderColumnToSortNeeded(4), 1);

  TOneTextStatsBytes r{};
  double mean, sd;
  // Without any words both results must be 0, not the outcome of 0 divided by 0.
  TVXStatsList::MeanAndSDWordLength(r, mean, sd);
  EXPECT_EQ(mean, 0);
  EXPECT_EQ(sd, 0);
  r.word_lengths[4] = 1;
  TVXStatsList::MeanAndSDWordLength(r, mean, sd);
  EXPECT_EQ(mean, 4);
  EXPECT_EQ(sd, 0);
}

// The deviation field goes in as an unfinished sum and comes out as the root of sum / (count - 1).
// For 2 sentences that is sqrt(8 / 1) = 2.828, for 5 sttr values sqrt(16 / 4) = 2. A count of 1
// would divide by zero and gives 0 instead.
TEST(StatsHelpers, FinishDeviations) {
  TOneTextStatsBytes r{};
  r.sentences = {2, 0, 8.0f};
  r.paragraphs = {1, 0, 8.0f};
  r.sttr = {5, 0, 16.0f};
  FinishTextStatsDeviations(r);
  EXPECT_NEAR(r.sentences.sd, 2.828427f, 1e-5);
  EXPECT_EQ(r.paragraphs.sd, 0.0f);
  EXPECT_EQ(r.sttr.sd, 2.0f);
}

namespace {

// A text with clean figures: tokens, tokens used and types.
TOne_text_stats_rec Counted(const std::string& name, std::int32_t tokens, std::int32_t used, std::int32_t types) {
  // Unlike Text, this leaves all other fields as the record's constructor sets them, so the ratios
  // shown in the grid depend on these three figures alone.
  TOne_text_stats_rec r;
  r.filename = name;
  r.tokens = tokens;
  r.tokens_used.count = used;
  r.types = types;
  return r;
}

}  // namespace

TEST_F(StatsFixture, GridCellsOfTheStatisticsAndTheTextFileGrids) {
  const std::string present = dir.file("a.txt");
  vxtest::WriteText(present, "text");
  list->Add(std::make_unique<TStatsEntry>(Counted(present, 100, 80, 40), list.get(), false));
  list->Add(std::make_unique<TStatsEntry>(Counted(dir.file("gone.txt"), 50, 0, 5), list.get(), false));
  list->Overall_stats = Counted(ResStr("_VXOverall"), 150, 80, 42);
  // The grid function takes the row by reference, so each call gets a copy, and the check makes
  // sure the row comes back unchanged.
  auto cell = [&](int col, int row, grid_alternatives kind = kGridStats) {
    int r = row;
    TDrawgridDataRec c = list->DrawgridDataRec(col, r, kind);
    EXPECT_EQ(r, row);
    return c;
  };
  // The statistics grid: the overall row first.
  EXPECT_EQ(cell(0, 0).text, u"");
  EXPECT_EQ(cell(0, 2).text, u"2");
  EXPECT_EQ(cell(0, 2).pending, pf_none);
  EXPECT_EQ(cell(1, 0).text, Utf8ToUtf16(ResStr("_VXOverall")));
  EXPECT_EQ(cell(1, 1).text, u"a.txt");
  const TDrawgridDataRec tokens = cell(3, 0);
  // A numeric cell is handed over as a value still to be formatted, so the test reads the number
  // and not the text.
  EXPECT_EQ(tokens.pending, pf_number);
  EXPECT_EQ(tokens.number.value, 150.0f);
  const TDrawgridDataRec ratio = cell(7, 1);  // 40 types in 80 tokens used
  EXPECT_EQ(ratio.number.display_kind, nd_percent);
  // 40 types in 80 tokens used is 40 / 80 = 50 percent.
  EXPECT_EQ(ratio.number.value, 50.0f);
  EXPECT_EQ(ratio.number.decimals, 2);
  EXPECT_FALSE(ratio.not_applicable);
  EXPECT_TRUE(cell(7, 2).not_applicable);  // no tokens used
  // Row 0 is the overall row and rows 1 and 2 are the texts, so row 3 has nothing to show.
  EXPECT_FALSE(cell(3, 3).to_fill);        // past the texts
  // The text-file grid: one row per text, full names with their state on disk.
  EXPECT_EQ(cell(0, 0, kGridConcordanceFiles).text, u"1");
  const TDrawgridDataRec name = cell(1, 0, kGridConcordanceFiles);
  EXPECT_EQ(name.text, Utf8ToUtf16(present));
  EXPECT_EQ(name.file_status, fs_present);
  // The test does not call FilesStillExisting, so the state on disk must be known without it.
  EXPECT_EQ(cell(1, 1, kGridConcordanceFiles).file_status, fs_missing);
}

TEST_F(StatsFixture, PositionSearchLooksInTheFullFileNames) {
  Fill();
  const struct {
    std::u16string pattern;
    int case_sensitivity;
    bool at_start, at_end;
    int from, want;
  } cases[] = {{u"corpus/b", 0, false, false, 0, 2}, {u"CORPUS", 0, false, false, 1, 2},
               {u"CORPUS", 1, false, false, 0, -1},  {u"two.txt", 0, true, true, 0, 1},
               {u"/corpus", 0, true, false, 1, 2},   {u"one", 0, false, true, 0, -1}};
  // Each search starts at index from and returns the first match or -1. CORPUS from 1 skips text 0
  // and finds 2 when case is ignored, but finds nothing when case counts. With at_end, "one" fails
  // because the full name ends in .txt.
  for (const auto& c : cases)
    EXPECT_EQ(list->Find_PosWord(c.pattern, c.case_sensitivity, c.at_start, c.at_end, false, c.from), c.want)
        << Utf16ToUtf8(c.pattern);
}

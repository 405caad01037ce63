/*
 * Checks how a list of corpus text names is read from and written to a byte stream, searched,
 * sorted, shown in a grid and checked against the disk. Streams are either built by hand, byte for
 * byte, or saved by one list and read back by a second, so that both the layout and the round trip
 * are pinned. A text can be addressed by its current row or by the number it had before sorting,
 * and several tests turn on keeping the two apart. Texts on a network share count as untested
 * until a caller or a shared setting asks for them to be looked up.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "framework/KorvaneFilenamesU.h"
#include "framework/communicate_with_korvane.h"
#include "platform/tarnbuf.h"
#include "platform/vx_stream.h"
#include "platform/vx_strings.h"
#include "support/byte_builder.h"
#include "support/test_support.h"

using namespace vx;

namespace {

using vxtest::Bytes;

// The list stream of one list version holding `count` (as stored) and the given entries'
// bytes.
Bytes ListHead(std::int32_t version, std::int32_t count) {
  // The head is 16 bytes: version at 0, list kind at 4, three bytes of padding, the count at 8 and
  // a zero word at 12. The 104-byte sort block follows, so the offsets set in it below are
  // relative to byte 16 of the stream.
  Bytes h;
  h.i32(version).u8(kListConcordanceFiles).zeros(3).i32(count).i32(0);
  std::vector<std::uint8_t> sort(104, 0);
  // Offset 12 is the low byte of a 32-bit level count and offset 17 the sorted flag. With both at
  // zero a reader treats the list as older than the flag and falls back to its default sorting,
  // which could reorder the entries of a test.
  sort[12] = 1;  // one sort level
  sort[17] = 1;  // sorted
  // The first of these two bytes is the Unicode flag that the reader passes on to the list's
  // holder. They bring the head to 122 bytes, the offset of the first entry in the tests below.
  h.raw(sort.data(), sort.size()).u8(0).u8(0);
  return h;
}

// The empty braces keep leftover stack values out of the fields not set here, which matters
// because the record goes into the stream as raw bytes. The file size needs more than 32 bits, so
// a reader that cut it to 32 would fail the comparison.
TKorvaneFilenameEntryAdditionalRec Additional(std::int32_t original) {
  TKorvaneFilenameEntryAdditionalRec a{};
  a.version = 3;
  a.StillInConcordance = 1;
  a.KindOfFile = 0x21;
  a.TextualDateAndTime = 2451545.0;
  a.hits_this_file = 17;
  a.file_size = 0x123456789LL;
  a.zero_based_filename_num = original;
  return a;
}

// The holder is a fixture member and the lists are locals of the test bodies, so it outlives the
// lists that point to it. Lists made in one test share it.
struct KorvaneFilenames : ::testing::Test {
  TVXBaseHolder holder;
  std::unique_ptr<TKorvaneFilenamelist> NewList() {
    // The factory passed here gives the list an empty entry to fill for each one it reads from a
    // stream.
    return std::make_unique<TKorvaneFilenamelist>(&holder, &MakeBlankEntry<TKorvaneFilenameEntry>,
                                                  CurrentSignature(kToolConcordance));
  }
  // Builds a text that is not yet counted, hence the -1 words, and hands it to the list, which
  // owns it from then on. No file has to exist under the name.
  void AddText(TKorvaneFilenamelist& l, const std::string& name, std::int32_t original = 0) {
    TKorvaneFilenameEntryRecPlus r;
    r.full_filename = name;
    r.old.words_in_source_file = -1;
    r.additional.zero_based_filename_num = original;
    l.Add(std::make_unique<TKorvaneFilenameEntry>(&l, r));
  }
};

}  // namespace

// Reads the two older layouts and expects both to be written in the current one. They differ in
// the additional record, which version 12 has and version 11 lacks, so fields from that record are
// expected as zero for 11.
TEST_F(KorvaneFilenames, EntriesOfVersions11And12ReadWriteAndReadBack) {
  const TKorvaneFilenameEntryAdditionalRec add = Additional(3);
  for (std::int32_t version : {11, 12}) {
    Bytes in = ListHead(version, 1);
    in.u8(fs_present).zeros(3).i32(250).str("/corpus/caf\xC3\xA9.txt");
    // The record sits between the name and the two closing flag bytes. If it were added for
    // version 11 too, its first bytes would be taken for those flags.
    if (version >= 12) in.raw(&add, sizeof add);
    in.u8(0).u8(0);  // no private data, nothing joined
    auto l = NewList();
    TMemoryStream m(in.b);
    ASSERT_TRUE(l->ReadFromStream(m)) << version;
    ASSERT_EQ(l->Count(), 1);
    const TKorvaneFilenameEntry* e = l->Entry(0);
    EXPECT_EQ(e->FullFilename(), "/corpus/caf\xC3\xA9.txt");
    EXPECT_EQ(e->fData.old.words_in_source_file, 250);
    // The text is not on this machine: reading checked it.
    EXPECT_EQ(e->FileStatus(), fs_missing);
    // Version 11 stores no original numbers, and the list has to say so, since a zero in the field
    // would otherwise pass for a real number.
    EXPECT_EQ(l->OriginalFilenumbersKnown, version >= 12);
    EXPECT_EQ(e->fData.additional.hits_this_file, version >= 12 ? 17 : 0);
    EXPECT_EQ(e->fData.additional.file_size, version >= 12 ? 0x123456789LL : 0);
    EXPECT_EQ(TarnbufGetInt("new_choice_of_text_files", 0, 0, 0), 1);

    // Written: version 22, the entry's 8 bytes, the name, the 112 bytes.
    TMemoryStream out;
    ASSERT_TRUE(l->SaveToStream(out));
    const auto& b = out.Data();
    std::int32_t v;
    std::memcpy(&v, b.data(), 4);
    EXPECT_EQ(v, 22);
    // The first entry starts at 16 + 104 + 2 = 122, whatever the version, because the head has a
    // fixed size.
    const std::size_t entry = 16 + 104 + 2;
    // The stream that was read said fs_present here. The state found by the check on reading is
    // what gets written, not the stored one.
    EXPECT_EQ(b[entry], fs_missing);
    std::int32_t words;
    std::memcpy(&words, b.data() + entry + 4, 4);
    EXPECT_EQ(words, 250);
    // The name is a 32-bit length and then its bytes. It has 17 bytes in UTF-8, the accented
    // letter taking two, so the record starts at 122 + 8 + 4 + 17 = 151 and the stream ends at 151
    // + 112 + 2 = 265.
    const std::size_t extra = entry + 8 + 4 + std::strlen("/corpus/caf\xC3\xA9.txt");
    ASSERT_EQ(b.size(), extra + 112 + 2);
    TKorvaneFilenameEntryAdditionalRec written;
    std::memcpy(&written, b.data() + extra, 112);
    EXPECT_EQ(written.zero_based_filename_num, version >= 12 ? 3 : 0);
    EXPECT_EQ(written.TextualDateAndTime, version >= 12 ? 2451545.0 : 0.0);

    auto back = NewList();
    TMemoryStream again(b);
    ASSERT_TRUE(back->ReadFromStream(again));
    // The whole record is compared as bytes, so a field without a check of its own is covered too.
    EXPECT_EQ(std::memcmp(&back->Entry(0)->fData.additional, &written, 112), 0);
    EXPECT_EQ(back->Entry(0)->FullFilename(), e->FullFilename());
  }
}

// A list must report failure for an entry that is cut short and for a count or a length larger
// than the data behind it, without trusting either number.
TEST_F(KorvaneFilenames, DamagedEntriesFailTheList) {
  const TKorvaneFilenameEntryAdditionalRec add = Additional(0);
  Bytes good = ListHead(12, 1);
  good.u8(1).zeros(3).i32(-1).str("/a.txt").raw(&add, sizeof add).u8(0).u8(0);
  const std::size_t entry = 16 + 104 + 2;
  // The count promises over two thousand million entries and one follows. That entry can be read,
  // and the second fails at the end of the stream, which is why up to two may remain in the list.
  Bytes huge_count = ListHead(12, 0x7FFFFFFF);
  huge_count.b.insert(huge_count.b.end(), good.b.begin() + long(entry), good.b.end());
  Bytes huge_name = ListHead(12, 1);
  // The name claims 0x7FFFFFF0 bytes and two are there.
  huge_name.u8(1).zeros(3).i32(-1).i32(0x7FFFFFF0).raw("ab", 2);
  const std::vector<std::vector<std::uint8_t>> bad = {
      std::vector<std::uint8_t>(good.b.begin(), good.b.begin() + long(entry + 5)),            // partial header
      std::vector<std::uint8_t>(good.b.begin(), good.b.begin() + long(entry + 8 + 10 + 50)),  // short record
      huge_count.b,
      huge_name.b,
  };
  for (std::size_t i = 0; i < bad.size(); ++i) {
    auto l = NewList();
    TMemoryStream m(bad[i]);
    EXPECT_FALSE(l->ReadFromStream(m)) << i;
    // The reader stops at the entry that fails: no more entries than the stream began.
    EXPECT_LE(l->Count(), 2) << i;
  }
  // Version 11 has no additional record: the same bytes read as an entry and what follows.
  Bytes v11 = ListHead(11, 1);
  v11.u8(1).zeros(3).i32(-1).str("/a.txt").u8(0).u8(0);
  auto l = NewList();
  TMemoryStream m(v11.b);
  EXPECT_TRUE(l->ReadFromStream(m));
}

// Covers the disk check in both of its forms. The flag decides whether network texts are looked
// for: without it they keep fs_not_tested and are left out of the count.
TEST_F(KorvaneFilenames, WhichTextsStillExist) {
  vxtest::TempDir dir;
  const std::string here = dir.path().string();
  vxtest::WriteText(dir.file("one.txt"), "x");
  vxtest::WriteText(dir.file("three.txt"), "x");
  auto l = NewList();
  // These two share a folder that does not exist, while two.txt below is missing from a folder
  // that does. Both ways of being absent must give fs_missing.
  AddText(*l, here + "/gone/a.txt");
  AddText(*l, here + "/gone/b.txt");
  auto none = NewList();
  AddText(*none, here + "/gone/a.txt");
  EXPECT_EQ(none->FilesStillExisting(true), 0);
  EXPECT_EQ(none->fTextFilesStillInPlace, kNoTextFound);
  EXPECT_EQ(none->GetAFileStatus(0, false), fs_missing);

  AddText(*l, here + "/one.txt");
  AddText(*l, here + "/two.txt");  // the folder exists, the file does not
  AddText(*l, here + "/three.txt");
  AddText(*l, "//server/share/net.txt");
  EXPECT_EQ(l->FilesStillExisting(false), 2);
  EXPECT_EQ(l->fTextFilesStillInPlace, kSomeTextFound);
  const TVXFilestatus expected[] = {fs_missing, fs_missing, fs_present, fs_missing, fs_present, fs_not_tested};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(l->GetAFileStatus(i, false), expected[i]) << i;
  // The count stays 2 because the share cannot be found, but its text moves from fs_not_tested to
  // fs_missing: it has now been looked for.
  EXPECT_EQ(l->FilesStillExisting(true), 2);
  EXPECT_EQ(l->GetAFileStatus(5, false), fs_missing);
  // Row 6 is one past the end. A bad row gives a neutral answer, fs_not_tested or an empty name,
  // rather than an error.
  EXPECT_EQ(l->GetAFileStatus(6, false), fs_not_tested);
  EXPECT_EQ(l->FullFilenameOf(-1), "");
}

TEST_F(KorvaneFilenames, FindingTextsByNameAndOriginalNumber) {
  auto l = NewList();
  AddText(*l, "/c/Zeta.txt");
  AddText(*l, "/c/alpha.txt");
  AddText(*l, "/c/Beta.txt");
  // Original numbers are stamped while the texts are still in the order they were added. Done
  // after the sort, they would merely repeat the rows.
  for (int i = 0; i < 3; ++i) l->SetOriginalFilenumber(i);
  EXPECT_EQ(l->IndexOfAFilename("/C/ZETA.TXT", false), 0);
  l->DoASort();
  EXPECT_EQ(l->FullFilenameOf(0), "/c/alpha.txt");
  // The vector is indexed by row and holds original numbers: alpha was 1, Beta 2 and Zeta 0. The
  // order also shows that sorting ignores case, as byte order would put Beta and Zeta before
  // alpha.
  EXPECT_EQ(l->OriginalFilenumbers, (std::vector<std::int32_t>{1, 2, 0}));
  EXPECT_EQ(l->IndexOfAFilename("/c/zeta.txt", false), 2);
  // By original number: Zeta was text 0 before the sort.
  EXPECT_EQ(l->IndexOfAFilename("/c/zeta.txt", true), 0);
  EXPECT_EQ(l->FullFilenameOf(0, true), "/c/Zeta.txt");
  l->SetAFileStatus(2, true, fs_present);  // text 2 by original number is Beta
  EXPECT_EQ(l->GetAFileStatus(1, false), fs_present);
  EXPECT_EQ(l->IndexOfAFilename("/c/none.txt", true), -1);

  // The result is the number of names changed. Case is ignored in finding the old part, and what
  // lies outside it keeps its own case, as the B of Beta shows.
  EXPECT_EQ(l->DoAFilenameSearchAndReplace("/C", "/corpus", true), 3);
  EXPECT_EQ(l->FullFilenameOf(0), "/corpus/alpha.txt");
  EXPECT_EQ(l->DoAFilenameSearchAndReplace("TXT", "text", false), 3);
  EXPECT_EQ(l->FullFilenameOf(1), "/corpus/Beta.text");
}

// The file-name grid's cells: the name with its state on disk, the numbers, the row number.
TEST_F(KorvaneFilenames, GridCellsOfTheTexts) {
  vxtest::TempDir dir;
  vxtest::WriteText(dir.file("here.txt"), "x");
  auto l = NewList();
  AddText(*l, dir.file("here.txt"));
  AddText(*l, dir.file("gone.txt"));
  AddText(*l, "//server/share/net.txt");
  l->Entry(0)->fData.additional.file_size = 1234;
  l->Entry(0)->fData.old.words_in_source_file = 250;
  l->Entry(0)->SetHits(7);
  struct Case {
    int row, col;
    std::u16string text;
    std::uint8_t status;
    float number;  // kNoValueMark: a text cell
    bool not_applicable;
  };
  const std::u16string net = u"//server/share/net.txt";
  const Case cases[] = {
      {0, 0, u"1", 0, kNoValueMark, false},
      {0, 1, Utf8ToUtf16(dir.file("here.txt")), fs_present, kNoValueMark, false},
      {0, 2, u"", 0, 1234, false},
      {0, 3, u"", 0, 250, false},
      {0, 4, u"", 0, 7, false},
      {1, 1, Utf8ToUtf16(dir.file("gone.txt")), fs_missing, kNoValueMark, false},
      {1, 3, u"", 0, -1, true},  // words not counted
      {2, 0, u"3", 0, kNoValueMark, false},
      {2, 1, net, fs_not_tested, kNoValueMark, false},  // network texts not looked for
      {2, 7, u"3", 0, kNoValueMark, false},
  };
  // No disk check is made before the cells are asked for, so the states expected in column 1 come
  // from asking for the cell. A count of -1 words still arrives as a number, with not_applicable
  // telling the grid that it is no real value.
  for (const Case& c : cases) {
    int row = c.row;
    const TDrawgridDataRec cell = l->DrawgridDataRec(c.col, row, kGridConcordanceFiles);
    SCOPED_TRACE(testing::Message() << "row " << c.row << " column " << c.col);
    ASSERT_TRUE(cell.to_fill);
    EXPECT_EQ(cell.text, c.text);
    EXPECT_EQ(cell.file_status, c.status);
    EXPECT_EQ(cell.numeric, c.number != kNoValueMark);
    if (c.number != kNoValueMark) {
      EXPECT_EQ(cell.number.value, c.number);
    }
    EXPECT_EQ(cell.not_applicable, c.not_applicable);
  }
  int past = 3;
  EXPECT_FALSE(l->DrawgridDataRec(1, past, kGridConcordanceFiles).to_fill);
  TarnbufSetInt("unc_network_files_checking", 0, 0, 1);
  int row = 2;
  // The same cell gave fs_not_tested above. With the setting on, the share is looked for when the
  // cell is asked for, and not found.
  EXPECT_EQ(l->DrawgridDataRec(1, row, kGridConcordanceFiles).file_status, fs_missing);
  // The setting is shared by the whole process, so it is put back for the tests that follow.
  TarnbufSetInt("unc_network_files_checking", 0, 0, 0);
}

// The position search looks in the full file names, anchored or not, with or without case.
TEST_F(KorvaneFilenames, PositionSearchInTheNames) {
  auto l = NewList();
  AddText(*l, "/corpus/News/2019 report.txt");
  AddText(*l, "/corpus/news/letters.TXT");
  AddText(*l, "/other/fiction.txt");
  struct Case {
    std::u16string pattern;
    int case_sensitivity;
    bool at_start, at_end, number;
    int from_row, found;
  };
  // The result is the first matching row at or after from_row, or -1. For example, ".txt" with
  // case and anchored at the end is found in row 0, but from row 1 it passes over letters.TXT and
  // stops at row 2.
  const Case cases[] = {
      {u"news/", 0, false, false, false, 0, 0},
      {u"news/", 1, false, false, false, 0, 1},  // case counts
      {u"news/", 0, false, false, false, 1, 1},  // from the row given
      {u".txt", 1, false, true, false, 0, 0},
      {u".txt", 1, false, true, false, 1, 2},
      {u"/other", 0, true, false, false, 0, 2},
      {u"fiction", 0, true, false, false, 0, -1},    // not at the name's start
      {u" report.txt", 0, false, true, true, 0, 0},  // after a number
      {u"letters", 0, false, false, false, 2, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(l->Find_PosWord(c.pattern, c.case_sensitivity, c.at_start, c.at_end, c.number, c.from_row), c.found)
        << Utf16ToUtf8(c.pattern) << " from " << c.from_row;
}

// The text list travels inside the request file, and the receiving side must rebuild it as a list
// of file names. A second request object made with the same pair of tools finds the file by that
// pair.
TEST_F(KorvaneFilenames, RequestFromTheConcordanceToolCarriesItsTextList) {
  auto texts = NewList();
  AddText(*texts, "/corpus/one.txt", 4);
  TTellKorvaneList list(kToolConcordance, kToolBraidlet);
  list.inclusions.called_by = kToolConcordance;
  list.inclusions.include_stats = 1;
  // The request is given a bare pointer. The text list is declared before it and so is destroyed
  // after it.
  list.TellKorvaneStats = texts.get();
  auto item = std::make_unique<TKorvaneInfoClass>(&list);
  item->data.word_details[1] = "word";
  list.Add(std::move(item));
  ASSERT_TRUE(list.SavedToTempfile());

  TTellKorvaneList back(kToolConcordance, kToolBraidlet);
  ASSERT_TRUE(back.ReadFromTempfile());
  auto* got = dynamic_cast<TKorvaneFilenamelist*>(back.TellKorvaneStats);
  ASSERT_NE(got, nullptr);
  ASSERT_EQ(got->Count(), 1);
  EXPECT_EQ(got->FullFilenameOf(0), "/corpus/one.txt");
  EXPECT_EQ(got->ListKind(), kListConcordanceFiles);
  // The text is in row 0 but its original number is 4, so this fails if the reader simply numbers
  // the texts as they arrive.
  EXPECT_EQ(got->Entry(0)->OriginalNumber(), 4);
  EXPECT_EQ(back.Item(0)->data.word_details[1], "word");
  std::filesystem::remove(list.TempFilename());
}

// Converts a chosen file to a list entry and back. Folder and name are joined into one path on the
// way in and split again on the way out.
TEST_F(KorvaneFilenames, ChosenTextsInAndOut) {
  auto l = NewList();
  TChosenFileDetailsFullRec c;
  c.folder = "/corpus";
  c.name = "a.txt";
  c.size = 1234;
  c.textual_date = 2451545.5;
  c.version = 2;
  c.kind = fc_UTF8;
  TKorvaneFilenameEntry e(l.get(), c, 7);
  EXPECT_EQ(e.FullFilename(), "/corpus/a.txt");
  EXPECT_EQ(e.OriginalNumber(), 7);
  // Nothing exists at this path. A chosen text is taken to be present without a look at the disk.
  EXPECT_EQ(e.FileStatus(), fs_present);
  EXPECT_EQ(e.fData.old.words_in_source_file, -1);
  EXPECT_EQ(e.fData.additional.KindOfFile, fc_UTF8);
  EXPECT_EQ(e.fData.additional.version, 2);

  TChosenFileDetailsFullRec back;
  e.DataAsChosenFileRec(back);
  EXPECT_EQ(back.folder, "/corpus");
  EXPECT_EQ(back.name, "a.txt");
  EXPECT_EQ(back.size, 1234);
  EXPECT_EQ(back.textual_date, 2451545.5);
  EXPECT_EQ(back.wanted, fw_found);
  EXPECT_EQ(back.folder_index, -1);
  // The caller gets a jump list that is empty but not null, so it can be used without a null
  // check.
  ASSERT_NE(back.jumps, nullptr);
  EXPECT_TRUE(back.jumps->Empty());
}

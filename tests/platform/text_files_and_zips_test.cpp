// Contents kinds of text buffers, the path form of zip entries, the folder walker and the
// suite's date forms.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <set>

#include "platform/vx_dates.h"
#include "platform/vx_defs.h"
#include "platform/vx_filecontents.h"
#include "platform/vx_peruse_dir.h"
#include "platform/vx_zip.h"
#include "support/test_support.h"
#include "support/zip_maker.h"

using namespace vx;

// Each row pairs raw bytes with the kind expected for them. Strings with embedded zeros are given
// an explicit length, since a plain literal would end at the first zero.
TEST(FileContents, KindsOfBuffers) {
  struct Case {
    std::string bytes;
    bool thorough;
    TFileContentsSet kind;
  } cases[] = {
      {"", true, 0},
      {"plain ascii text\r\n", true, fc_ANSI},
      {"caf\xC3\xA9 au lait", true, fc_UTF8},
      {"caf\xE9 au lait", true, fc_ANSI},  // Latin-1 byte: not UTF-8
      {"\xEF\xBB\xBFmarked", true, fc_UTF8},
      {std::string("\xFF\xFEh\0i\0", 6), true, fc_UTF16},
      {std::string("\xFE\xFF\0h\0i", 6), true, fc_UTF16BE},
      {std::string("h\0e\0l\0l\0o\0", 10), true, fc_UTF16},  // no mark, zeros in the high halves
      {std::string("\0h\0e\0l\0l\0o", 10), true, fc_UTF16BE},
      {std::string("ab\0\0cdefgh", 10), true, 0},  // a stray zero: no text
      {"PK\x03\x04 archive", true, fc_Zip},
      {"{\\rtf1 doc", true, fc_Document},
      {"%PDF-1.4", true, fc_Document},
      {"caf\xC3", true, fc_ANSI},       // cut sequence at the true end
      {"\xED\xA0\x80", true, fc_ANSI},  // a surrogate is no UTF-8
  };
  for (const auto& c : cases)
    EXPECT_EQ(FileBufferType(c.bytes.data(), c.bytes.size(), c.thorough), c.kind) << ::testing::PrintToString(c.bytes);

  // The quick test reads a sample: a sequence cut by the sample's end is not held against the
  // text, and a bad byte after the sample is not seen; the thorough test sees it.
  std::string long_text(kQuickContentsTestBytes - 1, 'a');
  // The filler is one byte short of the sample, so C3 is the last byte sampled and A9 falls
  // outside. The quick test sees only a cut sequence and answers ANSI; the thorough test answers
  // ANSI because of the lone E9.
  long_text += "\xC3\xA9 and then \xE9";
  EXPECT_EQ(FileBufferType(long_text.data(), long_text.size(), false), fc_ANSI);  // no multi-byte seen whole
  EXPECT_EQ(FileBufferType(long_text.data(), long_text.size(), true), fc_ANSI);
  std::string utf(100, 'a');
  utf += "\xC3\xA9";
  // The complete C3 A9 lies near the start, and this filler pushes the bad E9 past the sample. The
  // quick test therefore answers UTF-8, while the thorough test reaches E9 and falls back to ANSI.
  utf += std::string(kQuickContentsTestBytes, 'b');
  utf += "\xE9";
  EXPECT_EQ(FileBufferType(utf.data(), utf.size(), false), fc_UTF8);
  EXPECT_EQ(FileBufferType(utf.data(), utf.size(), true), fc_ANSI);

  EXPECT_TRUE(CheckedUTF("caf\xC3\xA9"));
  EXPECT_TRUE(CheckedUTF("ascii"));
  // A leading byte order mark makes this check fail, although FileBufferType takes the same bytes
  // as UTF-8.
  EXPECT_FALSE(
      CheckedUTF("\xEF\xBB\xBF"
                 "marked"));
  EXPECT_FALSE(CheckedUTF("caf\xE9"));
}

TEST(ZipPathForm, SplitsAtTheArchive) {
  vxtest::TempDir dir;
  // The extension is in upper case, so the split has to find it whatever its case.
  const std::string zip = dir.file("Texts.ZIP");
  vxtest::WriteZip(zip, {{"inner/a.txt", "alpha"}, {"b.txt", "beta"}});
  std::filesystem::create_directories(dir.file("folder.zip"));  // a folder with a zip's name
  struct Case {
    std::string full, archive, entry;
  } cases[] = {
      {zip + "/inner/a.txt", zip, "inner/a.txt"},
      {dir.file("folder.zip") + "/x.txt", "", ""},
      {dir.file("plain.txt"), "", ""},
  };
  for (const auto& c : cases) {
    // Both halves come back empty unless the path runs through a real archive file, so a folder
    // named like a zip does not count.
    EXPECT_EQ(ZipFileFullFileName(c.full, global_current_zip_ext_slash), c.archive) << c.full;
    EXPECT_EQ(ZipFileWantedFileNameWithin(c.full, global_current_zip_ext_slash), c.entry) << c.full;
  }
  EXPECT_TRUE(IsWithinAZipFile(zip + "/b.txt"));
  EXPECT_FALSE(IsWithinAZipFile(dir.file("folder.zip") + "/x.txt"));

  // The refused names climb upwards, are absolute, use backslashes, contain empty or "." parts, or
  // are empty. "..a.txt" is accepted below because the dots only begin a file name, and "sub/"
  // because it is an ordinary folder entry.
  for (const char* bad : {"../x.txt", "/etc/passwd", "a/../../x", "a\\b.txt", "a//b.txt", "./a.txt", ""})
    EXPECT_FALSE(IsSafeZipEntryName(bad)) << bad;
  for (const char* good : {"a.txt", "sub/a.txt", "sub/", "..a.txt"}) EXPECT_TRUE(IsSafeZipEntryName(good)) << good;

  // The entry is found by its number when it still holds that name, else by its name.
  TZipArchive z;
  std::int64_t index = -1;
  // Entry numbers passed in count from 1 while the index returned counts from 0, so number 2 gives
  // index 1. In the next call number 1 belongs to inner/a.txt, and the search by name leads to the
  // same index.
  EXPECT_TRUE(OpenedZipEntry(zip + "/b.txt", 2, z, index));
  EXPECT_EQ(index, 1);
  EXPECT_TRUE(OpenedZipEntry(zip + "/b.txt", 1, z, index));
  EXPECT_EQ(index, 1);
  EXPECT_FALSE(OpenedZipEntry(zip + "/missing.txt", 1, z, index));
  // The entry is unpacked to a file of its own, which the caller has to delete when done.
  const std::string copy = OpenedAZipFileToTempDir(zip + "/inner/a.txt", 1);
  ASSERT_FALSE(copy.empty());
  auto bytes = vxtest::ReadAll(copy);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "alpha");
  std::filesystem::remove(copy);
}

TEST(FolderWalker, MaskZipsAndSubfolders) {
  vxtest::TempDir dir;
  std::filesystem::create_directories(dir.file("sub/deeper"));
  vxtest::WriteText(dir.file("a.txt"), "a");
  vxtest::WriteText(dir.file("B.TXT"), "b");
  vxtest::WriteText(dir.file("c.htm"), "c");
  vxtest::WriteText(dir.file("sub/deeper/d.txt"), "d");
  // Only in/e.txt should be reported: "in/" is a folder entry, "../evil.txt" has a name that
  // leaves the archive, and f.htm does not fit the mask.
  vxtest::WriteZip(dir.file("z.zip"), {{"in/", ""}, {"in/e.txt", "eee"}, {"../evil.txt", "x"}, {"f.htm", "f"}});
  // This link points back to the top folder, so a walker that followed it would go round in
  // circles.
  std::filesystem::create_directory_symlink(dir.path(), dir.file("sub/loop"));

  TPeruseDir walker("*.txt", true);
  std::vector<std::string> found;
  int zips = 0;
  walker.OnFileFound = [&](const TPeruseSearchRec& r, bool has_folder) {
    found.push_back((has_folder ? "zip:" : "") + r.name + ":" + std::to_string(r.size) + ":" +
                    std::to_string(r.number));
  };
  walker.OnZipRead = [&] { ++zips; };
  walker.HandleAllFilesIn(dir.path().string());
  // Only the given folder itself is searched, so sub/deeper/d.txt is absent. B.TXT shows that the
  // mask ignores case. The last item has size 3 and number 2, as the second entry of the archive;
  // files on disk carry number 0.
  EXPECT_EQ(found, (std::vector<std::string>{"B.TXT:1:0", "a.txt:1:0", "zip:" + dir.file("z.zip") + "/in/e.txt:3:2"}));
  // The callback runs once for the archive, not once for each entry.
  EXPECT_EQ(zips, 1);

  std::vector<std::string> folders;
  walker.OnFolderFound = [&](const std::string& f) { folders.push_back(f); };
  walker.ProcessAllSubDirectories(dir.path().string());
  // The starting folder is not reported, and a parent comes before its children.
  EXPECT_EQ(folders, (std::vector<std::string>{dir.file("sub"), dir.file("sub/deeper")}));  // the link not followed

  // Masks are separated by semicolons, with blanks allowed around them. Each must fit the whole
  // name, so "*.htm" does not take x.html, and an empty mask takes any name.
  EXPECT_TRUE(FileNameFitsMask("x.HTM", "*.txt; *.htm"));
  EXPECT_FALSE(FileNameFitsMask("x.html", "*.txt;*.htm"));
  EXPECT_TRUE(FileNameFitsMask("anything", ""));
}

TEST(SuiteDates, JulianFormsAndParsing) {
  // Julian days begin at noon, so midnight falls on a half.
  EXPECT_DOUBLE_EQ(DateTimeToJulianAddingConst(EncodeDateTime(1899, 12, 30)), 2415018.5);
  const double j = DateTimeToJulianAddingConst(EncodeDateTime(2024, 3, 5, 14, 30));
  // The second argument sets how much is shown: 0 the full date, 1 year and month, 2 the year
  // alone. The last argument adds the time.
  EXPECT_EQ(JulianToStringRemovingConst(j, 0, false), "2024-03-05");
  EXPECT_EQ(JulianToStringRemovingConst(j, 1, false), "2024-03");
  EXPECT_EQ(JulianToStringRemovingConst(j, 2, false), "2024");
  EXPECT_EQ(JulianToStringRemovingConst(j, 0, true), "2024-03-05 14:30");
  // Zero stands for no date and gives an empty text.
  EXPECT_EQ(JulianToStringRemovingConst(0, 0, false), "");

  struct Case {
    const char* text;
    bool ok;
    const char* shown;
  } cases[] = {
      {"2024-03-05", true, "2024-03-05 00:00"},
      {"2024/03/05 14:30", true, "2024-03-05 14:30"},
      {"05.03.2024", true, "2024-03-05 00:00"},
      {"2024-02-30", false, ""},
      {"2024-03-05x", false, ""},
      {"not a date", false, ""},
      {"2024-03-05 25:00", false, ""},
      {"2023-02-29", false, ""},
  };
  for (const auto& c : cases) {
    double julian = 0;
    EXPECT_EQ(UserStrDateAndTimeParsed(c.text, julian), c.ok) << c.text;
    if (c.ok) {
      // The parsed value is turned back into text, which shows that the day-first form
      // "05.03.2024" means 5 March and that a missing time becomes midnight.
      EXPECT_EQ(JulianToStringRemovingConst(julian, 0, true), c.shown) << c.text;
    }
  }
  // Only the sign of the result is relied on, not its size.
  EXPECT_LT(CompareJulianDates(1, 2), 0);
  EXPECT_EQ(CompareJulianDates(2, 2), 0);
}

TEST(SuiteDates, LocalTimeAsText) {
  // The date of now, read back from its text, is today's (the test may straddle midnight).
  int y, m, d;
  DecodeDate(NowDateTime(), y, m, d);
  const std::string today = LocalTimeText("%Y-%m-%d");
  int y2, m2, d2;
  // The clock is read again after the text is made. If midnight passes in between, the text must
  // match one of the two readings.
  DecodeDate(NowDateTime(), y2, m2, d2);
  char a[16], b[16];
  std::snprintf(a, sizeof a, "%04d-%02d-%02d", y, m, d);
  std::snprintf(b, sizeof b, "%04d-%02d-%02d", y2, m2, d2);
  EXPECT_TRUE(today == a || today == b) << today;
  // The seconds may begin with 6 so that a leap second, shown as 60, still fits.
  EXPECT_TRUE(std::regex_match(TimeToStr(), std::regex(R"([0-2]\d:[0-5]\d:[0-6]\d)"))) << TimeToStr();
  EXPECT_EQ(LocalTimeText(""), "");
  EXPECT_EQ(LocalTimeText(std::string(70, 'x').c_str()), "");  // longer than the form allows
}

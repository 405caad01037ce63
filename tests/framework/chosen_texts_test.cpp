// The chosen-texts set: adding and walking, duplicates, order, the checks, the conversion to
// UTF-16 and the set's file.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sys/resource.h>
#include <unistd.h>

#include "framework/chosenfilesbase_private.h"
#include "platform/vx_dates.h"
#include "platform/vx_stream.h"
#include "platform/vx_strings.h"
#include "support/test_support.h"
#include "support/zip_maker.h"

using namespace vx;
namespace fs = std::filesystem;

namespace {

// A folder of -1 leaves the folder to the name given to AddedAFile; 0 or more is an index into
// folders the set must already have. The date keeps its default, so two records made with the same
// arguments count as copies of one text.
TChosenFile_BaseRec Rec(const std::string& name, std::int64_t size, std::int32_t folder = -1) {
  TChosenFile_BaseRec r;
  r.name = name;
  r.size = size;
  r.folder_index = folder;
  r.words = -1;
  return r;
}

std::vector<std::string> Names(const TSharedChosenFilesClass& s) {
  std::vector<std::string> out;
  for (int i = 0; i < s.FilesCount(); ++i) out.push_back(s.Files()[i].data.name);
  return out;
}

// A small corpus: two texts and a page at the top, one in a subfolder, two inside a zip.
struct Corpus {
  // The order of these two members matters: root is initialised from dir, so dir has to be
  // declared first.
  vxtest::TempDir dir;
  std::string root = dir.path().string();
  // The tests rely on the sizes of these contents: a.txt has 10 bytes, c.txt 5, and the zip
  // entries d.txt and e.txt 6 and 7. They also rely on the order of the entries in the archive.
  Corpus() {
    fs::create_directories(dir.file("sub"));
    vxtest::WriteText(dir.file("a.txt"), "alpha text");
    vxtest::WriteText(dir.file("b.htm"), "<p>beta</p>");
    vxtest::WriteText(dir.file("sub/c.txt"), "gamma");
    vxtest::WriteZip(dir.file("texts.zip"), {{"inner/d.txt", "delta!"}, {"e.txt", "epsilon"}});
  }
};

}  // namespace

// The restriction lets .tx, .txt and .html through in either case but not .text. An encrypted text
// is judged by the extension before .VXencrypted, and is marked as encrypted however that ending
// is written. The exact spelling .VXpreparsed is refused even without the restriction.
TEST(ChosenTexts, ExtensionRule) {
  struct Case {
    const char* name;
    bool restricted, added, encrypted;
  } cases[] = {
      {"a.txt", true, true, false},           {"a.tx", true, true, false},
      {"a.html", true, true, false},          {"a.HTML", true, true, false},
      {"a.text", true, false, false},         {"a.html.VXencrypted", true, true, true},
      {"a.VXpreparsed", true, false, false},  {"a.vxpreparsed", true, false, false},  // refused by the restriction only
      {"a.text", false, true, false},         {"a.VXENCRYPTED", false, true, true},
      {"a.VXpreparsed", false, false, false}, {"a.vxpreparsed", false, true, false},
  };
  for (const auto& c : cases) {
    // A new set for each case, so that the count is 1 or 0 and a refused text is seen to add
    // nothing to the total of bytes.
    TSharedChosenFilesClass set(c.restricted, nullptr, kToolBraidlet);
    EXPECT_EQ(set.AddedAFile(Rec(c.name, 5), "/corpus"), c.added) << c.name << " " << c.restricted;
    ASSERT_EQ(set.FilesCount(), c.added ? 1 : 0);
    EXPECT_EQ(set.TotalBytes(), c.added ? 5 : 0);
    if (c.added) {
      EXPECT_EQ(set.Files()[0].data.encrypted, c.encrypted ? 1 : 0) << c.name;
    }
  }
}

TEST(ChosenTexts, WalkingFoldersAndZips) {
  Corpus corpus;
  TSharedChosenFilesClass set(false, nullptr, kToolBraidlet);
  std::vector<std::string> folders_told;
  int zips_told = 0;
  set.fOnFolder = [&](const std::string& f) { folders_told.push_back(f); };
  set.fOnZipRead = [&] { ++zips_told; };
  // The folder is given with a slash at its end but reported without one, and the second walk
  // below gives it without. It is still recognised as the same folder, so the slash must be
  // dropped before folders are compared.
  EXPECT_EQ(set.AddedFolderContents(corpus.root + "/", "*.txt", true, true), 4);
  // No search for duplicates is needed after a first walk, since a folder new to the set cannot
  // bring a text that is in it already.
  EXPECT_FALSE(set.check_duplicates_needed);
  EXPECT_EQ(folders_told, (std::vector<std::string>{corpus.root, corpus.dir.file("sub")}));
  EXPECT_EQ(zips_told, 1);
  std::vector<std::string> full;
  for (int i = 0; i < set.FilesCount(); ++i) full.push_back(set.FullFilename(i));
  const std::string zip = corpus.dir.file("texts.zip");
  // The files of a folder come in the order of their names, with a zip opened where its own name
  // falls, and subfolders follow after them. A text in a zip has the archive's path, a slash and
  // its path inside as its full name.
  EXPECT_EQ(full, (std::vector<std::string>{corpus.dir.file("a.txt"), zip + "/inner/d.txt", zip + "/e.txt",
                                            corpus.dir.file("sub/c.txt")}));
  // Entries are numbered from 1, because 0 marks a text that is a file of its own.
  EXPECT_EQ(set.Files()[1].data.zip_entry, 1);
  EXPECT_EQ(set.Files()[2].data.zip_entry, 2);
  EXPECT_EQ(set.Files()[0].data.zip_entry, 0);
  EXPECT_EQ(set.TotalBytes(), 10 + 6 + 7 + 5);
  EXPECT_NEAR(set.Files()[0].data.textual_date, DateTimeToJulianAddingConst(FileDateTime(corpus.dir.file("a.txt"))),
              1e-9);

  // A zip entry is copied out for a tool that needs a file of it; other texts are files already.
  const std::string copy = set.TempFilewithZipOpened(1);
  ASSERT_FALSE(copy.empty());
  const auto bytes = vxtest::ReadAll(copy);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "delta!");
  fs::remove(copy);
  EXPECT_EQ(set.TempFilewithZipOpened(0), "");

  // Walked again: the folder is known, so duplicates are looked for and nothing is added twice.
  EXPECT_EQ(set.AddedFolderContents(corpus.root, "*.txt", true, true), 0);
  EXPECT_TRUE(set.check_duplicates_needed);
  EXPECT_EQ(set.FilesCount(), 4);
  EXPECT_EQ(set.TotalBytes(), 10 + 6 + 7 + 5);

  // Without zips the archive is a file like any other; a mask picks it.
  TSharedChosenFilesClass plain(false, nullptr, kToolBraidlet);
  // Masks are separated by semicolons and a file is taken if one of them fits. The result is in
  // order of name, so b.htm comes first although *.zip is the first mask.
  EXPECT_EQ(plain.AddedFolderContents(corpus.root, "*.zip;*.htm", false, false), 2);
  EXPECT_EQ(Names(plain), (std::vector<std::string>{"b.htm", "texts.zip"}));
}

TEST(ChosenTexts, AddingOneFileAndLookingItUp) {
  Corpus corpus;
  TSharedChosenFilesClass set(false, nullptr, kToolBraidlet);
  EXPECT_TRUE(set.ToolAddAFile(corpus.dir.file("a.txt")));
  EXPECT_FALSE(set.ToolAddAFile(corpus.dir.file("a.txt")));  // in already
  EXPECT_FALSE(set.ToolAddAFile(corpus.dir.file("missing.txt")));
  EXPECT_FALSE(set.ToolAddAFile(corpus.dir.file("sub")));
  // A file of no bytes is refused just as a missing file or a folder is.
  vxtest::WriteText(corpus.dir.file("empty.txt"), "");
  EXPECT_FALSE(set.ToolAddAFile(corpus.dir.file("empty.txt")));
  // A text is looked up by size, folder and name together, and -1 means that it is not in the set.
  EXPECT_EQ(set.FileIndex(10, corpus.root, "a.txt"), 0);
  EXPECT_EQ(set.FileIndex(10, corpus.root, "A.txt"), -1);
  EXPECT_EQ(set.FolderIndex(corpus.root), 0);
  // Folder names compare with case, as file names do.
  std::string upper = corpus.root;
  // The cast is needed because toupper is undefined for negative values, which a plain char can
  // have for bytes of a path above 127.
  for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(set.FolderIndex(upper), -1);
  // FolderIndex just looks a name up, while GetFolderInfo adds a name it does not know and says so
  // in brand_new.
  EXPECT_TRUE(set.GetFolderInfo(upper).brand_new);
  // A set of one text suggests that text's name without its extension; with more texts the names
  // of their folders are used.
  EXPECT_EQ(set.SuggestedFilename(), "a");

  // A copy gets jump lists of its own and finds its folders again.
  set.Files()[0].data.jumps->Add(7);
  TSharedChosenFilesClass copy(false, nullptr, kToolBraidlet);
  // Gives the copy a folder of its own at index 0 beforehand. The text's folder, 0 in the source,
  // then has to become 1 in the copy; an index taken over unchanged would place the text in
  // /elsewhere.
  copy.GetFolderInfo("/elsewhere");
  copy.CopyFrom(set);
  ASSERT_EQ(copy.FilesCount(), 1);
  EXPECT_EQ(copy.FullFilename(0), corpus.dir.file("a.txt"));
  EXPECT_EQ(copy.Files()[0].data.folder_index, 1);
  // The jump list held by the copy is a new, empty one. If the two sets shared a list, the 7 added
  // to the source would be seen here and a change in one set would reach the other.
  EXPECT_TRUE(copy.Files()[0].data.jumps->Empty());
  EXPECT_EQ(set.Files()[0].data.jumps->Count(), 1);

  // Clearing resets the overall figures too.
  set.SetExtraValue8(3);
  set.ClearThem();
  EXPECT_EQ(set.TotalBytes(), 0);
  EXPECT_EQ(set.ExtraValue8(), 0);
  EXPECT_EQ(set.FoldersCount(), 0);
}

TEST(ChosenTexts, FullDetailsAndErrors) {
  int errors = 0;
  TSharedChosenFilesClass set(
      false, [&](TSharedChosenFilesClass&) { ++errors; }, kToolBraidlet);
  set.AddedAFile(Rec("a.txt", 1), "/x");
  set.AddedAFile(Rec("b.txt", 2), "/x");
  set.AddedAFile(Rec("c.txt", 3), "/y");
  TChosenFileDetailsFullRec d = set.GetFullFileDetails(1);
  EXPECT_EQ(d.folder, "/x");
  EXPECT_EQ(d.name, "b.txt");
  // The call also sets two flags on the set, by comparing the text's folder with those of its
  // neighbours. b.txt comes second and last of /x, so it finishes the folder without starting it;
  // c.txt is alone in /y and does both.
  EXPECT_FALSE(set.starting_a_folder);
  EXPECT_TRUE(set.finishing_a_folder);
  d = set.GetFullFileDetails(2);
  EXPECT_TRUE(set.starting_a_folder && set.finishing_a_folder);
  d = set.GetFullFileDetails(3);
  // Index 3 is one past the end: the error handler is called once and the record comes back empty,
  // with no exception.
  EXPECT_EQ(errors, 1);
  EXPECT_TRUE(d.name.empty() && d.folder.empty() && d.size == 0 && !d.jumps);
  // The total of 1 + 2 + 3 = 6 bytes is split into three parts of 2, and the results are the
  // points where the parts end: 2, 4 and 6.
  EXPECT_EQ(set.ComputedByteDivisions(3), (std::vector<std::int64_t>{2, 4, 6}));
  // An index outside the set is passed over. The second call removes a.txt and its 1 byte, leaving
  // 5.
  set.Delete(7);
  set.Delete(0);
  EXPECT_EQ(Names(set), (std::vector<std::string>{"b.txt", "c.txt"}));
  EXPECT_EQ(set.TotalBytes(), 5);
  EXPECT_EQ(set.SuggestedFilename(), "texts from x, y");
}

TEST(ChosenTexts, DuplicatesAreAllFound) {
  struct Case {
    const char* what;
    std::vector<TChosenFile_BaseRec> files;
    std::vector<std::string> left;
  } cases[] = {
      {"three copies and another", {Rec("a", 5, 0), Rec("a", 5, 0), Rec("a", 5, 0), Rec("b", 6, 0)}, {"a", "b"}},
      {"copies apart, same size between", {Rec("a", 5, 0), Rec("c", 5, 0), Rec("a", 5, 0)}, {"a", "c"}},
      {"other folder is no copy", {Rec("a", 5, 0), Rec("a", 5, 1)}, {"a", "a"}},
      {"other date is no copy",
       {Rec("a", 5, 0),
        [] {
          // The same name, size and folder, but another date, which is enough to make it a
          // different text.
          auto r = Rec("a", 5, 0);
          r.datetime = 1;
          return r;
        }()},
       {"a", "a"}},
  };
  // Both ways of removing duplicates must leave the same texts. They differ in the order kept:
  // CheckDuplicates goes back to the sort the user had, while RemoveDuplicates leaves the set
  // sorted by size.
  for (bool keep_sort : {true, false}) {
    for (const auto& c : cases) {
      TSharedChosenFilesClass set(false, nullptr, kToolBraidlet);
      // The records carry the folder indexes 0 and 1 and are added with an empty folder name, so
      // the two folders have to be in the set first.
      set.GetFolderInfo("/f0");
      set.GetFolderInfo("/f1");
      for (const auto& r : c.files) set.AddedAFile(r, "");
      set.SetSortTo({chosen_nome_arquivo, chosen_caminho, chosen_caminho});
      if (keep_sort) set.CheckDuplicates();
      else set.RemoveDuplicates();
      // In the case a, c, a the sizes are all 5, so a sort by size alone could leave c between the
      // copies, and a comparison of neighbours would then miss them.
      EXPECT_EQ(Names(set), c.left) << c.what;
      EXPECT_EQ(set.CurrentSort[0], keep_sort ? chosen_nome_arquivo : chosen_tamanho) << c.what;
    }
  }
}

TEST(ChosenTexts, Sorting) {
  TSharedChosenFilesClass set(false, nullptr, kToolBraidlet);
  set.AddedAFile(Rec("b", 20), "/f");
  set.AddedAFile(Rec("C", 10), "/f");
  set.AddedAFile(Rec("a", 20), "/f");
  set.AddedAFile(Rec("d", 10), "/f");
  // The first key decides and the next ones settle ties. A comparison by character code would have
  // put the capital C before a.
  set.SetSortTo({chosen_nome_arquivo, chosen_tamanho, chosen_tamanho});
  set.DoASort(true);
  EXPECT_EQ(Names(set), (std::vector<std::string>{"a", "b", "C", "d"}));  // case ignored
  set.SetSortTo({chosen_tamanho, chosen_nome_arquivo, chosen_tamanho});
  set.DoASort(false);  // sizes descending, names ascending within a size
  // The direction applies to the first key alone: the texts of 20 bytes come first, but a still
  // stands before b and C before d.
  EXPECT_EQ(Names(set), (std::vector<std::string>{"a", "b", "C", "d"}));
  set.DoASort(true);
  EXPECT_EQ(Names(set), (std::vector<std::string>{"C", "d", "a", "b"}));
  EXPECT_TRUE(set.Has_Sorted);

  // The random order is a permutation, the same one for the same seed.
  auto shuffled = [&] {
    // The shuffle depends on the order it starts from as well as on the seed. Sorting by name
    // first gives each run the same start; otherwise the second would shuffle the result of the
    // first.
    set.SetSortTo({chosen_nome_arquivo, chosen_tamanho, chosen_tamanho});
    set.DoASort(true);
    set.SetSortTo({chosen_randomico, chosen_tamanho, chosen_tamanho});
    set.DoASort(true);
    return Names(set);
  };
  set.RandomSeed = 42;
  const auto first = shuffled();
  EXPECT_EQ(shuffled(), first);
  // std::sort compares bytes, so the capital C comes first in the expected list, unlike in the
  // set's own order by name.
  auto sorted = first;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, (std::vector<std::string>{"C", "a", "b", "d"}));

  TSharedChosenFilesClass one(false, nullptr, kToolBraidlet);
  one.AddedAFile(Rec("only", 1), "/f");
  one.SetSortTo({chosen_randomico, chosen_tamanho, chosen_tamanho});
  one.DoASort(true);
  // With fewer than two texts there is nothing to sort, and the flag stays false.
  EXPECT_FALSE(one.Has_Sorted);
  EXPECT_EQ(Names(one), std::vector<std::string>{"only"});
}

TEST(ChosenTexts, ExistenceCheck) {
  Corpus corpus;
  TSharedChosenFilesClass set(false, nullptr, kToolBraidlet);
  set.AddedFolderContents(corpus.root, "*.txt", true, true);
  ASSERT_EQ(set.FilesCount(), 4);
  std::vector<int> percents;
  set.fOnFilesPercent = [&](int p) { percents.push_back(p); };
  EXPECT_EQ(set.CheckFilesExist(), 4);
  EXPECT_FALSE(percents.empty());
  // The last text and one zip entry go missing.
  fs::remove(corpus.dir.file("sub/c.txt"));
  // The archive is written again without d.txt, so e.txt moves from entry 2 to entry 1. It must
  // still be found, which a check of the stored entry number alone would not manage.
  vxtest::WriteZip(corpus.dir.file("texts.zip"), {{"e.txt", "epsilon"}});
  EXPECT_EQ(set.CheckFilesExist(), 2);
  EXPECT_EQ(Names(set), (std::vector<std::string>{"a.txt", "e.txt"}));
  // The bytes of removed texts leave the total too: a.txt with 10 and e.txt with 7 remain.
  EXPECT_EQ(set.TotalBytes(), 10 + 7);
  // An archive that is gone takes its texts with it.
  fs::remove(corpus.dir.file("texts.zip"));
  EXPECT_EQ(set.CheckFilesExist(), 1);
}

TEST(ChosenTexts, StoppedCheckKeepsWhatItHasNotLookedAt) {
  TSharedChosenFilesClass set(false, nullptr, kToolBraidlet);
  for (int i = 0; i < 4; ++i) set.AddedAFile(Rec("gone" + std::to_string(i) + ".txt", 1), "/nowhere");
  int reports = 0;
  set.fOnFilesPercent = [&](int) {
    // None of the four texts exists. By the second report one has been looked at and removed, and
    // the stop then keeps the other three unchecked, since a text not looked at must not be taken
    // for missing.
    if (++reports == 2) set.StopCollecting();  // the user stops after the first text
  };
  EXPECT_EQ(set.CheckFilesExist(), 3);
  EXPECT_EQ(global_panic_state, 1);
  set.fOnFilesPercent = nullptr;
  EXPECT_EQ(set.CheckFilesExist(), 0);  // a new check starts at stop level 0
}

TEST(ChosenTexts, EncodingCheck) {
  Corpus corpus;
  vxtest::WriteText(corpus.dir.file("u8.txt"), "na\xC3\xAFve");
  // The mark FF FE followed by "hi" in UTF-16, low byte first.
  vxtest::WriteAll(corpus.dir.file("u16.txt"), {0xFF, 0xFE, 'h', 0, 'i', 0});
  vxtest::WriteZip(corpus.dir.file("texts.zip"), {{"inner/d.txt", "caf\xC3\xA9"}, {"e.txt", "plain"}});
  TSharedChosenFilesClass set(false, nullptr, kToolBraidlet);
  set.AddedFolderContents(corpus.root, "*.txt", false, true);
  // Texts in the zip stand between a.txt and u16.txt, where the name texts.zip falls before them
  // in the folder's order.
  ASSERT_EQ(Names(set), (std::vector<std::string>{"a.txt", "d.txt", "e.txt", "u16.txt", "u8.txt"}));
  bool mixed = false, utf8 = false;
  set.CheckForUnicode(true, mixed, utf8);
  std::vector<TFileContentsSet> kinds;
  for (int i = 0; i < set.FilesCount(); ++i) kinds.push_back(set.FileKind(i));
  // Kinds are in the order of the names above. Plain ASCII, as in a.txt and e.txt, counts as ANSI,
  // and one accented letter in UTF-8 is enough for fc_UTF8, in a zip entry as in a file.
  EXPECT_EQ(kinds, (std::vector<TFileContentsSet>{fc_ANSI, fc_UTF8, fc_ANSI, fc_UTF16, fc_UTF8}));
  EXPECT_TRUE(mixed);
  EXPECT_TRUE(utf8);

  TSharedChosenFilesClass same(false, nullptr, kToolBraidlet);
  same.ToolAddAFile(corpus.dir.file("a.txt"));
  same.ToolAddAFile(corpus.dir.file("sub/c.txt"));
  // Both variables are still true from the check before, so this also shows that a check sets them
  // to false and does not just leave them alone.
  same.CheckForUnicode(false, mixed, utf8);
  EXPECT_FALSE(mixed);
  EXPECT_FALSE(utf8);
}

namespace {

// Real texts to convert: a page of this project's documentation (UTF-8 with dashes and the
// like) and, when the Brown corpus is at hand, one of its texts.
std::vector<std::string> RealTexts() {
  std::vector<std::string> out{std::string(VX_TEST_SOURCE_DIR) + "/../docs/formats.md"};
  if (const char* index = std::getenv("VX_BROWN_INDEX")) {
    // The texts are looked for beside the folder of the index: for /c/idx/brown the file is
    // /c/texts/ca01.txt.
    const fs::path text = fs::path(index).parent_path().parent_path() / "texts" / "ca01.txt";
    // With an error code the test for a file does not throw, so a corpus that is not there just
    // leaves this text out.
    std::error_code ec;
    if (fs::is_regular_file(text, ec)) out.push_back(text.string());
  }
  return out;
}

// Starts at byte 2 to pass over the mark and joins each pair with the low byte first: E9 00 gives
// 0x00E9. An odd byte at the end is left out.
std::u16string AsUtf16LE(const std::vector<std::uint8_t>& bytes) {
  std::u16string out;
  for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) out.push_back(char16_t(bytes[i] | (bytes[i + 1] << 8)));
  return out;
}

}  // namespace

TEST(ChosenTexts, ConversionToUtf16KeepsTheOriginal) {
  for (const std::string& real : RealTexts()) {
    vxtest::TempDir dir;
    // The conversion replaces the file it is given, so it works on a copy in the test's folder and
    // the real text stays as it was.
    const std::string copy = dir.file(fs::path(real).filename().string());
    fs::copy_file(real, copy);
    const auto original = vxtest::ReadAll(copy);
    TSharedChosenFilesClass set(false, nullptr, kToolBraidlet);
    ASSERT_TRUE(set.ToolAddAFile(copy));
    bool mixed, utf8;
    set.CheckForUnicode(true, mixed, utf8);
    // A text with no character beyond ASCII is found to be ANSI, and it is expected to be
    // converted as well.
    ASSERT_TRUE(set.FileKind(0) == fc_UTF8 || set.FileKind(0) == fc_ANSI) << real;
    TConversionResult r = set.ConvertUTF8sToUnicode();
    ASSERT_EQ(r.converted, 1) << (r.failed.empty() ? "" : r.failed[0].second);
    ASSERT_EQ(r.backups, std::vector<std::string>{copy + ".bak"});
    EXPECT_EQ(vxtest::ReadAll(copy + ".bak"), original);
    const auto converted = vxtest::ReadAll(copy);
    ASSERT_GE(converted.size(), 2u);
    EXPECT_EQ(converted[0], 0xFF);
    EXPECT_EQ(converted[1], 0xFE);
    EXPECT_EQ(AsUtf16LE(converted), Utf8ToUtf16(std::string(original.begin(), original.end()))) << real;
    EXPECT_EQ(set.FileKind(0), fc_UTF16);
    // The file has a new length after the conversion, so the record and the total have to follow;
    // the lookup by size and the existence of a correct total depend on them.
    EXPECT_EQ(set.Files()[0].data.size, std::int64_t(converted.size()));
    EXPECT_EQ(set.TotalBytes(), std::int64_t(converted.size()));

    // Converting a second time keeps the first backup and takes the next name.
    vxtest::WriteText(copy, "again \xC3\xA9");
    // The set still has the text down as UTF-16 from the first conversion, though the file now
    // holds UTF-8 again. The kind has to be put back by hand for it to be converted.
    set.SetFileKind(0, fc_UTF8);
    r = set.ConvertUTF8sToUnicode();
    EXPECT_EQ(r.backups, std::vector<std::string>{copy + ".1.bak"});
    EXPECT_EQ(vxtest::ReadAll(copy + ".bak"), original);
  }
}

TEST(ChosenTexts, FailedConversionLeavesTheOriginalByteIdentical) {
  vxtest::TempDir dir;
  const std::string text = dir.file("text.txt");
  std::string body;
  // Each line has 11 bytes, 22,000 in all, and about 40,000 as UTF-16. Both the backup and the
  // converted text are thus well over the limit of 4096 bytes set below.
  for (int i = 0; i < 2000; ++i) body += "caf\xC3\xA9 line\n";
  vxtest::WriteText(text, body);
  const auto original = vxtest::ReadAll(text);
  TSharedChosenFilesClass set(false, nullptr, kToolBraidlet);
  ASSERT_TRUE(set.ToolAddAFile(text));
  set.SetFileKind(0, fc_UTF8);

  // A full disk: no file of this process may grow past a few bytes.
  ::signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  ::getrlimit(RLIMIT_FSIZE, &old);
  rlimit small = old;
  // Just the soft limit is lowered, because a process without special rights can raise it again up
  // to the hard limit but cannot raise the hard limit itself.
  small.rlim_cur = 4096;
  // A write past the limit normally ends the process with SIGXFSZ. As that signal is ignored, the
  // write fails with an error instead, which the conversion can report.
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // The limit applies to every file of the process, so it is put back straight after this call,
  // before the checks.
  TConversionResult r = set.ConvertUTF8sToUnicode();
  ::setrlimit(RLIMIT_FSIZE, &old);
  EXPECT_EQ(r.converted, 0);
  ASSERT_EQ(r.failed.size(), 1u);
  EXPECT_EQ(r.failed[0].first, text);
  EXPECT_NE(r.failed[0].second.find(text), std::string::npos) << r.failed[0].second;
  EXPECT_EQ(vxtest::ReadAll(text), original);
  // The kind stays UTF-8 like the file itself, so the conversion can be tried again later, as it
  // is below.
  EXPECT_EQ(set.FileKind(0), fc_UTF8);
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(dir.path())) left.push_back(e.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"text.txt"});  // no backup, no temporary file

  // A folder nobody may write in (the file system's own rule; the superuser is above it).
  if (::geteuid() != 0) {
    // Reading and entering the folder stay possible, but no file can be created in it, so neither
    // a backup nor a new text can be made. The rights are given back before the checks, so that
    // the folder can be cleaned up.
    fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
    r = set.ConvertUTF8sToUnicode();
    fs::permissions(dir.path(), fs::perms::owner_all);
    EXPECT_EQ(r.failed.size(), 1u);
    EXPECT_EQ(vxtest::ReadAll(text), original);
  }
}

namespace {

// Offset of the first file entry in a set's file: header, overall figures, count.
constexpr std::size_t kFirstEntry = 57 + 40 + 4;

// Copies the four bytes because the offset need not be aligned for an integer: the first entry,
// for one, begins at 101.
std::int32_t I32At(const std::vector<std::uint8_t>& b, std::size_t at) {
  std::int32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

// The ASSERT macros return from the function they stand in, so it has to be void, and a failed one
// ends this helper but not the test that called it.
void ExpectSameSet(const TSharedChosenFilesClass& a, const TSharedChosenFilesClass& b) {
  ASSERT_EQ(a.FilesCount(), b.FilesCount());
  for (int i = 0; i < a.FilesCount(); ++i) {
    const TChosenFile_BaseRec &x = a.Files()[i].data, &y = b.Files()[i].data;
    TChosenFileStoredBytes sx = x.Stored(), sy = y.Stored();
    // The slot is cleared in both copies since it need not agree between equal sets. The jump
    // lists are compared by their contents further down.
    sx.jumps_slot = sy.jumps_slot = 0;
    EXPECT_EQ(std::memcmp(&sx, &sy, sizeof sx), 0) << i;
    EXPECT_EQ(x.name, y.name);
    EXPECT_EQ(*x.jumps, *y.jumps);
    EXPECT_EQ(a.FullFilename(i), b.FullFilename(i));
  }
  EXPECT_EQ(a.Folders(), b.Folders());
  EXPECT_EQ(a.Notes(), b.Notes());
  EXPECT_EQ(a.TotalBytes(), b.TotalBytes());
}

}  // namespace

TEST(ChosenTextsFile, RoundTripWithFoldersNotesAndZipEntries) {
  Corpus corpus;
  TSharedChosenFilesClass set(false, nullptr, kToolBraidlet);
  set.AddedFolderContents(corpus.root, "*.txt", true, true);
  // 300 goes in before 12 so that a list sorted on the way to the file or back would be noticed.
  set.Files()[1].data.jumps->Add(300);
  set.Files()[1].data.jumps->Add(12);
  set.Notes().Add("chosen for a test");
  set.Notes().Add("caf\xC3\xA9");
  set.SetExtraValue8(77);
  TMemoryStream m;
  ASSERT_TRUE(set.SaveToStream(m));
  const auto& bytes = m.Data();
  EXPECT_EQ(I32At(bytes, 0), std::int32_t(CurrentSignature(16)));
  EXPECT_EQ(set.fCheck.ListSignature(), "VENDRAXIL_CHOSEN_TEXTS_(" + std::to_string(CurrentSignature(16)) + ")");
  EXPECT_EQ(I32At(bytes, 57 + 12), 2);             // the overall figures' version
  EXPECT_EQ(I32At(bytes, 57 + 40), 4);             // four texts
  // An index is stored as minus one more than itself, so that 0 becomes -1. The change must be
  // made to the stored bytes alone, as the next line checks.
  EXPECT_EQ(I32At(bytes, kFirstEntry), -1);        // folder 0 stored as -1
  EXPECT_EQ(set.Files()[0].data.folder_index, 0);  // and kept in memory

  TSharedChosenFilesClass back(false, nullptr, kToolBraidlet);
  // Saving has left the stream's position at the end, and reading starts from the position, so it
  // goes back to 0 first.
  m.SetPosition(0);
  ASSERT_TRUE(back.ReadFromStream(m));
  ExpectSameSet(set, back);
  EXPECT_EQ(back.ExtraValue8(), 77);
  EXPECT_EQ(back.Files()[1].data.zip_entry, 1);
  EXPECT_EQ(*back.Files()[1].data.jumps, (T1LongintList{300, 12}));
  // The zip entry read back is still found in its archive.
  EXPECT_EQ(back.CheckFilesExist(), 4);

  // Reading into a set that holds texts already appends, and the folders follow.
  TSharedChosenFilesClass more(false, nullptr, kToolBraidlet);
  // This set has /other as folder 0 already, so the folders read from the file get higher indexes
  // and those of the four texts must be moved up with them. The full names show whether that was
  // done.
  more.AddedAFile(Rec("x.txt", 3), "/other");
  m.SetPosition(0);
  ASSERT_TRUE(more.ReadFromStream(m));
  ASSERT_EQ(more.FilesCount(), 5);
  EXPECT_EQ(more.FullFilename(0), "/other/x.txt");
  for (int i = 0; i < 4; ++i) EXPECT_EQ(more.FullFilename(i + 1), set.FullFilename(i));
  EXPECT_EQ(more.TotalBytes(), 3 + set.TotalBytes());
}

TEST(ChosenTextsFile, FolderIndexStoredNegated) {
  TSharedChosenFilesClass set(false, nullptr, kToolBraidlet);
  // Makes folders 0 to 5, so that a text can be given index 5, which is stored as -6.
  for (int f = 0; f < 6; ++f) set.GetFolderInfo("/f" + std::to_string(f));
  set.AddedAFile(Rec("zero.txt", 1, 0), "");
  set.AddedAFile(Rec("five.txt", 1, 5), "");
  TMemoryStream m;
  ASSERT_TRUE(set.SaveToStream(m));
  // One entry is the record of 64 bytes, a length of 4, the 8 letters of zero.txt and a jump count
  // of 4: 80 bytes, so the second begins at 181.
  const std::size_t second = kFirstEntry + 64 + 4 + 8 + 4;  // record, name, empty jump list
  EXPECT_EQ(I32At(m.Data(), kFirstEntry), -1);
  EXPECT_EQ(I32At(m.Data(), second), -6);
  EXPECT_EQ(I32At(m.Data(), kFirstEntry + 36), 2);  // record version raised to 2
  TSharedChosenFilesClass back(false, nullptr, kToolBraidlet);
  m.SetPosition(0);
  ASSERT_TRUE(back.ReadFromStream(m));
  EXPECT_EQ(back.FullFilename(1), "/f5/five.txt");
}

TEST(ChosenTextsFile, ForeignAndDamagedFilesRefused) {
  TSharedChosenFilesClass set(false, nullptr, kToolBraidlet);
  set.AddedAFile(Rec("a.txt", 9), "/corpus");
  set.Notes().Add("note");
  TMemoryStream m;
  ASSERT_TRUE(set.SaveToStream(m));
  const std::vector<std::uint8_t> good = m.Data();

  // Takes the bytes by value, so each reading has its own copy to hand over to the stream.
  auto read = [](std::vector<std::uint8_t> bytes, TSharedChosenFilesClass& into) {
    TMemoryStream s(std::move(bytes));
    return into.ReadFromStream(s);
  };
  struct Case {
    const char* what;
    std::function<void(std::vector<std::uint8_t>&)> damage;
    // A text whose record and name were read in full stays in the set when something after it is
    // damaged, so those cases leave 1. Damage in the header, the count or the record leaves 0.
    int files_left;  // what a failed read keeps
  } cases[] = {
      {"list signature text", [](auto& b) { b[17 + 10] ^= 0x20; }, 0},
      {"suite signature", [](auto& b) { b[0] ^= 1; }, 0},
      {"short header", [](auto& b) { b.resize(30); }, 0},
      {"impossible text count", [](auto& b) { b[57 + 40 + 3] = 0x7F; }, 0},
      {"negative text count", [](auto& b) { b[57 + 40 + 3] = 0x80; }, 0},
      {"cut before the entry's jump list", [](auto& b) { b.resize(kFirstEntry + 64 + 4 + 5 + 2); }, 1},
      {"cut inside the record", [](auto& b) { b.resize(kFirstEntry + 20); }, 0},
      {"impossible folder length", [&](auto& b) { b[kFirstEntry + 64 + 4 + 5 + 4 + 3] = 0x40; }, 1},
  };
  // The offsets with + 3 hit the highest byte of a four-byte number. A count of 1 becomes
  // 0x7F000001, over two thousand million, or with 0x80 a negative number. Such counts must be
  // refused before room is made for them.
  for (const auto& c : cases) {
    std::vector<std::uint8_t> bytes = good;
    c.damage(bytes);
    TSharedChosenFilesClass into(false, nullptr, kToolBraidlet);
    into.Notes().Add("kept");
    EXPECT_FALSE(read(bytes, into)) << c.what;
    EXPECT_EQ(into.FilesCount(), c.files_left) << c.what;
    // The note was there before the reading, and a reading that fails must not take it away.
    EXPECT_EQ(into.Notes()[0], "kept") << c.what;
  }
  // The bytes without damage are read by the same helper, which shows that the refusals above come
  // from the damage.
  TSharedChosenFilesClass ok(false, nullptr, kToolBraidlet);
  EXPECT_TRUE(read(good, ok));
}

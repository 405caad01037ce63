/*
 * Checks a list of languages kept in a text file of bracketed sections with key=value lines. The
 * helpers build records and UTF-16 files, so that saved bytes can be compared exactly and odd
 * input can be fed to the loader. Loading sorts the list by preference and then by name, and
 * CurrentLangNum follows the main language, with -1 when there is none. The tests then change and
 * remove entries, try broken files, and go through the life of the program-wide list.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/vx_stream.h"
#include "platform/vx_strings.h"
#include "shell/LinguasNoSistemaU.h"
#include "support/test_support.h"

using namespace vx;

namespace {

// A language that sorts as a locale no system knows, so its name is kept as given.
constexpr std::uint32_t kUnknownLCID = 0x7E7E;

// The record starts all zero because a test compares whole records byte by byte. The name field
// has 51 units, of which the text may take 50.
Tfixed_lang_details32 Lang(const std::u16string& name, std::uint8_t pref, std::uint32_t lcid = kUnknownLCID) {
  Tfixed_lang_details32 l{};
  SetFixedText16(l.name, 51, name, 50);
  l.preference = pref;
  l.sort_lcid = lcid;
  return l;
}

// The file's bytes: UTF-16LE with a mark, every line ended by CR LF.
std::vector<std::uint8_t> FileOf(const std::vector<std::u16string>& lines) {
  std::vector<std::uint8_t> b{0xFF, 0xFE};
  for (const auto& l : lines)
    for (char16_t c : l + u"\r\n") {
      // Low byte first, as the FF FE mark announces: U+00E9 becomes E9 00.
      b.push_back(std::uint8_t(c & 0xFF));
      b.push_back(std::uint8_t(c >> 8));
    }
  return b;
}

std::u16string Name(const TLinguaVendra& l, int i) { return FixedText16(l.Language(i).name, 51); }

TLinguaVendra Load(const vxtest::TempDir& dir, const std::vector<std::u16string>& lines) {
  const std::string f = dir.file("languages.lng");
  vxtest::WriteAll(f, FileOf(lines));
  TLinguaVendra l;
  EXPECT_TRUE(l.LoadedFromFile(f));
  return l;
}

}  // namespace

TEST(Languages, FileHoldsTheKeyLinesOfEachLanguageInOrder) {
  vxtest::TempDir dir;
  TLinguaVendra l;
  Tfixed_lang_details32 w = Lang(u"Welsh dialect", 3);
  w.hyphen = 1;
  w.win_codepage = 1252;
  w.dos_codepage = 850;
  w.font.charset = 1;
  w.font.size = 12;
  SetFixedText16(w.font.name, 101, u"Serif", 100);
  SetFixedText16(w.extra_ansi, 11, u"'-", 10);
  w.extra_end = 1;
  l.AddALanguage(w);
  l.AddALanguage(Lang(u"Other", 1));
  const std::string f = dir.file("out.lng");
  ASSERT_TRUE(l.SavedToFile(f));
  const std::vector<std::u16string> expected = {u"[Welsh dialect]",
                                                u"language name=Welsh dialect",
                                                u"sort as in=32382",
                                                u"preference=main language",
                                                u"hyphen breaks word=YES",
                                                u"Windows codepage=1252",
                                                u"Dos codepage=850",
                                                u"font name=Serif",
                                                u"font character set=1",
                                                u"font size=12",
                                                u"extra ANSI symbols within a word='-",
                                                u"allow extra symbols at start of word=NO",
                                                u"allow extra symbols at end of word=YES",
                                                u"",
                                                u"[Other]"};
  std::vector<std::uint8_t> bytes = vxtest::ReadAll(f);
  std::vector<std::uint8_t> head = FileOf(expected);
  // Guards the range below, which would run past the end of a shorter file.
  ASSERT_GT(bytes.size(), head.size());
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + std::ptrdiff_t(head.size())), head);
  // A language takes a heading, 12 key lines and a blank line, so two of them make 2 * 14 = 28.
  EXPECT_EQ(l.SaveAllToText().size(), 28u);

  // Read back: the same records (the name of an unknown locale is kept).
  TLinguaVendra back;
  ASSERT_TRUE(back.LoadedFromFile(f));
  ASSERT_EQ(back.Count(), 2);
  for (int i = 0; i < 2; ++i) {
    Tfixed_lang_details32 a = l.Language(i), b = back.Language(i);
    // Compares each field at once, including the ones left at zero.
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << i;
  }
  EXPECT_EQ(back.CurrentLangNum, 0);
}

TEST(Languages, SystemNameOfTheSortLocaleReplacesAnotherName) {
  vxtest::TempDir dir;
  TLinguaVendra l;
  l.AddALanguage(Lang(u"English", 3, 0x0409));
  l.AddALanguage(Lang(u"Deutsch", 2, 0x0407));
  const std::string f = dir.file("l.lng");
  ASSERT_TRUE(l.SavedToFile(f));
  TLinguaVendra back;
  back.LoadedFromFile(f);
  // After saving and loading, the names given above are replaced by the system's names for locales
  // 0x0409 and 0x0407.
  EXPECT_EQ(Name(back, 0), u"English (United States)");
  EXPECT_EQ(Name(back, 1), u"German (Germany)");
  EXPECT_EQ(back.Language(1).sort_lcid, 0x0407u);
}

TEST(Languages, KeyLinesAreReadAsWritten) {
  vxtest::TempDir dir;
  TLinguaVendra l =
      Load(dir, {u"language name=before any section", u"[A]", u"language name= Spaced", u"hyphen breaks word=yEs",
                 u"allow extra symbols at start of word= YES",
                 u"Windows codepage=70000",  // too large for the field: kept
                 u"Dos codepage=437", u"font size=abc", u"Language name=wrong case is no key",
                 u"preference=alternative language", u"extra ANSI symbols within a word=0123456789ABC", u"  ", u"[B]",
                 u"language name=",  // an empty value is no key line
                 u"preference=main language"});
  ASSERT_EQ(l.Count(), 2);
  // B (main) sorts first and is current.
  EXPECT_EQ(l.CurrentLangNum, 0);
  // The empty "language name=" is passed over, and the heading [B] does not stand in for the name.
  EXPECT_EQ(Name(l, 0), u"");
  Tfixed_lang_details32 a = l.Language(1);
  // The blank after the equals sign belongs to the value. For the same reason " YES" is not taken
  // as YES and extra_start stays 0, while "yEs" counts because case is ignored.
  EXPECT_EQ(FixedText16(a.name, 51), u" Spaced");
  EXPECT_EQ(a.hyphen, 1);
  EXPECT_EQ(a.extra_start, 0);
  // 70000 does not fit, so the field keeps the 0 it started with, as the font size does for "abc".
  EXPECT_EQ(a.win_codepage, 0);
  EXPECT_EQ(a.dos_codepage, 437);
  EXPECT_EQ(a.font.size, 0);
  EXPECT_EQ(a.preference, kLangAlternative);
  // The 13 characters given are cut to the 10 that the field holds.
  EXPECT_EQ(FixedText16(a.extra_ansi, 11), u"0123456789");
}

TEST(Languages, OneMainLanguageAfterChangesAndRemovals) {
  vxtest::TempDir dir;
  TLinguaVendra l =
      Load(dir, {u"[Zulu]", u"language name=Zulu", u"preference=main language", u"[beta]", u"language name=beta",
                 u"preference=available language", u"[Alpha]", u"language name=Alpha", u"preference=main language"});
  // Higher preference first, equal ones by name ignoring case; the main one after the sort is
  // current.
  ASSERT_EQ(l.Count(), 3);
  EXPECT_EQ(Name(l, 0), u"Alpha");
  EXPECT_EQ(Name(l, 1), u"Zulu");
  EXPECT_EQ(Name(l, 2), u"beta");
  EXPECT_EQ(l.CurrentLangNum, 0);

  l.SetLangPreference(u"BETA", kLangMain);
  int mains = 0;
  for (int i = 0; i < l.Count(); ++i) mains += l.Language(i).preference == kLangMain;
  EXPECT_EQ(mains, 1);
  // The name is found whatever its case, and the list is not sorted again: beta stays at index 2
  // and only the current number moves. The former main language drops to alternative.
  EXPECT_EQ(l.CurrentLangNum, 2);
  EXPECT_EQ(l.Language(0).preference, kLangAlternative);
  l.SetLangPreference(u"nobody", kLangMain);
  // An unknown name must not demote the main language.
  EXPECT_EQ(l.CurrentLangNum, 2);

  EXPECT_FALSE(l.RemoveALanguage(u"nobody"));
  EXPECT_TRUE(l.RemoveALanguage(u"beta"));
  EXPECT_EQ(l.CurrentLangNum, 0);
  // Removing the main language passes that role to the first one left, so a list with entries
  // still has a main language.
  EXPECT_EQ(l.Language(0).preference, kLangMain);
  EXPECT_EQ(l.IndexOfLanguageName(u"zULU"), 1);
  EXPECT_TRUE(l.RemoveALanguage(u"alpha"));
  EXPECT_TRUE(l.RemoveALanguage(u"zulu"));
  // With the list empty there is no current language.
  EXPECT_EQ(l.CurrentLangNum, -1);
}

TEST(Languages, BadFilesAreErrorsOrReadAsFarAsTheyGo) {
  vxtest::TempDir dir;
  TLinguaVendra l;
  l.AddALanguage(Lang(u"Kept", 3));
  // A file that cannot be read throws, and the error for the odd one below names the file. A save
  // that cannot be made only answers false.
  EXPECT_THROW(l.LoadedFromFile(dir.file("missing.lng")), EStreamError);

  // A UTF-16 file that ends inside a character.
  std::vector<std::uint8_t> b = FileOf({u"[A]", u"language name=A"});
  // Leaves an odd number of bytes, so the last UTF-16 unit is incomplete.
  b.pop_back();
  vxtest::WriteAll(dir.file("odd.lng"), b);
  try {
    l.LoadedFromFile(dir.file("odd.lng"));
    FAIL() << "no error";
  } catch (const EStreamError& e) {
    EXPECT_NE(std::string(e.what()).find("odd.lng"), std::string::npos) << e.what();
  }

  // Cut inside a section: the language has what was read.
  TLinguaVendra cut = Load(dir, {u"[A]", u"language name=A", u"sort as in=32382", u"prefer"});
  ASSERT_EQ(cut.Count(), 1);
  EXPECT_EQ(Name(cut, 0), u"A");
  // "prefer" has no equals sign and is passed over. The preference stays 0, and without a main
  // language nothing is current.
  EXPECT_EQ(cut.Language(0).preference, 0);
  EXPECT_EQ(cut.CurrentLangNum, -1);

  // A file in UTF-8 reads too.
  vxtest::WriteText(dir.file("u8.lng"), "[B]\nlanguage name=B\xC3\xA9\npreference=main language\n");
  ASSERT_TRUE(l.LoadedFromFile(dir.file("u8.lng")));
  EXPECT_EQ(Name(l, 0), u"B\u00e9");

  EXPECT_FALSE(l.SavedToFile(dir.file("no/such/folder/x.lng")));
}

TEST(Languages, ProgramWideListLivesFromStartUpToShutDown) {
  EXPECT_EQ(ProgramLanguages(), nullptr);
  CreateProgramLanguages();
  ASSERT_NE(ProgramLanguages(), nullptr);
  // The new list starts empty and reads no file by itself.
  EXPECT_EQ(ProgramLanguages()->CurrentLangNum, -1);
  EXPECT_EQ(ProgramLanguages()->Count(), 0);
  FreeProgramLanguages();
  // Freeing also clears the pointer, so a later caller sees null and not a deleted list.
  EXPECT_EQ(ProgramLanguages(), nullptr);
}

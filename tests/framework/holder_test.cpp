/*
 * Checks how the document holder takes in and writes out settings, builds its note lines, and
 * keeps grid headings and menu marks in step with stored preferences. A typical test sets
 * program-wide values such as the shared text settings or the current tool, calls the holder and
 * compares notes, records or headings with exact expected values. Those values are global and
 * outlast a test, so tests that depend on them set them first, and several put them back at the
 * end. Binary settings blocks pass through memory streams, which are rewound between writing and
 * reading.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include <zip.h>

#include <filesystem>

#include "framework/TagHandlingGeneral.h"
#include "framework/framework_settings.h"
#include "framework/vocabroll_base.h"
#include "framework/work_derived.h"
#include "platform/tarnbuf.h"
#include "platform/vx_stream.h"
#include "platform/vx_strings.h"
#include "shell/menu_tags.h"
#include "shell/vendra_minimal.h"
#include "support/test_support.h"

using namespace vx;

namespace {

std::unique_ptr<TVendraxilholder> MakeHolder(const TTextsett_rec32& ts, TTextTagHandler* h = nullptr,
                                             TTagsToTranslateList* e = nullptr) {
  return std::make_unique<TVendraxilholder>(nullptr, nullptr, nullptr, ts, false, false, h, e);
}

}  // namespace

// Sets single fields in a zeroed record and then looks at its raw bytes, because the record goes
// to and from streams as one block. A field that moved would change how stored blocks are read.
TEST(TextSettingsRecord, FieldsSitAtTheirOffsets) {
  TTextsett_rec32 r;
  std::memset(&r, 0, sizeof r);
  r.extra_chars_at_end = 1;
  r.extra_chars_at_start = 1;
  r.lcid = 0x0C0A;
  r.hyphens_separate = 1;
  // 1250 is 0x04E2, stored low byte first: 0xE2 at 46 and 0x04 at 47. The same order puts 0x0A
  // before 0x0C for the locale and 4 before 1 for the word length.
  r.codepage = 1250;
  SetFixedText16(r.extra_word_chars, 10, u"'-", 10);
  r.font.size = 12;
  SetFixedText16(r.font.name, 101, u"Ab", 100);
  SetFixedText16(r.language_name, 51, u"Es", 50);
  r.tag_treatment = 3;
  r.ignore_unwanted_tags = 1;
  r.include_numbers = 1;
  r.unwanted_tags.kinds[0] = 1;
  SetFixedText16(r.markers[1].text, 100, u"M", 100);
  r.markers[1].automatic = 1;
  r.max_word_length = 0x01020304;
  r.tag_display = 2;
  std::uint8_t b[3028];
  std::memcpy(b, &r, sizeof b);
  // Characters take two bytes, so the second one of a text lies 2 further on. Markers are 204
  // bytes each from 1072, so the second starts at 1276 and its automatic flag is at 1276 + 201 =
  // 1477.
  struct {
    std::size_t at;
    std::uint8_t v;
  } expect[] = {{0, 1},     {1, 1},     {4, 0x0A},  {5, 0x0C},         {45, 1},
                {46, 0xE2}, {47, 0x04}, {50, '\''}, {52, '-'},         {331, 12},
                {332, 'A'}, {334, 'b'}, {936, 'E'}, {938, 's'},        {1040, 3},
                {1046, 1},  {1047, 1},  {1048, 1},  {1072 + 204, 'M'}, {1072 + 204 + 201, 1},
                {2704, 4},  {2707, 1},  {2708, 2}};
  for (const auto& e : expect) EXPECT_EQ(b[e.at], e.v) << e.at;
}

TEST(Holder, CreationCopiesSettingsAndResetsFlags) {
  // Both globals start at values that creation must change, or the checks after it would prove
  // nothing.
  global_panic_state = 2;
  Global_Busy_Dont_Show_Data = true;
  TTextsett_rec32 ts = DefaultTextSettings();
  ts.lcid = 0x041D;
  ts.codepage = 1257;
  ts.max_word_length = 0;
  auto h = MakeHolder(ts);
  EXPECT_EQ(global_panic_state, 0);
  EXPECT_FALSE(Global_Busy_Dont_Show_Data);
  EXPECT_EQ(h->LCID(), 0x041Du);
  EXPECT_EQ(h->CodePage(), 1257);
  // Creation copies the record as it stands; only CopyTextSettings holds 0 as MaxInt.
  EXPECT_EQ(h->TextSettings().max_word_length, 0);
  h->CopyTextSettings(ts);
  EXPECT_EQ(h->TextSettings().max_word_length, INT_MAX);
  // Zero and negative limits alike come out as INT_MAX, while a positive one such as 12 is kept.
  ts.max_word_length = -3;
  h->CopyTextSettings(ts);
  EXPECT_EQ(h->TextSettings().max_word_length, INT_MAX);
  ts.max_word_length = 12;
  ts.lcid = 0x0409;
  h->CopyTextSettings(ts);
  EXPECT_EQ(h->TextSettings().max_word_length, 12);
  EXPECT_EQ(h->LCID(), 0x041Du);  // the copy does not move the holder's locale
  h.reset();
  EXPECT_TRUE(Global_Busy_Dont_Show_Data);
}

TEST(Holder, ReadTextSettingsTakesTheCurrentFontForTheSameLocale) {
  TTextsett_rec32 shared = DefaultTextSettings();
  SetFixedText16(shared.font.name, 101, u"Current", 100);
  SetTextSettings(shared);
  auto h = MakeHolder(shared);
  // The first round stores the shared locale and the font in use wins; the second stores another
  // locale and the stored font stays. include_numbers is 0 in both rounds, showing that this
  // setting comes from the stream either way.
  for (TLCID stored_lcid : {shared.lcid, TLCID(0x0407)}) {
    TTextsett_rec32 stored = DefaultTextSettings();
    stored.lcid = stored_lcid;
    SetFixedText16(stored.font.name, 101, u"Stored", 100);
    stored.include_numbers = 0;
    TMemoryStream m;
    m.WriteBuffer(&stored, sizeof stored);
    m.SetPosition(0);
    ASSERT_TRUE(h->ReadTextSettings(m));
    std::u16string font = FixedText16(h->TextSettings().font.name, 101);
    EXPECT_EQ(font, stored_lcid == shared.lcid ? u"Current" : u"Stored");
    EXPECT_EQ(h->TextSettings().include_numbers, 0);
  }
  TMemoryStream out;
  ASSERT_TRUE(h->SavedTextSettings(out));
  EXPECT_EQ(out.Data().size(), 3028u);
  EXPECT_EQ(out.Data()[2], 1);
  TMemoryStream shortstream(std::vector<std::uint8_t>(100));
  EXPECT_FALSE(h->ReadTextSettings(shortstream));
}

TEST(Holder, StandardNotesLinesInOrder) {
  TTextsett_rec32 ts = DefaultTextSettings();
  SetTextSettings(ts);
  SetTagsWanted(TTagSwapKind::Keep, 0);
  SetTagsWanted(TTagSwapKind::Exclude, 0);
  SetTagsWanted(TTagSwapKind::Translate, 0);
  SetTextSelectingWithin(false);
  auto h = MakeHolder(ts);
  h->MainFile.list_type = kListBraidlet;

  h->StartStandardNotes(0, kListBraidlet, "", "");
  const auto& n = h->MainNotes();
  ASSERT_GE(n.Count(), 3);
  EXPECT_EQ(n[0], list_type_as_string(kListBraidlet));
  EXPECT_NE(n[1].find(GetVersionInfo()), std::string::npos);
  // The settings notes follow, first line without a tab.
  int settings = n.IndexOf(Format(ResStr("_VXCurrentXSettings"), {ResStr("_VXLanguage")}));
  ASSERT_GT(settings, 1);
  EXPECT_EQ(n[settings + 1], "\t" + Format(ResStr("_VXLanguageUsed"), {"English"}));
  EXPECT_EQ(n[settings + 2], "\t" + Format(ResStr("_VXFontIsAndSizeIs"), {"DejaVu Sans", 10}));
  // Extra characters, numbers, hyphens, then the eight markers; the default sentence end is
  // found by rule.
  EXPECT_EQ(n[settings + 3].rfind("\t" + Format(ResStr("_VXSymbolsTreatedAsCharacters"), {"'"}), 0), 0u);
  EXPECT_EQ(n[settings + 4], "\t" + Format(ResStr("_VXXIncludedTF"), {ResStr("_VXNumbers"), "True"}));
  EXPECT_EQ(n[settings + 5], "\t" + Format(ResStr("_VXHyphensSeparateWords"), {"False"}));
  EXPECT_EQ(n[settings + 6], "\t" + Format(ResStr("_VXSentenceStartMarkedBy"), {ResStr("_VXNotMarked")}));
  EXPECT_EQ(n[settings + 7], "\t" + Format(ResStr("_VXSentenceEndMarkedBy"), {"auto"}));
  // The heading is followed by 13 lines: language, font, characters, numbers, hyphens and eight
  // markers. They fill the indexes up to settings + 13, so a count of settings + 14 means that
  // nothing comes after them.
  EXPECT_EQ(n.Count(), settings + 14);

  h->StartStandardNotes(0, kListBraidlet, "Braidlet list", "Braidlets saved");
  EXPECT_EQ(n[0], "BRAIDLET LIST");
  EXPECT_EQ(n[1], list_type_as_string(kListBraidlet));
  EXPECT_EQ(n[2], "Braidlets saved");

  Global_batch_mode = true;
  h->mixed_text_formats = true;
  h->SetTotalFilesToProcess(3);
  h->StartStandardNotes(7, kListBraidlet, "", "");
  Global_batch_mode = false;
  EXPECT_EQ(n[1], "# 7");
  EXPECT_EQ(n[3], "\t" + ResStr("_VXMixedTextFormats"));
  EXPECT_EQ(n[4], Format(ResStr("_VXCurrentXSettings"), {ResStr("_VXLanguage")}));
  EXPECT_EQ(n[n.Count() - 1], "\t" + Format(ResStr("_VXNTotalFilesToProcess"), {3.0}));
}

TEST(Holder, NoteHelpers) {
  auto h = MakeHolder(DefaultTextSettings());
  // The 2 gives the first line one tab and the rest two, while 0 gives none. The empty entry is
  // dropped, and the later call with an empty message adds nothing, not even its second argument.
  h->AddNoteDetails({"a", "", "b", "c"}, 2);
  h->AddNoteDetails({"x", "y"}, 0);
  h->AddOneLaterNote("", "proc");
  EXPECT_EQ(h->MainNotes().Lines(), (std::vector<std::string>{"\ta", "\t\tb", "\t\tc", "x", "y"}));
  h->AddOneLaterNote("msg", "proc");
  EXPECT_EQ(h->MainNotes()[6], "\tproc");
  EXPECT_EQ(h->MainNotes()[7], "\tmsg");

  // 150 ms is too short for a note and 250 ms is given in milliseconds; 45000 becomes 45 seconds,
  // and 125000 is 2 minutes 5 seconds, so 02:05. Minutes do not roll over into hours, so 3600000
  // reads 60:00.
  struct {
    std::int64_t ms;
    std::string time;  // "" no note
  } cases[] = {{150, ""},
               {250, Format(ResStr("_VXTookNMs"), {250})},
               {3600000, Format(ResStr("_VXTookX"), {"60:00"})},
               {125000, Format(ResStr("_VXTookX"), {"02:05"})},
               {45000, Format(ResStr("_VXTookNSeconds"), {45})}};
  for (const auto& c : cases) {
    h->MainNotes().Clear();
    Global_process_times[kListBraidlet] = c.ms;
    h->AddATimingNote(kListBraidlet);
    if (c.time.empty()) {
      EXPECT_EQ(h->MainNotes().Count(), 0) << c.ms;
    } else {
      ASSERT_EQ(h->MainNotes().Count(), 1) << c.ms;
      EXPECT_EQ(h->MainNotes()[0], "\t" + list_type_as_string(kListBraidlet) + " (" + c.time + ")");
    }
  }
}

TEST(Holder, SettingsRefreshAndMenuChecks) {
  auto h = MakeHolder(DefaultTextSettings());
  EXPECT_EQ(h->GetModifiedLists(), TListKindSet{});
  SetMenuItemChecked(10, false);
  TVendraxilholder::TryToSetAMenuItemChecked(10, true);
  EXPECT_TRUE(GetMenuItemChecked(10));
  TVendraxilholder::TryToSetAMenuItemChecked(225, true);
  TVendraxilholder::TryToSetAMenuItemChecked(-1, true);
  TTextsett_rec32 ts = DefaultTextSettings();
  ts.max_word_length = 0;
  ts.include_numbers = 0;
  SetTextSettings(ts);
  h->UpdateSettingsFromDuvovar(5);
  EXPECT_EQ(h->TextSettings().include_numbers, 0);
  EXPECT_EQ(h->TextSettings().max_word_length, INT_MAX);
  // Without tag handlers the tags-changed refresh reads the preferences and nothing else.
  TTagPreferences p = DefaultTagPreferences();
  p.replace_tags_with_descriptions = 1;
  SetTagPreferences(p);
  h->UpdateSettingsFromDuvovar(cmd::SettingsChanged);
  EXPECT_TRUE(h->ReplaceTagsWithDescriptions);
  EXPECT_FALSE(h->fTagsCurrent);
}

TEST(Holder, MenuChecksAfterLoadingTakeTheTreatmentThenTheStoredMarks) {
  auto h = MakeHolder(DefaultTextSettings());
  std::vector<int> redone;
  // The hook runs inside CheckMenuItemsAfterLoadFromFile, so its check proves the order: treatment
  // 2 has already marked the suffix item when the redo is asked for. It refers to the local vector
  // and is cleared straight after.
  RedoMenuItemsCheckStatesHook = [&](int how) {
    EXPECT_TRUE(GetMenuItemChecked(menu::TagsAsSuffix));  // the marks are stored first
    redone.push_back(how);
  };
  TTextsett_rec32 ts = DefaultTextSettings();
  ts.tag_treatment = 2;
  h->CopyTextSettings(ts);
  h->CheckMenuItemsAfterLoadFromFile();
  RedoMenuItemsCheckStatesHook = nullptr;
  EXPECT_EQ(redone, std::vector<int>{0});
  EXPECT_FALSE(GetMenuItemChecked(menu::TagsHidden));
  EXPECT_FALSE(GetMenuItemChecked(menu::WordsHidden));
}

TEST(Holder, GridHeadingResetsAndDefaultColumnVisibility) {
  auto h = MakeHolder(DefaultTextSettings());
  TVXVocabroll list(h.get(), &MakeBlankVocabrollEntry, 0, 0);
  h->VXBaseLists().Add(&list, nullptr);
  const std::vector<TGridHead> standard = list.fGridHeadings;
  ASSERT_EQ(standard.size(), 9u);
  list.fGridHeadings.push_back(TGridHead{});  // an extra column
  list.fGridHeadings[1].title = u"renamed";
  list.fGridHeadings[2].shown = false;
  // These stored defaults are applied on top of the standard headings by a reset. They would
  // outlast the test, so the deletes at its end use the same keys.
  SetDefaultColumnVisible(0, 3, false);
  SetDefaultColumnVisible(0, 8, false);
  TarnbufSetInt("base_headings_width", current_tool_var, 0, 30);

  h->ResetAllGridHeadings();
  ASSERT_EQ(list.fGridHeadings.size(), 9u);
  EXPECT_EQ(list.fGridHeadings[1].title, standard[1].title);
  EXPECT_EQ(list.fGridHeadings[1].width_chars, 30);
  std::vector<bool> shown;
  for (const TGridHead& g : list.fGridHeadings) shown.push_back(g.shown);
  EXPECT_EQ(shown, (std::vector<bool>{true, true, true, false, true, true, true, true, false}));
  EXPECT_EQ(list.fGridHeadings[0].output_case, 0);
  list.fHeadingsOutputCaseSetting = 1;
  TVendraxilholder::ResetListGridHeadings(&list, 0);
  for (const TGridHead& g : list.fGridHeadings) EXPECT_EQ(g.output_case, 3);

  // Headings the user laid out keep their width and visibility through resets and refreshes.
  list.fHeadingsLaidOutByUser = true;
  TVendraxilholder::ResetListGridHeadings(&list, 0);
  // The reset gives the standard width instead of the stored 30, and column 3 shows although its
  // stored default says hidden.
  EXPECT_EQ(list.fGridHeadings[1].width_chars, standard[1].width_chars);
  EXPECT_TRUE(list.fGridHeadings[3].shown);
  h->UpdateSettingsFromDuvovar(cmd::SettingsChanged, &list, 0);
  EXPECT_TRUE(list.fGridHeadings[3].shown);
  // Otherwise only the tags-changed refresh applies the default visibility.
  list.fHeadingsLaidOutByUser = false;
  h->UpdateSettingsFromDuvovar(5, &list, 0);
  EXPECT_TRUE(list.fGridHeadings[3].shown);
  h->UpdateSettingsFromDuvovar(cmd::SettingsChanged, &list, 0);
  EXPECT_FALSE(list.fGridHeadings[3].shown);
  h->UpdateSettingsFromDuvovar(cmd::SettingsChanged, nullptr, 0);  // no list: nothing

  TarnbufDelete("default_column_visible", 0, 3);
  TarnbufDelete("default_column_visible", 0, 8);
  TarnbufDelete("base_headings_width", current_tool_var, 0);
}

TEST(Holder, FileHandledInfoMarksMixedFormats) {
  auto h = MakeHolder(DefaultTextSettings());
  TFileHandledRec first, utf8, same;
  utf8.bytes[13] = 1;
  first.bytes[30] = 9;  // bytes outside the five flags do not count
  // The first call sets what later files are compared with. Byte 13 is one of the flags, so a
  // different value there marks the formats as mixed; byte 30 is not. The mark then stays, even
  // when a matching file follows.
  h->UpdateAllFileHandledInfo(first, true);
  h->UpdateAllFileHandledInfo(same, false);
  EXPECT_FALSE(h->mixed_text_formats);
  h->UpdateAllFileHandledInfo(utf8, false);
  EXPECT_TRUE(h->mixed_text_formats);
  h->UpdateAllFileHandledInfo(same, false);
  EXPECT_TRUE(h->mixed_text_formats);
}

TEST(Holder, ListOfLists) {
  TVXBaseListList l;
  EXPECT_EQ(l.ListAt(0), nullptr);
  EXPECT_EQ(l.ListAt(-1), nullptr);
}

namespace {

// A holder whose result-file version is v.
std::unique_ptr<TVendraxilholder> HolderOfVersion(std::int32_t v) {
  auto h = MakeHolder(DefaultTextSettings());
  h->SetVendraxilHolderVersionNumber(v);
  return h;
}

}  // namespace

TEST(KeyWordsSettings, SignOfTheValueAt1048AndVersions) {
  auto h = HolderOfVersion(7);
  // Saving changes the caller's record too: 0 becomes -1 and 5 becomes -5. Reading drops the sign,
  // so 5 comes back as 5 but 0 comes back as 1.
  for (std::int32_t v : {0, 5}) {
    VX_prominex_settings_type32 s;
    s.SetI32(1048, v);
    TMemoryStream m;
    ASSERT_TRUE(h->PXSettingsSaved(m, s));
    EXPECT_EQ(s.I32(1048), v == 0 ? -1 : -5);
    EXPECT_EQ(s.I32(1592), 7);
    EXPECT_EQ(m.Data()[2], 1);
    m.SetPosition(0);
    VX_prominex_settings_type32 back;
    ASSERT_TRUE(h->PXSettingsRead(m, back));
    EXPECT_EQ(back.I32(1048), v == 0 ? 1 : 5);
  }
  // Short streams for each version's size.
  for (std::int32_t version : {4, 5, 6}) {
    TMemoryStream m(std::vector<std::uint8_t>(1000));
    VX_prominex_settings_type32 s;
    EXPECT_FALSE(HolderOfVersion(version)->PXSettingsRead(m, s)) << version;
  }
  // Version 4: negative at 640 and not 3 at 1184 of the old layout: read again as a current block.
  std::vector<std::uint8_t> cur(2664, 0);
  std::int32_t neg = -1, two = 2, mark = 0x1234;
  std::memcpy(&cur[640], &neg, 4);
  std::memcpy(&cur[1184], &two, 4);
  std::memcpy(&cur[2600], &mark, 4);
  TMemoryStream m(cur);
  VX_prominex_settings_type32 s;
  ASSERT_TRUE(HolderOfVersion(4)->PXSettingsRead(m, s));
  // The value coming back at the same offset shows that the current layout was used, and the
  // position of 2664 shows that the stream was wound back before the second read instead of
  // reading on.
  EXPECT_EQ(s.I32(2600), 0x1234);
  EXPECT_EQ(m.Position(), 2664);
}

TEST(HolderHelpers, ZippedTextsCapitalsAndFileLists) {
  vxtest::TempDir dir;
  auto h = MakeHolder(DefaultTextSettings());
  h->SetTotalFilesToProcess(2);
  std::string zipname = dir.file("t.zip");
  {
    int err = 0;
    zip_t* z = zip_open(zipname.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(z, nullptr);
    for (int i = 0; i < 10; ++i) {
      // The final 0 leaves the buffer with the caller, so libzip does not free the string literal.
      // The data is read when zip_close writes the archive, so the buffer must last until then.
      zip_source_t* src = zip_source_buffer(z, "x", 1, 0);
      zip_file_add(z, ("f" + std::to_string(i) + ".txt").c_str(), src, ZIP_FL_OVERWRITE);
    }
    zip_dir_add(z, "sub", 0);
    zip_close(z);
  }
  vxtest::WriteText(dir.file("plain.txt"), "text");
  h->CheckAllFnamesForZippedEntries({dir.file("plain.txt")});
  EXPECT_EQ(h->TotalFilesToProcess(), 2);
  // The archive was counted as one file and holds ten, so the total becomes 2 - 1 + 10 = 11. The
  // folder entry "sub" is not counted, or it would be 12.
  h->CheckAllFnamesForZippedEntries({zipname, dir.file("plain.txt")});
  EXPECT_EQ(h->TotalFilesToProcess(), 11);

  char16_t w[] = u"\u00e9t\u00e9";
  EXPECT_EQ(h->Capitalised(w, true), 3);
  EXPECT_EQ(w[0], u'\u00c9');
  char a[] = "abc";
  EXPECT_EQ(h->Capitalised(a, false), 3);
  EXPECT_STREQ(a, "Abc");

  h->OpenedFilename = dir.file("result.ext");
  vxtest::WriteText(h->OpenedFilename, "r");
  std::string out = h->CopyFilenamesInfoToNotepad({"a.txt", "b.txt"}, {true, false});
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(std::filesystem::path(out).parent_path(), dir.path());
  EXPECT_NE(out.find("result("), std::string::npos);
  auto bytes = vxtest::ReadAll(out);
  ASSERT_GE(bytes.size(), 2u);
  EXPECT_EQ(bytes[0], 0xFF);
  EXPECT_EQ(bytes[1], 0xFE);
  std::u16string text;
  // Starts after the two mark bytes and joins each pair low byte first, so 0x61 0x00 becomes
  // 0x0061, the letter a.
  for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) text.push_back(char16_t(bytes[i] | (bytes[i + 1] << 8)));
  EXPECT_EQ(Utf16ToUtf8(text), Format(ResStr("_VXNFound"), {1.0}) + "\r\n1\ta.txt\r\n" +
                                   Format(ResStr("_VXXNotFound"), {1}) + "\r\n2\tb.txt\r\n");
}

TEST(Holder, SelectWithinNotesAndToolsThatParseNoTexts) {
  TTextsett_rec32 ts = DefaultTextSettings();
  SetTextSettings(ts);
  SetTagsWanted(TTagSwapKind::Keep, 0);
  SetTagsWanted(TTagSwapKind::Exclude, 0);
  SetTagsWanted(TTagSwapKind::Translate, 0);
  SetTextSelectingWithin(true);
  TSelectWithinContextW keep{}, cut{};
  SetFixedText16(keep.text1, 81, u"<body>", 80);
  keep.value = 1;
  keep.flag492 = 1;
  SetFixedText16(cut.text1, 81, u"<note>", 80);
  cut.value = 2;
  cut.flag492 = 2;
  SetTextSelectWithinContext(1, keep);
  SetTextSelectWithinContext(5, cut);
  // The slots between the two in use are blanked because they are global. A blank one gives no
  // line, so the keeping and cutting lines stand next to each other.
  for (int c : {2, 3, 4}) SetTextSelectWithinContext(c, TSelectWithinContextW{});
  TTextTagHandler handler(0x0409, 1252);
  // The first count is the parts kept and the second the parts cut; the notes give them in the
  // other order.
  handler.fparts_of_text_counts = {3, 4};
  TTagsToTranslateList entities(0x0409, 1252);
  auto h = MakeHolder(ts, &handler, &entities);
  h->StartStandardNotes(0, kListBraidlet, "", "");
  const auto& n = h->MainNotes();
  int at = n.IndexOf("\t" + ResStr("_VXSelectingWithin"));
  ASSERT_GE(at, 0);
  EXPECT_EQ(n[at + 1], "\t\t" + Format(ResStr("_VXKeepingX"), {"<body>"}));
  EXPECT_EQ(n[at + 2], "\t\t" + Format(ResStr("_VXCuttingX"), {"<note>"}));
  EXPECT_EQ(n[at + 3], "\t\t" + Format(ResStr("_VXNCut"), {4.0}));
  EXPECT_EQ(n[at + 4], "\t\t" + Format(ResStr("_VXNKept"), {3.0}));
  SetTextSelectingWithin(false);

  const std::string settings = Format(ResStr("_VXCurrentXSettings"), {ResStr("_VXLanguage")});
  const std::string numbers = "\t" + Format(ResStr("_VXXIncludedTF"), {ResStr("_VXNumbers"), "True"});
  // With tool 3 the line about numbers is missing but the one about hyphens remains; tool 2 stops
  // after the heading, language and font. The tool is global, so it is set back at the end.
  current_tool_var = 3;
  h->StartStandardNotes(0, kListBraidlet, "", "");
  EXPECT_EQ(n.IndexOf(numbers), -1);
  EXPECT_GE(n.IndexOf("\t" + Format(ResStr("_VXHyphensSeparateWords"), {"False"})), 0);
  current_tool_var = 2;
  h->StartStandardNotes(0, kListBraidlet, "", "");
  int s = n.IndexOf(settings);
  ASSERT_GE(s, 0);
  EXPECT_EQ(n.Count(), s + 3);  // only the first three settings lines
  current_tool_var = kToolBraidlet;
}

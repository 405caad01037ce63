/*
 * Checks how tag lists get from hand-written text files and binary swap files into a text tag
 * handler. The list classes parse user files, save their items to a swap file and load them again;
 * the handler splits each tag into the parts it compares and reloads its lists when they are
 * marked as modified. The last test follows that path from a saved list to a refreshed handler.
 * Swap files, text settings, wanted counts and dialog hooks are shared state outside the objects,
 * so they have to be set before the call that reads them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "framework/TagHandlingGeneral.h"
#include "framework/my_TagSwapLists.h"
#include "platform/tarnbuf.h"
#include "platform/vx_messages.h"
#include "platform/vx_stream.h"
#include "platform/vx_streamforms.h"
#include "platform/vx_strings.h"
#include "support/test_support.h"

using namespace vx;

namespace {

// The 7 in extras[5] lies in the part of the record that only versioned files store, so it shows
// after a load which record size was read.
TStoredTagRec Tag(const std::u16string& t, const std::u16string& d = u"") {
  TStoredTagRec r;
  r.tag_type = on_tag;
  r.partner = -1;
  r.foreground_colour = 0x0000FF;
  r.background_colour = 0x00FFFF;
  r.added.extras[5] = 7;
  r.tag = t;
  r.description = d;
  return r;
}

// A keep swap file written by hand: count, optional version, records, strings.
std::vector<std::uint8_t> KeepFile(bool versioned, const std::vector<TStoredTagRec>& recs) {
  TMemoryStream m;
  // The sign of the count tells the formats apart: a negative count announces a version number
  // after it, a positive one is followed directly by the records.
  if (versioned) {
    m.WriteI32(-std::int32_t(recs.size()));
    m.WriteI32(1);
  } else {
    m.WriteI32(std::int32_t(recs.size()));
  }
  for (const auto& r : recs) {
    // The cast picks the fixed-size base of the record, 84 bytes or just the first 12 without a
    // version. The two strings can't be copied as raw bytes and follow it separately.
    m.WriteBuffer(static_cast<const TStoredTagBytes*>(&r), versioned ? 84 : 12);
    WriteAString(m, Utf16ToUtf8(r.tag));
    WriteAString(m, Utf16ToUtf8(r.description));
  }
  return m.Data();
}

std::vector<std::u16string> Tags(const TTagStringList& l) {
  std::vector<std::u16string> r;
  for (const auto& i : l.items) r.push_back(i.tag);
  return r;
}

// Replaces the message dialogs while it lives and counts the calls. The hooks hold a pointer to
// this object, so it must stay in place until the destructor clears them. The answer is read at
// each question and can be changed between two reads.
struct QuietDialogs {
  int asked = 0;
  int shown = 0;
  int answer = mrNo;
  QuietDialogs() {
    AskQuestionHook = [this](TMessageKind, const std::string&, const std::string&, TQuestionButtons, int) {
      ++asked;
      return answer;
    };
    ShowMessageHook = [this](TMessageKind, const std::string&, const std::string&) { ++shown; };
  }
  ~QuietDialogs() {
    AskQuestionHook = nullptr;
    ShowMessageHook = nullptr;
  }
};

}  // namespace

TEST(SwapFiles, WithAndWithoutVersion) {
  TTagsToKeepList keep(0x0409, 1252);
  std::string fname = keep.TempFilename();
  ASSERT_FALSE(fname.empty());
  EXPECT_EQ(std::filesystem::path(fname).filename(), "tags_to_keep.dat");

  vxtest::WriteAll(fname, KeepFile(true, {Tag(u"<b>", u"bold"), Tag(u"</b>")}));
  ASSERT_TRUE(keep.LoadFromTempFile());
  EXPECT_EQ(keep.fVersion, 1);
  ASSERT_EQ(keep.Count(), 2);
  EXPECT_EQ(keep.items[0].description, u"bold");
  EXPECT_EQ(keep.items[0].added.extras[5], 7);

  // The same items without a version: 12-byte records, the added part stays zero, even
  // though the list read a versioned file before.
  vxtest::WriteAll(fname, KeepFile(false, {Tag(u"<b>", u"bold"), Tag(u"</b>")}));
  ASSERT_TRUE(keep.LoadFromTempFile());
  EXPECT_EQ(keep.fVersion, 0);
  ASSERT_EQ(keep.Count(), 2);
  EXPECT_EQ(keep.items[1].tag, u"</b>");
  EXPECT_EQ(keep.items[0].background_colour, 0x00FFFFu);
  EXPECT_EQ(keep.items[0].added.extras[5], 0);

  // Written back: count -2 and version 1.
  keep.items.push_back(Tag(u"<i>"));
  ASSERT_TRUE(keep.SavedToTempfile());
  auto bytes = vxtest::ReadAll(fname);
  // Three items now, so the count is -3, low byte first: FD FF FF FF. The version is 1 although
  // the list was last loaded from a file without one.
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 8),
            (std::vector<std::uint8_t>{0xFD, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0}));
  TTagsToKeepList again(0x0409, 1252);
  ASSERT_TRUE(again.LoadFromTempFile());
  EXPECT_EQ(Tags(again), (std::vector<std::u16string>{u"<b>", u"</b>", u"<i>"}));
  // Compares the 84 fixed bytes only; the strings lie outside the base and hold pointers that
  // differ between the lists.
  EXPECT_EQ(
      std::memcmp(static_cast<TStoredTagBytes*>(&again.items[0]), static_cast<TStoredTagBytes*>(&keep.items[0]), 84),
      0);
}

TEST(SwapFiles, MissingOrTruncatedLeavesTheListAsItWas) {
  TTagsToDeleteList ex(0x0409, 1252);
  std::string fname = ex.TempFilename();
  std::filesystem::remove(fname);
  ex.items.push_back(Tag(u"<x>*</x>"));
  EXPECT_FALSE(ex.LoadFromTempFile());
  EXPECT_EQ(ex.Count(), 1);

  auto good = KeepFile(true, {Tag(u"<a>"), Tag(u"<b>", u"desc")});
  // The cuts fall inside the count (2), the version (6), the first record, which covers bytes 8 to
  // 91 (50), and the last string. Each load has to fail without changing items or version, so a
  // list may only take over what was read completely.
  for (std::size_t cut : {std::size_t(2), std::size_t(6), std::size_t(50), good.size() - 1}) {
    vxtest::WriteAll(fname, std::vector<std::uint8_t>(good.begin(), good.begin() + long(cut)));
    EXPECT_FALSE(ex.LoadFromTempFile()) << cut;
    EXPECT_EQ(Tags(ex), std::vector<std::u16string>{u"<x>*</x>"}) << cut;
    EXPECT_EQ(ex.fVersion, 0);
  }
  // A count far beyond what the file holds.
  TMemoryStream m;
  m.WriteI32(-2000000000);
  m.WriteI32(1);
  vxtest::WriteAll(fname, m.Data());
  EXPECT_FALSE(ex.LoadFromTempFile());
  EXPECT_EQ(ex.Count(), 1);
  std::filesystem::remove(fname);
}

TEST(SwapFiles, EntityListRoundTrip) {
  TTagsToTranslateList e(0x0409, 1252);
  e.items.push_back({u'\u00e6', CharTypeC1(u'\u00e6'), u"ae"});
  e.items.push_back({u'\u00a9', CharTypeC1(u'\u00a9'), u"copy"});
  ASSERT_TRUE(e.SavedToTempfile());
  TTagsToTranslateList back(0x0409, 1252);
  ASSERT_TRUE(back.LoadFromTempFile());
  ASSERT_EQ(back.Count(), 2);
  EXPECT_EQ(back.IndexOf(e.items[1]), 1);
  // An index past the end gives an empty record.
  EXPECT_EQ(back.GetTranslateRec(5).long_form, u"");
  EXPECT_EQ(CharTypeC1(u'A') & 0x301, 0x301);  // upper, alphabetic, defined
}

TEST(UserTagFiles, KeepGrammarColoursAndPartners) {
  QuietDialogs dlg;
  vxtest::TempDir dir;
  std::string f = dir.file("keep.txt");
  // The comment line has a comma but is still one comment. Colour names are matched regardless of
  // case, and Grey is taken as GRAY. Lines that are refused do not make the read fail: it returns
  // true and counts them in bad_lines.
  vxtest::WriteText(f,
                    "<b> /colour=\"red on yellow\" /description \"bold\"\r\n"
                    "<i> /color=\"Grey\"\n"
                    "; a comment, with a comma\n"
                    "<p>\n</p>\n<p >\n"
                    "abc\n"
                    "<u> /colour=\"blue\n");
  TTagsToKeepList keep(0x0409, 1252);
  ASSERT_TRUE(keep.ReadFromUserSpecifiedFile(f));
  ASSERT_EQ(Tags(keep), (std::vector<std::u16string>{u"<b>", u"<i>", u"<p>", u"</p>", u"<p >"}));
  EXPECT_EQ(keep.items[0].foreground_colour, 0x0000FFu);  // red, low byte first
  EXPECT_EQ(keep.items[0].background_colour, 0x00FFFFu);  // yellow
  EXPECT_EQ(keep.items[0].description, u"bold");
  EXPECT_EQ(keep.items[1].foreground_colour, 0x808080u);  // GRAY
  // Only one colour was named, so the background falls back to the base style's.
  EXPECT_EQ(keep.items[1].background_colour, kStyleBaseBackgroundColour);
  // <p> and </p> are partners; <p > takes </p> as its partner, whose own stays <p>.
  EXPECT_EQ(keep.items[2].tag_type, on_tag);
  EXPECT_EQ(keep.items[3].tag_type, off_tag);
  EXPECT_EQ(int(keep.items[2].partner), 3);  // a packed field: read as a value
  EXPECT_EQ(int(keep.items[3].partner), 2);
  EXPECT_EQ(keep.items[4].tag_type, on_tag);
  EXPECT_EQ(int(keep.items[4].partner), 3);
  // abc was asked about (and refused); <u> lacks its closing quote.
  EXPECT_EQ(dlg.asked, 1);
  EXPECT_EQ(keep.bad_lines, 2);

  // With this flag set, the doubtful line abc is dropped without a question, so asked stays at 1.
  // The flag is global and is reset for the tests that follow.
  Global_run_without_error_messages = true;
  TTagsToKeepList quiet(0x0409, 1252);
  vxtest::WriteText(f, "abc\n");
  ASSERT_TRUE(quiet.ReadFromUserSpecifiedFile(f));
  Global_run_without_error_messages = false;
  EXPECT_EQ(quiet.Count(), 0);
  EXPECT_EQ(dlg.asked, 1);
  EXPECT_FALSE(quiet.ReadFromUserSpecifiedFile(dir.file("none.txt")));
}

TEST(UserTagFiles, SplittingQuotesCommentsAndHoles) {
  QuietDialogs dlg;
  vxtest::TempDir dir;
  std::string f = dir.file("x.txt");
  TTagsToDeleteList ex(0x0409, 1252);
  // Items a/ and b/;c; a quoted comma does not split; a comment line is skipped whole.
  vxtest::WriteText(f, "a/,b/;c\n\"x/,y\"\n;z/,w/\n");
  ASSERT_TRUE(ex.ReadFromUserSpecifiedFile(f));
  EXPECT_EQ(Tags(ex), (std::vector<std::u16string>{u"a/", u"b/;c", u"\"x/,y\""}));

  // UTF-16 with a byte-order mark, both byte orders.
  for (bool little : {true, false}) {
    std::vector<std::uint8_t> b =
        little ? std::vector<std::uint8_t>{0xFF, 0xFE} : std::vector<std::uint8_t>{0xFE, 0xFF};
    // Each character is split into two bytes and written in the order the mark announces: U+00E9
    // becomes E9 00 after FF FE and 00 E9 after FE FF.
    for (char16_t c : std::u16string(u"<q>\u00e9</q>\r\n")) {
      std::uint8_t lo = std::uint8_t(c), hi = std::uint8_t(c >> 8);
      b.push_back(little ? lo : hi);
      b.push_back(little ? hi : lo);
    }
    vxtest::WriteAll(f, b);
    TTagsToDeleteList w(0x0409, 1252);
    ASSERT_TRUE(w.ReadFromUserSpecifiedFile(f));
    EXPECT_EQ(Tags(w), std::vector<std::u16string>{u"<q>\u00e9</q>"}) << little;
  }

  // A zero byte in the middle: asked first; on Yes only the text before it is parsed.
  std::vector<std::uint8_t> holed{'<', 'a', '/', '>', '\n', 0, '<', 'b', '/', '>'};
  vxtest::WriteAll(f, holed);
  TTagsToDeleteList h1(0x0409, 1252);
  // The preset answer is No: the list stays empty, yet the read still returns true, so the return
  // value alone does not show that items were loaded. The second read asks again, which makes two
  // questions.
  ASSERT_TRUE(h1.ReadFromUserSpecifiedFile(f));
  EXPECT_EQ(h1.Count(), 0);
  dlg.answer = mrYes;
  ASSERT_TRUE(h1.ReadFromUserSpecifiedFile(f));
  EXPECT_EQ(Tags(h1), std::vector<std::u16string>{u"<a/>"});
  EXPECT_EQ(dlg.asked, 2);
}

TEST(UserTagFiles, EntityGrammar) {
  QuietDialogs dlg;
  vxtest::TempDir dir;
  std::string f = dir.file("e.txt");
  // The character may stand as itself, here U+00E6 in UTF-8, or as # and a decimal code: 169 is
  // 0xA9. The lines x and #12 lack a second part and #zz is no number, so three lines are bad,
  // each with its own message.
  vxtest::WriteText(f, "ae \xc3\xa6\ncopy #169\nx\n#12\nbad #zz\n");
  TTagsToTranslateList e(0x0409, 1252);
  ASSERT_TRUE(e.ReadFromUserSpecifiedFile(f));
  ASSERT_EQ(e.Count(), 2);
  EXPECT_EQ(e.items[0].long_form, u"ae");
  EXPECT_EQ(e.items[0].short_form, u'\u00e6');
  EXPECT_EQ(e.items[1].long_form, u"copy");
  EXPECT_EQ(e.items[1].short_form, u'\u00a9');
  EXPECT_EQ(e.bad_lines, 3);
  EXPECT_EQ(dlg.shown, 3);
}

TEST(TagHandler, PreparingTags) {
  TTextTagHandler h(0x0409, 1252);
  struct Case {
    TTagHandleOperation op;
    std::u16string tag;
    std::u16string compare;
    std::u16string rest;
    bool delete_middle;
    bool wildcards;
  } cases[] = {
      {ttho_exclude, u"<note>*</note>", u"<note>", u"</note>", true, false},
      {ttho_exclude, u"<x></x>", u"<x>", u"</x>", true, false},
      {ttho_keep, u"<p*>", u"<p", u"", false, false},  // code 29 just before the end: dropped
      {ttho_keep, u"<h?x>", u"<h", u"", false, true},  // a wildcard inside
      {ttho_keep, u"<b>", u"<b>", u"", false, false},
  };
  int entered = 0;
  for (const auto& c : cases) {
    TextTagRec r;
    r.FromSwapFile = Tag(c.tag);
    h.PrepareTextTag(c.op, r, 40 + entered);
    // An exclude tag is divided into an opening part to search for and a closing rest, at the *
    // or, as in <x></x>, where the closing tag begins. A keep tag has no rest; it is compared only
    // up to its first wildcard.
    EXPECT_EQ(r.compare_stringW, c.compare) << Utf16ToUtf8(c.tag);
    EXPECT_EQ(r.compare_string_restW, c.rest) << Utf16ToUtf8(c.tag);
    EXPECT_EQ(r.delete_all_middle, c.delete_middle) << Utf16ToUtf8(c.tag);
    EXPECT_EQ(r.has_tag_wildcards, c.wildcards) << Utf16ToUtf8(c.tag);
    EXPECT_EQ(r.tag_comparison_length, std::int32_t(c.compare.size()));
    ++entered;
  }
  EXPECT_EQ(h.FirstArrayOfTags[ttho_exclude].size(), 2u);
  EXPECT_EQ(h.FirstArrayOfTags[ttho_keep].size(), 3u);
  // An empty tag is not entered.
  TextTagRec empty;
  h.PrepareTextTag(ttho_keep, empty, 99);
  EXPECT_EQ(h.FirstArrayOfTags[ttho_keep].size(), 3u);
  // Two exclude tags were prepared, but their common first character is entered once.
  EXPECT_EQ(h.ftag_starter_chars[ttho_exclude], u"<");
  EXPECT_EQ(h.ftag_ender_chars[ttho_exclude], u">");
}

TEST(TagHandler, RefreshFromSwapFilesAndSettings) {
  TTextsett_rec32 ts = DefaultTextSettings();
  // In <s*> the wildcard is the third character, counted from 1, so two characters are compared
  // and > remains as the end. Marker 3 has no wildcard: its three characters are compared and the
  // end is empty. Marker 1 keeps its default.
  SetFixedText16(ts.markers[0].text, 100, u"<s*>", 100);
  SetFixedText16(ts.markers[2].text, 100, u"auto", 100);
  SetFixedText16(ts.markers[3].text, 100, u"<p>", 100);
  SetTextSettings(ts);
  TTagsToKeepList writer(0x0409, 1252);
  TStoredTagRec media = Tag(u"<audio>");
  media.isMediaTag = 1;
  writer.items = {Tag(u"<sec>", u"section"), media};
  // The list must be saved before the refresh, because the handler gets its keep tags from the
  // swap file and not from this object.
  ASSERT_TRUE(writer.SavedToTempfile());

  TTextTagHandler h(0x0409, 1252);
  TTagsToTranslateList entities(0x0409, 1252);
  SetTagsWanted(TTagSwapKind::Keep, 2);
  SetTagsWanted(TTagSwapKind::Exclude, 0);
  SetTagsWanted(TTagSwapKind::Translate, 0);
  // The wanted counts say how many tags of a kind are in use, the marks that a kind has changed;
  // both are set before the refresh acts on them.
  MarkTagsModified(TTagSwapKind::Keep);
  MarkTagsModified(TTagSwapKind::Exclude);
  MarkTagsModified(TTagSwapKind::Translate);
  TTextTagHandler::ReCheckTagHandlerFromDuvovar(&h, &entities);
  EXPECT_EQ(h.Count(), 2);
  EXPECT_EQ(h.ArrayOfTagfileTags.size(), 2u);
  EXPECT_TRUE(h.HasSectionTags);
  EXPECT_TRUE(h.HasMediaTags);
  const auto& m0 = h.ArrayOfTextMarkers[0];
  EXPECT_EQ(m0.tag_wildcard_pos, 3);
  EXPECT_EQ(m0.tag_comparison_length, 2);
  EXPECT_EQ(m0.tag_end, u">");
  EXPECT_TRUE(h.ArrayOfTextMarkers[1].auto_process);  // the default sentence end
  EXPECT_TRUE(h.ArrayOfTextMarkers[2].auto_process);  // "auto"
  EXPECT_EQ(h.ArrayOfTextMarkers[3].tag_end, u"");
  EXPECT_EQ(h.ArrayOfTextMarkers[3].tag_comparison_length, 3);

  // Keep tags modified and none wanted: everything of the keep side is emptied.
  SetTagsWanted(TTagSwapKind::Keep, 0);
  MarkTagsModified(TTagSwapKind::Keep);
  TTextTagHandler::ReCheckTagHandlerFromDuvovar(&h, &entities);
  EXPECT_EQ(h.Count(), 0);
  EXPECT_TRUE(h.ArrayOfTagfileTags.empty());
  EXPECT_TRUE(h.FirstArrayOfTags[ttho_keep].empty());
  EXPECT_FALSE(h.HasSectionTags);
  EXPECT_FALSE(h.HasMediaTags);
  // Starter characters stay once added.
  EXPECT_EQ(h.ftag_starter_chars[ttho_keep], u"<");
}

// The text tag handler's buffer operations, each case run on an 8-bit and on a UTF-16 buffer
// of the same text with its type array.
#include <gtest/gtest.h>

#include <functional>

#include "framework/TagHandlingGeneral.h"
#include "platform/tarnbuf.h"
#include "platform/vx_locale_compare.h"
#include "platform/vx_strings.h"

using namespace vx;

namespace {

// Bits of the type 1 character types: 0x10 marks punctuation, 0x100 a letter.
constexpr std::uint16_t kPunct = 0x10, kAlpha = 0x100;

// One text in both forms: 8-bit in code page 1252 and UTF-16, each with its type array (the
// character types of type 1), each followed by a zero.
struct Buffers {
  std::u16string wide;
  std::string narrow;
  std::vector<std::uint16_t> wide_types, narrow_types;
  explicit Buffers(const std::u16string& text) : wide(text), narrow(Utf16ToAnsi(text, 1252)) {
    for (char16_t c : wide) wide_types.push_back(CharTypeC1(c));
    // Each byte goes back through UTF-16 before its type is looked up, so byte 0x91 gets the type
    // of U+2018 and both arrays agree. Taking bytes singly works because 1252 has no multi-byte
    // characters.
    for (char c : narrow) narrow_types.push_back(CharTypeC1(AnsiToUtf16(std::string(1, c), 1252)[0]));
    wide_types.push_back(0);
    narrow_types.push_back(0);
  }
};

TStoredTagRec Tag(const std::u16string& t, const std::u16string& description = u"") {
  TStoredTagRec r;
  r.tag = t;
  r.description = description;
  r.foreground_colour = 0x0000FF;
  r.background_colour = 0x00FFFF;
  return r;
}

// The tag enters the array first because PrepareTextTag needs its index there, and a tag found
// later is marked with 0x801 plus that index: 0x801 for the first tag added, 0x802 for the second.
void AddKeepTag(TTextTagHandler& h, const TStoredTagRec& tag) {
  h.ArrayOfTagfileTags.emplace_back();
  h.ArrayOfTagfileTags.back().FromSwapFile = tag;
  h.PrepareTextTag(ttho_keep, h.ArrayOfTagfileTags.back(), int(h.ArrayOfTagfileTags.size()) - 1);
}

void AddExcludeTag(TTextTagHandler& h, const std::u16string& tag) {
  h.ArrayOfTagFileExcludeTags.emplace_back();
  h.ArrayOfTagFileExcludeTags.back().FromSwapFile = Tag(tag);
  h.PrepareTextTag(ttho_exclude, h.ArrayOfTagFileExcludeTags.back(), int(h.ArrayOfTagFileExcludeTags.size()) - 1);
}

// Markers and select-within contexts as a run takes them from the shared settings.
void UseSettings(TTextTagHandler& h, const std::function<void(TTextsett_rec32&)>& markers,
                 const std::vector<std::pair<int, TSelectWithinContextW>>& contexts = {}, int cut_line_starts = 0) {
  // The settings are shared, so nothing from a former case may stay. The markers are emptied
  // because the defaults bring an automatic sentence end in marker 1, which would add hits to the
  // counts.
  TTextsett_rec32 ts = DefaultTextSettings();
  for (auto& m : ts.markers) m = TTextMarkerSetting{};
  if (markers) markers(ts);
  SetTextSettings(ts);
  SetTextSelectingWithin(!contexts.empty());
  for (int c = 1; c <= 28; ++c) SetTextSelectWithinContext(c, TSelectWithinContextW{});
  for (const auto& [c, ctx] : contexts) SetTextSelectWithinContext(c, ctx);
  TarnbufSetInt("cut_start_of_text_line", 0, 0, cut_line_starts);
  // Comes last, since the handler takes its markers from the settings stored above; called
  // earlier, it would load those of the case before.
  h.LoadCurrentTextMarkers();
}

// The kind decides what a pair of contexts does: with 0 the text between them is kept and the rest
// cut, with 2 the text between them is cut.
TSelectWithinContextW Context(const std::u16string& text, int kind) {
  TSelectWithinContextW c{};
  SetFixedText16(c.text1, 81, text, 80);
  c.value = 1;
  c.flag492 = std::uint8_t(kind);
  return c;
}

using TOp =
    std::function<std::int64_t(TTextTagHandler& h, void* text, std::uint16_t* types, std::int64_t n, bool wide)>;

struct Case {
  const char* what;
  std::u16string text;
  std::function<void(TTextTagHandler&)> setup;
  TOp op;
  std::int64_t result;
  std::u16string after;                                      // the text afterwards
  std::vector<std::pair<std::size_t, std::uint16_t>> types;  // type values expected at places
};

// The limit bounds the search for a tag's closing bracket. In "Stop. <abcdefgh" the tag never
// closes: with 100 the text ends first and the full stop counts, with 5 the limit comes first and
// it does not.
TOp SentenceEnds(std::int64_t max) {
  return [max](TTextTagHandler& h, void* t, std::uint16_t* ty, std::int64_t n, bool wide) {
    return std::int64_t(h.AutoMarkSentenceEnds(t, ty, n, max, wide));
  };
}

// Hits per marker, shared by the marker cases. Markers() does not clear it, so the expected totals
// hold only if CheckBufferForTextMarkerTags starts from zero on each call.
std::array<std::int32_t, 8> g_found;

TOp Markers() {
  return [](TTextTagHandler& h, void* t, std::uint16_t* ty, std::int64_t n, bool) {
    h.ArrayOfTextMarkersFoundPtr = &g_found;
    h.CheckBufferForTextMarkerTags(t, ty, n, 100);
    std::int64_t total = 0;
    for (std::int32_t c : g_found) total += c;
    return total;
  };
}

TOp Markup(TTagHandleOperation op) {
  return [op](TTextTagHandler& h, void* t, std::uint16_t* ty, std::int64_t n, bool) {
    // With false no section starts are stored and ordinary tags are looked at too. The 0 is the
    // offset added to stored positions, n the number of characters to search.
    return std::int64_t(h.CheckBufferForTagFileMarkup(op, false, t, ty, 100, 0, n));
  };
}

const std::uint16_t kTaken = kTypeTaken;
const std::u16string kFifteenBlanks(15, u' ');

std::vector<Case> Cases() {
  auto none = [](TTextTagHandler&) {};
  return {
      {"full stop, blank, lower case",
       u"It ends. then more",
       none,
       SentenceEnds(100),
       0,
       u"It ends. then more",
       {{7, 0x200 | kPunct}}},
      {"full stop, blank, capital",
       u"It ends. Then more",
       none,
       SentenceEnds(100),
       1,
       u"It ends. Then more",
       {{7, kTypeAutoSentenceEnd}}},
      {"full stop between digits", u"Pi is 3.14 or so", none, SentenceEnds(100), 0, u"Pi is 3.14 or so", {}},
      {"full stop at the very end", u"The end.", none, SentenceEnds(100), 1, u"The end.", {{7, kTypeAutoSentenceEnd}}},
      {"a tag's letters are passed over", u"Go! <Tag>and on", none, SentenceEnds(100), 0, u"Go! <Tag>and on", {}},
      {"unclosed tag within the limit", u"Stop. <abcdefgh", none, SentenceEnds(100), 1, u"Stop. <abcdefgh", {}},
      {"unclosed tag past the limit", u"Stop. <abcdefgh", none, SentenceEnds(5), 0, u"Stop. <abcdefgh", {}},
      {"question and exclamation",
       u"Why? Now! Yes",
       none,
       SentenceEnds(100),
       2,
       u"Why? Now! Yes",
       {{3, kTypeAutoSentenceEnd}, {8, kTypeAutoSentenceEnd}}},
      {"wildcard marker at every occurrence",
       u"<s n=1>A <s n=x> <s n=22>B",
       [](TTextTagHandler& h) {
         // The # stands for digits, so n=1 and n=22 match and n=x does not. A hit writes
         // kTypeMarkerHit + 14 + the marker's index on its first character and plain
         // kTypeMarkerHit on its last: for marker 0, places 0 and 6 of the first hit.
         UseSettings(h, [](TTextsett_rec32& ts) { SetFixedText16(ts.markers[0].text, 100, u"<s n=#>", 100); });
       },
       Markers(),
       2,
       u"<s n=1>A <s n=x> <s n=22>B",
       {{0, kTypeMarkerHit + 14},
        {6, kTypeMarkerHit},
        {7, CharTypeC1(u'A')},
        {9, CharTypeC1(u'<')},
        {17, kTypeMarkerHit + 14},
        {24, kTypeMarkerHit}}},
      {"plain marker",
       u"<p>a<p>b",
       [](TTextTagHandler& h) {
         UseSettings(h, [](TTextsett_rec32& ts) { SetFixedText16(ts.markers[2].text, 100, u"<p>", 100); });
       },
       Markers(),
       2,
       u"<p>a<p>b",
       {{0, kTypeMarkerHit + 16}, {2, kTypeMarkerHit}, {4, kTypeMarkerHit + 16}}},
      {"automatic sentence ends as marker 15",
       u"One. Two",
       [](TTextTagHandler& h) { UseSettings(h, [](TTextsett_rec32& ts) { ts.markers[1].automatic = 1; }); },
       Markers(),
       1,
       u"One. Two",
       {{3, kTypeAutoSentenceEnd}}},
      {"exclude section blanked in text and types",
       u"a<note>x y</note>b",
       [](TTextTagHandler& h) { AddExcludeTag(h, u"<note>*</note>"); },
       Markup(ttho_exclude),
       0,
       u"a" + std::u16string(16, u' ') + u"b",
       {{0, CharTypeC1(u'a')}, {1, kTaken}, {16, kTaken}, {17, CharTypeC1(u'b')}}},
      {"exclude tag without its closing part",
       u"a<note>x",
       [](TTextTagHandler& h) { AddExcludeTag(h, u"<note>*</note>"); },
       Markup(ttho_exclude),
       0,
       u"a<note>x",
       {{1, CharTypeC1(u'<')}}},
      {"keep tags marked with their index",
       u"x<b>y<i>z",
       [](TTextTagHandler& h) {
         AddKeepTag(h, Tag(u"<b>"));
         AddKeepTag(h, Tag(u"<i>"));
       },
       Markup(ttho_keep),
       0,
       u"x<b>y<i>z",
       {{0, CharTypeC1(u'x')}, {1, 0x801}, {3, 0x801}, {5, 0x802}, {7, 0x802}, {8, CharTypeC1(u'z')}}},
      {"entities, one right after another",
       u"``&amp;",
       [](TTextTagHandler& h) {
         // Each entity's character replaces its long form and the text behind moves up. Seven
         // characters become three here, and four blanks with taken types fill the tail, so the
         // buffer keeps its length.
         h.ArrayOfTranslationTagfileTags = {{u'\u2018', CharTypeC1(u'\u2018'), u"`"},
                                            {u'&', CharTypeC1(u'&'), u"&amp;"}};
       },
       [](TTextTagHandler& h, void* t, std::uint16_t* ty, std::int64_t n, bool) {
         return std::int64_t(h.CheckBufferForTranslationTags(t, ty, n));
       },
       3,
       u"\u2018\u2018&    ",
       {{0, CharTypeC1(u'\u2018')}, {1, CharTypeC1(u'\u2018')}, {2, CharTypeC1(u'&')}, {3, kTaken}}},
      {"select-within, no context found: all cut",
       u"no body here",
       [](TTextTagHandler& h) {
         UseSettings(h, nullptr, {{1, Context(u"<body>", 0)}, {2, Context(u"</body>", 0)}});
       },
       [](TTextTagHandler& h, void* t, std::uint16_t* ty, std::int64_t n, bool) {
         // The result is 1 if something was cut and 0 if not; it does not count the cuts, as the
         // case with two line starts also gives 1.
         return std::int64_t(h.HandleOnlyPartsOfText(t, ty, n));
       },
       1,
       std::u16string(12, u' '),
       {{0, kTaken}, {11, kTaken}}},
      {"select-within, a cutting pair in use: nothing cut",
       u"no body here",
       [](TTextTagHandler& h) {
         UseSettings(h, nullptr, {{1, Context(u"<body>", 2)}, {2, Context(u"</body>", 2)}});
       },
       [](TTextTagHandler& h, void* t, std::uint16_t* ty, std::int64_t n, bool) {
         return std::int64_t(h.HandleOnlyPartsOfText(t, ty, n));
       },
       0,
       u"no body here",
       {}},
      {"select-within keeps what lies between",
       u"ab<body>cd</body>ef",
       [](TTextTagHandler& h) {
         // The kept part runs from the first character of the opening context up to the closing
         // one. Places 0 and 1 go, and so do the nine characters from place 10 on, the closing
         // context included.
         UseSettings(h, nullptr, {{1, Context(u"<body>", 0)}, {2, Context(u"</body>", 0)}});
       },
       [](TTextTagHandler& h, void* t, std::uint16_t* ty, std::int64_t n, bool) {
         return std::int64_t(h.HandleOnlyPartsOfText(t, ty, n));
       },
       1,
       u"  <body>cd         ",
       {{2, CharTypeC1(u'<')}, {10, kTaken}}},
      {"select-within cuts what lies between",
       u"ab<x>cd<y>ef",
       [](TTextTagHandler& h) {
         // Here the cut starts with the opening context and stops before the closing one: five
         // blanks for <x>cd, while <y> and what follows remain.
         UseSettings(h, nullptr, {{1, Context(u"<x>", 2)}, {2, Context(u"<y>", 2)}});
       },
       [](TTextTagHandler& h, void* t, std::uint16_t* ty, std::int64_t n, bool) {
         return std::int64_t(h.HandleOnlyPartsOfText(t, ty, n));
       },
       1,
       u"ab     <y>ef",
       {}},
      {"line starts cut up to a tab",
       u"12\tone\n7\ttwo",
       [](TTextTagHandler& h) { UseSettings(h, nullptr, {}, -2); },
       [](TTextTagHandler& h, void* t, std::uint16_t* ty, std::int64_t n, bool) {
         // With cut_line_starts at -2 each line is blanked through its tab: three blanks for 12
         // and the tab, two for 7 and the tab. The line break stays.
         return std::int64_t(h.HandleOnlyPartsOfText(t, ty, n));
       },
       1,
       u"   one\n  two",
       {}},
      {"numbers removed, the first word too",
       u"ab1 cd 23x e4",
       none,
       [](TTextTagHandler&, void*, std::uint16_t* ty, std::int64_t n, bool) {
         // Works on the types alone and leaves the text as it is. A word with a digit at any place
         // has its types set to zero: ab1, 23x and e4, hence 3.
         return std::int64_t(TTextTagHandler::RemoveNumbers(ty, n));
       },
       3,
       u"ab1 cd 23x e4",
       {{0, 0}, {2, 0}, {3, CharTypeC1(u' ')}, {4, CharTypeC1(u'c')}, {7, 0}, {9, 0}, {11, 0}, {12, 0}}},
      {"unwanted tags marked",
       u"a<<i>b",
       none,
       [](TTextTagHandler& h, void* t, std::uint16_t* ty, std::int64_t n, bool w) {
         // The first < meets another < before any >, so it is left alone. The inner pair becomes
         // \x19 and \x18 with taken types, a form that Above32PointerToWide turns back into < and
         // >.
         h.MarkUnwantedTags(u'<', u'>', t, ty, n, w, 100);
         return std::int64_t(0);
       },
       0,
       u"a<\x19i\x18"
       u"b",
       {{1, CharTypeC1(u'<')}, {2, kTaken}, {4, kTaken}}},
      {"unwanted tags blanked",
       u"a<i>b<",
       none,
       [](TTextTagHandler& h, void* t, std::uint16_t* ty, std::int64_t n, bool w) {
         h.BlankUnwantedTags(u'<', u'>', t, ty, n, w, 100);
         return std::int64_t(0);
       },
       0,
       u"a   b<",
       {{1, kTaken}, {3, kTaken}, {5, CharTypeC1(u'<')}}},
      {"mid-word punctuation",
       u"don't 'x y-z.",
       none,
       [](TTextTagHandler&, void* t, std::uint16_t* ty, std::int64_t n, bool w) {
         // Punctuation is blanked only between two letters, as in don't and y-z. The quote after a
         // blank and the full stop at the end stay.
         TTextTagHandler::BlankOutMidWordPunctuation(t, ty, kPunct, kAlpha, n, w);
         return std::int64_t(0);
       },
       0,
       u"don t 'x y z.",
       {}},
      {"unwanted characters, taken ones left",
       u"a,b;c",
       none,
       [](TTextTagHandler&, void* t, std::uint16_t* ty, std::int64_t n, bool w) {
         ty[3] |= kTypeTaken;
         TTextTagHandler::BlankOutUnwantedsTest(t, ty, kPunct, n, w);
         return std::int64_t(0);
       },
       0,
       u"a b;c",
       {}},
      {"unwanted values replaced outside the hit",
       u"-a-b-",
       none,
       [](TTextTagHandler&, void* t, std::uint16_t* ty, std::int64_t n, bool w) {
         // The value to replace is given as the type of the hyphen at place 0. The 1 and the 3
         // fence off places 1 to 3, so the hyphen at place 2 survives and those at 0 and 4 become
         // underscores.
         TTextTagHandler::BlankOutUnwanteds(1, t, ty, ty[0], u'_', 3, n, w);
         return std::int64_t(0);
       },
       0,
       u"_a-b_",
       {}},
      {"unwanted values shrunk out",
       u"a-b",
       none,
       [](TTextTagHandler&, void* t, std::uint16_t* ty, std::int64_t n, bool w) {
         return TTextTagHandler::ShrinkOutUnwanteds(t, ty, ty[1], n, w);
       },
       2,
       u"ab",
       {}},
  };
}

}  // namespace

TEST(TextBufferCleaning, SameResultsOnEightBitAndUtf16Buffers) {
  for (const Case& c : Cases()) {
    for (bool wide : {false, true}) {
      Buffers b(c.text);
      TTextTagHandler h(0x0409, 1252);
      // Must match the buffer: the text goes in as an untyped pointer, and the marker, markup and
      // select-within calls get no wide argument, so the flag is what tells them the character
      // size.
      h.fUse_Unicode = wide;
      c.setup(h);
      void* text = wide ? static_cast<void*>(b.wide.data()) : static_cast<void*>(b.narrow.data());
      std::uint16_t* types = wide ? b.wide_types.data() : b.narrow_types.data();
      const std::int64_t n = std::int64_t(c.text.size());
      const std::string where = std::string(c.what) + (wide ? " (UTF-16)" : " (8-bit)");
      EXPECT_EQ(c.op(h, text, types, n, wide), c.result) << where;
      std::u16string after = wide ? b.wide : AnsiToUtf16(b.narrow, 1252);
      // Only the expected length is compared, because a shrunk text leaves old characters behind
      // it: "a-b" becomes "ab" and the third place is ignored. The min keeps a shorter text from
      // being padded with zeros.
      after.resize(std::min(after.size(), c.after.size()));
      EXPECT_EQ(Utf16ToUtf8(after), Utf16ToUtf8(c.after)) << where;
      for (const auto& [at, value] : c.types) EXPECT_EQ(types[at], value) << where << " at " << at;
    }
  }
}

// UTF-16 only, as the ideographs have no form in 1252. The ideographic full stop at place 2 counts
// although a capital follows without a blank, and the full-width question mark at place 12 counts
// before an accented capital. The inverted question mark at place 8 does not.
TEST(TextBufferCleaning, SentenceEndsOfOtherScripts) {
  std::u16string text = u"\u65e5\u672c\u3002Next \u00bfQu\u00e9\uff1f \u00c9";
  Buffers b(text);
  TTextTagHandler h(0x0409, 1252);
  EXPECT_EQ(h.AutoMarkSentenceEnds(b.wide.data(), b.wide_types.data(), std::int64_t(text.size()), 100, true), 2);
  EXPECT_EQ(b.wide_types[2], kTypeAutoSentenceEnd);
  EXPECT_EQ(b.wide_types[12], kTypeAutoSentenceEnd);
}

TEST(TextBufferCleaning, SectionStartsAndTheTagFoundHandler) {
  for (bool wide : {false, true}) {
    Buffers b(u"ab<sec>cd<b>e<sec>");
    TTextTagHandler h(0x0409, 1252);
    h.fUse_Unicode = wide;
    AddKeepTag(h, Tag(u"<b>"));
    AddKeepTag(h, Tag(u"<sec>", u"section"));
    TBufSectionStartsList starts;
    h.BufsSectionStarts = &starts;
    h.FileBytePos = 1000;
    void* text = wide ? static_cast<void*>(b.wide.data()) : static_cast<void*>(b.narrow.data());
    std::uint16_t* types = wide ? b.wide_types.data() : b.narrow_types.data();
    // The 3 is added to each stored position but not to the places in types. The second <sec>
    // stands at place 13, so its start is 1000 + 16 = 1016 in 8-bit and 1000 + 2 * 16 = 1032 in
    // UTF-16.
    h.CheckBufferForTagFileMarkup(ttho_keep, true, text, types, 100, 3, 18);
    ASSERT_EQ(starts.Count(), 2);
    EXPECT_EQ(starts.items[0].text, u"<sec>");
    EXPECT_EQ(starts.items[0].byte_position, wide ? 1000 + 2 * (2 + 3) : 1000 + 2 + 3);
    EXPECT_EQ(starts.items[1].byte_position, wide ? 1000 + 2 * (13 + 3) : 1000 + 13 + 3);
    EXPECT_EQ(types[9], CharTypeC1(u'<'));  // only section and media tags while storing
    EXPECT_EQ(types[2], 0x802);

    // The handler decides how much of each tag is marked; below 1 leaves the tag alone.
    Buffers again(u"x<b>y<b>z");
    text = wide ? static_cast<void*>(again.wide.data()) : static_cast<void*>(again.narrow.data());
    types = wide ? again.wide_types.data() : again.narrow_types.data();
    int asked = 0;
    // The return value is the number of characters to mark. At place 1 it is 1, so the < gets
    // 0x801 and the b keeps its type; at place 5 it is 0 and the tag stays unmarked.
    h.fTagFoundHandler = [&](std::uint16_t*, void*, const TextTagRec& tag, bool in_Unicode, std::int64_t length,
                             std::int64_t position) -> std::int64_t {
      EXPECT_EQ(tag.compare_stringW, u"<b>");
      EXPECT_EQ(in_Unicode, wide);
      EXPECT_EQ(length, 3);
      ++asked;
      return position == 1 ? 1 : 0;
    };
    h.CheckBufferForTagFileMarkup(ttho_keep, false, text, types, 100, 0, 9);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(types[1], 0x801);
    EXPECT_EQ(types[2], CharTypeC1(u'b'));
    EXPECT_EQ(types[5], CharTypeC1(u'<'));
  }
}

// The limit is enforced when a buffer is searched, not when tags are added, so the loop can enter
// one tag too many, indices 0 to kMaxKeepTagMarks.
TEST(TextBufferCleaning, MoreKeepTagsThanTypeValuesAreRefused) {
  TTextTagHandler h(0x0409, 1252);
  for (int i = 0; i <= kMaxKeepTagMarks; ++i) AddKeepTag(h, Tag(u"<t" + Utf8ToUtf16(std::to_string(i)) + u">"));
  Buffers b(u"<t1>");
  EXPECT_THROW(h.CheckBufferForTagFileMarkup(ttho_keep, false, b.narrow.data(), b.narrow_types.data(), 100, 0, 4),
               ETagHandlingError);
  h.ArrayOfTagfileTags.pop_back();  // the most there is room for
  // The tag must leave both lists, the array and the one PrepareTextTag entered it in, or the two
  // would no longer hold the same tags.
  h.FirstArrayOfTags[ttho_keep].pop_back();
  h.CheckBufferForTagFileMarkup(ttho_keep, false, b.narrow.data(), b.narrow_types.data(), 100, 0, 4);
  EXPECT_EQ(b.narrow_types[0], 0x802);
  // The last index still carries the taken bit and stays clear of the marker values.
  EXPECT_EQ((0x801 + kMaxKeepTagMarks - 1) & 0xF800, 0x800);
}

TEST(TextBufferCleaning, DisplayHelpers) {
  TTextTagHandler h(0x0409, 1252);
  AddKeepTag(h, Tag(u"<b>"));
  AddKeepTag(h, Tag(u"<font color=red>", u"red text"));
  TTagDisplayRec d = h.TagToDisplay(0, true);
  EXPECT_EQ(d.text, u"<b>");  // one word, no description: the tag itself
  EXPECT_EQ(d.length, 3);
  EXPECT_EQ(d.foreground, 0x0000FFu);
  EXPECT_EQ(d.background, 0x00FFFFu);
  // With true the description stands in for the tag, in angle brackets; with false the part after
  // the first word is shown. An index past the end gives an empty text.
  EXPECT_EQ(h.TagToDisplay(1, true).text, u"<red text>");
  EXPECT_EQ(h.TagToDisplay(1, false).text, u"color=red>");
  EXPECT_TRUE(h.TagToDisplay(2, true).text.empty());
  EXPECT_EQ(h.TagfileTagsAsStoredArray().size(), 2u);
  EXPECT_EQ(h.TagfileTagsAsStoredArray()[1].tag, u"<font color=red>");
  // The \x19 and \x18 become brackets again and the \x01 is dropped, so five characters give four.
  const std::u16string marked = u"\x19p\x18\x01x";
  EXPECT_EQ(TTextTagHandler::Above32PointerToWide(marked.data(), 5), u"<p>x");
  // The literal is split because a hex escape takes in every hex digit after it, and b is one.
  EXPECT_EQ(h.Above32PointerToWide("\x19"
                                   "b\x18",
                                   3),
            u"<b>");
  std::array<std::int32_t, 8> found{1, 2, 3, 4, 5, 6, 7, 8};
  h.ArrayOfTextMarkersFoundPtr = &found;
  h.ClearArrayOfTagsPresent();
  EXPECT_EQ(found, (std::array<std::int32_t, 8>{}));
}

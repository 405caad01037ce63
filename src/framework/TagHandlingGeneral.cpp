/*
 * Turns the shared settings and the tag lists read from swap files into records that a scanner can
 * compare quickly. A refresh runs through ReCheckTagHandlerFromDuvovar: given a handler, it
 * reloads the text markers and select-within contexts every time, but reloads or clears a tag list
 * only when that list's modified flag is set. Keep and exclude tags go one by one through
 * PrepareTextTag, which cuts them at the first wildcard code and enters their index in
 * FirstArrayOfTags. Those indexes point into the tag array filled by the same load, so the two
 * must be rebuilt together.
 */
#include "framework/TagHandlingGeneral.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "platform/tarnbuf.h"
#include "platform/vx_log.h"

namespace vx {

namespace {

struct WildcardCode {
  char16_t wildcard;
  char16_t code;
};
// The five user wildcards and their codes.
constexpr WildcardCode kTagWildcardsConverters[5] = {{u'#', 27}, {u'?', 28}, {u'*', 29}, {u'^', 30}, {u'~', 26}};

// Callers pass 1 as the start, so a tag that itself begins with "</" is not taken for its own
// closing part.
std::size_t find_from(const std::u16string& s, const std::u16string& what, std::size_t from) {
  return s.size() > from ? s.find(what, from) : std::u16string::npos;
}

void add_once(std::u16string& set, char16_t c) {
  if (set.find(c) == std::u16string::npos) set.push_back(c);
}

// Cuts twice, because in a multi-byte code page 80 characters can become more than 80 bytes. Byte
// 81 stays zero, so the field is always terminated.
void copy_ansi(char (&field)[81], const char16_t* text, std::uint16_t cp) {
  std::u16string t = FixedText16(text, 81);
  if (t.size() > 80) t.resize(80);
  std::string a = Utf16ToAnsi(t, cp);
  if (a.size() > 80) a.resize(80);
  std::memset(field, 0, sizeof field);
  std::memcpy(field, a.data(), a.size());
}

}  // namespace

bool IsTagWildcardCode(char16_t c) {
  for (const auto& w : kTagWildcardsConverters)
    if (w.code == c) return true;
  return false;
}

// Swaps one character for one code, so the length and every position found before the conversion
// still hold after it.
std::u16string TagWildcardConverted(const std::u16string& s) {
  std::u16string r = s;
  for (auto& c : r)
    for (const auto& w : kTagWildcardsConverters)
      if (c == w.wildcard) {
        c = w.code;
        break;
      }
  return r;
}

TTextTagHandler::TTextTagHandler(TLCID anLCID, std::uint16_t aCodepage)
    : TTagsToKeepList(anLCID, aCodepage), FExcludeTagList(anLCID, aCodepage) {
  TTextsett_rec32 ts = GetTextSettings();
  fUnwantedTags = ts.unwanted_tags;
  fUse_Unicode = false;
  // The keep sets start empty and grow from the loaded tags, while the exclude sets hold the angle
  // brackets from the start.
  ftag_starter_chars[ttho_keep].clear();
  ftag_ender_chars[ttho_keep].clear();
  ftag_starter_chars[ttho_exclude] = u"<";
  ftag_ender_chars[ttho_exclude] = u">";
}

TTextTagHandler::~TTextTagHandler() = default;

void TTextTagHandler::ReCheckTagHandlerFromDuvovar(TTextTagHandler* handler, TTagsToTranslateList* entities) {
  std::string log = GetTheLogFilename();
  SetLogFilename(log);
  std::error_code ec;
  // Set before the null check, so a call without a handler still refreshes it. The log file must
  // already exist on disk for this to become true.
  global_keeping_log = GetLogging() && !log.empty() && std::filesystem::exists(log, ec);
  if (!handler) return;
  handler->LoadCurrentTextMarkers();
  if (GetTagsExcludeModified()) {
    if (GetTagsExcludeWanted() < 1) handler->ClearExcludeTags();
    else handler->LoadExcludeTagListFromSwapFile();
  }
  if (GetTagModified()) {
    if (GetTagsWanted() < 1) handler->ClearKeepTags();
    else handler->LoadFromSwapFile();
    // Must follow the load, which rebuilds the compare strings from the tags as stored and would
    // undo an earlier switch.
    if (handler->UsesInternalTagBrackets()) handler->SwitchToInternalTagBrackets();
  }
  if (GetTagTranslateModified()) {
    if (GetTagsTranslateWanted() < 1) handler->ClearTranslationTags(entities);
    else handler->LoadTranslationTagsFromSwapFile(entities);
  }
}

void TTextTagHandler::ClearKeepTags() {
  Clear();
  ArrayOfTagfileTags.clear();
  FirstArrayOfTags[ttho_keep].clear();
  HasMediaTags = false;
  HasSectionTags = false;
}

void TTextTagHandler::ClearExcludeTags() {
  FExcludeTagList.Clear();
  ArrayOfTagFileExcludeTags.clear();
  FirstArrayOfTags[ttho_exclude].clear();
}

void TTextTagHandler::ClearTranslationTags(TTagsToTranslateList* entities) {
  // The handler's own copy is emptied even when no list is passed.
  if (entities) entities->Clear();
  ArrayOfTranslationTagfileTags.clear();
}

void TTextTagHandler::ClearTextSelectingWithin() {
  HandlingOnlyPartsOfText = false;
  ftext_select_within_contextsW.fill(TSelectWithinContextW{});
  ftext_select_within_contextsA.fill(TSelectWithinContextA{});
}

void TTextTagHandler::StoreSelectWithinContext(int n, const TSelectWithinContextW& ctx) {
  if (n < 1 || n > 28) return;
  ftext_select_within_contextsW[std::size_t(n - 1)] = ctx;
  // A context without a first text gets no 8-bit form; its slot keeps what it held, which is blank
  // after the clearing in LoadCurrentTextMarkers.
  if (ctx.text1[0] == 0) return;
  TSelectWithinContextA& a = ftext_select_within_contextsA[std::size_t(n - 1)];
  a = TSelectWithinContextA{};
  copy_ansi(a.text1, ctx.text1, fCodepage);
  copy_ansi(a.text2, ctx.text2, fCodepage);
  copy_ansi(a.text3, ctx.text3, fCodepage);
  a.value = ctx.value;
  a.flag248 = ctx.flag492;
  a.second_is_pattern = ctx.second_is_pattern;
}

void TTextTagHandler::LoadCurrentTextMarkers() {
  ClearTextSelectingWithin();
  fUnwantedTags = GetTextSettings().unwanted_tags;
  HandlingOnlyPartsOfText = GetTextSelectingWithin();
  if (HandlingOnlyPartsOfText)
    for (int c = 1; c <= 28; ++c) StoreSelectWithinContext(c, GetTextSelectWithinContext(c));
  // Resetting all eight records first lets the loop skip an empty marker and leave it blank, with
  // just its automatic switch taken over.
  ArrayOfTextMarkers = TTextMarkerTagArray{};
  for (int m = 14; m <= 21; ++m) {
    MyYieldProcess();
    TTextsett_rec32 ts = GetTextSettings();
    const TTextMarkerSetting& setting = ts.markers[m - 14];
    TextMarkerTagrec& mk = ArrayOfTextMarkers[std::size_t(m - 14)];
    mk.auto_process = setting.automatic != 0;
    std::u16string text = FixedText16(setting.text, 100);
    if (text.empty()) continue;
    mk.tag = TagWildcardConverted(text);
    if (mk.tag == u"auto") mk.auto_process = true;
    std::size_t first = std::u16string::npos, last = std::u16string::npos;
    // Finds the outermost wildcard codes. For "a#b*c" first is 1 and last is 3, giving position 2,
    // comparison length 1, a wildcard part of code 27, "b" and code 29, and the end "c".
    for (std::size_t k = 0; k < mk.tag.size(); ++k)
      if (IsTagWildcardCode(mk.tag[k])) {
        if (first == std::u16string::npos) first = k;
        last = k;
      }
    if (first != std::u16string::npos) {
      mk.tag_wildcard_pos = std::int32_t(first + 1);
      mk.tag_comparison_length = std::int32_t(first);
      mk.tag_wildcards = mk.tag.substr(first, last - first + 1);
      mk.tag_end = mk.tag.substr(last + 1);
    } else {
      mk.tag_wildcard_pos = 0;
      mk.tag_end.clear();
      mk.tag_comparison_length = std::int32_t(mk.tag.size());
    }
  }
}

// Splits a tag into a literal start to compare, a wildcard section and, for exclude tags, a
// closing part. The caller must have filled FromSwapFile, and i must be the record's index in its
// array.
void TTextTagHandler::PrepareTextTag(TTagHandleOperation op, TextTagRec& rec, int i) {
  rec.copy_of_tag = rec.FromSwapFile.tag;
  std::size_t n = rec.copy_of_tag.size();
  if (n == 0) return;
  // Taken before the tag is converted or shortened, so the closing character survives when the "*"
  // case below cuts it off.
  rec.switch_off_wchar = rec.copy_of_tag.back();
  if (op == ttho_exclude) {
    // With "<a>*</a>" the match is at 2 and the "*" at 3 is erased, leaving "<a></a>". The closing
    // part is then found at 3, so n is 3, "<a>" is compared and "</a>" becomes the rest.
    std::size_t p = find_from(rec.copy_of_tag, u">*</", 1);
    if (p != std::u16string::npos) {
      rec.delete_all_middle = true;
      rec.copy_of_tag.erase(p + 1, 1);
    } else {
      rec.delete_all_middle = find_from(rec.copy_of_tag, u"></", 1) != std::u16string::npos;
    }
    std::size_t q = find_from(rec.copy_of_tag, u"</", 1);
    if (q != std::u16string::npos) {
      n = q;  // the compared part ends before the closing part
      rec.compare_string_restW = rec.copy_of_tag.substr(q);
      rec.compare_string_restA = Utf16ToAnsi(rec.compare_string_restW, fCodepage);
    } else {
      n = rec.copy_of_tag.size();
    }
  }
  add_once(ftag_ender_chars[op], rec.switch_off_wchar);
  add_once(ftag_starter_chars[op], rec.copy_of_tag.front());
  if (op == ttho_keep) {
    rec.is_section_tag = rec.FromSwapFile.description == u"section";
    if (rec.FromSwapFile.isMediaTag) HasMediaTags = true;
    if (rec.is_section_tag) HasSectionTags = true;
  }
  rec.copy_of_tag = TagWildcardConverted(rec.copy_of_tag);
  auto enter = [this, op, i] { FirstArrayOfTags[op].push_back(i); };
  // Stops short of character n, so a wildcard in the last compared place does not split the tag.
  // Here k is 1-based, and any character below 32 counts as a wildcard code.
  for (std::size_t k = 1; k < n && k <= rec.copy_of_tag.size(); ++k) {
    MyYieldProcess();
    char16_t c = rec.copy_of_tag[k - 1];
    if (c >= 32) continue;
    rec.compare_stringW = rec.copy_of_tag.substr(0, k - 1);
    rec.tag_comparison_length = std::int32_t(k - 1);
    rec.has_tag_wildcards = true;
    // A "*" just before the last character needs no pattern matching: "<p*>" shrinks to "<p", and
    // switch_off_wchar still holds ">" to end it.
    if (c == 29 && n - k == 1) {
      rec.has_tag_wildcards = false;
      rec.copy_of_tag.resize(k - 1);
      break;
    }
    // Runs from the first wildcard up to, but without, the last compared character. For "<p n=#>"
    // n is 7 and k is 6, so "<p n=" is compared and the section is the single code 27.
    rec.wildcard_widestring_section = rec.copy_of_tag.substr(k - 1, n - k);
    rec.compare_stringA = Utf16ToAnsi(rec.compare_stringW, fCodepage);
    enter();
    return;
  }
  // Reached by tags without a wildcard in range and by those just shortened; the minimum matters
  // for the latter, whose text is now shorter than n.
  rec.compare_stringW = rec.copy_of_tag.substr(0, std::min(n, rec.copy_of_tag.size()));
  rec.tag_comparison_length = std::int32_t(rec.compare_stringW.size());
  rec.compare_stringA = Utf16ToAnsi(rec.compare_stringW, fCodepage);
  enter();
}

void TTextTagHandler::LoadFromSwapFile() {
  // Reset here because PrepareTextTag only ever turns these flags on.
  HasSectionTags = false;
  HasMediaTags = false;
  LoadFromTempFile();
  ArrayOfTagfileTags.assign(std::size_t(Count()), TextTagRec{});
  FirstArrayOfTags[ttho_keep].clear();
  for (int i = 0; i < Count(); ++i) {
    MyYieldProcess();
    TextTagRec& r = ArrayOfTagfileTags[std::size_t(i)];
    r.FromSwapFile = items[std::size_t(i)];
    PrepareTextTag(ttho_keep, r, i);
  }
}

void TTextTagHandler::LoadExcludeTagListFromSwapFile() {
  FExcludeTagList.LoadFromTempFile();
  ArrayOfTagFileExcludeTags.assign(std::size_t(FExcludeTagList.Count()), TextTagRec{});
  FirstArrayOfTags[ttho_exclude].clear();
  for (int i = 0; i < FExcludeTagList.Count(); ++i) {
    TextTagRec& r = ArrayOfTagFileExcludeTags[std::size_t(i)];
    r.FromSwapFile = FExcludeTagList.items[std::size_t(i)];
    PrepareTextTag(ttho_exclude, r, i);
  }
}

void TTextTagHandler::LoadTranslationTagsFromSwapFile(TTagsToTranslateList* AList) {
  // Without a list the translation tags from the last load stay in place.
  if (!AList) return;
  AList->LoadFromTempFile();
  ArrayOfTranslationTagfileTags.clear();
  for (int i = 0; i < AList->Count(); ++i) {
    MyYieldProcess();
    ArrayOfTranslationTagfileTags.push_back(AList->items[std::size_t(i)]);
  }
}

// Works on prepared keep tags, so it has to run after they are loaded. "<p>" becomes 25, "p", 24,
// while a shortened "<p" changes only in front and relies on switch_off_wchar for its end.
void TTextTagHandler::SwitchToInternalTagBrackets() {
  ftag_starter_chars[ttho_keep] = std::u16string(1, char16_t(25));
  ftag_ender_chars[ttho_keep] = std::u16string(1, char16_t(24));
  for (auto& r : ArrayOfTagfileTags) {
    if (!r.compare_stringW.empty()) {
      r.compare_stringW.front() = 25;
      if (r.compare_stringW.back() == u'>') r.compare_stringW.back() = 24;
      // The 8-bit string is derived again so that both forms carry the same brackets.
      r.compare_stringA = Utf16ToAnsi(r.compare_stringW, fCodepage);
    }
    r.switch_off_wchar = 24;
  }
}

}  // namespace vx

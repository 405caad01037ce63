/*
 * The languages live as separately owned records in one list, and this code carries them to and
 * from the text of the languages file. Loading goes from bytes to lines to ParseLanguages, which
 * opens a record at each bracketed line and passes recognised key lines to TakeValue, then sorts
 * and looks up the main language. Saving walks the records in list order through SavedToText.
 * CurrentLangNum is a plain index into the list, so sorting, removing or changing a preference
 * must be followed by SetCurrentNumToPreferred.
 */
#include "shell/LinguasNoSistemaU.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <string>

#include "platform/vx_locale_compare.h"
#include "platform/vx_log.h"
#include "platform/vx_stream.h"
#include "platform/vx_strings.h"

namespace vx {

namespace {

// The order must stay that of TLangSaveStruct: FindKey casts the index found here to the enum, and
// SavedToText indexes the table by it. No key may be the beginning of another.
constexpr std::u16string_view kKeys[kLangSaveKeyCount] = {u"language name",
                                                          u"sort as in",
                                                          u"preference",
                                                          u"hyphen breaks word",
                                                          u"Windows codepage",
                                                          u"Dos codepage",
                                                          u"font name",
                                                          u"font character set",
                                                          u"font size",
                                                          u"extra ANSI symbols within a word",
                                                          u"allow extra symbols at start of word",
                                                          u"allow extra symbols at end of word"};

// Indexed by the preference value, 0 to 3. The texts are also what TakeValue compares with, so
// changing one makes existing files read as not installed.
constexpr std::u16string_view kPreferences[4] = {u"language not installed in system", u"available language",
                                                 u"alternative language", u"main language"};

// A languages file is a few kilobytes a language; anything this large is not one.
constexpr std::int64_t kLargestLanguagesFile = std::int64_t(16) << 20;

int compare_ignoring_case(std::u16string_view a, std::u16string_view b) {
  UErrorCode err = U_ZERO_ERROR;
  // Lengths are passed because a view need not end in a zero. Default case folding does not depend
  // on the user's locale, so lookup and sort order are the same on every system.
  return u_strCaseCompare(reinterpret_cast<const UChar*>(a.data()), int32_t(a.size()),
                          reinterpret_cast<const UChar*>(b.data()), int32_t(b.size()), U_FOLD_CASE_DEFAULT, &err);
}

bool same_text(std::u16string_view a, std::u16string_view b) { return compare_ignoring_case(a, b) == 0; }

// The words come from the resource strings, not from constants. is_yes compares with the same
// resource ignoring case, so the upper-case form written here reads back; any other text reads as
// no.
std::u16string yes_no(bool v) { return UpperCaseW(Utf8ToUtf16(ResStr(v ? "_VXYes" : "_VXNo")), kLCID_EnglishUS); }

bool is_yes(std::u16string_view value) { return same_text(value, Utf8ToUtf16(ResStr("_VXYes"))); }

std::u16string decimal(long long v) { return Utf8ToUtf16(std::to_string(v)); }

// An integer value that fits the field; the field keeps its value otherwise.
template <typename Field>
void take_integer(std::u16string_view value, Field& field) {
  std::int32_t v = 0;
  // For an unsigned field, Field(~Field(0)) is its largest value: with 8 bits that is 255, so
  // "255" is taken while "256" and "-1" leave the field alone. The test for v >= 0 comes first
  // because the cast would turn a negative number into a large positive one.
  if (TryStrToInt(value, v) && v >= 0 && std::uint32_t(v) <= std::uint32_t(Field(~Field(0)))) field = Field(v);
}

}  // namespace

// The remainder keeps a value outside the enum inside the table: 12 answers the text of key 0.
std::u16string_view LangSaveKeyText(TLangSaveStruct key) { return kKeys[key % kLangSaveKeyCount]; }

std::u16string_view LangPreferenceText(std::uint8_t pref) { return kPreferences[pref <= kLangMain ? pref : 0]; }

bool FindKey(std::u16string_view line, Tstruct_and_resposta& found) {
  for (int k = 0; k < kLangSaveKeyCount; ++k) {
    const std::u16string_view key = kKeys[k];
    if (line.substr(0, key.size()) != key) continue;
    std::u16string_view rest = line.substr(key.size());
    std::size_t eq = 0;
    while (eq < rest.size() && rest[eq] <= u' ') ++eq;
    // For "font size = 12" the rest is " = 12", eq stops at 1 and the value is " 12". A line with
    // nothing after the "=" is refused, so "font name=", as written for an empty font name, leaves
    // the new record's zeros, which mean the same. On failure found is not touched.
    if (eq == rest.size() || rest[eq] != u'=' || eq + 1 == rest.size()) continue;
    found.stru = TLangSaveStruct(k);
    found.resposta = std::u16string(rest.substr(eq + 1));
    return true;
  }
  return false;
}

// ---- TLinguaVendraHolder ---------------------------------------------------------------------

TLinguaVendraHolder::TLinguaVendraHolder() : data{} {}

bool TLinguaVendraHolder::SavedToText(std::vector<std::u16string>& f) const {
  auto line = [&f](TLangSaveStruct k, const std::u16string& value) {
    f.push_back(std::u16string(kKeys[k]) + u"=" + value);
  };
  const std::u16string name = Name();
  f.push_back(u"[" + name + u"]");
  line(lang_name, name);
  line(sort_as, decimal(data.sort_lcid));
  line(preference, std::u16string(LangPreferenceText(data.preference)));
  line(hyphen, yes_no(data.hyphen));
  line(win_cod, decimal(data.win_codepage));
  line(dos_code, decimal(data.dos_codepage));
  line(font_name, FixedText16(data.font.name, 101));
  line(char_set, decimal(data.font.charset));
  line(size, decimal(data.font.size));
  line(extraANSI, FixedText16(data.extra_ansi, 11));
  line(extra_start, yes_no(data.extra_start));
  line(extra_end, yes_no(data.extra_end));
  f.emplace_back();
  return true;
}

void TLinguaVendraHolder::TakeValue(const Tstruct_and_resposta& kv) {
  const std::u16string& v = kv.resposta;
  switch (kv.stru) {
    // 51 is the size that Name() reads the buffer with, and 50 the longest text to store; the two
    // places must change together.
    case lang_name: SetFixedText16(data.name, 51, v, 50); break;
    case sort_as: {
      std::int32_t lcid = 0;
      // Text that is not a number leaves both the locale and the name as they were.
      if (!TryStrToInt(v, lcid)) break;
      data.sort_lcid = std::uint32_t(lcid);
      // The system's name of that locale replaces a name that differs from it.
      std::u16string system_name = LanguageNameOfLCID(data.sort_lcid);
      // This relies on the file order: SavedToText writes "language name" before "sort as in", so
      // the system's name wins. A name line coming later would put the file's name back. A system
      // name of 51 or more units does not fit and is passed over.
      if (!system_name.empty() && system_name != Name() && system_name.size() < 51)
        SetFixedText16(data.name, 51, system_name, 50);
      break;
    }
    case preference:
      // Set first, so that a text matching none of the other three, whether unknown or in
      // different case, ends as not installed.
      data.preference = kLangNotInstalled;
      for (std::uint8_t p = kLangAvailable; p <= kLangMain; ++p)
        if (v == kPreferences[p]) data.preference = p;
      break;
    case hyphen: data.hyphen = is_yes(v); break;
    case extra_start: data.extra_start = is_yes(v); break;
    case extra_end: data.extra_end = is_yes(v); break;
    case win_cod: take_integer(v, data.win_codepage); break;
    case dos_code: take_integer(v, data.dos_codepage); break;
    case char_set: take_integer(v, data.font.charset); break;
    case size: take_integer(v, data.font.size); break;
    case font_name: SetFixedText16(data.font.name, 101, v, 100); break;
    case extraANSI: SetFixedText16(data.extra_ansi, 11, v, 10); break;
  }
}

// ---- TLinguaVendra ---------------------------------------------------------------------------

int TLinguaVendra::AddALanguage(const Tfixed_lang_details32& alang) {
  // The record goes to the end without sorting, and CurrentLangNum is not updated even when the
  // new language is a main one.
  items_.push_back(std::make_unique<TLinguaVendraHolder>(alang));
  return Count() - 1;
}

int TLinguaVendra::IndexOfLanguageName(std::u16string_view aname) const {
  for (int i = 0; i < Count(); ++i)
    if (same_text(items_[std::size_t(i)]->Name(), aname)) return i;
  return -1;
}

bool TLinguaVendra::RemoveALanguage(std::u16string_view aname) {
  const int i = IndexOfLanguageName(aname);
  if (i < 0) return false;
  items_.erase(items_.begin() + i);
  // Erasing shifts the later indices: with the main language at 3, removing language 1 moves it to
  // 2.
  SetCurrentNumToPreferred();
  // Still -1 here means that no main language remains. Language 0 is promoted whatever its
  // preference was, so a list that is not empty has a current language after a removal.
  if (CurrentLangNum < 0 && Count() > 0) {
    CurrentLangNum = 0;
    items_[0]->data.preference = kLangMain;
  }
  return true;
}

void TLinguaVendra::SetCurrentNumToPreferred() {
  CurrentLangNum = -1;
  for (int i = 0; i < Count(); ++i)
    if (items_[std::size_t(i)]->data.preference == kLangMain) {
      CurrentLangNum = i;
      return;
    }
}

void TLinguaVendra::SetLangPreference(std::u16string_view aname, std::uint8_t apreference) {
  const int i = IndexOfLanguageName(aname);
  if (i < 0) return;
  // Demoting comes before the assignment below. The named language may itself be demoted here, and
  // then gets kLangMain back.
  if (apreference == kLangMain)
    for (auto& l : items_)
      if (l->data.preference == kLangMain) l->data.preference = kLangAlternative;
  items_[std::size_t(i)]->data.preference = apreference;
  // Giving the only main language another preference leaves none, and CurrentLangNum becomes -1.
  // The list is not sorted again, so positions stay the same.
  SetCurrentNumToPreferred();
}

void TLinguaVendra::Clear() {
  CurrentLangNum = -1;
  items_.clear();
}

Tfixed_lang_details32 TLinguaVendra::Language(int i) const {
  return (i >= 0 && i < Count()) ? items_[std::size_t(i)]->data : Tfixed_lang_details32{};
}

void TLinguaVendra::SortLanguages() {
  // Higher preference values come first, so main (3) leads and not installed (0) ends the list.
  // Names that differ only in case compare equal and keep their earlier order.
  std::stable_sort(items_.begin(), items_.end(), [](const auto& a, const auto& b) {
    if (a->data.preference != b->data.preference) return a->data.preference > b->data.preference;
    return compare_ignoring_case(a->Name(), b->Name()) < 0;
  });
}

void TLinguaVendra::ParseLanguages(const std::vector<std::u16string>& lines) {
  // Stays null until the first bracketed line, so key lines before it are ignored. New records are
  // added to those already in the list; LoadedFromFile clears it beforehand.
  TLinguaVendraHolder* current = nullptr;
  for (const auto& raw : lines) {
    const std::u16string line = TrimBlanksW(raw);
    if (line.empty()) continue;
    if (line.front() == u'[' && line.back() == u']') {
      // The text in the brackets is not used: the name comes from the "language name" line. The
      // record starts zero-filled, which is what keys missing from the section keep.
      items_.push_back(std::make_unique<TLinguaVendraHolder>());
      // The pointer survives growth of items_, since the vector moves the owning pointers and not
      // the records.
      current = items_.back().get();
      continue;
    }
    Tstruct_and_resposta kv;
    if (current && FindKey(line, kv)) current->TakeValue(kv);
  }
  // Sorting changes the indices, so the main language is looked up only afterwards.
  SortLanguages();
  SetCurrentNumToPreferred();
}

bool TLinguaVendra::LoadedFromFile(const std::string& filename) {
  // The list is emptied before the file is opened, so it stays empty when opening, the size test
  // or decoding throws.
  Clear();
  TFileStream f(filename, fmOpenRead | fmShareDenyNone);
  const std::int64_t n = f.Size();
  if (n > kLargestLanguagesFile) throw EStreamError(filename + ": too large for a languages file");
  std::string bytes(std::size_t(n), '\0');
  f.ReadBuffer(bytes.data(), bytes.size());
  const std::u16string text = DecodeTextFileBytes(bytes, 1252, filename);
  std::vector<std::u16string> lines;
  std::size_t start = 0;
  // Also runs when start equals the size, so a text ending in a line break gives one last empty
  // line, which ParseLanguages skips.
  while (start <= text.size()) {
    std::size_t end = text.find_first_of(u"\r\n", start);
    if (end == std::u16string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    // CR LF counts as one break: in "a\r\nb" end moves from 1 to 2 and the next line starts at 3.
    // A lone CR or LF ends a line too.
    if (end + 1 < text.size() && text[end] == u'\r' && text[end + 1] == u'\n') ++end;
    start = end + 1;
  }
  ParseLanguages(lines);
  return true;
}

std::vector<std::u16string> TLinguaVendra::SaveAllToText() const {
  std::vector<std::u16string> f;
  for (const auto& l : items_) l->SavedToText(f);
  return f;
}

bool TLinguaVendra::SavedToFile(const std::string& filename) const {
  const std::vector<std::uint8_t> bytes = Utf16LETextFileBytes(SaveAllToText());
  try {
    WriteFileAtomically(filename, bytes.data(), bytes.size());
    return true;
  } catch (const EStreamError& e) {
    if (global_keeping_log) AddToLogFile(e.what());
    return false;
  }
}

// ---- the program-wide list -------------------------------------------------------------------

namespace {
// Owns the list behind ProgramLanguages. Creating it again or freeing it destroys the old list, so
// pointers obtained earlier must not be kept across either call.
std::unique_ptr<TLinguaVendra> g_languages;
}  // namespace

TLinguaVendra* ProgramLanguages() { return g_languages.get(); }
void CreateProgramLanguages() { g_languages = std::make_unique<TLinguaVendra>(); }
void FreeProgramLanguages() { g_languages.reset(); }

}  // namespace vx

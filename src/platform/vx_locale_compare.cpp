/*
 * Compares, orders, re-cases and decodes words by a numeric locale (TLCID) through ICU. A locale
 * number is first resolved in a fixed table to an ICU locale name and an ANSI code page; collators
 * and code pages opened from these are cached per thread, so the calls take no lock. ANSI words
 * are turned into UTF-16 first and then go through the same comparison as wide ones. Sorting a
 * whole list makes one collation key per word and compares bytes instead, and must give the same
 * order as the word-by-word comparison. The text-file functions at the end convert between file
 * bytes and UTF-16.
 */
#include "platform/vx_locale_compare.h"

#include <unicode/ucnv.h>
#include <unicode/ucol.h>
#include <unicode/uloc.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/vx_parts.h"
#include "platform/vx_stream.h"

namespace vx {

namespace {

struct LocaleEntry {
  TLCID lcid;
  const char* icu;
  // 0 where the table gives no ANSI page (hy_AM, hi_IN); CodePageOfLCID answers 1252 for these.
  std::uint16_t codepage;
};

// The locale numbers the text settings may hold, with their ICU locale and ANSI code page.
constexpr LocaleEntry kLocales[] = {
    {0x0401, "ar_SA", 1256},      {0x0402, "bg_BG", 1251},
    {0x0403, "ca_ES", 1252},      {0x0404, "zh_TW", 950},
    {0x0405, "cs_CZ", 1250},      {0x0406, "da_DK", 1252},
    {0x0407, "de_DE", 1252},      {0x0408, "el_GR", 1253},
    {0x0409, "en_US", 1252},      {0x040A, "es_ES@collation=traditional", 1252},
    {0x040B, "fi_FI", 1252},      {0x040C, "fr_FR", 1252},
    {0x040D, "he_IL", 1255},      {0x040E, "hu_HU", 1250},
    {0x040F, "is_IS", 1252},      {0x0410, "it_IT", 1252},
    {0x0411, "ja_JP", 932},       {0x0412, "ko_KR", 949},
    {0x0413, "nl_NL", 1252},      {0x0414, "nb_NO", 1252},
    {0x0415, "pl_PL", 1250},      {0x0416, "pt_BR", 1252},
    {0x0418, "ro_RO", 1250},      {0x0419, "ru_RU", 1251},
    {0x041A, "hr_HR", 1250},      {0x041B, "sk_SK", 1250},
    {0x041C, "sq_AL", 1250},      {0x041D, "sv_SE", 1252},
    {0x041E, "th_TH", 874},       {0x041F, "tr_TR", 1254},
    {0x0420, "ur_PK", 1256},      {0x0421, "id_ID", 1252},
    {0x0422, "uk_UA", 1251},      {0x0423, "be_BY", 1251},
    {0x0424, "sl_SI", 1250},      {0x0425, "et_EE", 1257},
    {0x0426, "lv_LV", 1257},      {0x0427, "lt_LT", 1257},
    {0x0429, "fa_IR", 1256},      {0x042A, "vi_VN", 1258},
    {0x042B, "hy_AM", 0},         {0x042D, "eu_ES", 1252},
    {0x042F, "mk_MK", 1251},      {0x0436, "af_ZA", 1252},
    {0x0437, "ka_GE", 0},         {0x0438, "fo_FO", 1252},
    {0x0439, "hi_IN", 0},         {0x043E, "ms_MY", 1252},
    {0x043F, "kk_KZ", 1251},      {0x0441, "sw_KE", 1252},
    {0x0443, "uz_UZ", 1254},      {0x0445, "bn_IN", 0},
    {0x0446, "pa_IN", 0},         {0x0447, "gu_IN", 0},
    {0x0449, "ta_IN", 0},         {0x044A, "te_IN", 0},
    {0x044B, "kn_IN", 0},         {0x044C, "ml_IN", 0},
    {0x044E, "mr_IN", 0},         {0x0452, "cy_GB", 1252},
    {0x0456, "gl_ES", 1252},      {0x0461, "ne_NP", 0},
    {0x0462, "fy_NL", 1252},      {0x046E, "lb_LU", 1252},
    {0x0481, "mi_NZ", 0},         {0x0804, "zh_CN", 936},
    {0x0807, "de_CH", 1252},      {0x0809, "en_GB", 1252},
    {0x080A, "es_MX", 1252},      {0x080C, "fr_BE", 1252},
    {0x0810, "it_CH", 1252},      {0x0813, "nl_BE", 1252},
    {0x0814, "nn_NO", 1252},      {0x0816, "pt_PT", 1252},
    {0x081A, "sr_Latn_RS", 1250}, {0x081D, "sv_FI", 1252},
    {0x083C, "ga_IE", 1252},      {0x0C04, "zh_HK", 950},
    {0x0C07, "de_AT", 1252},      {0x0C09, "en_AU", 1252},
    {0x0C0A, "es_ES", 1252},      {0x0C0C, "fr_CA", 1252},
    {0x0C1A, "sr_Cyrl_RS", 1251}, {0x1004, "zh_SG", 936},
    {0x1007, "de_LU", 1252},      {0x1009, "en_CA", 1252},
    {0x100C, "fr_CH", 1252},      {0x1404, "zh_MO", 950},
    {0x1409, "en_NZ", 1252},      {0x140C, "fr_LU", 1252},
    {0x1809, "en_IE", 1252},      {0x1C09, "en_ZA", 1252},
    {0x2C0A, "es_AR", 1252},      {0x4009, "en_IN", 1252},
};

const LocaleEntry* find_exact(TLCID lcid) {
  for (const auto& e : kLocales)
    if (e.lcid == lcid) return &e;
  return nullptr;
}

// The entry for a locale number: exact, else the first of the same primary language.
const LocaleEntry* find_entry(TLCID lcid) {
  // The mask drops bits above the low 16, so 0x10407 finds the entry of 0x0407.
  if (const LocaleEntry* e = find_exact(lcid & 0xFFFF)) return e;
  // The low ten bits are the primary language: 0x1407 is not in the table, gives 7, and ends at
  // 0x0407, de_DE. This makes the table's order matter: the first entry of a language stands for
  // its unlisted regions, so 0x100A gets the traditional Spanish collation of 0x040A.
  TLCID primary = lcid & 0x3FF;
  if (primary == 0) return nullptr;
  for (const auto& e : kLocales)
    if ((e.lcid & 0x3FF) == primary) return &e;
  return nullptr;
}

// ---- collators -------------------------------------------------------------------------------

struct CollatorCloser {
  void operator()(UCollator* c) const { ucol_close(c); }
};

// Answers null only when the root collator cannot be opened either; the callers test for that and
// fall back to code units or an empty key.
UCollator* open_collator(TLCID lcid) {
  const LocaleEntry* e = find_entry(lcid);
  UErrorCode err = U_ZERO_ERROR;
  // "" names ICU's root locale; a null name would mean the default locale of the machine, and the
  // order would then differ between computers.
  UCollator* c = ucol_open(e ? e->icu : "", &err);
  if (U_FAILURE(err) || !c) {
    // ICU functions return at once when handed a failing error code, so it must be cleared before
    // the second try.
    err = U_ZERO_ERROR;
    c = ucol_open("", &err);
  }
  return c;
}

// One cache per thread: collators are opened once and kept; the last one used is at hand.
struct CollatorCache {
  TLCID last_lcid = 0xFFFFFFFFu;
  // Not owned: it points at a collator held by `all`, which stays put when the map grows because
  // the map holds pointers.
  UCollator* last = nullptr;
  std::unordered_map<TLCID, std::unique_ptr<UCollator, CollatorCloser>> all;

  UCollator* get(TLCID lcid) {
    if (lcid == last_lcid) return last;
    auto it = all.find(lcid);
    // The key is the number as given, so two numbers that resolve to the same locale each get a
    // collator. A null from open_collator is kept too, and the opening is not tried again.
    if (it == all.end()) it = all.emplace(lcid, std::unique_ptr<UCollator, CollatorCloser>(open_collator(lcid))).first;
    last_lcid = lcid;
    last = it->second.get();
    return last;
  }
};

// The collator belongs to the calling thread and is closed when that thread ends; don't hand the
// pointer to another thread.
UCollator* collator_for(TLCID lcid) {
  thread_local CollatorCache cache;
  return cache.get(lcid);
}

int sign_of(UCollationResult r) { return r == UCOL_LESS ? -1 : r == UCOL_GREATER ? 1 : 0; }

// ---- code pages ------------------------------------------------------------------------------

struct ConverterCloser {
  void operator()(UConverter* c) const { ucnv_close(c); }
};

// A code page: a 256-entry table for single-byte pages, an ICU converter for the others.
struct CodePage {
  bool single_byte = false;
  // Filled for single-byte pages only. Decoding such a page reads this table, while encoding in
  // Utf16ToAnsi still needs conv, so both are kept.
  std::array<char16_t, 256> table{};
  std::unique_ptr<UConverter, ConverterCloser> conv;
};

std::uint16_t effective_codepage(std::uint16_t cp) { return cp == 0 ? 1252 : cp; }

// A page ICU does not know is opened as Windows-1252. If that fails as well, conv stays empty and
// the users of the page do their own simple conversion.
std::unique_ptr<CodePage> open_codepage(std::uint16_t cp) {
  auto page = std::make_unique<CodePage>();
  std::string name = "windows-" + std::to_string(cp);
  UErrorCode err = U_ZERO_ERROR;
  UConverter* c = ucnv_open(name.c_str(), &err);
  if (U_FAILURE(err) || !c) {
    err = U_ZERO_ERROR;
    c = ucnv_open("windows-1252", &err);
  }
  page->conv.reset(c);
  if (c && ucnv_getMaxCharSize(c) == 1) {
    page->single_byte = true;
    for (int b = 0; b < 256; ++b) {
      char in = char(b);
      UChar out[4];
      UErrorCode e2 = U_ZERO_ERROR;
      int32_t n = ucnv_toUChars(c, out, 4, &in, 1, &e2);
      // A byte that has no mapping, or does not give exactly one unit, becomes U+FFFD, so each
      // byte still yields one unit.
      page->table[std::size_t(b)] = (U_SUCCESS(e2) && n == 1) ? char16_t(out[0]) : char16_t(0xFFFD);
    }
    page->table[0] = 0;
  }
  return page;
}

// The reference stays valid until the thread ends, since pages are not removed from the map. 0 is
// turned into 1252 before the look-up, so both share one entry.
CodePage& codepage_for(std::uint16_t cp) {
  thread_local std::unordered_map<std::uint16_t, std::unique_ptr<CodePage>> pages;
  thread_local std::uint16_t last_cp = 0;
  thread_local CodePage* last = nullptr;
  cp = effective_codepage(cp);
  if (cp == last_cp && last) return *last;
  auto it = pages.find(cp);
  if (it == pages.end()) it = pages.emplace(cp, open_codepage(cp)).first;
  last_cp = cp;
  last = it->second.get();
  return *last;
}

// Converts into buf (growing it when needed); returns the number of UTF-16 units.
std::size_t ansi_into(CodePage& page, const char* s, std::size_t len, std::vector<char16_t>& buf) {
  // One unit per byte plus the terminating zero. The buffer is not shrunk, so old text may follow
  // the terminator: use the returned count or stop at the zero.
  if (page.single_byte) {
    if (buf.size() < len + 1) buf.resize(len + 1);
    for (std::size_t i = 0; i < len; ++i) buf[i] = page.table[static_cast<unsigned char>(s[i])];
    buf[len] = 0;
    return len;
  }
  if (!page.conv) {
    if (buf.size() < len + 1) buf.resize(len + 1);
    // Without a converter each byte becomes the code unit of the same value, 0xE9 giving U+00E9.
    for (std::size_t i = 0; i < len; ++i) buf[i] = static_cast<unsigned char>(s[i]);
    buf[len] = 0;
    return len;
  }
  if (buf.size() < 2 * len + 2) buf.resize(2 * len + 2);
  UErrorCode err = U_ZERO_ERROR;
  int32_t n =
      ucnv_toUChars(page.conv.get(), reinterpret_cast<UChar*>(buf.data()), int32_t(buf.size()), s, int32_t(len), &err);
  // A failed conversion gives an empty word, not a partial one.
  if (U_FAILURE(err) || n < 0) n = 0;
  buf[std::size_t(n)] = 0;
  return std::size_t(n);
}

// Orders by UTF-16 code units, not code points: U+1F600 starts with the surrogate 0xD83D and so
// comes before U+FF01. Both words must be non-null and zero-terminated.
int binary_compare(const char16_t* a, const char16_t* b) {
  while (*a && *a == *b) {
    ++a;
    ++b;
  }
  return *a < *b ? -1 : *a > *b ? 1 : 0;
}

}  // namespace

std::string IcuLocaleOfLCID(TLCID lcid) {
  const LocaleEntry* e = find_entry(lcid);
  return e ? e->icu : "";
}

// Stricter than the other look-ups: neither the mask nor the primary language is tried, so 0x1407
// is unknown here though it collates as German.
bool IsKnownLCID(TLCID lcid) { return find_exact(lcid) != nullptr; }

std::uint16_t CodePageOfLCID(TLCID lcid) {
  const LocaleEntry* e = find_entry(lcid);
  return (e && e->codepage) ? e->codepage : 1252;
}

// A null word equals an empty one and comes before any other.
int CompareWordsW(TLCID lcid, const char16_t* a, const char16_t* b) {
  if (a == b) return 0;
  if (!a) return (b && *b) ? -1 : 0;
  if (!b) return *a ? 1 : 0;
  UCollator* c = collator_for(lcid);
  int r =
      c ? sign_of(ucol_strcoll(c, reinterpret_cast<const UChar*>(a), -1, reinterpret_cast<const UChar*>(b), -1)) : 0;
  // Words the collator holds equal may still differ in their units: "é" as U+00E9 and as "e" plus
  // U+0301 collate equal, and the second comes first because 0x65 < 0xE9. So 0 means identical
  // text, which WordOrderW relies on to find duplicates.
  return r != 0 ? r : binary_compare(a, b);
}

// The lengths are passed on, so a zero unit inside a view does not end the word, unlike in the
// pointer version.
int CompareWordsW(TLCID lcid, std::u16string_view a, std::u16string_view b) {
  UCollator* c = collator_for(lcid);
  int r = c ? sign_of(ucol_strcoll(c, reinterpret_cast<const UChar*>(a.data()), int32_t(a.size()),
                                   reinterpret_cast<const UChar*>(b.data()), int32_t(b.size())))
            : 0;
  if (r != 0) return r;
  return a < b ? -1 : (b < a ? 1 : 0);
}

namespace {

// A word of WordOrderW: its key's first 8 bytes (big-endian, zero-padded), its key and number.
struct TKeyedWord {
  std::uint64_t prefix;
  // Points into the key buffer of the word's part, which must outlive the entry and must not grow
  // any more.
  const std::uint8_t* key;
  std::uint32_t len;
  std::uint32_t index;
};

// Packing the first byte highest makes an integer comparison agree with a byte comparison: the key
// 2A 2C gives 0x2A2C000000000000. A shorter key is padded with zeros, so equal prefixes prove
// nothing and the full keys must then be compared.
std::uint64_t key_prefix(const std::uint8_t* key, std::size_t len) {
  std::uint64_t p = 0;
  for (std::size_t k = 0; k < 8; ++k) p = (p << 8) | (k < len ? key[k] : 0);
  return p;
}

// The keys of words[first, last) into one buffer of the calling thread's collator, and the
// entries that point into it.
void key_words(TLCID lcid, const std::vector<const char16_t*>& words, std::size_t first, std::size_t last,
               std::vector<std::uint8_t>& keys, TKeyedWord* out) {
  // Offsets, not pointers, are noted while keys are appended, because a growing buffer moves. Key
  // i runs from start[i] to start[i + 1], counted from first.
  std::vector<std::size_t> start(last - first + 1, 0);
  keys.reserve((last - first) * 16);
  for (std::size_t i = first; i < last; ++i) {
    AppendCollationKeyW(lcid, words[i], keys);
    start[i - first + 1] = keys.size();
  }
  // Pointers are taken only now that the buffer has its final size.
  for (std::size_t i = first; i < last; ++i) {
    const std::uint8_t* key = keys.data() + start[i - first];
    const std::size_t len = start[i - first + 1] - start[i - first];
    out[i - first] = {key_prefix(key, len), key, std::uint32_t(len), std::uint32_t(i)};
  }
}

}  // namespace

// Answers the word numbers in sorted order; *distinct, when asked for, tells whether no two words
// are equal.
std::vector<std::size_t> WordOrderW(TLCID lcid, const std::vector<const char16_t*>& words, bool* distinct) {
  const std::size_t n = words.size();
  UCollator* c = collator_for(lcid);
  // Three cases go the slow way: no collator means no keys, the numbers in TKeyedWord hold 32
  // bits, and binary_compare would read through a null word.
  bool plain = c == nullptr || n > UINT32_MAX;
  for (const char16_t* w : words) plain = plain || w == nullptr;
  if (plain) {
    std::vector<std::size_t> order(n);
    for (std::size_t i = 0; i < n; ++i) order[i] = i;
    // CompareWordsW accepts nulls, so a null and an empty word count as equal here and make
    // *distinct False.
    const auto less = [&](std::size_t a, std::size_t b) { return CompareWordsW(lcid, words[a], words[b]) < 0; };
    std::stable_sort(order.begin(), order.end(), less);
    if (distinct)
      *distinct = std::adjacent_find(order.begin(), order.end(),
                                     [&](std::size_t a, std::size_t b) { return !less(a, b); }) == order.end();
    return order;
  }
  // The keys are made in parts (each thread with a collator of its own), compared as bytes,
  // and where they are equal the code units decide, then the words' places: the order of one
  // stable sort under CompareWordsW.
  const std::size_t parts = PartsFor(n, 8192);
  // One buffer per part, so threads do not append to the same vector. They live until the function
  // returns, as the entries point into them.
  std::vector<std::vector<std::uint8_t>> keys(parts);
  std::vector<TKeyedWord> entries(n);
  RunInParts(parts, [&](std::size_t p) {
    // The bounds meet without gap or overlap: 10 words in 3 parts give 0-3, 3-6 and 6-10. Each
    // part writes only its own stretch of entries.
    const std::size_t first = n * p / parts, last = n * (p + 1) / parts;
    key_words(lcid, words, first, last, keys[p], entries.data() + first);
  });
  const auto compare = [&](const TKeyedWord& a, const TKeyedWord& b) {
    if (a.prefix != b.prefix) return a.prefix < b.prefix ? -1 : 1;
    const int r = CompareCollationKeys(a.key, a.len, b.key, b.len);
    return r != 0 ? r : binary_compare(words[a.index], words[b.index]);
  };
  std::sort(entries.begin(), entries.end(), [&](const TKeyedWord& a, const TKeyedWord& b) {
    const int r = compare(a, b);
    // std::sort is not stable; the word's number as last criterion keeps equal words in their
    // incoming order.
    return r != 0 ? r < 0 : a.index < b.index;
  });
  if (distinct)
    *distinct = std::adjacent_find(entries.begin(), entries.end(), [&](const TKeyedWord& a, const TKeyedWord& b) {
                  // The index must stay out of this test, or equal words would look different.
                  return compare(a, b) == 0;
                }) == entries.end();
  std::vector<std::size_t> order(n);
  for (std::size_t i = 0; i < n; ++i) order[i] = entries[i].index;
  return order;
}

// Appends the key behind what keys already holds and answers its length, 0 when there is no
// collator. A null word gets the key of the empty word. Pointers into keys may be invalid
// afterwards.
std::size_t AppendCollationKeyW(TLCID lcid, const char16_t* word, std::vector<std::uint8_t>& keys) {
  UCollator* c = collator_for(lcid);
  if (!c) return 0;
  static const char16_t kEmpty[1] = {0};
  const auto* u = reinterpret_cast<const UChar*>(word ? word : kEmpty);
  const std::size_t at = keys.size();
  keys.resize(at + 64);
  // ICU answers the length the whole key needs, even when it did not fit. Up to 64 bytes one call
  // is enough; a key of 90 makes the buffer grow to 90 and is then made again.
  int32_t len = ucol_getSortKey(c, u, -1, keys.data() + at, 64);
  if (len > 64) {
    keys.resize(at + std::size_t(len));
    len = ucol_getSortKey(c, u, -1, keys.data() + at, len);
  }
  // Cuts the unused rest of the 64 bytes, so that the next key starts right behind this one.
  keys.resize(at + std::size_t(std::max<int32_t>(len, 0)));
  return keys.size() - at;
}

// Bytes decide first, then length: a key that is the beginning of another comes before it. memcmp
// is skipped for empty keys, whose pointers may be null.
int CompareCollationKeys(const std::uint8_t* a, std::size_t a_len, const std::uint8_t* b, std::size_t b_len) {
  const std::size_t n = std::min(a_len, b_len);
  const int r = n ? std::memcmp(a, b, n) : 0;
  if (r != 0) return r < 0 ? -1 : 1;
  return a_len < b_len ? -1 : (b_len < a_len ? 1 : 0);
}

int CompareWordsA(TLCID lcid, std::uint16_t codepage, const char* a, const char* b) {
  if (a == b) return 0;
  if (!a) return (b && *b) ? -1 : 0;
  if (!b) return *a ? 1 : 0;
  // Two buffers, because both words must exist at once. They persist between calls, so a long run
  // of comparisons seldom allocates.
  thread_local std::vector<char16_t> wa(256), wb(256);
  // A code page of 0 means the one belonging to the locale.
  CodePage& page = codepage_for(codepage ? codepage : CodePageOfLCID(lcid));
  ansi_into(page, a, std::strlen(a), wa);
  ansi_into(page, b, std::strlen(b), wb);
  return CompareWordsW(lcid, wa.data(), wb.data());
}

std::u16string AnsiToUtf16(std::string_view s, std::uint16_t codepage) {
  std::vector<char16_t> buf;
  std::size_t n = ansi_into(codepage_for(codepage), s.data(), s.size(), buf);
  return std::u16string(buf.data(), n);
}

// Characters the page lacks become "?". Without a converter only ASCII is kept and each other unit
// gives a "?", two for a surrogate pair. A failed conversion gives "".
std::string Utf16ToAnsi(std::u16string_view s, std::uint16_t codepage) {
  CodePage& page = codepage_for(codepage);
  if (!page.conv || s.empty()) {
    std::string out;
    for (char16_t ch : s) out.push_back(ch < 0x80 ? char(ch) : '?');
    return out;
  }
  UConverter* c = page.conv.get();
  UErrorCode err = U_ZERO_ERROR;
  ucnv_setSubstChars(c, "?", 1, &err);
  err = U_ZERO_ERROR;
  // Room for the longest result: 10 units in a page of at most 2 bytes a character take 21 bytes
  // with the terminator.
  std::string out(s.size() * std::size_t(ucnv_getMaxCharSize(c)) + 1, '\0');
  int32_t n = ucnv_fromUChars(c, out.data(), int32_t(out.size()), reinterpret_cast<const UChar*>(s.data()),
                              int32_t(s.size()), &err);
  if (U_FAILURE(err) || n < 0) n = 0;
  out.resize(std::size_t(n));
  return out;
}

namespace {

// Runs an ICU case mapping into a buffer that grows once when the mapped text is longer.
template <typename Map>
std::u16string case_mapped(std::u16string_view s, Map map) {
  std::u16string out(s.size() + 8, u'\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode err = U_ZERO_ERROR;
    int32_t n = map(reinterpret_cast<UChar*>(out.data()), int32_t(out.size()), reinterpret_cast<const UChar*>(s.data()),
                    int32_t(s.size()), &err);
    if (err == U_BUFFER_OVERFLOW_ERROR) {
      // On overflow n is the length needed. Twenty "ß" in upper case become 40 units, more than
      // the 28 first offered, so the second round has 41.
      out.assign(std::size_t(n) + 1, u'\0');
      continue;
    }
    // When the mapping fails the text comes back unchanged.
    if (U_FAILURE(err)) return std::u16string(s);
    out.resize(std::size_t(n));
    return out;
  }
  return std::u16string(s);
}

}  // namespace

// The locale matters: under Turkish (0x041F) "i" becomes U+0130, not "I". An unknown number gives
// "", ICU's root rules.
std::u16string UpperCaseW(std::u16string_view s, TLCID lcid) {
  const std::string loc = IcuLocaleOfLCID(lcid);
  return case_mapped(s, [&](UChar* d, int32_t cap, const UChar* src, int32_t n, UErrorCode* e) {
    return u_strToUpper(d, cap, src, n, loc.c_str(), e);
  });
}

std::u16string LowerCaseW(std::u16string_view s, TLCID lcid) {
  const std::string loc = IcuLocaleOfLCID(lcid);
  return case_mapped(s, [&](UChar* d, int32_t cap, const UChar* src, int32_t n, UErrorCode* e) {
    return u_strToLower(d, cap, src, n, loc.c_str(), e);
  });
}

// Takes no locale, so folded words can be compared whatever language they came from; folding may
// lengthen a word, "ß" becoming "ss".
std::u16string FoldCaseW(std::u16string_view s) {
  return case_mapped(s, [](UChar* d, int32_t cap, const UChar* src, int32_t n, UErrorCode* e) {
    return u_strFoldCase(d, cap, src, n, U_FOLD_CASE_DEFAULT, e);
  });
}

// Asks ICU's own table of locale numbers, not kLocales, so it can name locales that are not listed
// here. The name is in English, and "" when ICU fails.
std::u16string LanguageNameOfLCID(TLCID lcid) {
  char locale[ULOC_FULLNAME_CAPACITY] = {};
  UErrorCode err = U_ZERO_ERROR;
  int32_t n = uloc_getLocaleForLCID(lcid, locale, int32_t(sizeof locale), &err);
  if (U_FAILURE(err) || n <= 0) return {};
  std::u16string name(64, u'\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    err = U_ZERO_ERROR;
    int32_t m = uloc_getDisplayName(locale, "en", reinterpret_cast<UChar*>(name.data()), int32_t(name.size()), &err);
    if (err == U_BUFFER_OVERFLOW_ERROR) {
      name.assign(std::size_t(m) + 1, u'\0');
      continue;
    }
    if (U_FAILURE(err) || m <= 0) return {};
    name.resize(std::size_t(m));
    return name;
  }
  return {};
}

namespace {

std::u16string utf16_units(std::string_view bytes, bool big_endian, const std::string& name) {
  // Each unit takes two bytes, so an odd count means a cut-off file.
  if (bytes.size() % 2 != 0) throw EStreamError(name + ": the UTF-16 text ends inside a character");
  std::u16string out(bytes.size() / 2, u'\0');
  for (std::size_t i = 0; i < out.size(); ++i) {
    const auto a = std::uint8_t(bytes[2 * i]), b = std::uint8_t(bytes[2 * i + 1]);
    out[i] = big_endian ? char16_t(a << 8 | b) : char16_t(b << 8 | a);
  }
  return out;
}

}  // namespace

// A byte-order mark decides first. Without a UTF-16 mark the text is tried as UTF-8, and if any
// sequence is malformed all of it is decoded by the code page: "caf" followed by a lone 0xE9 is
// not UTF-8 and gives "café" under 1252.
std::u16string DecodeTextFileBytes(std::string_view bytes, std::uint16_t codepage, const std::string& name) {
  if (bytes.size() >= 2 && std::uint8_t(bytes[0]) == 0xFF && std::uint8_t(bytes[1]) == 0xFE)
    return utf16_units(bytes.substr(2), false, name);
  if (bytes.size() >= 2 && std::uint8_t(bytes[0]) == 0xFE && std::uint8_t(bytes[1]) == 0xFF)
    return utf16_units(bytes.substr(2), true, name);
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  // Checked before the sizes are cast to the int32_t that ICU takes; UTF-16 text has already
  // returned and is not held to this limit.
  if (bytes.size() > std::size_t(INT32_MAX) / 2) throw EStreamError(name + ": the text file is too large");
  // UTF-8 does not give more UTF-16 units than it has bytes, so this is enough with the
  // terminator.
  std::u16string out(bytes.size() + 1, u'\0');
  int32_t n = 0;
  UErrorCode err = U_ZERO_ERROR;
  u_strFromUTF8(reinterpret_cast<UChar*>(out.data()), int32_t(out.size()), &n, bytes.data(), int32_t(bytes.size()),
                &err);
  if (U_FAILURE(err)) return AnsiToUtf16(bytes, codepage);
  out.resize(std::size_t(n));
  return out;
}

void AppendUtf16LE(std::vector<std::uint8_t>& out, std::u16string_view text) {
  // The units are copied as they lie in memory, which is little-endian order only on a
  // little-endian machine.
  static_assert(std::endian::native == std::endian::little);
  const std::size_t at = out.size();
  out.resize(at + 2 * text.size());
  if (!text.empty()) std::memcpy(out.data() + at, text.data(), 2 * text.size());
}

// Each line, the last one too, ends in CR LF; no lines give just the byte-order mark, by which
// DecodeTextFileBytes knows the format again.
std::vector<std::uint8_t> Utf16LETextFileBytes(const std::vector<std::u16string>& lines) {
  std::size_t size = 2;
  // Two units more per line for CR LF: the single line "ab" makes 2 + 2 * 4 = 10 bytes.
  for (const auto& line : lines) size += 2 * (line.size() + 2);
  std::vector<std::uint8_t> b;
  b.reserve(size);
  b.push_back(0xFF);
  b.push_back(0xFE);
  for (const auto& line : lines) {
    AppendUtf16LE(b, line);
    AppendUtf16LE(b, u"\r\n");
  }
  return b;
}

}  // namespace vx

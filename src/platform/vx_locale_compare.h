// Word comparison under a locale, and the ANSI code pages of the text languages.
//
// The suite names a text language by its Windows locale number (LCID), as the text settings
// store it. Words are compared through ICU collation for that locale; one collator per locale
// and thread is opened on first use and kept, so a comparison costs no allocation.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vx {

using TLCID = std::uint32_t;

inline constexpr TLCID kLCID_EnglishUS = 0x0409;
inline constexpr TLCID kLCID_UserDefault = 0x0400;
inline constexpr TLCID kLCID_SystemDefault = 0x0800;

// The ICU locale of a locale number. An unknown number answers the locale of another number
// of the same primary language when the table has one, else "" (the root collation).
std::string IcuLocaleOfLCID(TLCID lcid);
// True when the table names this exact locale number.
bool IsKnownLCID(TLCID lcid);
// The ANSI code page that goes with a locale (1252 when the language is unknown).
std::uint16_t CodePageOfLCID(TLCID lcid);

// Compares two zero-terminated UTF-16 words under the locale: negative, 0 or positive.
// Words that differ in any code unit never compare equal: where collation finds no difference
// the code units decide, so a tree keyed by words never merges two distinct words.
int CompareWordsW(TLCID lcid, const char16_t* a, const char16_t* b);
int CompareWordsW(TLCID lcid, std::u16string_view a, std::u16string_view b);
// The order of zero-terminated UTF-16 words under CompareWordsW, as a permutation of their
// indices (equal words keep their order); sorted through collation keys, made once a word (in
// parallel parts for many words). With distinct, also whether no two words are equal.
std::vector<std::size_t> WordOrderW(TLCID lcid, const std::vector<const char16_t*>& words, bool* distinct = nullptr);
// Appends the collation key of a zero-terminated UTF-16 word (nil: the empty word) under the
// locale to `keys` and answers its length: two words' keys compared by CompareCollationKeys
// order them as CompareWordsW's collation does, before its code-unit tie-break. Nothing is
// appended when the locale's collator cannot be opened (CompareWordsW then compares code
// units only).
std::size_t AppendCollationKeyW(TLCID lcid, const char16_t* word, std::vector<std::uint8_t>& keys);
// Two collation keys compared as bytes, the shorter first when one begins the other:
// negative, 0 or positive.
int CompareCollationKeys(const std::uint8_t* a, std::size_t a_len, const std::uint8_t* b, std::size_t b_len);
// The same for zero-terminated 8-bit words in an ANSI code page (0: the locale's own).
int CompareWordsA(TLCID lcid, std::uint16_t codepage, const char* a, const char* b);

// ANSI <-> UTF-16 in a code page (0: 1252). Unmappable characters become '?' (to ANSI) or
// U+FFFD (to UTF-16).
std::u16string AnsiToUtf16(std::string_view s, std::uint16_t codepage);
std::string Utf16ToAnsi(std::u16string_view s, std::uint16_t codepage);

// Upper-cases a word under the locale's rules (Turkish dotted I and the like).
std::u16string UpperCaseW(std::u16string_view s, TLCID lcid);
// Lower-cases a word under the locale's rules.
std::u16string LowerCaseW(std::u16string_view s, TLCID lcid);
// The full Unicode case folding of a text: two texts that differ only in letter case fold to
// the same text (ß and "ss" too).
std::u16string FoldCaseW(std::u16string_view s);

// The name of the language of a Windows locale number as the system names it, in English
// ("English (United States)"); "" when no locale has that number.
std::u16string LanguageNameOfLCID(TLCID lcid);

// The text of a text file's bytes: UTF-16 after a little- or big-endian byte-order mark, UTF-8
// (a mark skipped), or, when the bytes are not valid UTF-8, ANSI in the code page. A UTF-16
// text that ends inside a character raises EStreamError naming `name`.
std::u16string DecodeTextFileBytes(std::string_view bytes, std::uint16_t codepage, const std::string& name);
// The bytes of a UTF-16LE text file: the byte-order mark, then every line followed by CR LF.
std::vector<std::uint8_t> Utf16LETextFileBytes(const std::vector<std::u16string>& lines);
// Appends text to out as UTF-16LE (no byte-order mark, no line end).
void AppendUtf16LE(std::vector<std::uint8_t>& out, std::u16string_view text);

}  // namespace vx

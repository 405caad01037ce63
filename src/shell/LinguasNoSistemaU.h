// The suite's list of text languages: for each language its name, the locale it sorts as, how
// it stands for the user (main, alternative, available, not installed), its code pages, font
// and the extra symbols that count as part of a word. The list reads and writes the languages
// file; one program-wide list exists from start-up to shut-down.
//
// The languages file (UTF-16LE with a byte-order mark, lines ended by CR LF), per language:
//   [name]
//   twelve lines key=value, in the order of TLangSaveStruct, no blanks around "="
//   an empty line
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/settings_records.h"

namespace vx {

// The keys of the languages file, in file order.
enum TLangSaveStruct : std::uint8_t {
  lang_name,
  sort_as,
  preference,
  hyphen,
  win_cod,
  dos_code,
  font_name,
  char_set,
  size,
  extraANSI,
  extra_start,
  extra_end
};
inline constexpr int kLangSaveKeyCount = 12;
// "language name", "sort as in", ... "allow extra symbols at end of word".
std::u16string_view LangSaveKeyText(TLangSaveStruct key);

// Preferences of a language.
inline constexpr std::uint8_t kLangNotInstalled = 0;
inline constexpr std::uint8_t kLangAvailable = 1;
inline constexpr std::uint8_t kLangAlternative = 2;
inline constexpr std::uint8_t kLangMain = 3;
// "language not installed in system", "available language", "alternative language",
// "main language"; a value above 3 answers the text of 0.
std::u16string_view LangPreferenceText(std::uint8_t pref);

// A key line of the file split into its key and its value.
struct Tstruct_and_resposta {
  TLangSaveStruct stru = lang_name;
  std::u16string resposta;
};
// The first key that the line begins with (exactly) and that is followed, after optional
// blanks, by "=" and a value that is not empty. The value is everything after the "=", blanks
// included. False when no key matches.
bool FindKey(std::u16string_view line, Tstruct_and_resposta& found);

class TLinguaVendraHolder {
 public:
  TLinguaVendraHolder();  // zero-filled (a new language)
  explicit TLinguaVendraHolder(const Tfixed_lang_details32& e) : data(e) {}

  // Appends the language's section: the bracketed name, the twelve key lines, an empty line.
  bool SavedToText(std::vector<std::u16string>& f) const;
  // Takes one key line's value into the record.
  void TakeValue(const Tstruct_and_resposta& kv);
  std::u16string Name() const { return FixedText16(data.name, 51); }

  Tfixed_lang_details32 data;
};

class TLinguaVendra {
 public:
  // Appends a copy; its index.
  int AddALanguage(const Tfixed_lang_details32& alang);
  // The first language of that name, ignoring case; -1 when none.
  int IndexOfLanguageName(std::u16string_view aname) const;
  // False when the name is not found. Otherwise the language goes; the main language is looked
  // for again, and when none is left but some language is, language 0 becomes main and current.
  bool RemoveALanguage(std::u16string_view aname);
  // CurrentLangNum := the index of the first main language, else -1.
  void SetCurrentNumToPreferred();
  // Nothing when the name is not found. Making a language main makes every other main language
  // an alternative one, so that one main language stays; CurrentLangNum follows the main one.
  void SetLangPreference(std::u16string_view aname, std::uint8_t apreference);
  // Replaces the list by the languages of the file, sorted (main first, then by name), with
  // the main language current. A file that cannot be read raises EStreamError naming it.
  bool LoadedFromFile(const std::string& filename);
  // Writes every language to the file (through a temporary name); False when it could not be
  // written (the reason goes to the log).
  bool SavedToFile(const std::string& filename) const;
  // The file's lines: every language's section in list order.
  std::vector<std::u16string> SaveAllToText() const;
  // Builds the list from the file's lines (see the file form above) and sorts it.
  void ParseLanguages(const std::vector<std::u16string>& lines);
  void Clear();

  int Count() const { return int(items_.size()); }
  // A copy of the record of language i (zeros outside the list).
  Tfixed_lang_details32 Language(int i) const;

  std::int32_t CurrentLangNum = -1;  // the main language's index; -1 when none

 private:
  void SortLanguages();
  std::vector<std::unique_ptr<TLinguaVendraHolder>> items_;
};

// The program-wide language list: made at start-up, freed at shut-down; null outside.
TLinguaVendra* ProgramLanguages();
void CreateProgramLanguages();
void FreeProgramLanguages();

}  // namespace vx

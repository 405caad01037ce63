// Shared settings the framework reads that have no call of their own in the store; they are
// kept in its general access under the kind names below.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/settings_records.h"
#include "platform/vx_defs.h"

namespace vx {

// Text that ends a document header ("" none), and in how many texts it was cut.
std::string GetEndOfTextHeader();           // "end_of_text_header"
std::int32_t GetTimesEndOfTextHeaderCut();  // "end_of_text_header_cuts"
// Characters over which an unwanted tag is looked for.
std::int32_t GetIgnoreTagsSpan();  // "ignore_tags_span", default 1000
// How select-within cuts the start of each text line: 0 not at all, -1 up to its first letter,
// -2 up to and with its first tab, a number above 0 that many characters.
std::int32_t GetCutStartOfTextLine();  // "cut_start_of_text_line", default 0
// Texts are chosen by select-between contexts.
bool GetTextSelectingAtAll();                            // "text_selecting_at_all"
TSelectWithinContextW GetTextSelectAtAllContext(int n);  // "text_select_at_all_context", 1..28
// Third byte of the stop-list settings: subtract stop-list counts from the overall figures.
bool GetStopListSubtracts();  // "stoplist_subtracts"
// The word-list settings' standardised type/token basis (tokens per segment).
std::int32_t GetVocabrollSttrBasis();  // "vocabroll_sttr_basis", default 1000

#pragma pack(push, 1)
// The word-list tool's settings (24 bytes); bytes no field names are carried unchanged.
struct TVocabrollSettingsRec {
  std::uint8_t reserved0[2];     // 0
  std::int16_t min_texts;        // 2
  std::int32_t max_texts;        // 4
  std::uint8_t reserved8[8];     // 8
  std::int32_t max_freq;         // 16
  std::uint8_t case_sensitive;   // 20 words differing only in case are different words
  std::uint8_t min_freq;         // 21
  std::uint8_t min_word_length;  // 22
  std::uint8_t max_word_length;  // 23
};
#pragma pack(pop)
static_assert(sizeof(TVocabrollSettingsRec) == 24);
static_assert(offsetof(TVocabrollSettingsRec, max_freq) == 16);
static_assert(offsetof(TVocabrollSettingsRec, case_sensitive) == 20);
// "vocabroll_settings"; when none is stored: texts 1 to MaxInt, frequencies 1 to MaxInt, word
// lengths 1 to 50, case-insensitive.
TVocabrollSettingsRec GetVocabrollSettings();
void SetVocabrollSettings(const TVocabrollSettingsRec& rec);
// The word list's lemma cells leave the head word out ("lemma_omit_headword_in_vocabroll").
bool GetLemmaOmitHeadWordInVocabroll();
// Characters of a concordance line that a saved text keeps, centre and contexts together (0:
// the whole line) ("conc_characters_for_text_only").
std::int32_t GetConcCharactersForTextOnly();
// The concordance display options; the bit of value 8: only the sentence of each line is
// saved ("conc_display_options").
std::int32_t GetConcSaveRecDisplayOptions();
inline constexpr std::int32_t kConcSentenceOnly = 8;
// Whether column c of a list kind's grid is shown by default ("default_column_visible", tool
// the list kind, item the column; shown when nothing is stored).
bool GetDefaultColumnVisible(TVendraxilList kind, int column);
void SetDefaultColumnVisible(TVendraxilList kind, int column, bool shown);
// The width in characters of a tool's main list column (0: the column keeps its standard
// width) ("base_headings_width").
std::int32_t GetBaseHeadingsWidth(TToolNumber tool);
// The colour that shows a percentage (0..100, clamped): from pale to deep blue, red in the
// low byte.
std::int32_t GetAPercentageColour(int percent);

}  // namespace vx

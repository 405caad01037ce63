/*
 * Reads and writes shared settings in the general store under fixed kind names. Integer getters
 * hand the store their default along with the name, and flags are kept as integers where any value
 * but 0 means True. Records are filled with their defaults first and then offered to the store to
 * be overwritten. Nothing is cached here, so every call asks the store again.
 */
#include "framework/framework_settings.h"

#include <algorithm>

#include "platform/tarnbuf.h"

namespace vx {

std::string GetEndOfTextHeader() { return TarnbufGetText("end_of_text_header", 0, 0); }
std::int32_t GetTimesEndOfTextHeaderCut() { return std::int32_t(TarnbufGetInt("end_of_text_header_cuts", 0, 0, 0)); }
std::int32_t GetIgnoreTagsSpan() { return std::int32_t(TarnbufGetInt("ignore_tags_span", 0, 0, 1000)); }
std::int32_t GetCutStartOfTextLine() { return std::int32_t(TarnbufGetInt("cut_start_of_text_line", 0, 0, 0)); }
bool GetTextSelectingAtAll() { return TarnbufGetInt("text_selecting_at_all", 0, 0, 0) != 0; }

TSelectWithinContextW GetTextSelectAtAllContext(int n) {
  TSelectWithinContextW c{};
  // Outside 1 to 28 the store is not asked and the zeroed record goes back as it is.
  if (n >= 1 && n <= 28) TarnbufGetRecord("text_select_at_all_context", 0, n, c);
  return c;
}

bool GetStopListSubtracts() { return TarnbufGetInt("stoplist_subtracts", 0, 0, 0) != 0; }
std::int32_t GetVocabrollSttrBasis() { return std::int32_t(TarnbufGetInt("vocabroll_sttr_basis", 0, 0, 1000)); }

TVocabrollSettingsRec GetVocabrollSettings() {
  TVocabrollSettingsRec r{};
  // These values must be set before the read below, because they are what the caller gets when no
  // record is stored.
  r.min_texts = 1;
  r.max_texts = 2147483647;
  r.max_freq = 2147483647;
  r.min_freq = 1;
  r.min_word_length = 1;
  r.max_word_length = 50;
  TarnbufGetRecord("vocabroll_settings", 0, 0, r);
  return r;
}

void SetVocabrollSettings(const TVocabrollSettingsRec& rec) { TarnbufSetRecord("vocabroll_settings", 0, 0, rec); }

bool GetLemmaOmitHeadWordInVocabroll() { return TarnbufGetInt("lemma_omit_headword_in_vocabroll", 0, 0, 0) != 0; }

std::int32_t GetConcCharactersForTextOnly() {
  return std::int32_t(TarnbufGetInt("conc_characters_for_text_only", 0, 0, 0));
}
std::int32_t GetConcSaveRecDisplayOptions() { return std::int32_t(TarnbufGetInt("conc_display_options", 0, 0, 0)); }

bool GetDefaultColumnVisible(TVendraxilList kind, int column) {
  return TarnbufGetInt("default_column_visible", kind, column, 1) != 0;
}
void SetDefaultColumnVisible(TVendraxilList kind, int column, bool shown) {
  TarnbufSetInt("default_column_visible", kind, column, shown ? 1 : 0);
}

std::int32_t GetBaseHeadingsWidth(TToolNumber tool) {
  return std::int32_t(TarnbufGetInt("base_headings_width", tool, 0, 0));
}

std::int32_t GetAPercentageColour(int percent) {
  const int p = std::clamp(percent, 0, 100);
  // Red and green share this value while blue stays at 255: 0 percent gives 230, 50 gives 130 and
  // 100 gives 30, so a higher percentage looks deeper.
  const int fade = 230 - p * 2;  // 230 (pale) .. 30 (deep)
  return fade | (fade << 8) | (255 << 16);
}

}  // namespace vx

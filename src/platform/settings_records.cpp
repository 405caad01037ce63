/*
 * Moves text in and out of fixed-size UTF-16 fields and builds the default settings records. The
 * default functions clear the whole record before setting fields, so reserved bytes and fields not
 * mentioned are zero rather than leftover memory. The index defaults embed the text defaults, so a
 * change to the latter reaches both.
 */
#include "platform/settings_records.h"

#include <algorithm>
#include <cstring>

#include "platform/vx_strings.h"

namespace vx {

// The fields lie in packed records, so they may be at odd addresses: every unit is copied
// byte-wise.
std::u16string FixedText16(const char16_t* field, std::size_t capacity) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(field);
  std::u16string out;
  for (std::size_t n = 0; n < capacity; ++n) {
    char16_t c;
    std::memcpy(&c, bytes + 2 * n, 2);
    if (c == 0) break;
    out.push_back(c);
  }
  return out;
}

// The text must not be a view of the field itself, because the field is cleared before the copy. A
// text that fills the capacity leaves no terminator, which FixedText16 accepts by stopping at the
// capacity.
void SetFixedText16(char16_t* field, std::size_t capacity, std::u16string_view text, std::size_t max_chars) {
  std::size_t n = std::min({text.size(), max_chars, capacity});
  auto* bytes = reinterpret_cast<unsigned char*>(field);
  std::memset(bytes, 0, 2 * capacity);
  if (n > 0) std::memcpy(bytes, text.data(), 2 * n);
}

std::string FixedTextUtf8(const char16_t* field, std::size_t capacity) {
  return Utf16ToUtf8(FixedText16(field, capacity));
}

void SetFixedTextUtf8(char16_t* field, std::size_t capacity, std::string_view text, std::size_t max_chars) {
  // The limit counts UTF-16 units after conversion, not bytes of the UTF-8 text: "é" is two bytes
  // but counts as one.
  SetFixedText16(field, capacity, Utf8ToUtf16(text), max_chars);
}

TTextsett_rec32 DefaultTextSettings() {
  TTextsett_rec32 r;
  std::memset(&r, 0, sizeof r);
  r.extra_chars_at_end = 0;
  r.extra_chars_at_start = 0;
  r.lcid = 0x0409;  // English (United States)
  r.lang_preference = 3;
  r.hyphens_separate = 0;
  r.codepage = 1252;
  r.dos_codepage = 850;
  // Both limits are 10, so this field may be filled with no terminator; the two names below keep
  // one unit spare for it.
  SetFixedText16(r.extra_word_chars, 10, u"'", 10);
  r.font.size = 10;
  SetFixedText16(r.font.name, 101, u"DejaVu Sans", 100);
  SetFixedText16(r.language_name, 51, u"English", 50);
  r.tag_treatment = 0;
  r.ignore_unwanted_tags = 1;
  r.include_numbers = 1;
  // Sentence ends are found by rule; the other markers are unset.
  r.markers[tmSentenceEnd - tmSentenceStart].automatic = 1;
  r.max_word_length = 0;  // no limit
  r.tag_display = 0;
  return r;
}

TVocabroll_index_settings_rec DefaultVocabrollIndexSettings() {
  TVocabroll_index_settings_rec r;
  std::memset(&r, 0, sizeof r);
  r.running_word_base = 0;
  r.text_settings = DefaultTextSettings();

  // A reference into r, so the assignments below write straight into the record being returned.
  TRelation_settings32& rel = r.relation;
  rel.stop_at = 0;  // a window ends only at the end of a text
  rel.omit_same_type = 1;
  rel.omit_numbers = 1;
  rel.pairs_both_ways = 0;
  rel.recompute_tokens = 0;
  rel.both_sides = 1;
  rel.stoplist_mode = 0;
  rel.any_rule = 0;
  rel.span = 5;
  rel.min_joint_freq = 1;
  rel.max_base_freq_percent = 100.0f;
  // Thresholds in the statistics order; used only where a statistic is enabled.
  const float thresholds[11] = {0.0f, 3.0f, 9.0f, 2.0f, 3.84f, 2.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  // Values go by position: 3.0 is for MI, 9.0 for MI3 and 3.84 for LogL, so the order must follow
  // the record's list.
  std::copy(std::begin(thresholds), std::end(thresholds), rel.thresholds);
  rel.min_texts = 1;
  rel.min_word2_freq = 1;

  r.conc_save_value = 0;
  r.tokens_not_counted = 0;

  TWordClusterSettingsRec& cl = r.cluster;
  cl.min_cluster_size = 2;
  cl.min_texts = 1;
  cl.max_freq_percent = 100.0f;
  cl.max_cluster_size = 5;
  cl.max_seconds_per_word = 60;
  // The flag is a negative one: 1 switches phrase frames off.
  cl.phrase_frames_off = 1;
  cl.dispersion = 0;
  cl.use_stoplist = 0;
  cl.exclude_stoplist_clusters = 0;
  cl.min_freq = 1;

  r.clusters_per_text = 0;
  r.unicode = 1;
  r.unicode_set_explicitly = 0;
  r.save_count = 1;
  // Reading a type file without building drops words whose frequency is below this, so 1 keeps
  // each word that occurs at all.
  r.min_freq_at_load = 1;
  r.running_words_at_text_start = 0;
  return r;
}

TBraidletSettings DefaultBraidletSettings() {
  TBraidletSettings r;
  std::memset(&r, 0, sizeof r);
  r.as_tree = 1;
  r.frequency_sort = 1;
  r.conc_request_flag = 0;
  r.copy_separator = u'\t';
  return r;
}

TBraidletMutualChecks DefaultBraidletMutualChecks() {
  TBraidletMutualChecks r;
  // This also sets the enabled byte of the statistics entries to 0, which the closing note relies
  // on.
  std::memset(&r, 0, sizeof r);
  r.search_word_filter = 0;
  r.hide_on_failure = 0;
  r.list_all_passing = 1;
  // No statistic enabled: every braidlet is shown.
  return r;
}

TTagPreferences DefaultTagPreferences() {
  TTagPreferences r;
  // Zero is the whole default here: the one byte with a meaning reads as False.
  std::memset(&r, 0, sizeof r);
  return r;
}

TMovingWindowSettings DefaultMovingWindowSettings() {
  TMovingWindowSettings r;
  std::memset(&r, 0, sizeof r);
  r.min_item_freq = 1;  // every type a window meets is kept
  return r;
}

}  // namespace vx

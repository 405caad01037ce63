/*
 * Carries relation settings between an index settings record and a plain struct of control values,
 * so the dialog's rules need no window. ShowRecord fills the struct from the record, and Ok goes
 * the other way after checking what the choices depend on. The choice of words and the two range
 * characters stay in the logic object, not in the record. Thresholds travel as text and are turned
 * back into numbers only in Ok.
 */
#include "ui/mutual_info_choices_logic.h"

#include <charconv>
#include <cmath>
#include <filesystem>

#include "framework/work_derived.h"
#include "platform/vx_locale_compare.h"
#include "platform/vx_messages.h"

namespace vx {

namespace {

// ThresholdsAtMinimum gives this to every statistic but the one at index 0, which takes
// kDiceMinimum.
constexpr float kThresholdMinimum = -999.999f;
constexpr float kDiceMinimum = -0.1f;

// The first character of text in upper case under the locale, or fallback when text is empty.
char16_t FirstInUpperCase(const std::u16string& text, char16_t fallback, std::uint32_t lcid) {
  if (text.empty()) return fallback;
  const std::u16string up = UpperCaseW(std::u16string_view(text).substr(0, 1), lcid);
  return up.empty() ? text[0] : up[0];
}

// The order must match relation.thresholds, since one index serves both: position 0 has to stay
// Dice for its separate minimum to reach the right box.
const char* const kThresholdLabels[11] = {"Dice",      "Mutual info", "MI3",    "Z score", "Log likelihood", "T score",
                                          "Log Ratio", "CProbA",      "CProbB", "DeltaPA", "DeltaPB"};

}  // namespace

const char* ThresholdLabel(int s) { return s >= 0 && s < 11 ? kThresholdLabels[s] : ""; }

// to_chars gives the shortest text that reads back as the same float, so -0.1f shows as "-0.1"
// without stray digits, whatever the locale.
std::string ThresholdText(float v) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

bool ThresholdFromText(const std::string& text, float& v) {
  std::size_t from = text.find_first_not_of(" \t");
  std::size_t to = text.find_last_not_of(" \t");
  if (from == std::string::npos) return false;
  std::string t = text.substr(from, to - from + 1);
  // A comma counts as the decimal sign only when there is no point: "1,5" reads as 1.5, while
  // "1,234.5" keeps its comma and is refused below.
  if (t.find(',') != std::string::npos && t.find('.') == std::string::npos) t[t.find(',')] = '.';
  // from_chars takes a leading minus but not a plus.
  if (!t.empty() && t[0] == '+') t.erase(0, 1);
  float parsed = 0;
  const auto r = std::from_chars(t.data(), t.data() + t.size(), parsed);
  // The whole text must be used up, so "3x" fails, and isfinite turns away "inf" and "nan", which
  // from_chars accepts. v is written only on success.
  if (r.ec != std::errc() || r.ptr != t.data() + t.size() || !std::isfinite(parsed)) return false;
  v = parsed;
  return true;
}

void TMIChoicesLogic::ThresholdsAtMinimum(TMIChoicesControls& c) {
  for (int s = 0; s < 11; ++s) c.thresholds[std::size_t(s)] = ThresholdText(s == 0 ? kDiceMinimum : kThresholdMinimum);
}

void TMIChoicesLogic::ThresholdsFromRecord(const TVocabroll_index_settings_rec& rec, TMIChoicesControls& c) {
  for (int s = 0; s < 11; ++s) c.thresholds[std::size_t(s)] = ThresholdText(rec.relation.thresholds[s]);
}

void TMIChoicesLogic::ShowRecord(const TVocabroll_index_settings_rec& rec, TMIChoicesControls& c) const {
  const TRelation_settings32& r = rec.relation;
  const int choice = caller_has_selection ? int(iptSelected) : int(process_selection);
  c.words_to_process = choice >= iptAll && choice <= iptRange ? choice : -1;
  c.stop_lists = r.stoplist_mode < 4 ? r.stoplist_mode : 0;
  if (r.any_rule) c.any_rule = true;
  c.min_texts = r.min_texts;
  c.recompute_tokens = r.recompute_tokens != 0;
  c.min_joint_freq = r.min_joint_freq;
  c.min_word2_freq = r.min_word2_freq;
  c.max_percent = r.max_base_freq_percent;
  // Stored the other way round from the check box; Ok negates it again.
  c.to_right_only = r.both_sides == 0;
  c.span = r.span;
  c.pairs_both_ways = r.pairs_both_ways != 0;
  c.omit_same_type = r.omit_same_type != 0;
  c.stop_at = r.stop_at;
  c.omit_numbers = r.omit_numbers != 0;
  ThresholdsFromRecord(rec, c);
}

bool TMIChoicesLogic::Ok(const TMIChoicesControls& c, TVocabroll_index_settings_rec& rec) {
  if (c.words_to_process == iptRange) {
    process_selection = iptRange;
    start_char = FirstInUpperCase(c.start_char_text, u'A', lcid);
    end_char = FirstInUpperCase(c.end_char_text, u'B', lcid);
  }
  if (c.words_to_process == iptTextFile) {
    process_selection = iptTextFile;
    std::error_code ec;
    // With ec given, a path that can't be examined counts as not found instead of throwing. A
    // directory is refused too.
    if (c.text_file.empty() || !std::filesystem::is_regular_file(c.text_file, ec)) {
      FailedToFind(c.text_file);
      return false;
    }
  } else if (c.words_to_process == iptAll || c.words_to_process == iptSelected) {
    // With no button on (-1) no branch runs, and the earlier process_selection stays.
    process_selection = TIndexProcessTypes(c.words_to_process);
  }
  TRelation_settings32& r = rec.relation;
  r.min_texts = c.min_texts;
  r.stoplist_mode = std::uint8_t(c.stop_lists);
  // By now rec already has the new min_texts and stoplist_mode, so a false result leaves it partly
  // changed.
  if (r.stoplist_mode > 0 && current_tool_var != kToolController && !Global_stopLemmaMatchLoaded[2]) {
    NoStopList();
    return false;
  }
  r.any_rule = c.any_rule;
  r.both_sides = !c.to_right_only;
  r.omit_numbers = c.omit_numbers;
  r.omit_same_type = c.omit_same_type;
  r.stop_at = std::uint8_t(c.stop_at);
  r.span = c.span;
  r.min_word2_freq = c.min_word2_freq;
  r.min_joint_freq = c.min_joint_freq;
  r.recompute_tokens = c.recompute_tokens;
  // What the dialog shows of these two it stores as well.
  r.pairs_both_ways = c.pairs_both_ways;
  r.max_base_freq_percent = float(c.max_percent);
  // An unreadable text ends neither the loop nor the OK: "abc" at index 2 leaves that threshold
  // alone, and the rest are still tried.
  for (int s = 0; s < 11; ++s) {
    float v = 0;
    if (ThresholdFromText(c.thresholds[std::size_t(s)], v)) r.thresholds[s] = v;
    else InvalidNumber(c.thresholds[std::size_t(s)]);
  }
  return true;
}

}  // namespace vx

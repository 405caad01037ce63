// What the relationship choices dialog does with its controls, apart from the controls: the
// values they show taken from the index settings record, and the record written back from
// them on OK (with the checks that keep the dialog open and leave the record unwritten).
#pragma once

#include <array>
#include <string>

#include "index/vocabroll_indexer.h"
#include "platform/settings_records.h"

namespace vx {

// The values of the dialog's controls.
struct TMIChoicesControls {
  // The radio button of the words to process that is on: a TIndexProcessTypes value, or -1
  // for none.
  int words_to_process = iptAll;
  std::u16string start_char_text = u"A", end_char_text = u"B";
  std::string text_file;  // the file-name box
  int relate_to = 0;      // 0 only words in list, 1 ignore words in list
  int stop_lists = 0;     // 0 ignore, 1 filters word 1, 2 filters word 2, 3 filters both
  bool any_rule = false;  // "OK if ANY of the above"
  int min_texts = 1, min_joint_freq = 1, span = 5, min_word2_freq = 1;
  double max_percent = 0;
  bool to_right_only = false, pairs_both_ways = false, omit_same_type = true, omit_numbers = true;
  bool recompute_tokens = false;
  int stop_at = 0;  // the stop-at list's item index
  // The threshold boxes' texts, in the statistics' order.
  std::array<std::string, 11> thresholds;
};

// The label of the threshold box of statistic s ("Dice", "Mutual info", ...); "" outside 0..10.
const char* ThresholdLabel(int s);

// The texts of a threshold box for a value, and the value of such a text (a point or a comma
// before the decimals, blanks around); False when the text is not a number.
std::string ThresholdText(float v);
bool ThresholdFromText(const std::string& text, float& v);

class TMIChoicesLogic {
 public:
  // The showing: the controls from the record (stop-list mode 4 or more: the first item; the
  // "any" rule selects its item, else the requirements keep theirs), and the words to process
  // from the caller's choice (selected words when the caller has a selection).
  void ShowRecord(const TVocabroll_index_settings_rec& rec, TMIChoicesControls& c) const;

  // OK over the library's record rec: True when the dialog may close; rec then holds the
  // dialog's relation fields and is to be stored. False (a message shown) when a text file is
  // asked for that cannot be found, or a stop list is asked for that is not loaded; rec is
  // then not to be stored. A threshold that cannot be read keeps rec's value (a message shown).
  bool Ok(const TMIChoicesControls& c, TVocabroll_index_settings_rec& rec);

  // The thresholds' texts at their minima (-0.1 for Dice, -999.999 for the others), or from rec.
  static void ThresholdsAtMinimum(TMIChoicesControls& c);
  static void ThresholdsFromRecord(const TVocabroll_index_settings_rec& rec, TMIChoicesControls& c);

  // Caller set-up and results.
  bool caller_has_selection = false;
  std::u16string selected_word;
  TIndexProcessTypes process_selection = iptAll;
  char16_t start_char = u'A', end_char = u'B';
  // The locale the characters of the range are put in upper case under.
  std::uint32_t lcid = 0;
};

}  // namespace vx

// The base class of every result list: the list stream's own part (sort block, Unicode flag,
// entries with their private and joined data) with progress, yielding and the stop level, and
// the list operations the suite's list framework offers (duplicates, merging, search-word
// matching).
//
// The list stream: the first part (work_vx_base.h), then the 104-byte sort block, one byte the
// holder's Unicode flag, one zero byte, then per entry: the entry's own data, a private-data
// flag byte (and the private data), a joined flag byte (and an i32 count with the joined
// entries' own data).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/work_vx_base.h"

namespace vx {

enum class TModifySourceTexts : std::uint8_t { mst_none, mst_set, mst_search_word, mst_undo };
// "", "SET", "SEARCHWORD", "UNDO".
const char* ModifySourceTextsName(TModifySourceTexts how);

// A word handed over by the lemmatiser: UTF-16 when wide, else ANSI in the holder's code page.
using TLemmaPairVisitor = std::function<void(const void* variant, const char16_t* head_word, int case_sensitivity,
                                             bool wide, bool palavra, int current, int total)>;
using TWordVisitor =
    std::function<void(const void* word, int case_sensitivity, bool wide, bool palavra, int current, int total)>;

// The lemmatiser library's traversals of a tool's lemma, match and stop lists; its stand-in
// installs them. Empty traversals visit nothing.
struct TLemmatiserLink {
  std::function<void(TToolNumber tool, const TLemmaPairVisitor& visit)> TraverseLemmasDoing;
  std::function<void(TToolNumber tool, const TWordVisitor& visit)> TraverseMatchesDoing;
  std::function<void(TToolNumber tool, const TWordVisitor& visit)> TraverseStopsDoing;
};
TLemmatiserLink& Lemmatiser();

// Match actions: 0 mark matched, 1 delete matched, 2 keep only matched, 3 unmark all.
enum TMatchAction : std::uint8_t { ma_mark = 0, ma_delete = 1, ma_keep_only = 2, ma_unmark_all = 3 };

class TVXBaseLemmaMatchCapableList : public TVXBaseDataClass {
 public:
  TVXBaseLemmaMatchCapableList(TVXBaseHolder* APatrao, TEntriesClass TheEntriesClass, std::uint32_t ASignature,
                               TVendraxilList AlistType, grid_alternatives AbaseGridKind);
  ~TVXBaseLemmaMatchCapableList() override;

  // Slot 13 and 14: progress to the program's progress reporter.
  virtual bool ReportPercent(int percent);
  virtual void ReportMessage(const std::string& text);

  // Slots 51 and 55: the list stream. Subclasses add their own data after these.
  bool ReadFromStream(TStream& s) override;
  bool SaveToStream(TStream& s) override;

  // Slot 68: a new list of lines; the first names the list kind's current settings.
  virtual std::vector<std::string> DetailsOfCurrentSettings();
  // Slot 69: how many of the list's texts still exist (0 in the base).
  virtual int FilesStillExisting(bool checkUNC_files);
  // Slot 70.
  virtual std::vector<std::u16string> LemmaListFromThisList() { return {}; }
  // Slot 73: -1 in the base.
  virtual int ModifySourceTexts(TModifySourceTexts how, char16_t SW_char, const std::u16string& initials,
                                bool dated);
  // Slot 74: takes over every entry of another list; it ends empty.
  virtual bool MergeWith(TVXBaseLemmaMatchCapableList& another);
  virtual bool DonePreMergeChecks(TVXBaseLemmaMatchCapableList& another);

  // Indices of the entries whose text in `column` holds one of the words (case-insensitive
  // under the locale; a leading or trailing "*" lets the match be anywhere at that end).
  std::vector<std::int32_t> ItemsWhichMatch(const std::vector<std::u16string>& search_words, TLCID lcid, int column,
                                            bool including_deleted);
  // (index of the first entry that had duplicates or -1, number of entries marked deleted).
  std::pair<int, int> RemoveDuplicates(const std::function<void(int, bool)>& progress = {});

  // Slot 67: joins the variants of the tool's lemma list under their head words; a head word
  // missing from the list gets a new entry (AddABlankEntryWithMainWord).
  virtual void CheckLemmas(bool adjusting_frequencies_and_zapping);
  // Applies the tool's match list with the action; the number of entries matched. The match
  // words come from the lemmatiser (source 0) or are the search words given (source 1).
  int CheckMatches(TMatchAction action, int source = 0, const std::vector<std::u16string>& search_words = {});
  // Removes the entries of the tool's stop list, counting their types, tokens and lengths.
  void CheckStops();
  // A new entry whose main word is the word; its index (-1 when the entry kind has no word).
  virtual int AddABlankEntryWithMainWord(const std::u16string& /*word*/) { return -1; }
  // The entry of the word in the main column: case_sensitivity 0 ignores case.
  int Find_WordStr(const std::u16string& word, int case_sensitivity);
  // Removes the entries marked deleted.
  void Zap();

  // Called after every entry has been read, before the final re-sort; subclasses that sort
  // differently override the re-sort itself.
  virtual void ConvertEntriesToUnicode() {}

  std::vector<std::int32_t> items_matched;
  std::uint8_t match_action = 0;  // 0 mark, 1 delete, 2 keep only, 3 unmark all
  std::int32_t fmatch_words_found = 0;
  bool typed_search = false;
  double base_compare_textDate = 0;
  std::vector<std::int32_t> excel_column_formats;
  std::int32_t excel_standard_2DecPLaces_format = 0;
  std::int32_t excel_header_format = 0;
  std::int32_t excel_header_int_format = 0;
  std::string excel_header_format_str = "excelheader";
  std::int32_t ExcelHeaderRows = 0;
  std::int32_t grid_number = 0;
  std::int32_t parse_compute_sort_column = 0;
  std::int32_t current_entry_loading = 0;
  std::int32_t current_entry_saving = 0;
  std::int32_t stoplist_types = 0;
  std::int32_t stoplist_tokens = 0;
  std::array<std::int32_t, 51> stoplist_wordlengths{};
};

// Entry count above which reading a list of this kind moves the progress display to the
// controller's window.
int progress_show_in_Shell_threshold(TVendraxilList kind);

}  // namespace vx

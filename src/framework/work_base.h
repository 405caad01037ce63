// The base class of every result list: the list stream's own part (sort block, Unicode flag,
// entries with their private and joined data) with progress, yielding and the stop level, and
// the list operations the suite's list framework offers (duplicates, merging, search-word
// matching).
//
// The list stream: the first part (work_vx_base.h), then the 104-byte sort block, one byte the
// holder's Unicode flag, one zero byte, then per entry: the entry's own data, a private-data
// flag byte (and the private data), a joined flag byte (and an i32 count with the joined
// entries' own data).
//
// The sort block keeps each of the three sort levels' sort value as an u16 at 4 x level (the
// low seven bits the sort kind, bit 15 set when the level sorts descending), the number of
// levels in use as an i32 at 12 and the sorted flag at 17.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/list_export_cells.h"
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

// Does the text hold the pattern, compared code unit by code unit? at_start and at_end anchor
// the match at the text's start and end; with number, the match begins with a number (digits,
// with single "." or "," between digits) that the pattern follows.
bool DoAComparePosOfWord(std::u16string_view text, std::u16string_view pattern, bool at_start, bool at_end,
                         bool number);

// The value of a number record that means there is nothing to show.
inline constexpr float kNothingToShow = -999999.0f;
// Display kinds of a number record: a whole number, a figure with decimals, a percentage or a
// per-million figure of the record's total.
enum TNumberDisplayKind : std::uint8_t { nd_whole = 0, nd_decimals = 1, nd_percent = 2, nd_per_million = 3 };
// The share display kind the user chose: per million when the shared setting asks for it,
// else percent.
TNumberDisplayKind SharePerMillionOrPercent();
// value as a percentage (nd_percent) or per-million figure (nd_per_million) of total;
// kNothingToShow when total is not above 0.
float AsPercentOrPPMOfTotal(double value, double total, TNumberDisplayKind kind);
// The heading kind of HeadingFromNumberType that names a display kind.
int HeadingKindOfDisplay(TNumberDisplayKind kind);

// The number a list gives for one cell.
struct TNumericalDataRec {
  TNumberDisplayKind display_kind = nd_whole;
  float second = 0;  // the figure a share was computed from
  float value = kNothingToShow;
  float total = 0;         // what a share is a share of
  std::u16string heading;  // names the total ("tokens", "texts")
};

// One cell of a list grid, as a view model shows it: the export cell (text, number block,
// affixes) and what the list says about drawing it.
struct TDrawgridDataRec : TGrid_data_rec {
  bool to_fill = false;               // the base found an entry for the cell: the list fills it
  bool filled = false;                // the base filled the cell itself
  bool numeric = false;               // the column shows a number
  bool lemma = false;                 // the row's entry heads joined entries (a lemma)
  bool no_entropy = false;            // the lemma's forms have no frequencies to compare
  bool coloured_percentages = false;  // the column shows a share that may be coloured
  bool not_applicable = false;        // nothing the column shows applies to the row
  bool number_flag = false;           // the cell's number replaces the column's usual one
  std::int32_t colour = kVXNoColour;
  TNumericalDataRec numerical;  // the number behind the cell
};

// One datum of a word cloud: a word, its frequency and where it comes from (1-based); all
// zero past the end.
struct TWordCloudDatum {
  std::u16string word;
  std::int32_t freq = 0;
  std::int32_t source = 0;
};

// A stream's name for messages ("stream" when it has none).
std::string StreamLabel(const TStream& s);

// Number of standard columns (the row number included) of a list kind; extra columns follow.
int OfficialStandardNOfHeaders(TVendraxilList kind);

// A result list. It is also the source the holder's list exports read (list_export_cells.h):
// its headings are fGridHeadings, export row 0 is the heading row and export row r >= 1 is
// grid row r - 1, each cell made by DrawgridDataRec.
class TVXBaseLemmaMatchCapableList : public TVXBaseDataClass, public TListExportSource {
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
  virtual int ModifySourceTexts(TModifySourceTexts how, char16_t SW_char, const std::u16string& initials, bool dated);
  // Slot 74: takes over every entry of another list; it ends empty.
  virtual bool MergeWith(TVXBaseLemmaMatchCapableList& another);
  virtual bool DonePreMergeChecks(TVXBaseLemmaMatchCapableList& another);

  // Indices of the entries whose text in `column` holds one of the words (case-insensitive
  // under the locale; a leading or trailing "*" lets the match be anywhere at that end, a
  // leading "#" after it stands for a number).
  std::vector<std::int32_t> ItemsWhichMatch(const std::vector<std::u16string>& search_words, TLCID lcid, int column,
                                            bool including_deleted);
  // The same over the entries whose text in BreakdownColumn is BreakdownMustMatch exactly
  // (case counts), searching their MainColumn text; deleted entries are searched too.
  std::vector<std::int32_t> ItemsWhichMatchBreakdown(const std::vector<std::u16string>& search_words, TLCID lcid,
                                                     int MainColumn, int BreakdownColumn,
                                                     const std::u16string& BreakdownMustMatch);
  // Slot 35: the first entry from from_row on whose position text (PosWordText) holds the
  // pattern (DoAComparePosOfWord; case_sensitivity 0 ignores case); -1 when none.
  virtual int Find_PosWord(const std::u16string& pattern, int case_sensitivity, bool at_start, bool at_end,
                           bool is_number, int from_row);
  // The text of entry i that Find_PosWord compares: its main word column.
  virtual std::u16string PosWordText(int i) const;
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
  // Slot 3: counts a removed entry's word length in stoplist_wordlengths (lengths above 50
  // count as 50).
  virtual void AdjustStopListWordLengths(const TVXBaseListObject& e);
  // A new entry whose main word is the word; its index (-1 when the entry kind has no word).
  virtual int AddABlankEntryWithMainWord(const std::u16string& /*word*/) { return -1; }
  // The entry of the word in the main column: case_sensitivity 0 ignores case.
  int Find_WordStr(const std::u16string& word, int case_sensitivity);
  // Removes the entries marked deleted.
  void Zap();
  // Makes the entry at `joined` (with the entries joined under it) a joined entry of the one
  // at `head`; its place becomes nil until Pack. False when either place is nil or they are
  // the same.
  bool Join(int head, int joined);
  int GetJoinCount(int row) const;
  std::int64_t GetTotalJoinedFreq(int row) const;

  // ---- sorting ----
  // Slot 54: sort level (0..2) := value (low seven bits the kind, bit 15 descending); the
  // levels in use grow to include it.
  virtual void Set1Sort(int level, std::uint16_t value);
  std::uint16_t SortOfLevel(int level) const;
  int SortKindOfLevel(int level) const { return SortOfLevel(level) & 0x7F; }
  int SortLevelsInUse() const;
  bool MainSortAscending() const { return (SortOfLevel(0) & 0x8000) == 0; }
  void SetMainSortAscending(bool ascending);
  // Slot 56: takes the reference values of a sort level's comparison from entry P.
  virtual void SetBase(TVXBaseListObject* P, int SortStage) {}
  // Slot 32: sorts rows start..finish by the sort levels (after a header click on ATrueCol
  // when it is 0 or more, level 0 first takes HeaderColumnToSortNeeded), then brings the
  // frequency order up to date.
  virtual void DoASort(int ATrueCol, int start, int finish);
  // Slot 43: the sort kind a click on a column header asks for at a sort level.
  virtual int HeaderColumnToSortNeeded(int level, int ATrueCol) { return 0; }
  // Each level's comparison: the entry at row against the reference values (negative when
  // the entry sorts first). SetBase is called with the other entry before each call.
  using TLevelCompare = std::function<int(const TVXBaseListObject& e, int row)>;
  std::array<TLevelCompare, 3> fLevelCompare;
  // Reference values of the comparisons (set by SetBase; the words are not owned).
  PConstWord fBaseWord = nullptr, fBasePrefix = nullptr, fBaseSuffix = nullptr;
  std::u16string fBaseReversedWord;
  std::int64_t fBaseInteger = 0;
  double fBaseFloat = 0;
  std::u16string fBaseString;
  int fBaseRow = 0;     // the row of the entry the references come from
  int fCompareRow = 0;  // the row of the entry being compared
  // Set by Set1Sort when level 0 sorts alphabetically.
  bool fAlphabeticalFirstLevel = true;
  // Leading entries known to be in ascending alphabetical order (searches may bisect them).
  int fAlphaSortedCount = 0;

  // ---- grid ----
  // The list's column headings: the standard ones of its kind, then any extra columns.
  std::vector<TGridHead> fGridHeadings;
  // Heading of a column (a default heading outside the list).
  TGridHead GridHeading(int column) const;
  // Extra-column type of a column's heading (-1 for a standard column).
  int ExtraColumnType(int column) const { return GridHeading(column).extra_type; }
  virtual int PredefinedSetColumnNumber() const { return -1; }
  bool IsASetColumnColumn(int column) const;
  // The value of an extra computed column for a row (the suite's formula columns);
  // kNothingToShow when no formula is given.
  std::function<float(int extra_column, int row)> fOnParsedValue;
  float GetParsedValue(int extra_column, int row) const;
  // Slot 29: the base's part of a cell: the heading's facts, and to_fill when the row has an
  // entry (the list maps the row first).
  virtual TDrawgridDataRec DrawgridDataRec(int ACurrentCol, int& ARow, grid_alternatives aGridKind);
  // Makes the cell a number cell showing n: the no-value mark and a value that is not a
  // number show nothing (not_applicable), a figure with decimals gets two when its heading
  // gives none, and a share in a column of coloured shares takes the percentage colour when
  // the shared settings colour them.
  static void FillNumberCell(TDrawgridDataRec& cell, const TNumericalDataRec& n);
  // The standard column headings of a list kind (none in the base); extra columns follow them.
  virtual std::vector<TGridHead> BaseHeadings(TVendraxilList /*kind*/) const { return {}; }
  // The user has laid out the headings: resets leave their widths and visibility alone.
  bool fHeadingsLaidOutByUser = false;
  // 1: a reset of the headings gives each the output case 3.
  std::uint8_t fHeadingsOutputCaseSetting = 0;

  // ---- the export source ----
  int HeadingCount() const override { return int(fGridHeadings.size()); }
  TGridHead Heading(int i) const override { return GridHeading(i); }
  // The grid's rows: the overall row (when shown) and the entries.
  int TotalRowCount() const override { return OverallCount() + Count(); }
  // Row 0: each heading's title; a grid row: DrawgridDataRec of each column in the list's
  // grid kind, a cell with nothing to show as an empty text. None outside the rows.
  std::vector<TGrid_data_rec> EntryDetailsAsGridDataRecs(int row) override;
  // The list kind's name ("" for a kind without one).
  std::u16string KindDisplayName() const override;
  int ExportListKind() const override { return ListKind(); }
  // The result file the holder read or wrote last ("" without a document holder).
  std::string OpenedFilename() const override;
  int MainWordColumn() const override { return 0; }
  // The shared setting of the characters a concordance line keeps (0: all).
  int ConcCharactersForText() const override;
  // The last error a stream read or write met ("" after a clean one).
  const std::string& LastStreamError() const { return fLastStreamError; }
  std::uint8_t fDisplayMode = 0;      // 3: every data field is shown
  std::uint8_t fWordColumnStyle = 0;  // what a click on the word column sorts by
  std::int32_t fCloudCursor = 0;
  std::uint8_t fListBusy = 0;
  void SetListBusy(std::uint8_t action) { fListBusy = action; }

  // Called after every entry has been read, before the final re-sort; subclasses that sort
  // differently override the re-sort itself.
  virtual void ConvertEntriesToUnicode() {}

  std::vector<std::int32_t> items_matched;
  std::uint8_t match_action = 0;  // 0 mark, 1 delete, 2 keep only, 3 unmark all
  std::int32_t fmatch_words_found = 0;
  bool typed_search = false;
  double base_compare_textDate = 0;
  std::int32_t grid_number = 0;
  std::int32_t parse_compute_sort_column = 0;
  std::int32_t current_entry_loading = 0;
  std::int32_t current_entry_saving = 0;
  std::int32_t stoplist_types = 0;
  std::int32_t stoplist_tokens = 0;
  std::array<std::int32_t, 51> stoplist_wordlengths{};

 protected:
  std::string fLastStreamError;
  // The entries that `searched` lets through whose text in column holds one of the words.
  std::vector<std::int32_t> ItemsMatching(const std::vector<std::u16string>& search_words, TLCID lcid, int column,
                                          const std::function<bool(int)>& searched);
  // Sorts rows start..finish by cmp (negative: a first), keeping equal rows in their order.
  void SortRows(int start, int finish, const std::function<int(int a, int b)>& cmp);
  // Compares rows a and b by the sort levels in use.
  int CompareByLevels(int a, int b);
};

// Entry count above which reading a list of this kind moves the progress display to the
// controller's window.
int progress_show_in_Shell_threshold(TVendraxilList kind);

}  // namespace vx

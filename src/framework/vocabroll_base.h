// The suite's word-frequency list: one entry per word type with its frequency, the number of
// texts it occurs in, its dispersion and its word, prefix and suffix; the order by frequency
// the list keeps beside its alphabetical one; sorting, cell data for a grid's view model and
// word clouds; building from an index's types, importing, merging and editing.
//
// The list belongs to a document holder (TVendraxilholder), whose word functions make, free
// and compare its words and whose statistics list, stop and lemma flags and notes the
// operations read and change. The operations that read a word index are in
// index/vocabroll_index_data.h; here they take what they need of the index as functions.
//
// Stream form (docs/formats.md, "Word list"): a reserved byte, an i32 count N and N i32 entry
// indices (the frequency order), then the list stream of work_base.h, each entry being i32
// texts, i32 freq, f32 dispersion (from list version 22) and the word, prefix and suffix in the
// holder's word form (prefix and suffix from version 11). Writing gives version 24 at least.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/work_base.h"
#include "platform/settings_records.h"

namespace vx {

class TVendraxilholder;
class TVXVocabroll;

// The data of one word-list entry. The three words are never nil in an entry: an absent text
// is an empty word. The entry owns them.
struct TVocabroll_entry_rec {
  std::int32_t texts = 0;  // texts the word occurs in (its "consistency")
  std::int32_t freq = 0;
  float dispersion = 0;  // over the corpus; 0 when none is known
  PWord word = nullptr;
  PWord prefix = nullptr;
  PWord suffix = nullptr;
};

// The word list's grid kinds: alphabetical (6) and by frequency (7).
inline constexpr grid_alternatives kGridVocabroll = 6;
inline constexpr grid_alternatives kGridVocabrollByFreq = 7;
inline constexpr std::int32_t kVocabrollListVersion = 24;
// Bit of the list's state word that marks it as edited.
inline constexpr std::uint16_t kStateEdited = 1u << 4;

// The word list's true columns.
enum TVocabrollColumn : int {
  vc_row = 0,
  vc_word = 1,
  vc_freq = 2,
  vc_freq_share = 3,
  vc_texts = 4,
  vc_texts_share = 5,
  vc_dispersion = 6,
  vc_lemmas = 7,
  vc_set = 8
};

// The word list's sort kinds.
enum TVocabrollSortKind : int {
  vs_alphabetical = 0,
  vs_case_sensitive,
  vs_reverse_alphabetical,
  vs_word_length,
  vs_prefix,
  vs_suffix,
  vs_consistency,
  vs_dispersion,
  vs_set,
  vs_lemmas,
  vs_computed,
  vs_relative_entropy,
  vs_n_in_cluster
};
inline constexpr int kVocabrollSortKinds = 13;
// Resource-string names of the sort kinds, in kind order, and of the key-words list's sort
// kinds (kept for the suite's list framework).
extern const std::array<const char*, kVocabrollSortKinds> kVocabrollSortNames;
extern const std::array<const char*, 16> kKeyWordsSortNames;

// Two neighbouring entries whose words compare equal: int1 the one with the lower frequency
// (the earlier one when equal), int2 the other, and their words.
struct T2StringsAnd2IntegersRec {
  std::int32_t int1 = 0, int2 = 0;
  std::u16string s1, s2;
};
using T2StringsAnd2IntegersList = std::vector<T2StringsAnd2IntegersRec>;

// A word and its frequency, as a string list with integer objects hands them over.
using TWordAndFreqList = std::vector<std::pair<std::u16string, std::int32_t>>;

// A lemma group found while index data is loaded: the entry, a second value, the group number
// (negative: none, or already joined) and whether the entry heads its group.
struct TIndexLemmaToAdd {
  std::int32_t entry = 0;
  std::int32_t value = 0;
  std::int32_t group = -1;
  bool head = false;
};
using TIndexLemmasToAdd = std::vector<TIndexLemmaToAdd>;

// One type of a word index as the list is built from it, and a walk over an index's types.
using TIndexTypeVisitor = std::function<void(const std::u16string& word, std::int32_t freq, std::int32_t n_texts)>;
using TIndexTypeTraversal = std::function<void(const TIndexTypeVisitor& visit)>;

// The word index's extra words, to which the list hands its lemma groups.
struct TIndexExtrasLink {
  // (word in UTF-16?, head word, total frequency) -> the head's number, -1 when absent.
  std::function<int(bool unicode, const void* head_word, int total)> AddHeadWordToExtras;
  // (word in UTF-16?, variant, head number, frequency) -> a number, -1 when absent.
  std::function<int(bool unicode, const void* variant, int head_number, int freq)> AddVariantToExtras;
};

class TVocabrollEntry : public TVXBaseListObject {
 public:
  // A blank entry (as the list's reader makes them): zero figures and three empty words.
  TVocabrollEntry(TVXBaseDataClass* list, TVXBaseHolder* holder);
  // An entry of the list with the data; it takes over the three words of d (nil ones become
  // empty words).
  TVocabrollEntry(TVXVocabroll* AParent, const TVocabroll_entry_rec& d);
  ~TVocabrollEntry() override;

  void ZeroTheDataRec() override;
  // Turns ANSI words (in the code page) into UTF-16 ones.
  void ConvertEntryToUnicode(std::uint16_t codepage);
  float GetAValueAsSingle(int column) const override;
  float GetDispersion() const { return data.dispersion; }
  std::u16string MainWordOnly() const;
  std::u16string MainWordPrefix() const;
  std::u16string MainWordSuffix() const;
  // This entry's text of a column: 1 the word, 2 the frequency, 4 the texts, 8 the set.
  std::u16string GetAWordAsString(int column) const override;
  // By row, through the owning list's row mapping (a frequency-ordered grid shows another
  // entry at the row); "" when the mapping gives no entry.
  std::u16string GetAWordAsString(int row, int column) const;
  // Column 1: prefix, word and suffix joined; other columns as GetAWordAsString.
  std::u16string GetAWordPlusAffixesAsString(int row, int column) const;
  // Edits a cell (the list counts as edited): 1 the word, 2 the frequency, 4 the texts (text
  // that is not an integer leaves them), 8 the set.
  void SetAWordAsString(int row, int column, const std::u16string& text);
  std::u16string GetAPrefixAsString(int column) const;
  std::u16string GetASuffixAsString(int column) const;
  void SetAPrefixAsString(int row, int column, const std::u16string& text);
  void SetASuffixAsString(int row, int column, const std::u16string& text);
  bool ReadFromStream(TStream& s) override;
  bool SaveToStream(TStream& s) override;
  PConstWord MainWordAsPointer() const { return data.word; }
  std::int32_t MainNTexts() const { return data.texts; }
  std::int64_t MainWordFrequency() const override { return data.freq; }
  // Characters of prefix, word and suffix joined.
  int MainWordLength() const;

  TVocabroll_entry_rec data;

 private:
  TVXVocabroll* List() const;
  // The entry a by-row accessor works on: this one, another one, or none.
  TVocabrollEntry* EntryForRow(int row) const;
  std::u16string Text(PConstWord w) const;
  void ReplaceWord(PWord& w, const std::u16string& text);
};

class TVXVocabroll : public TVXBaseLemmaMatchCapableList {
 public:
  TVXVocabroll(TVendraxilholder* APatrao, TEntriesClass TheEntriesClass, std::uint32_t signature,
               TVendraxilList ListType);
  ~TVXVocabroll() override;

  TVendraxilholder* Document() const { return fDocument; }
  TVocabrollEntry* Entry(int i) const { return static_cast<TVocabrollEntry*>(At(i)); }
  int MainWordColumn() const override { return vc_word; }
  int PredefinedSetColumnNumber() const override { return vc_set; }
  int LemmaWordColumn() const { return vc_lemmas; }

  // ---- entries and the frequency order ----
  // A copy of the data of the entry shown at ARow; by frequency, ARow becomes the entry's
  // index. All zero when there is no entry there.
  TVocabroll_entry_rec VocabrollData(bool ByFrequency, int& ARow) const;
  bool DataHasAssociatedIndexData() const;
  bool BasedOnOneTextFile() const;
  void AdjustStopListWordLengths(const TVXBaseListObject& e) override;
  void AdjustEntryCount() override;
  // The entry index a row of a grid of that kind shows.
  int ConvertedForFrequency(int row, grid_alternatives aGridKind) const;
  // Builds the frequency order: highest total frequency (own and joined) first, the later
  // entry first among equal ones.
  void DoAnyFreqSorting() override;
  bool ReadFromStream(TStream& s) override;
  bool SaveToStream(TStream& s) override;
  // The words as text, in the holder's current word form.
  std::u16string PointerToString(PConstWord w) const;
  // A new word of the holder's form; the empty word for "".
  PWord NewWord(const std::u16string& text) const;

  // ---- sorting and display data ----
  void Set1Sort(int level, std::uint16_t value) override;
  void SetBase(TVXBaseListObject* P, int SortStage) override;
  int HeaderColumnToSortNeeded(int level, int ATrueCol) override;
  void SetSecondSortAsWordSort() { Set1Sort(1, vs_alphabetical); }
  void SetSortSettingsToDefault(bool clearing) override;
  void EnsureAlphabeticalAscendingSort();
  // Sorts the whole list (start and finish are not used) under the holder's locale.
  void DoASort(int ATrueCol, int start, int finish) override;
  // By the word comparator (word, then prefix, then suffix), ascending.
  void DoAlphabeticalAscendingSort() override;
  // The word comparator: entry e against the reference word, prefix and suffix.
  int CompareWithBaseWord(const TVocabrollEntry& e) const;
  // The entry of the word (with empty or the given affixes) among the first `limit` entries
  // (all when negative); -1 when none.
  int Find_Word(PConstWord w);
  int Find_Word(PConstWord w, PConstWord prefix, PConstWord suffix, int limit = -1);
  std::u16string PosWordText(int i) const override;
  TNumericalDataRec NumericalData(int ATrueCol, int ARow) const;
  TDrawgridDataRec DrawgridDataRec(int ACurrentCol, int& ARow, grid_alternatives aGridKind) override;
  std::u16string CheckedPPMFormatHeading(int column, const TDrawgridDataRec& cell) const;
  int Cumulative_distinguisher() const { return GridKind() == kGridVocabrollByFreq ? 2 : 1; }
  TWordCloudDatum GetNextCloudDatum();
  std::vector<std::string> DetailsOfCurrentSettings() override;
  // The lemma's relative entropy: the entropy of its forms' frequencies (head and joined) as
  // a percentage of the largest entropy so many forms can have; 0 for fewer than two forms.
  float LemmasRelativeEntropy(int row) const;
  std::u16string KindDisplayName() const override;
  // The word list's nine standard columns.
  std::vector<TGridHead> BaseHeadings(TVendraxilList kind) const override;
  // The standard column headings of the word list (extra columns stay).
  void ResetGridHeadings();
  // True when no entry has joined entries, or their texts were recounted.
  bool NotLemmatisedOrNTextsChecked() const;

  // ---- building and editing ----
  // Adds an entry for every type the traversal visits (passing over the stop list's words
  // when the document uses it). Always True.
  bool LoadedIndexData(const TIndexTypeTraversal& DataSource, const TWordClusterSettingsRec& AClusterSettings);
  int ImportDataFromStringList(const TWordAndFreqList& AVXList, std::uint32_t aTotal);
  // Takes over Another's entries that are not here and adds the frequencies and texts of
  // those that are (which stay in Another). The result is DonePreMergeChecks(Another).
  bool MergeWith(TVXBaseLemmaMatchCapableList& Another) override;
  // Another list of the same kind that is a word list.
  bool DonePreMergeChecks(TVXBaseLemmaMatchCapableList& another) override;
  T2StringsAnd2IntegersList CheckForEqualStrings();
  void MergeEqualWords(const T2StringsAnd2IntegersRec& m);
  void JoinClusters(bool small_to_large);
  void CheckLemmas(bool adjusting_frequencies_and_zapping) override;
  // Recounts the texts of every entry with joined entries: text_numbers(word) answers the
  // text number of each place of the word in the index.
  void CheckLemmasForConsistency(const std::function<std::vector<std::int32_t>(const std::u16string&)>& text_numbers);
  void CopyLemmasToIndex(const TIndexExtrasLink& anIndex);
  std::vector<std::u16string> LemmaListFromThisList() override;
  // The lines of row ARow's joined words, each with its frequency.
  std::vector<std::pair<std::u16string, std::int32_t>> AddJoinedWordDataToStringlist(int ARow) const;
  void DeleteAllTaggedWords(bool deleting_marked_words);
  void AddASpaceToWordNumber(int n);
  void Remove(int index) override;
  int CorrectFreq(int ARow, bool Afull_lemma_processing) const;
  std::int64_t ComputedCurrentTokens() const;
  void RecomputeTokens();
  void TellLemmasNoLongerJoined(int) {}
  int AddABlankEntryWithMainWord(const std::u16string& word) override;
  // The number of blank-separated words in a word.
  static int WordsInCluster(const std::u16string& w);

  TWordClusterSettingsRec fClusterSettings{};
  bool subtract_stoplist_wordlengths = false;
  std::unique_ptr<TIndexLemmasToAdd> fIndexLemmasToAdd;
  std::vector<std::int32_t> fRankOrders;
  std::vector<std::int32_t> fFreqNums;
  // Grids of kind 7 follow the frequency order.
  bool fFollowFreqOrder = true;
  std::int32_t fLowestFreq = 2147483647;
  std::int32_t fHighestFreq = 0;

 private:
  int CompareWordPtrs(PConstWord a, PConstWord b) const;
  int LevelComparison(int kind, const TVocabrollEntry& e, int row) const;
  void NoteFreq(std::int32_t freq);
  bool FreqOrderIsPermutation() const;
  void WriteFreqOrder(TStream& s, bool& ok);
  void LeaveOutClustersNotForSaving();
  void ScanForWordsAndAffixes();
  void AddWordLength(int length, std::int32_t freq, std::int64_t& length_sum);
  void FinishImport(std::int64_t total, std::int64_t length_sum, std::int64_t freq_sum);
  void MergeJoined(TVocabrollEntry& source, TVocabrollEntry* target, int limit);
  TNumericalDataRec ShareOfTokens(double freq) const;
  void FillNumericCell(TDrawgridDataRec& cell, int col, int asked_row, int row) const;
  void FillTextCell(TDrawgridDataRec& cell, int col, int row);

  TVendraxilholder* fDocument;
};

// The entries class of the word list.
std::unique_ptr<TVXBaseListObject> MakeBlankVocabrollEntry(TVXBaseDataClass* list, TVXBaseHolder* holder);

// The runtime packages' default word comparison: 0 exact, 1 ignoring case (a merge sets it
// for its duration when the word-list settings are not case-sensitive).
extern int my_default_sort;

}  // namespace vx

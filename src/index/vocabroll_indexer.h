// One opened word index: its files, settings, statistics and markup sections, and the two
// trees of its type records; the word-pair pass over it; building and saving an index.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "index/General_Trees.h"
#include "index/mutual_info_processing.h"
#include "index/section_starts.h"
#include "index/vocabroll_indexer_streams.h"
#include "platform/settings_records.h"

namespace vx {

class TVXBaseHolder;
class TVXStatsList;
class TTextTagHandler;
// The stop-list look-up every new TIndexHandler starts with (installed at start-up by the
// lemmatiser links); null: none.
extern std::function<bool(const void* word, bool unicode)> DefaultStopListFound;

class TIndexHandler;
class TIndexTypeList;
class TRelationshipsList;
class TBuildWordTable;
struct TTextToken;
struct TMutualInfo_recFeb2016;
class TKorvaneJumpToList;
class TMovingWindow;

// ---- trees ------------------------------------------------------------------------------------

class TBaseIndexTree : public TGeneral_Tree {
 public:
  TBaseIndexTree(TIndexHandler* anIndexHandler, std::uint32_t anLCID, bool aUsingStoplist);
  std::uint32_t fLCID;
  bool fUsing_stoplist;
  std::int64_t fTotal_tokens = 0;
  TIndexHandler* IndexPai;

 protected:
  // Disposes of the record's word and the record; the payload becomes nil.
  void dispose_record(anything_ptr& item);
};

class TTypeIndexTree : public TBaseIndexTree {
 public:
  TTypeIndexTree(TIndexHandler* anIndexHandler, std::uint32_t anLCID, bool aUsingStoplist);
  ~TTypeIndexTree() override;

  void Do_Deleting(anything_ptr& item) override;
  static int CompareWordTypeNumbers(void* a, void* b);

  void DoInOrderAddingToFile(anything_ptr& item);
  void DoInOrderBuildingWordOrderStringlist(anything_ptr& item);
  void DoInOrderBuildingWordSearchArray(anything_ptr& item);
  void DoInOrderFirstFilter(anything_ptr& item);  // the word-pair pass

  void BuildWordsInNumberOrder();
  std::string WordOfNumber(int i) const;  // UTF-8 text, "" out of range
  void BuildSortedWords();
  int FindInSortedWords(const std::string& s);
  // SortedWords holds the tree's present records: the tree has not changed since it was made
  // (its copies share the records' words, which a reload of the types frees).
  bool SortedWordsCurrent() const { return SortedWords && !Busy() && Generation() == sorted_words_generation_; }

  std::vector<std::uint32_t> grammar_word_numbers;
  std::vector<std::string> WordsInNumberOrder;  // UTF-8 text of each word
  std::unique_ptr<TIndexTypeList> SortedWords;
  TTypeFileStream* TypeStream = nullptr;
  std::vector<std::string> GrammarVocabroll;

 private:
  std::uint64_t sorted_words_generation_ = 0;
};

class TTokenIndexTree : public TBaseIndexTree {
 public:
  TTokenIndexTree(TIndexHandler* anIndexHandler, std::uint32_t anLCID, bool aUsingStoplist);
  ~TTokenIndexTree() override;

  void Do_Found_Match(anything_ptr& item) override;
  void Do_In_Order(anything_ptr& item) override;
  void Do_Deleting(anything_ptr& item) override;
  void Seed_Tree() override;

  int CompareWords(void* a, void* b);
  // Adds type records (words the tree does not hold) in the tree's order, into an empty tree
  // as a balanced tree (see AddAscending). In the Unicode form the tree compares as
  // CompareWordsW does, whose order the words' collation keys give when compared as bytes: the
  // collator then runs once a word, for its key, and not once a comparison. meanwhile (if
  // any) runs on the calling thread while a worker thread finds the order.
  int AddInWordOrder(std::vector<void*>& records, const std::function<void()>& meanwhile = {});
  void ResetPercentages() { last_this_percent = last_overall_percent = -1; }
  void ConvertNodeToUnicode(anything_ptr& item);
  void DoInOrderMI(anything_ptr& item);  // the word-pair pass

  int temp_codepage = 0;
  int last_this_percent = -1;
  int last_overall_percent = -1;
  PIndexTypeRec fFileReadData = nullptr;
  bool MI_store_all_positions = false;
  // With the places kept: a pair's places come in ascending order as a view of the pass's own
  // (TIndexCollocatesPairedRec::sorted_places), put in order on a worker thread, and
  // wheres is left as it is.
  bool MI_sorted_place_views = false;
};

// ---- word-sorted type list ------------------------------------------------------------------

class TIndexTypeHolder {
 public:
  explicit TIndexTypeHolder(const TIndexTypeRec& d) : data(d) {}
  TIndexTypeRec data;  // shares the word with the type tree's record
};

class TIndexTypeList {
 public:
  explicit TIndexTypeList(TIndexHandler* anIndexHandler);
  ~TIndexTypeList();
  void Clear();
  void Add(std::unique_ptr<TIndexTypeHolder> h) { items_.push_back(std::move(h)); }
  int Count() const { return int(items_.size()); }
  TIndexTypeHolder* Item(int i) const { return items_[std::size_t(i)].get(); }
  void SetBase(TIndexTypeHolder* P, int SortVar);
  int CompareWordWithBase(TIndexTypeHolder* P) const;
  // Sorts by word under the holder's comparison.
  void Sort();
  int Find(const std::string& S) const;  // UTF-8 text; position or -1
  bool SaveToStream(TStream& s) const;
  bool ReadFromStream(TStream& s);

  std::uint32_t TheLCID;
  TIndexTypeRec base_IndexTypeRec{};
  TIndexHandler* pertenceA;
  std::uint8_t flag_byte = 0;

 private:
  std::vector<std::unique_ptr<TIndexTypeHolder>> items_;
};

// ---- clusters and the contexts of a word ---------------------------------------------------------

// One kept cluster, handed on by the cluster computation: the base word's record, its share of
// all tokens in percent, the cluster, the base word's place among the base words walked
// (number of out_of), the cluster tree it came from and the number of trees (one per text
// with the per-text setting, else 0 of 1). The cluster is valid during the call only.
using TOnClusterAddToVocabroll =
    std::function<void(TIndexHandler* Sender, TIndexTypeRec* base, float percent, const TNeighbourRec& WordInfo,
                       int number, int out_of, int file_number, int n_files)>;
using TOnTypeWordDetails = std::function<void(TIndexHandler* Sender, const TIndexTypeRec& WordInfo, int number)>;

using TTypeRecArray = std::vector<std::uint32_t>;
// The number that stands for any word in a cluster's type numbers.
inline constexpr std::uint32_t kAnyWordTypeNumber = 0x0FFFFFFF;

struct TStringAndBooleanRec {
  std::string text;
  bool ok = false;
};

// The tokens of one word in text order, each with its record index.
using TTokenRecAndPlaceList = std::vector<TTokenAndPlaceRecHolder>;

// What the position export lists besides the texts' lengths: 1 adds the sentences' lengths.
enum text_stats_type : int { tstTextLengths = 0, tstWithSentences = 1 };

// ---- the handler ------------------------------------------------------------------------------

// Where an index reports progress and messages; the tool's progress reporter plugs in here.
struct TIndexProgressHooks {
  std::function<void(const std::string&)> long_message;
  std::function<void(const std::string&)> short_message;
  std::function<void(int)> this_percent;
  std::function<void(int)> overall_percent;
  std::function<void(std::int64_t)> running_words;
  std::function<void()> clear;
  std::function<void()> hide;
  // A message box with a caption (exclamation icon).
  std::function<void(const std::string& text, const std::string& caption)> message_box;
};

// Failure to read or save an index; the message names the file.
class EIndexError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum TIndexProcessTypes : std::uint8_t { iptAll = 0, iptSelected = 1, iptTextFile = 2, iptRange = 3 };

// The largest span the window buffer holds.
inline constexpr int kMaxSpan = kTokenWindowRecords - 1;

// How the word-pair pass shares its counting with worker threads (see the pass): words are
// counted ahead in chunks of about chunk_hits hits, a word that may have more than
// big_word_hits is a chunk of its own, the worker threads stay at most budget_hits ahead (with
// room for the largest such word besides), and a thread is added for every hits_per_thread
// hits (up to the parts the machine gives). A chunk keeps its words' blocks in pieces of
// piece_numbers numbers (or a block's own, when larger). Tests make the pieces small.
struct TPairPassSharing {
  std::int64_t chunk_hits = std::int64_t(1) << 17;
  std::int64_t big_word_hits = std::int64_t(1) << 21;
  std::int64_t budget_hits = std::int64_t(1) << 24;
  std::size_t hits_per_thread = std::size_t(1) << 20;
  std::size_t piece_numbers = std::size_t(1) << 18;
};
inline TPairPassSharing PairPassSharing;

class TIndexHandler {
 public:
  TIndexHandler(TVXBaseHolder* aPai, TVXStatsList* AStats, const std::string& aFilename,
                TIndexFileOpeningMode AnIndexMode);
  ~TIndexHandler();
  TIndexHandler(const TIndexHandler&) = delete;
  TIndexHandler& operator=(const TIndexHandler&) = delete;

  // Opening and loading.
  bool LoadedTheFiles();
  void ResetTheSettingsFromDuvovar();
  void SetTotalTokensInIndex(std::int64_t n) { TotalTokensInIndex = n; }
  TIndexTypeRec* PointerFromWordType(std::uint32_t w);
  void* WordFromWordType(std::uint32_t w);
  std::string WidestringFromPointer(const void* P) const;  // UTF-8 text; "" for nil
  std::u16string WordText16(const void* P) const;
  std::uint32_t WordNumberFromWord(const std::string& w);  // $FFFFFFFF when absent
  int AddHeadWordToExtras(bool hw_in_Unicode, const void* head_word, int a_total);
  int AddVariantToExtras(bool variant_in_Unicode, const void* lemma_variant, int head_word_number, int afreq);
  TTokensFileRec IndexTokenRecFromN(int where_in_index);
  int CurrentTokenIndexSize() const;
  // The corpus place of the first token of every text, ascending: a text is a run of tokens
  // of one text number in the token file. Reads the whole token file (yielding); an empty
  // list when the stop level rises meanwhile. Raises EIndexError naming the token file when
  // it cannot be read.
  std::vector<std::int32_t> TextStartPlaces();
  void SetIndexHandlerUnicode(bool Value);
  void ConvertTokenTreeToUnicode();
  bool SetGetAllTypes();
  bool ReloadAllTypes();
  bool ReadyToStartComputing();
  void SetupSortedWords();
  bool UpdatedMarkupSections(TSectionStartsList& ASectionStartsList);
  int TypesWithoutSeeds() const;
  std::string SelectionName() const;
  void AddToItemsToProcess(const std::u16string& word);

  // The word-pair pass: each pair handed to the callback on the GUI thread.
  void ComputeMIAssociation(TOnSetOfIndexCollocateTokensHandler AOnIndexCollocsIdentified);
  // The same pass, handing the pairs of each base word to the handler in one block (on the GUI
  // thread), with the collocates' frequencies gathered where the block was made; the joint
  // frequencies by gap only with_gaps (a receiver that keeps only the sums saves their count).
  void ComputeMIAssociationInBlocks(TCollocateBlockHandler blocks, bool with_gaps = true);
  // The handler's own pair callback, which fills the relationships list.
  void MIIndexCollocateInfoAddToMIList(TIndexHandler* Sender, std::uint32_t base_word_number, std::int32_t base_freq,
                                       TIndexCollocatesPairedRec& WordInfo);
  TOnSetOfIndexCollocateTokensHandler OwnPairCallback() {
    return [this](TIndexHandler* s, std::uint32_t b, std::int32_t f, TIndexCollocatesPairedRec& w) {
      MIIndexCollocateInfoAddToMIList(s, b, f, w);
    };
  }
  bool ComputeAndTestScores(TMutualInfo_recFeb2016& d);
  TRelationshipsList* RelationshipsList() const { return fRelationshipsList.get(); }

  // Clusters: for every base word (the word-pair pass's base-word filter), the sequences of
  // the cluster sizes that start at its occurrences (with a selection: that hold them),
  // counted per corpus or per text; each cluster frequent enough and in enough texts goes to
  // fOnClusterAddToVocabroll. False when the types cannot be read again or the computation
  // is stopped. Sizes outside 1 .. 102 raise EIndexError; so does a text the statistics do
  // not list when clusters are counted per text.
  bool ComputeClusters();
  // The settings lines of result notes: the cluster settings, or (not Clustering) those of
  // the relationships list.
  std::vector<std::string> DetailsOfCurrentSettings(bool Clustering);
  // The words of a cluster's type numbers joined by blanks ("*" for kAnyWordTypeNumber);
  // ok is False, with the text so far, at the first number the type tree does not hold.
  TStringAndBooleanRec TypeRecArrayToString(const TTypeRecArray& nr);
  TOnClusterAddToVocabroll fOnClusterAddToVocabroll;
  std::function<void(TIndexHandler* Sender)> fOnClustersDoneFindPhrases;
  TOnTypeWordDetails fOnTypeWordDetails;  // held for the word-list tool
  int fMost_frequent_cluster = 0;
  // The holder reports the clustering's progress to a script.
  bool ReportProgressToScript = false;

  // Contexts of a word (UTF-8 text, as the index holds it) and the position export. A word
  // not in the index gives empty lists; a damaged chain of occurrences raises EIndexError.
  TTokenRecAndPlaceList ListOfAllContextsToAWord(const std::string& w);
  void AddListOfAllContextsTo(const std::string& w, TKorvaneJumpToList& AList);
  // A jump to each place where the blank-separated words of w follow one another within one
  // text, at the byte position of the first.
  std::unique_ptr<TKorvaneJumpToList> AllContextsOf(const std::string& w);
  // Writes the lengths of the texts (and sentences) in words and the byte positions of aWord
  // (letter case ignored) to aFilename. Failures raise EIndexError or EStreamError.
  bool ExportData(const std::string& aFilename, text_stats_type stats, const std::string& aWord);

  // The moving-window analysis over the whole token sequence: windows of aWindowSize tokens in
  // aPlannedRuns staggered runs, items counted fewer than the shared minimum (or the given
  // one) left out, the type tree's GrammarVocabroll words filtered out. Sizes below 1 raise
  // EIndexError; a failed reload of the types gives the analysis with no window.
  std::unique_ptr<TMovingWindow> ComputeMovingWindow(int aWindowSize, int aPlannedRuns);
  std::unique_ptr<TMovingWindow> ComputeMovingWindow(int aWindowSize, int aPlannedRuns, int min_item_freq);

  // Building and saving.
  void SetRunningWordsAtFileStart(std::uint32_t n);
  // Adds one running word given as UTF-16 text (made into the holder's form).
  bool HandleAWord(int& valid_type_token_ratio_types, std::u16string_view w, int file_number, int byte_position,
                   int overall_running_word_count, std::uint8_t Textfeature);
  // Adds the n running words of one text in their order, as HandleAWord adds each: word k
  // gets the running-word count first_running_word_count + k. The look-ups are prepared a few
  // words ahead, so that their memory is at hand by their turn. Answers how many were added:
  // all of them, unless one was refused as HandleAWord refuses it (the rest are not tried).
  std::size_t HandleWords(int& valid_type_token_ratio_types, const TTextToken* words, std::size_t n, int file_number,
                          int first_running_word_count);
  bool ProcessAfterWordHandling(const std::string& NotesToAdd);
  bool Save(const TMyStreamableStringlist& ANotes, const TMyStreamableStringlist& AHeadings);
  bool SavedStatsAndMarkup();

  // Settings block helpers.
  const TRelation_settings32& Relation() const { return IndexSettings.relation; }
  TRelation_settings32& Relation() { return IndexSettings.relation; }

  TVXBaseHolder* Holder() const { return fMae; }
  bool Ok() const { return fOk; }
  const std::string& Filename() const { return fFilename; }
  TVXStatsList* Stats() const { return fStats; }
  TTypeFileStream* TypeFile() const { return fTypeFileStream.get(); }
  TTokenFileStream* TokenFile() const { return fTokenFileStream.get(); }
  TSectionStartsList& MarkupSections() { return fMarkupSectionStarts; }
  void SetFilename(const std::string& name);

  // Fields.
  int DudSeeds = 0;
  int fHapaxes = 0;
  std::int64_t run_ws_atFileStart = 0;
  std::int64_t stats_total_running_words = 2147483647;
  int stoplist_MI_words_found = 0;
  TIndexTypeRec fTypesFileRec{};
  TTextTagHandler* fTextTagHandler = nullptr;
  std::string fFilename;
  TIndexFileOpeningMode fIndexMode;
  bool fFilename_changed = false;
  bool fOk = false;
  std::unique_ptr<TTypeFileStream> fTypeFileStream;
  std::unique_ptr<TTokenFileStream> fTokenFileStream;
  TVXStatsList* fStats = nullptr;
  TSectionStartsList fMarkupSectionStarts;
  std::unique_ptr<TRelationshipsList> fRelationshipsList;
  TVXBaseHolder* fMae;
  TIndexProcessTypes process_selection = iptAll;
  std::unique_ptr<TTypeIndexTree> TypeIndexTree;
  std::unique_ptr<TTokenIndexTree> TokenIndexTree;
  int least_frequent_entry_showing = 2147483647;
  std::int64_t HashNumber = -1;
  std::int64_t TotalTokensInIndex = 0;
  int overall_index_types = 0;
  int this_files_index_entries = 0;
  bool ClustersComputed = false;
  bool RelationshipsComputed = false;
  std::string StatsFilename, MarkupSectionsFilename, TypeOrderFilename, TokenOrderFilename;
  std::vector<std::u16string> ItemsToProcess;  // upper-cased
  TOnSetOfIndexCollocateTokensHandler OnIndexCollocatesIdentified;
  TCollocateBlockHandler OnCollocateBlock;  // set only during a pass in blocks
  TVocabroll_index_settings_rec IndexSettings{};
  // The span the index file stores, as read when it was opened; IndexSettings.relation may
  // take the shared settings' since (a phase run, a settings refresh).
  std::int32_t StoredSpan = 0;
  // Loading hands the index's stored settings block to the shared settings (the user opening
  // an index); a caller that opens the index as a step of its own work clears it first.
  bool HandStoredSettingsOn = true;
  // Stop-list look-up for the base-word filter; null means no stop list is loaded. A new
  // handler takes DefaultStopListFound.
  std::function<bool(const void* word, bool unicode)> StopListFound;
  TIndexProgressHooks Progress;
  // The text settings the index was built with, as read at load; the document holder takes
  // them through this hook.
  TTextsett_rec32 LoadedTextSettings{};
  std::function<void(const TTextsett_rec32&)> OnTextSettingsLoaded;
  // The text settings a save stores with the index: the shared ones at creation, the
  // index's own once it is opened; a builder may set them.
  TTextsett_rec32 TextSettingsForSave{};
  // The document holder's current text settings, which a save stores when it is set.
  std::function<TTextsett_rec32()> TextSettingsOfHolder;

  // State of a running word-pair pass (internal).
  struct PassState;
  std::unique_ptr<PassState> pass_;

 private:
  friend class TTypeIndexTree;
  friend class TTokenIndexTree;
  friend class TTypeFileStream;
  // Reads the statistics and the markup sections; EIndexError names the file that failed.
  void load_stats_and_markup();
  void read_token_file();
  void check_pass_settings() const;
  void run_pair_pass(bool with_gaps);  // the pass, for the handler or callback set
  bool delivering() const { return bool(OnIndexCollocatesIdentified) || bool(OnCollocateBlock); }
  void gather_collocate_freqs();
  // The pass over one base word, its occurrences walked from the compact token file or
  // along their chain, and the delivery of its collocates.
  void pass_base_word(TIndexTypeRec& rec);
  void compact_token_file();
  std::int64_t walk_compact(std::uint32_t type);  // answers the occurrences walked
  void walk_chain(TIndexTypeRec& rec);
  bool window_tick(std::int32_t freq, std::int64_t k);
  bool compact_serves(const TIndexTypeRec& rec) const;
  void deliver_block(const std::int32_t* block);
  void plan_counting_ahead();
  bool take_counted_word(TIndexTypeRec& rec, const std::int32_t*& block);
  std::unique_ptr<TVXStatsList, void (*)(TVXStatsList*)> own_stats_{nullptr, nullptr};
  // The type records by type number, made from the type tree when a look-up finds the tree
  // changed since the table was made: the pair callbacks look up every collocate.
  std::vector<TIndexTypeRec*> type_by_number_;
  const TGeneral_Tree* type_by_number_tree_ = nullptr;
  std::uint64_t type_by_number_generation_ = 0;
  bool type_table_current();
  bool converted_to_unicode_ = false;
  // Building: the first token written by this build (its links to the next token of the same
  // type are written by the save, in one pass over the tokens from the last), whether a token
  // write failed, and the look-up of the running words (made from the token tree when the
  // tree has changed in other ways since).
  std::int64_t build_first_token_ = -1;
  bool build_failed_ = false;
  bool write_build_links();
  std::unique_ptr<TBuildWordTable> build_words_;
  std::uint64_t build_words_generation_ = 0;
  TBuildWordTable* build_word_table();
  TIndexTypeRec* find_build_word(std::u16string_view w, const std::uint64_t* hash, TIndexTypeRec& key);
  bool handle_word(int& valid_type_token_ratio_types, std::u16string_view w, const std::uint64_t* hash, int file_number,
                   int byte_position, int overall_running_word_count, std::uint8_t Textfeature);
  void add_build_word(TIndexTypeRec* rec);
};

// ---- the stored settings block ---------------------------------------------------------------

// The layout of an index's stored settings block, from its first i32 (the running-word base,
// stored negated in the newer layouts) and the token file header's settings-layout flag (the
// i32 at offset 12): 7 the current layout (both negative), 5 (the first negative, the flag
// not), 0 (the first 0 or more). Only the current layout is read; the older ones were written
// by earlier builds of the suite, and an index keeping one is refused with a message asking
// for it to be built again.
inline constexpr int kCurrentSettingsLayout = 7;
inline int StoredSettingsLayout(std::int32_t stored_base, std::int32_t header_layout_flag) {
  if (stored_base >= 0) return 0;
  return header_layout_flag < 0 ? kCurrentSettingsLayout : 5;
}

}  // namespace vx

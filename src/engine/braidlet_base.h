// The braidlet document: one holder per phase run. It opens the word index, owns the three
// braidlet files, and carries every phase: the base pairs (phase 0), the word groups and the
// group index (phase 1), the main words, the detailed cluster list of selected words, the
// relation checks and the corpus positions of a cluster (phase 2). Its methods live in one unit
// per job: braidlet_base.cpp (opening and caches), braidlet_pairs.cpp (phase 0),
// braidlet_groups.cpp and braidlet_group_index.cpp (phase 1), braidlet_cluster_list.cpp (the main
// words and the detailed cluster list) and braidlet_relations.cpp (the relation checks).
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/braidlet_cluster_list.h"
#include "engine/braidlet_cluster_steps.h"
#include "engine/braidlet_files.h"
#include "engine/braidlet_types.h"
#include "engine/multi_sort_listU.h"
#include "framework/communicate_with_korvane.h"
#include "framework/work_derived.h"
#include "index/vocabroll_indexer.h"
#include "platform/settings_records.h"
#include "platform/vx_search_engine.h"
#include "platform/vx_streamforms.h"
#include "platform/vx_unfilled_allocator.h"

namespace vx {

class T_WholeBraidletHolder;
class TVXStatsList;
// The words of the clusters' first groups as the walk makes them: list k is the words of
// cluster k in the order made (room for them is taken at once, so they seldom move).
using TWalkWordLists = TFlatWordLists;
class TClusterTextTable;
class TTextNumbers;

// Compares two texts under a locale (negative, 0, positive); distinct texts never tie.
int LCIDStringComparison(const std::string& a, const std::string& b, TLCID lcid);

// The engine's locale for word-text comparisons, and the index handler they read words from.
void SetComparisonContext(TIndexHandler* handler, TLCID lcid);
TLCID EngineComparisonLCID();
// 0 when a = b; otherwise the two words' texts under the engine's locale (-1, 0 or 1).
int CompareWordNumbersByText(std::uint32_t a, std::uint32_t b);

// ---- the holder -----------------------------------------------------------------------------

class T_WholeBraidletHolder : public TVendraxilholder {
 public:
  T_WholeBraidletHolder(TOnCentre AOnCentreOfMainForm, TOnMainListEntriesKnown AOnMainEntriesKnown,
                        TOnFileInformation AOnDudFile, const TTextsett_rec32& ATextSettings, bool AUsingStoplist,
                        bool AUsingLemmaList, TTextTagHandler* ATextTagHandler,
                        TTagsToTranslateList* aTextTranslateTagHandler);
  // A holder with the shared text settings and no events or tag handlers.
  T_WholeBraidletHolder();
  ~T_WholeBraidletHolder() override;

  // Opening.
  bool StartAnIndexHandler(const std::string& aFilename, TIndexFileOpeningMode AnIndexMode);
  void SetBasePairsFilename(const std::string& name);
  const std::string& BasePairsFilename() const { return fBasePairsFilename; }
  // Which pairs the count (and an open for it) reads: for phase 1 the staged pairs of a phase 0
  // that phase 1 has not grouped yet when there are any, else the complete set's; for any
  // other phase the complete set's, else the staged pairs. A phase 0 run leaves phase 1's.
  void SelectPairsFor(int phase);
  // The pairs file that selection reads exists.
  bool PairsExist();
  // Pairs in the selected .base_pairs: 0 when there is none, -1 when its header is faulty.
  int BasePairsCount();
  // The complete set (never the staged pairs) is a whole set that phase 2 can show
  // (BraidletSetFault); BraidletFilesFault says what is wrong, naming the file ("" when whole).
  bool ReadyToShow();
  std::string BraidletFilesFault();
  int ReadWordCount();
  std::string WordFromWordnumber(std::uint32_t x);

  // Phase 0.
  bool StartBuildingIndexPairs();
  // Phase 0 with another source of pairs in place of the index's word-pair pass: pass is
  // called once with the pair callback and reports pairs through it.
  using TPairSource = std::function<void(const TOnSetOfIndexCollocateTokensHandler&)>;
  bool StartBuildingIndexPairsWith(const TPairSource& pass);
  void MIPairAddToSavedStore(TIndexHandler* Sender, std::uint32_t base_word_number, std::int32_t base_freq,
                             TIndexCollocatesPairedRec& WordInfo);
  void MIPairBlockAddToSavedStore(const TCollocateBlock& block);
  // Phase 1.
  bool BuildTheTriads();
  bool ConstructReferences();
  // Phase 2.
  void BuildMainWords();
  TWordAndPlaceInBPI GetIndexABLFileWordAndPlaceInBPI(int i);
  TBraidletBaseWordRec GetSlotWordRec(int i);
  std::int64_t NotesPosition();
  bool BuildDetailedClusterlist(const std::vector<int>& BaseItems, bool cluster_too);

  // Relation checks.
  void CheckOneRelation(TStrAndClusterDetailsHolder& holder, std::string& links, bool& hide_whole_braidlet);
  void SetLookupSearchRec(const std::string& Text);
  bool SearchWordFoundInContext(const std::string& context);
  bool SearchHitFound();

  // Settings.
  void AddSettingsNotes() override;
  using TVendraxilholder::UpdateSettingsFromDuvovar;
  void UpdateSettingsFromDuvovar(int Atag) override;

  // Fields.
  // How long a phase waits for another run's write lock on the braidlet files before it is
  // refused (EBraidletBusyError); negative: for as long as it takes.
  int write_lock_wait_ms = 0;
  std::int32_t words_used_count = 0;
  std::int32_t temp_int = 0;
  // The group pass sorts the places of a base word with at least this many places where they
  // lie, with a scratch of a few hundred kilobytes, rather than through a second buffer of
  // their size, and reads such a word's pair records (when they lie together) as a stream
  // straight into its places rather than whole into memory. The counts of its last run say
  // how many words took each road.
  std::size_t in_place_sort_from = std::size_t(1) << 21;
  struct TInPlaceCounts {
    std::size_t sorted = 0, streamed = 0;
  } in_place_counts;
  // Worker threads sweep the base words ahead of the GUI thread, in chunks of about
  // chunk_places places, at most budget_places ahead of the words written; a thread for every
  // places_per_thread places of such words (up to the parts the machine gives). A word of more
  // than word_places places (so every word swept where it lies) is swept by the GUI
  // thread, so that the worker threads need little memory. Tests make the pieces small.
  struct TGroupPassSharing {
    // The pair index is read in up to 8 parallel parts, a part for every so many records.
    std::size_t load_pairs_per_part = std::size_t(1) << 19;
    std::size_t chunk_places = std::size_t(1) << 16;
    std::size_t word_places = std::size_t(1) << 19;
    std::size_t budget_places = std::size_t(1) << 22;
    std::size_t places_per_thread = std::size_t(1) << 20;
    // The threads of the group pass, the GUI thread with them, at most.
    std::size_t max_threads = 6;
    // The group index pass: its pieces of blocks (of 4096 groups) read on worker
    // threads, and a thread for every groups_per_thread groups.
    std::size_t index_piece_blocks = 1;
    std::size_t groups_per_thread = std::size_t(1) << 18;
    // The group index pass keys the words' chains by word number where the numbers are dense
    // (tests turn it off for the other road, by slot).
    bool index_keys_by_word = true;
    // A large word's places are sorted in parallel parts, a part for every so many.
    std::size_t sort_places_per_part = std::size_t(1) << 20;
  } group_sharing;
  // The walk of a detailed cluster list reads its groups ahead in batches, on a worker thread
  // from beside_from groups of the word on (tests make both small). On such a list of up to
  // sequences_beside_up_to clusters, the frequent sequences are counted on a worker thread
  // while the clusters are sorted; a larger list counts them after the sort, so that the keys
  // of the two are never held at once (about 1 GB each for 14 M clusters).
  struct {
    std::int32_t beside_from = 1 << 15;
    std::size_t batch = 4096;
    std::size_t sequences_beside_up_to = std::size_t(1) << 22;
  } cluster_walk;
  // How many chunks of the last group pass worker threads swept.
  std::size_t chunks_swept_beside = 0;
  bool fsearch_word_found = false;
  std::unique_ptr<TSearchAndDoEngine> fSearch_engine;
  std::unique_ptr<TSearchWordItems> fSearchWordItems;
  std::int64_t saveMultis_pos = 0;
  std::string fBasePairsFilename;
  std::unique_ptr<TBasePairsIndex> base_pairs_index;
  TBraidletMutualChecks checks{};
  TBraidletSettings braidlet_settings{};
  std::unique_ptr<TIndexHandler> IndexHandler;
  TVXStatsList* BraidletStats = nullptr;
  TVXBraidletSort sorting = bl_alphabetical;
  std::unique_ptr<TStrAndClusterDetailsList> DetailedClusterList;
  std::unique_ptr<TBraidletBaseWordRecList> MainWords;

  // ---- services of the phase-2 readers (used by the cluster lists) ----
  // The group record at a .base_pairs position; False when it is not one.
  bool ReadGroupAt(std::int64_t position, TPlaceAndLongintList& g);
  // The token at a corpus place, text-feature bits removed; raises "Index Seek problem".
  TTokensFileRec TokenAtPlace(std::int32_t place);
  // The span the pairs of the open braidlet files were counted with: the one their header
  // keeps, else (files of earlier builds, or no files open) the span the index stores. Opens
  // the files first when no reader is open.
  std::int32_t PairsSpan();
  // The word's text from the index, cached; "" for a word the index does not hold.
  const std::string& CachedWordText(std::uint32_t w);
  // The type record's number, frequency and number of texts of a word, cached; all 0 when
  // the index does not hold the word.
  struct TTypeDetails {
    std::uint32_t word_type_num = 0;
    std::int32_t freq = 0;
    std::int32_t n_texts = 0;
  };
  const TTypeDetails& TypeDetails(std::uint32_t w);

 private:
  struct PairIdx {
    std::uint32_t base, collocate;
    std::int64_t pos;
  };
  using TPairList = std::vector<PairIdx, TUnfilledAllocator<PairIdx>>;
  void close_readers();
  TBraidletFileReader& pairs_reader();
  TBraidletFileReader& bl_reader();
  // Opens base_pairs_index on the files of the phase that writes, else on the selected pairs.
  bool open_base_pairs_index();
  // Opens base_pairs_index on the complete set, each file the one its name names once no
  // put-in-place is under way; False when the set cannot be opened whole.
  bool open_complete_set();
  // The files a phase writes, under the write lock (taken when none is held).
  void begin_work(bool phase0, bool pairs_only);
  void end_work() noexcept;
  // The pairs and pair index files the phase that writes works on, else the complete set's.
  const std::string& pairs_file() const { return work_ ? work_->Paths().pairs : fBasePairsFilename; }
  std::string index_file() const { return work_ ? work_->Paths().index : BraidletIndexName(fBasePairsFilename); }
  // Reads the pair index for the group pass: its blocks into word_blocks_ when the walk can
  // read each from the index as it comes, else the whole index into pairs, in walk order.
  bool load_pair_index(TPairList& pairs);
  // What a read of the whole pair index finds (see braidlet_groups.cpp).
  struct TPairScan;
  // Reads the n records of the pair index in parallel parts, each record checked, into
  // keep when given; false on a stop.
  bool scan_pair_index(int n, TPairList* keep, TPairScan& found);
  void walk_pairs_by_base_word(TPairList& pairs);
  // The group records made by a sweep (on the GUI thread or a worker thread), appended to
  // .base_pairs in order, with what the group index pass learns from them.
  void deliver_groups(const std::int32_t* records, std::size_t words);
  bool compute_braidlet_types(std::vector<std::uint32_t>& words);
  void write_group_index(std::vector<std::uint32_t>& words);
  class TGroupIndexWriter;  // its steps (braidlet_group_index.cpp)
  // Merges one group of the walk (at position, with its place and words) into the clusters made
  // so far, or makes a new cluster of it: told apart by the words' text numbers where numbers
  // is given, otherwise by text; hash is that of the numbers or of the text.
  void add_group_as_cluster(std::int64_t position, std::int32_t place, std::span<const std::uint32_t> group_words,
                            std::string_view text, std::uint64_t hash, TTextNumbers* numbers,
                            TClusterTextTable& by_text, std::vector<TStrAndClusterDetailsHolder>& made,
                            TWalkWordLists& words);
  // The text of the walk's cluster k into out (the words' texts are all cached by then).
  const std::string& walk_text(const TWalkWordLists& words, std::size_t k, std::string& out);
  void collect_clusters_of_base_word(const TExtraBraidletBaseWordRec& entry);
  void fill_cluster_details();
  void count_joint(std::uint32_t w);
  void flush_joint();
  void drop_joint() noexcept;  // the counts of the walk let go
  void keep_clusters_with_all_base_words(const std::vector<int>& BaseItems);
  // True when every joint word's type record answers its own number: the words of the
  // clusters' first groups are then the word numbers of their details.
  bool joint_words_are_own_details();
  void add_frequent_sequences();
  // The word numbers of the details of every cluster of the list, in list order.
  TFlatWordLists detail_word_lists();
  // The list's records and store in the order given, from the walk's clusters and words.
  void put_in_list_order(const std::vector<std::size_t>& order, std::vector<TStrAndClusterDetailsHolder>& made,
                         const TWalkWordLists& walk_words);

  // The braidlet files: which pairs a count reads, the write lock and the files of the phase
  // that writes, and the set base_pairs_index is open on.
  bool staged_first_ = false;
  std::shared_ptr<TBraidletWriteLock> write_lock_;
  std::unique_ptr<TBraidletWork> work_;
  enum class TOpenSet : std::uint8_t { none, complete, staged, work } open_set_ = TOpenSet::none;
  std::unique_ptr<TBraidletFileReader> pairs_reader_, bl_reader_;
  // Caches by word number (indexes hold far fewer types than the 28-bit numbers allow; a
  // number beyond the table goes to the map).
  std::vector<std::string> word_text_table_;
  std::vector<char> word_text_known_;
  std::unordered_map<std::uint32_t, std::string> word_text_cache_;
  std::vector<TTypeDetails> type_table_;
  std::vector<char> type_known_;
  std::unordered_map<std::uint32_t, TTypeDetails> type_cache_;
  // Phase 0: the collocates' frequencies by type number, so a pair does not visit the type
  // record (kFreqNotLookedUp until looked up).
  static constexpr std::int32_t kFreqNotLookedUp = -1;
  std::vector<std::int32_t> collocate_freqs_;
  std::uint32_t pairs_seen_ = 0;
  bool build_index_pairs(const std::function<void()>& pass);
  bool collocate_of(std::uint32_t t, std::uint32_t& collocate_type, std::int32_t& collocate_freq);
  std::size_t write_pair(const TBasePairRec& p, const std::int32_t* places, std::size_t n, std::int64_t at);
  std::size_t write_pair_run(const TCollocateBlock& block, std::size_t from, const std::int32_t*& places,
                             std::int64_t& at);
  // The group pass: a sweeper (one per thread) gathers, sorts and sweeps one base word's places
  // into group records; the pipeline lets worker threads sweep words ahead.
  class TGroupSweeper;
  struct TGroupPipeline;
  bool blocks_in_file_order_ = false;
  // The base words' blocks of the pair index (as read) in base word order, for the walk: where
  // each starts in the index and its pairs, its base word, and where its first and last pair
  // records lie in .base_pairs.
  struct TWordBlock {
    std::size_t first, count;
    std::uint32_t base;
    std::int64_t first_pos, last_pos;
  };
  std::vector<TWordBlock> word_blocks_;
  std::size_t pair_count_ = 0;  // the records of the pair index the group pass walks
  // The positions of the pair records, ascending, when the pairs the walk goes through are not
  // in file order (empty when they are): where the record after a pair's begins.
  std::vector<std::int64_t> pair_starts_;
  // What the group pass learns on its way, for the group index pass that follows it: the
  // distinct words of the pairs, and where every 4096th group starts. Valid only after a whole
  // pass.
  struct TGroupMark {
    std::int64_t pos;
    std::uint64_t node;
  };
  struct TGroupPassFacts {
    bool valid = false;
    bool counting = false;
    std::int64_t pairs_end = 0;  // saveMultis_pos
    std::int64_t end = 0;        // after the last group record
    std::int32_t groups = 0;
    std::uint64_t nodes = 0;
    std::vector<std::uint32_t> words;
    std::vector<TGroupMark> marks;
  } facts_;
  std::int32_t span_ = 0;
  // The group pass: where each text of the corpus starts (a group never reaches into the next).
  std::vector<std::int32_t> text_starts_;
  std::string walk_text_;  // a made cluster's text, to compare a group's with
  // The text numbers of the index's types, made by the first list that tells its groups apart
  // by them and kept with the word texts (null where a type's text holds a blank).
  std::shared_ptr<TTextNumbers> text_numbers_;
  bool text_numbers_made_ = false;
  TTextNumbers* text_numbers();
  bool fill_info_in_walk_ = false;          // the walk fills the new clusters' word details
  std::vector<std::int32_t> joint_counts_;  // by word number, during a chain walk
  std::vector<std::uint32_t> joint_order_;  // the words counted, in the order first met
  // The list's frequent sequences (known ones dropped), counted from the walk's clusters while
  // they are sorted, when the list keeps all of them and their words are their details' own;
  // else counted by add_frequent_sequences.
  bool sequences_in_walk_ = false;
  std::optional<std::vector<TIntegerAnd3CardinalsRec>> walk_sequences_;
};

}  // namespace vx

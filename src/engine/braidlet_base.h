// The braidlet document: one holder per phase run. It opens the word index, owns the three
// braidlet files, and carries every phase: the base pairs (phase 0), the word groups and the
// group index (phase 1), the main words, the detailed cluster list of selected words, the
// relation checks and the corpus positions of a cluster (phase 2).
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <iterator>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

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

namespace vx {

class T_WholeBraidletHolder;
class TVXStatsList;
// The words of the clusters' first groups as the walk makes them: list k is
// words[start[k] .. start[k + 1]), in blocks that never move as they grow.
struct TWalkWordLists {
  std::deque<std::uint32_t> words;
  std::vector<std::uint32_t> start{0};
};
class TClusterTextTable;

// ---- main words -----------------------------------------------------------------------------

enum class TVXBraidletSort : std::uint8_t { bl_alphabetical = 0, bl_frequency = 1 };
using enum TVXBraidletSort;

struct TBraidletBaseWordRec {
  std::string str;  // the word's text (UTF-8)
  TwordAndFreqRec WordnumAndFreq;
};
struct TExtraBraidletBaseWordRec {
  TBraidletBaseWordRec BraidletBaseWordRec;
  std::int32_t based_on = 0;  // the word's slot in .base_index_bl
};
class TBraidletBaseWordHolder {
 public:
  explicit TBraidletBaseWordHolder(const TExtraBraidletBaseWordRec& e) : data(e) {}
  TExtraBraidletBaseWordRec data;
};

class TBraidletBaseWordRecList {
 public:
  int Count() const { return int(items_.size()); }
  void Add(const TExtraBraidletBaseWordRec& e) { items_.push_back(std::make_unique<TBraidletBaseWordHolder>(e)); }
  void Clear() { items_.clear(); }
  TBraidletBaseWordHolder* Items(int i) const { return items_[std::size_t(i)].get(); }
  // A copy of entry i, or a zeroed record when i is outside the list.
  TExtraBraidletBaseWordRec GetOne(int i) const;
  // By number of groups, largest first, ties in text order; or by text under the locale.
  void DoASort(TVXBraidletSort how, TLCID fLCID);

 private:
  std::vector<std::unique_ptr<TBraidletBaseWordHolder>> items_;
};

struct TWordAndPlaceInBPI {
  TPlaceInBPI PlaceInBPI{0, 0};
  TWordFreqStartRec word_start_and_freq;
  std::string w;
};

// ---- clusters -------------------------------------------------------------------------------

struct TClusterData {
  std::uint32_t wordnumber = 0;
  std::int32_t file_number = 0;    // the text number as the token record stores it
  std::int32_t byte_position = 0;  // the token's byte position in its text
  std::int32_t freq = 0;           // corpus frequency
  std::int32_t n_files = 0;        // texts the word occurs in
  bool hide_me = false;
};
using TClusterInfoArray = std::vector<TClusterData>;

class TClusterDetailsAtHolder {
 public:
  explicit TClusterDetailsAtHolder(std::int64_t e) : data(e) {}
  std::int64_t data;  // the position of one group record in .base_pairs
};

class TClusterDetailsAtList;
class TStrAndClusterDetailsHolder;

// The texts of the words of a cluster's first group, base word first: a view of the words the
// place list keeps of that group, each text read from the holder's cache of word texts when
// asked for (an empty text for a word the index does not hold), so that it reads as a list of
// strings. Empty for a place list that keeps no group (a sequence).
class TClusterWordTexts {
 public:
  explicit TClusterWordTexts(const TClusterDetailsAtList* of) : of_(of) {}
  bool empty() const { return size() == 0; }
  std::size_t size() const;
  std::string operator[](std::size_t i) const;
  std::span<const std::uint32_t> Words() const;
  operator std::vector<std::string>() const;

  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = std::string;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = std::string;
    const_iterator() = default;
    const_iterator(const TClusterWordTexts* of, std::size_t at) : of_(of), at_(at) {}
    std::string operator*() const { return (*of_)[at_]; }
    const_iterator& operator++() {
      ++at_;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator was = *this;
      ++at_;
      return was;
    }
    bool operator==(const const_iterator& o) const { return at_ == o.at_; }

   private:
    const TClusterWordTexts* of_ = nullptr;
    std::size_t at_ = 0;
  };
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size()}; }

 private:
  const TClusterDetailsAtList* of_;
};

// What the place lists of one detailed list share: the holder whose files they read, and the
// words of the clusters' first groups, one list each (base word first).
struct TClusterWordStore : TFlatWordLists {
  explicit TClusterWordStore(T_WholeBraidletHolder* h) : holder(h) {}
  T_WholeBraidletHolder* holder;
};

// The places (group records) of one cluster. The words of group 0 as read when the cluster was
// made are kept (in the detailed list's store of word lists), so that group 0 needs no second
// read of .base_pairs and its words serve as the cluster's word texts and word details.
class TClusterDetailsAtList {
 public:
  explicit TClusterDetailsAtList(T_WholeBraidletHolder* APertenceA);
  TClusterDetailsAtList(const TClusterDetailsAtList&) = delete;
  TClusterDetailsAtList& operator=(const TClusterDetailsAtList&) = delete;
  int Count() const { return count_; }
  void Add(std::int64_t position) {
    if (count_ == 0)
      first_ = position;
    else
      extra().more.push_back(position);
    ++count_;
  }
  std::int64_t Items(int i) const { return i == 0 ? first_ : extra_->more[std::size_t(i - 1)]; }
  void Clear() {
    count_ = 0;
    extra_.reset();
    kept_ = false;
  }

  // Reads group i; raises "GetWordPlaceAndWheresRec" for an index outside the list or a
  // record that cannot be read.
  void GetWordPlaceAndWheresRec(int i, TWordPlaceAndWheresRec& out);
  // The corpus position of group i: text number less one, byte position.
  void GetPlaceAndFilePosition(int i, TKorvaneJumpTo& out);
  // The words of group i, base word first, with their details.
  void ClusterInfoAt(int i, TClusterInfoArray& out);

  // The last group read (by the two operations above); group 0 as it was read when the
  // cluster was made until another is read.
  const TWordPlaceAndWheresRec& CurrentWhere() const;
  // The words of group 0 (base word first) and its place, as kept; none when nothing is kept.
  std::span<const std::uint32_t> FirstWords() const {
    return kept_ ? (*store_)[store_at_] : std::span<const std::uint32_t>();
  }
  std::int32_t FirstPlace() const { return first_place_; }
  // The place of group 0, as read when the cluster was made.
  void KeepFirstPlace(std::int32_t place) { first_place_ = place; }
  // The words of group 0 are list at of store (of the same holder's, and outliving this list).
  void KeepFirstGroup(const TClusterWordStore* store, std::uint32_t at) {
    store_ = store;
    store_at_ = at;
    kept_ = true;
  }

  // The texts of the words of the cluster's first group.
  TClusterWordTexts fClusters() const { return TClusterWordTexts(this); }
  // The cluster's text: the texts of the words of group 0 as kept, blank-separated, or the
  // cluster's own text (a sequence has no group).
  std::string Text() const;
  void SetOwnText(std::string text) { extra().text = std::move(text); }
  // The owning holder, whose .base_pairs and index handler the list reads.
  T_WholeBraidletHolder* pertenceA() const { return store_ ? store_->holder : nullptr; }

 private:
  // What few clusters need: their places after the first, and the last group read when it is
  // not group 0 as kept (or nothing is kept).
  struct TExtra {
    std::vector<std::int64_t> more;
    std::unique_ptr<TWordPlaceAndWheresRec> current;
    std::string text;  // the cluster's own text (a sequence's)
  };
  TExtra& extra() const {
    if (!extra_) extra_ = std::make_unique<TExtra>();
    return *extra_;
  }
  const TClusterWordStore* store_ = nullptr;  // the holder's empty store until group 0 is kept
  // Most clusters have one place: it is kept in the list itself, the others beside it.
  std::int64_t first_ = 0;
  mutable std::unique_ptr<TExtra> extra_;
  std::uint32_t store_at_ = 0;
  std::int32_t first_place_ = 0;
  std::int32_t count_ = 0;
  bool kept_ = false;
};

// The word details of a cluster (per word of its first group, base word first), made from the
// kept words of group 0, the type records and the token at the group's place when asked for:
// a filled record holds one pointer instead of a copy of them. Empty until filled.
class TClusterWordDetails {
 public:
  explicit TClusterWordDetails(const TClusterDetailsAtList* of = nullptr) : of_(of) {}
  bool empty() const { return size() == 0; }
  std::size_t size() const { return of_ ? of_->FirstWords().size() : 0; }
  void Fill(const TClusterDetailsAtList* of) { of_ = of; }
  void clear() { of_ = nullptr; }
  TClusterData operator[](std::size_t i) const;
  // The word number entry i gives (that of the word's type record), without the token.
  std::uint32_t WordNumber(std::size_t i) const;
  operator TClusterInfoArray() const;

  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = TClusterData;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = TClusterData;
    const_iterator() = default;
    const_iterator(const TClusterWordDetails* of, std::size_t at, std::int32_t file_number,
                   std::int32_t byte_position)
        : of_(of), at_(at), file_number_(file_number), byte_position_(byte_position) {}
    TClusterData operator*() const;
    const_iterator& operator++() {
      ++at_;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator was = *this;
      ++at_;
      return was;
    }
    bool operator==(const const_iterator& o) const { return at_ == o.at_; }

   private:
    const TClusterWordDetails* of_ = nullptr;
    std::size_t at_ = 0;
    std::int32_t file_number_ = 0, byte_position_ = 0;
  };
  // The token at the group's place is read once per walk over the details.
  const_iterator begin() const;
  const_iterator end() const { return {this, size(), 0, 0}; }

 private:
  const TClusterDetailsAtList* of_ = nullptr;
};

// The children of a cluster: one block of pointers, and none for a cluster without children
// (most clusters), so that the record holds a single pointer.
class TClusterChildren {
 public:
  TClusterChildren() = default;
  TClusterChildren(const TClusterChildren& o) { assign(o.begin(), o.end()); }
  TClusterChildren(TClusterChildren&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  TClusterChildren& operator=(const TClusterChildren& o) {
    if (this != &o) assign(o.begin(), o.end());
    return *this;
  }
  TClusterChildren& operator=(TClusterChildren&& o) noexcept {
    if (this != &o) {
      release();
      p_ = std::exchange(o.p_, nullptr);
    }
    return *this;
  }
  ~TClusterChildren() { release(); }

  std::size_t size() const { return p_ ? p_->size : 0; }
  bool empty() const { return size() == 0; }
  TStrAndClusterDetailsHolder* const* begin() const { return p_ ? items() : nullptr; }
  TStrAndClusterDetailsHolder* const* end() const { return p_ ? items() + p_->size : nullptr; }
  TStrAndClusterDetailsHolder* operator[](std::size_t k) const { return items()[k]; }
  void clear() { release(); }
  void reserve(std::size_t n);
  void push_back(TStrAndClusterDetailsHolder* c) {
    if (size() == capacity()) reserve(std::max<std::size_t>(4, 2 * size()));
    items()[p_->size++] = c;
  }
  template <typename It>
  void assign(It first, It last) {
    release();
    reserve(std::size_t(std::distance(first, last)));
    for (; first != last; ++first) items()[p_->size++] = *first;
  }

 private:
  struct Block {
    std::uint32_t size, capacity;
  };
  std::size_t capacity() const { return p_ ? p_->capacity : 0; }
  TStrAndClusterDetailsHolder** items() const {
    return reinterpret_cast<TStrAndClusterDetailsHolder**>(reinterpret_cast<char*>(p_) + sizeof(Block));
  }
  void release() {
    if (p_) ::operator delete(p_);
    p_ = nullptr;
  }
  Block* p_ = nullptr;
};

// The relation-check text of a cluster: nothing held while it is empty (as it stays for most
// clusters); reads as a string.
class TLinksText {
 public:
  TLinksText() = default;
  TLinksText(const TLinksText& o) : s_(o.s_ ? std::make_unique<std::string>(*o.s_) : nullptr) {}
  TLinksText(TLinksText&&) noexcept = default;
  TLinksText& operator=(const TLinksText& o) {
    if (this != &o) s_ = o.s_ ? std::make_unique<std::string>(*o.s_) : nullptr;
    return *this;
  }
  TLinksText& operator=(TLinksText&&) noexcept = default;
  TLinksText& operator=(std::string v) {
    if (v.empty())
      s_.reset();
    else
      s_ = std::make_unique<std::string>(std::move(v));
    return *this;
  }
  const std::string& str() const {
    static const std::string kNone;
    return s_ ? *s_ : kNone;
  }
  operator const std::string&() const { return str(); }
  bool empty() const { return !s_; }
  const char* c_str() const { return str().c_str(); }
  void clear() { s_.reset(); }

 private:
  std::unique_ptr<std::string> s_;
};

// One cluster. Its text and word details are what its place list gives (the texts and details
// of the words of its first group, or a sequence's own text), made when asked for, so that the
// record holds nothing of them but a mark.
struct TStrAndClusterDetailsRec {
  bool keep_from_root = false;                 // shown only under its parent
  bool details_filled = false;                 // the word details are filled (on demand)
  TClusterChildren filhos;                     // child clusters; not owned
  TLinksText links_str;                        // result of the relation checks
  TClusterDetailsAtList* data_list = nullptr;  // the places; owned by the holder object

  // The words, blank-separated (UTF-8).
  std::string cluster() const { return data_list ? data_list->Text() : std::string(); }
  // Per word of the first group, base word first; empty until filled.
  TClusterWordDetails cluster_info() const { return TClusterWordDetails(details_filled ? data_list : nullptr); }
};

class TStrAndClusterDetailsHolder {
 public:
  // A copy of e; its own place list stays empty and unused.
  explicit TStrAndClusterDetailsHolder(const TStrAndClusterDetailsRec& e)
      : data(e), own_places_(e.data_list ? e.data_list->pertenceA() : nullptr) {}
  // A cluster with an empty place list of its own, which data.data_list points to.
  explicit TStrAndClusterDetailsHolder(T_WholeBraidletHolder* places_of) : own_places_(places_of) {
    data.data_list = &own_places_;
  }
  TStrAndClusterDetailsHolder(const TStrAndClusterDetailsHolder&) = delete;
  TStrAndClusterDetailsHolder& operator=(const TStrAndClusterDetailsHolder&) = delete;
  TStrAndClusterDetailsRec data;

 private:
  TClusterDetailsAtList own_places_;  // freed with the holder
};

// Holders are made in blocks of their list's (TClusterHolderBlocks): letting one go runs its
// destructor only, and the blocks go with the list.
struct TClusterHolderDelete {
  void operator()(TStrAndClusterDetailsHolder* p) const noexcept { p->~TStrAndClusterDetailsHolder(); }
};
using TClusterHolderPtr = std::unique_ptr<TStrAndClusterDetailsHolder, TClusterHolderDelete>;

// Room for the holders of one list, taken a block of many at a time: a cluster costs no heap
// block of its own (and none of the heap's bookkeeping).
class TClusterHolderBlocks {
 public:
  template <typename... A>
  TClusterHolderPtr New(A&&... a) {
    if (blocks_.empty() || used_ == kPerBlock) {
      blocks_.push_back(std::make_unique_for_overwrite<Slot[]>(kPerBlock));
      used_ = 0;
    }
    void* at = &blocks_.back()[used_];
    TClusterHolderPtr p(new (at) TStrAndClusterDetailsHolder(std::forward<A>(a)...));
    ++used_;
    return p;
  }
  // Only once no holder made here is left.
  void Release() {
    blocks_.clear();
    used_ = 0;
  }

 private:
  struct alignas(TStrAndClusterDetailsHolder) Slot {
    std::byte bytes[sizeof(TStrAndClusterDetailsHolder)];
  };
  static constexpr std::size_t kPerBlock = 4096;
  std::vector<std::unique_ptr<Slot[]>> blocks_;
  std::size_t used_ = 0;
};

// The detailed cluster list of the selected words.
class TStrAndClusterDetailsList : public TMultiSortList<TStrAndClusterDetailsHolder, TClusterHolderDelete> {
 public:
  // A new holder of this list's (to be added to it), made with the arguments of a holder's
  // constructors.
  template <typename... A>
  TClusterHolderPtr NewHolder(A&&... a) {
    return holder_blocks_.New(std::forward<A>(a)...);
  }

  TStrAndClusterDetailsList(T_WholeBraidletHolder* ABraidletholder, TLCID ALCID);
  ~TStrAndClusterDetailsList() override;
  void Clear() override;
  void SetBase(const TStrAndClusterDetailsHolder& P) override { base = P.data; }

  // A copy of cluster i; raises "TStrAndClusterDetailsList.GetOne" outside the list.
  void GetOne(int i, TStrAndClusterDetailsRec& out) const;
  TStrAndClusterDetailsRec GetOne(int i) const {
    TStrAndClusterDetailsRec r;
    GetOne(i, r);
    return r;
  }
  // The number of walked groups that contain word n.
  int JointFrequencyOf(std::uint32_t n) const;
  // The first cluster whose text equals w exactly, or -1.
  int IndexOfWide(const std::string& w) const;

  TLCID fLCID;
  T_WholeBraidletHolder* Braidletholder;
  TBraidletBaseWordRec fBasedOnRec;
  std::unordered_map<std::uint32_t, std::int32_t> joint_frequency_tree;
  TStrAndClusterDetailsRec base;
  // The words of the clusters' first groups, base word first, which their place lists keep.
  TClusterWordStore first_words;
  // first_words holds the words of cluster i as its list i, for every cluster of the list.
  bool first_words_in_list_order = false;

 private:
  void free_items();
  TClusterHolderBlocks holder_blocks_;  // declared last: it outlives the items' records
};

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
  // Threads beside the window's thread sweep the base words ahead of it, in chunks of about
  // chunk_places places, at most budget_places ahead of the words written; a thread for every
  // places_per_thread places of such words (up to the parts the machine gives). A word of more
  // than word_places places (so every word swept where it lies) is swept by the window's
  // thread, so that the threads beside need little memory. Tests make the pieces small.
  struct TGroupPassSharing {
    // The pair index is read in up to 8 parts side by side, a part for every so many records.
    std::size_t load_pairs_per_part = std::size_t(1) << 19;
    std::size_t chunk_places = std::size_t(1) << 16;
    std::size_t word_places = std::size_t(1) << 19;
    std::size_t budget_places = std::size_t(1) << 22;
    std::size_t places_per_thread = std::size_t(1) << 20;
    // The threads of the group pass, the window's with them, at most.
    std::size_t max_threads = 6;
    // The group index pass: its pieces of blocks (of 4096 groups) read beside the window's
    // thread, and a thread for every groups_per_thread groups.
    std::size_t index_piece_blocks = 1;
    std::size_t groups_per_thread = std::size_t(1) << 18;
    // A large word's places are sorted in parts side by side, a part for every so many.
    std::size_t sort_places_per_part = std::size_t(1) << 20;
  } group_sharing;
  // The walk of a detailed cluster list reads its groups ahead in batches, on a thread beside
  // from beside_from groups of the word on (tests make both small).
  struct {
    std::int32_t beside_from = 1 << 15;
    std::size_t batch = 4096;
  } cluster_walk;
  // How many chunks of the last group pass threads beside swept.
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
  // The store of no words of place lists that keep none.
  const TClusterWordStore& NoWords() const { return no_words_; }

 private:
  struct PairIdx {
    std::uint32_t base, collocate;
    std::int64_t pos;
  };
  // An allocator whose resize leaves the new items unset, for a list that parts side by side
  // then fill (rather than one thread setting every item first).
  template <class T>
  struct TLeftAsFound : std::allocator<T> {
    template <class U>
    struct rebind {
      using other = TLeftAsFound<U>;
    };
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
      ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
    template <class U>
    void construct(U* p) {
      ::new (static_cast<void*>(p)) U;
    }
  };
  using TPairList = std::vector<PairIdx, TLeftAsFound<PairIdx>>;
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
  bool load_pair_index(TPairList& pairs);
  void walk_pairs_by_base_word(TPairList& pairs);
  // The group records made by a sweep (on the window's thread or a thread beside), appended to
  // .base_pairs in order, with what the group index pass learns from them.
  void deliver_groups(const std::int32_t* records, std::size_t words);
  bool compute_braidlet_types(std::vector<std::uint32_t>& words);
  void write_group_index(std::vector<std::uint32_t>& words);
  // Merges one group of the walk (at position, with its place, words and text) into the
  // clusters made so far, or makes a new cluster of it.
  void add_group_as_cluster(std::int64_t position, std::int32_t place, std::span<const std::uint32_t> group_words,
                            std::string_view text, std::uint64_t hash, TClusterTextTable& by_text,
                            std::vector<TClusterHolderPtr>& made, TWalkWordLists& words);
  // The text of the walk's cluster k into out (the words' texts are all cached by then).
  const std::string& walk_text(const TWalkWordLists& words, std::size_t k, std::string& out);
  void collect_clusters_of_base_word(const TExtraBraidletBaseWordRec& entry);
  void fill_cluster_details(std::vector<TClusterHolderPtr>& made);
  void count_joint(std::uint32_t w);
  void flush_joint();
  void drop_joint() noexcept;  // the counts of the walk let go
  void keep_clusters_with_all_base_words(const std::vector<int>& BaseItems);
  void add_frequent_sequences();

  TClusterWordStore no_words_{this};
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
  // The group pass: a sweeper (one per thread) gathers, sorts and sweeps one base word's places
  // into group records; the pipeline lets threads beside the window's thread sweep words ahead.
  class TGroupSweeper;
  struct TGroupPipeline;
  bool blocks_in_file_order_ = false;
  // The base words' blocks of the pair index (as read) in base word order, for the walk.
  struct TWordBlock {
    std::size_t first, count;
  };
  std::vector<TWordBlock> word_blocks_;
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
  bool fill_info_in_walk_ = false;          // the walk fills the new clusters' word details
  std::vector<std::int32_t> joint_counts_;  // by word number, during a chain walk
  std::vector<std::uint32_t> joint_order_;  // the words counted, in the order first met
};

}  // namespace vx

// The lists of phase 2 and their records: the main words (the base words whose groups the
// group index holds), and the detailed cluster list of selected words with the records of a
// cluster: its places, the views of its first group's words, its child clusters and its links
// text. The braidlet holder (braidlet_base.h) fills them.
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

#include "engine/braidlet_cluster_steps.h"
#include "engine/braidlet_types.h"
#include "engine/multi_sort_listU.h"
#include "framework/communicate_with_korvane.h"
#include "platform/settings_records.h"

namespace vx {

class T_WholeBraidletHolder;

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
    if (count_ == 0) first_ = position;
    else extra().more.push_back(position);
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
    const_iterator(const TClusterWordDetails* of, std::size_t at, std::int32_t file_number, std::int32_t byte_position)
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
    if (v.empty()) s_.reset();
    else s_ = std::make_unique<std::string>(std::move(v));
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

}  // namespace vx

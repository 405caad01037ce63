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
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "engine/braidlet_cluster_steps.h"
#include "engine/braidlet_types.h"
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

class TClusterDetailsAtList;
class TStrAndClusterDetailsHolder;
class TStrAndClusterDetailsList;

// A forward iterator over the entries 0 .. n - 1 of a view that answers of[i] by value.
template <typename Of, typename Value>
class TIndexedIterator {
 public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = Value;
  using difference_type = std::ptrdiff_t;
  using pointer = void;
  using reference = Value;
  TIndexedIterator() = default;
  TIndexedIterator(const Of* of, std::size_t at) : of_(of), at_(at) {}
  Value operator*() const { return (*of_)[at_]; }
  TIndexedIterator& operator++() {
    ++at_;
    return *this;
  }
  TIndexedIterator operator++(int) {
    TIndexedIterator was = *this;
    ++at_;
    return was;
  }
  bool operator==(const TIndexedIterator& o) const { return at_ == o.at_; }

 private:
  const Of* of_ = nullptr;
  std::size_t at_ = 0;
};

// The texts of the words of a cluster's first group, base word first: a view of the words the
// list's store keeps of that group, each text read from the holder's cache of word texts when
// asked for (an empty text for a word the index does not hold), so that it reads as a list of
// strings. Empty for a cluster that keeps no group (a sequence).
class TClusterWordTexts {
 public:
  explicit TClusterWordTexts(const TClusterDetailsAtList* of) : of_(of) {}
  bool empty() const { return size() == 0; }
  std::size_t size() const;
  std::string operator[](std::size_t i) const;
  std::span<const std::uint32_t> Words() const;
  operator std::vector<std::string>() const;

  using const_iterator = TIndexedIterator<TClusterWordTexts, std::string>;
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size()}; }

 private:
  const TClusterDetailsAtList* of_;
};

// The places (group records) of one cluster, and with them all that the cluster's record holds
// itself: 24 bytes, the first place and the number of places kept in the record, anything
// rarer (the places after the first, the last group read when it is not group 0, a links
// text) in its list beside it. The words of group 0 as read when the cluster was made are the
// list's store's list at the cluster's index, so that group 0 needs no second read of
// .base_pairs and its words serve as the cluster's word texts and word details.
class TClusterDetailsAtList {
 public:
  // Left unset, for an array of records filled right after it is made.
  TClusterDetailsAtList() {}  // NOLINT: the members are set by whoever fills the array
  explicit TClusterDetailsAtList(TStrAndClusterDetailsList* list)
      : list_(list), first_(0), first_place_(0), extra_(0) {}
  // A record is a slot of its list's array (its index is where it lies there): it moves, but
  // is never copied out of the array.
  TClusterDetailsAtList(const TClusterDetailsAtList&) = delete;
  TClusterDetailsAtList& operator=(const TClusterDetailsAtList&) = delete;
  TClusterDetailsAtList(TClusterDetailsAtList&&) noexcept = default;
  TClusterDetailsAtList& operator=(TClusterDetailsAtList&&) noexcept = default;

  int Count() const;
  void Add(std::int64_t position);
  std::int64_t Items(int i) const;

  // Reads group i; raises "GetWordPlaceAndWheresRec" for an index outside the list or a
  // record that cannot be read.
  void GetWordPlaceAndWheresRec(int i, TWordPlaceAndWheresRec& out) const;
  // The corpus position of group i: text number less one, byte position.
  void GetPlaceAndFilePosition(int i, TKorvaneJumpTo& out) const;
  // The words of group i, base word first, with their details.
  void ClusterInfoAt(int i, TClusterInfoArray& out) const;

  // The last group read (by the two operations above); group 0 as it was read when the
  // cluster was made until another is read.
  const TWordPlaceAndWheresRec& CurrentWhere() const;
  // The words of group 0 (base word first) and its place, as kept; none when nothing is kept.
  std::span<const std::uint32_t> FirstWords() const;
  std::int32_t FirstPlace() const { return first_place_; }
  // The place of group 0, as read when the cluster was made.
  void KeepFirstPlace(std::int32_t place) { first_place_ = place; }

  // The texts of the words of the cluster's first group.
  TClusterWordTexts fClusters() const { return TClusterWordTexts(this); }
  // The cluster's text: the texts of its words in the store (those of group 0, or a
  // sequence's own), blank-separated.
  std::string Text() const;
  // The owning holder, whose .base_pairs and index handler the list reads.
  T_WholeBraidletHolder* pertenceA() const;

  // The cluster's index in its list's array, where it lies; its words are the store's list of
  // that index.
  std::uint32_t IndexInList() const;
  TStrAndClusterDetailsList* List() const { return list_; }

 protected:
  enum TMark : std::uint64_t {
    kKeptGroup = 1,      // the store holds the words of group 0
    kOwnWords = 2,       // the store holds the cluster's own words (a sequence's), its text only
    kKeepFromRoot = 4,   // shown only under its parent
    kDetailsFilled = 8,  // the word details are filled (on demand)
  };
  bool marked(TMark m) const { return (first_ >> kMarkShift) & m; }
  // 1 + the index of the rarer parts in the list (0: none yet).
  std::uint32_t& extra_index() const { return extra_; }
  void mark(TMark m, bool on) {
    if (on) first_ |= std::uint64_t(m) << kMarkShift;
    else first_ &= ~(std::uint64_t(m) << kMarkShift);
  }

 private:
  std::int64_t first_position() const { return std::int64_t(first_ & kPositionMask); }
  bool kept() const { return marked(kKeptGroup); }

  // The top 16 bits of first_: 4 marks, then the number of places up to kCountKept (from
  // there on, 1 + the places after the first that the rarer parts hold).
  static constexpr int kMarkShift = 48;  // .base_pairs positions stay far below 2^48
  static constexpr int kCountShift = 52;
  static constexpr std::uint64_t kPositionMask = (std::uint64_t(1) << kMarkShift) - 1;
  static constexpr std::uint64_t kCountKept = 4095;
  TStrAndClusterDetailsList* list_;
  std::uint64_t first_;          // the position of group 0's record in .base_pairs, marks, count
  std::int32_t first_place_;     // the corpus place of group 0
  mutable std::uint32_t extra_;  // 1 + the index of the rarer parts in the list; 0: none
};

// The word details of a cluster (per word of its first group, base word first), made from the
// kept words of group 0, the type records and the token at the group's place when asked for:
// a record holds one mark for them, not a copy. Empty until filled.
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

// The children of a cluster: a view of their indices in the list (which holds them all in one
// array), read as the clusters' holders.
class TClusterChildren {
 public:
  TClusterChildren(const TStrAndClusterDetailsList* list, std::span<const std::int32_t> at) : list_(list), at_(at) {}
  std::size_t size() const { return at_.size(); }
  bool empty() const { return at_.empty(); }
  TStrAndClusterDetailsHolder* operator[](std::size_t k) const;
  // The children's indices in the list.
  std::span<const std::int32_t> Indices() const { return at_; }

  using const_iterator = TIndexedIterator<TClusterChildren, TStrAndClusterDetailsHolder*>;
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size()}; }

 private:
  const TStrAndClusterDetailsList* list_;
  std::span<const std::int32_t> at_;
};

// One cluster: its places with its marks. Its text and word details are what its words in the
// list's store give (the texts and details of the words of its first group, or a sequence's
// own text), made when asked for, so that the record holds nothing of them.
struct TStrAndClusterDetailsRec : TClusterDetailsAtList {
  using TClusterDetailsAtList::TClusterDetailsAtList;
  // Shown only under its parent.
  bool keep_from_root() const { return marked(kKeepFromRoot); }
  void set_keep_from_root(bool v) { mark(kKeepFromRoot, v); }
  // The word details are filled (on demand).
  bool details_filled() const { return marked(kDetailsFilled); }
  void set_details_filled(bool v) { mark(kDetailsFilled, v); }
  // The words in the store are the group 0 the record was made of, or the cluster's own.
  void KeepFirstGroup() { mark(kKeptGroup, true); }
  void KeepOwnWords() { mark(kOwnWords, true); }
  // Child clusters (in the list).
  TClusterChildren filhos() const;
  // The result of the relation checks; empty until set.
  const std::string& links_str() const;
  void set_links_str(std::string v);
  // The places (the record itself).
  TClusterDetailsAtList* data_list() { return this; }
  const TClusterDetailsAtList* data_list() const { return this; }

  // The words, blank-separated (UTF-8).
  std::string cluster() const { return Text(); }
  // Per word of the first group, base word first; empty until filled.
  TClusterWordDetails cluster_info() const { return TClusterWordDetails(details_filled() ? this : nullptr); }
};

class TStrAndClusterDetailsHolder {
 public:
  TStrAndClusterDetailsHolder() {}  // NOLINT: left unset, see TClusterDetailsAtList
  explicit TStrAndClusterDetailsHolder(TStrAndClusterDetailsList* list) : data(list) {}
  TStrAndClusterDetailsRec data;
};
static_assert(std::is_standard_layout_v<TStrAndClusterDetailsHolder>, "a holder lies where its record does");
static_assert(sizeof(TStrAndClusterDetailsHolder) == 24, "a cluster's record is 24 bytes");

// The detailed cluster list of the selected words: its records in one array in list order,
// their words, children and rarer parts in arrays beside them.
class TStrAndClusterDetailsList {
 public:
  TStrAndClusterDetailsList(T_WholeBraidletHolder* ABraidletholder, TLCID ALCID);
  TStrAndClusterDetailsList(const TStrAndClusterDetailsList&) = delete;
  TStrAndClusterDetailsList& operator=(const TStrAndClusterDetailsList&) = delete;
  void Clear();

  int Count() const { return int(items_.size()); }
  TStrAndClusterDetailsHolder* Items(int i) const { return items_.data() + i; }
  // Cluster i; raises "TStrAndClusterDetailsList.GetOne" outside the list.
  const TStrAndClusterDetailsRec& GetOne(int i) const;
  // The number of walked groups that contain word n.
  int JointFrequencyOf(std::uint32_t n) const;
  // The first cluster whose text equals w exactly, or -1.
  int IndexOfWide(const std::string& w) const;

  // The records, for the steps that make the list: a record's store list and children follow
  // its index, which the steps keep in step with first_words.
  std::vector<TStrAndClusterDetailsHolder>& ItemsVector() { return items_; }
  // The children of every cluster: those of cluster i are children[at[i] .. at[i + 1]).
  void SetChildren(std::vector<std::uint32_t> at, std::vector<int> children);
  TClusterChildren ChildrenOf(std::size_t i) const;

  TLCID fLCID;
  T_WholeBraidletHolder* Braidletholder;
  TBraidletBaseWordRec fBasedOnRec;
  std::unordered_map<std::uint32_t, std::int32_t> joint_frequency_tree;
  // The words of the clusters, list i for cluster i (base word first for a first group; a
  // sequence's own words).
  TFlatWordLists first_words;

 private:
  friend class TClusterDetailsAtList;
  friend struct TStrAndClusterDetailsRec;
  // The parts few clusters have: their places after the first, the last group read when it is
  // not group 0 as kept, their links text.
  struct TExtra {
    std::vector<std::int64_t> more;
    std::unique_ptr<TWordPlaceAndWheresRec> current;
    std::string links;
  };
  // The rarer parts at (1 + their index; 0: none yet, made and noted in at).
  TExtra& extra(std::uint32_t& at);
  const TExtra* extra_if(std::uint32_t at) const { return at ? &extras_[at - 1] : nullptr; }

  mutable std::vector<TStrAndClusterDetailsHolder> items_;
  std::vector<TExtra> extras_;
  std::vector<std::uint32_t> children_at_;  // empty: no children set
  std::vector<int> children_;
};

}  // namespace vx

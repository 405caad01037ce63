// List and sort helpers of the suite: an owning sortable list whose sort lets the GUI breathe,
// and a shuffled sequence of numbers.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "platform/vx_defs.h"

namespace vx {

// Sorts with a three-way comparison (negative, 0, positive), calling the shared yield every
// few thousand comparisons so that a long sort keeps the window alive. Stable.
template <class It, class Cmp3>
void YieldingSort(It first, It last, Cmp3 cmp) {
  std::uint32_t n = 0;
  std::stable_sort(first, last, [&](const auto& a, const auto& b) {
    if ((++n & 0x3FFF) == 0) MyYieldProcess();
    return cmp(a, b) < 0;
  });
}

// Puts numbers that come nearly in order in ascending order: moved into place one by one, which
// costs little while few move far; a run that needs more is sorted outright.
inline void SortNearlySorted(std::int32_t* first, std::int32_t* last) {
  if (std::is_sorted(first, last)) return;
  const std::size_t n = std::size_t(last - first);
  std::size_t budget = 8 * n;
  for (std::size_t i = 1; i < n; ++i) {
    const std::int32_t x = first[i];
    std::size_t j = i;
    while (j > 0 && first[j - 1] > x) {
      first[j] = first[j - 1];
      --j;
      if (--budget == 0) {
        first[j] = x;
        std::sort(first, last);
        return;
      }
    }
    first[j] = x;
  }
}

// A list that owns its items, with a yielding sort and a binary search under the same
// comparison.
template <class T>
class T3SortYieldingList {
 public:
  using Compare = std::function<int(const T&, const T&)>;

  int Count() const { return int(items_.size()); }
  bool Empty() const { return items_.empty(); }
  T& operator[](int i) { return *items_[std::size_t(i)]; }
  const T& operator[](int i) const { return *items_[std::size_t(i)]; }
  T* Items(int i) const { return items_.at(std::size_t(i)).get(); }

  int Add(std::unique_ptr<T> item) {
    items_.push_back(std::move(item));
    return int(items_.size()) - 1;
  }
  template <class... A>
  T& Emplace(A&&... args) {
    items_.push_back(std::make_unique<T>(std::forward<A>(args)...));
    return *items_.back();
  }
  void Insert(int index, std::unique_ptr<T> item) { items_.insert(items_.begin() + index, std::move(item)); }
  void Delete(int index) { items_.erase(items_.begin() + index); }
  // Takes an item out of the list without freeing it.
  std::unique_ptr<T> Extract(int index) {
    std::unique_ptr<T> p = std::move(items_[std::size_t(index)]);
    items_.erase(items_.begin() + index);
    return p;
  }
  void Clear() { items_.clear(); }
  void Reserve(int n) { items_.reserve(std::size_t(std::max(n, 0))); }

  // Ascending by cmp (descending when `descending`).
  void Sort(const Compare& cmp, bool descending = false) {
    YieldingSort(items_.begin(), items_.end(), [&](const std::unique_ptr<T>& a, const std::unique_ptr<T>& b) {
      int c = cmp(*a, *b);
      return descending ? -c : c;
    });
  }
  // In a list sorted ascending by `cmp_with_key` (item against the key: negative when the item
  // comes first): True and the index of an equal item, or False and the index where the key
  // would go.
  template <class K, class CmpKey>
  bool Find(const K& key, CmpKey cmp_with_key, int& index) const {
    int lo = 0, hi = Count() - 1;
    while (lo <= hi) {
      int mid = lo + (hi - lo) / 2;
      int c = cmp_with_key(*items_[std::size_t(mid)], key);
      if (c < 0) lo = mid + 1;
      else if (c > 0) hi = mid - 1;
      else {
        index = mid;
        return true;
      }
    }
    index = lo;
    return false;
  }

  auto begin() { return items_.begin(); }
  auto end() { return items_.end(); }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

 private:
  std::vector<std::unique_ptr<T>> items_;
};

// The numbers 0 .. n-1 in a random order (the same order for the same seed), e.g. to insert
// sorted records into an unbalanced tree without making it a list.
class TShuffledNumbers {
 public:
  explicit TShuffledNumbers(std::int32_t n, std::uint32_t seed = 0x5EED1234u) {
    numbers_.resize(std::size_t(std::max<std::int32_t>(n, 0)));
    for (std::size_t i = 0; i < numbers_.size(); ++i) numbers_[i] = std::int32_t(i);
    std::mt19937 rng(seed);
    // Fisher-Yates with our own index draw, so the order does not depend on the library.
    for (std::size_t i = numbers_.size(); i > 1; --i) {
      std::size_t j = std::size_t(rng() % i);
      std::swap(numbers_[i - 1], numbers_[j]);
    }
  }
  std::int32_t Count() const { return std::int32_t(numbers_.size()); }
  std::int32_t operator[](std::int32_t i) const { return numbers_[std::size_t(i)]; }
  const std::vector<std::int32_t>& Numbers() const { return numbers_; }

 private:
  std::vector<std::int32_t> numbers_;
};

// A type number with a count.
struct TCardinalAndFreq {
  std::uint32_t num = 0;
  std::int32_t freq = 0;
};

// A list of numbers with counts. It starts sorted on the numbers and stays so while entries are
// added; a sort by the counts leaves it in that order (additions then go to the end).
class TCardinalAndFreqList {
 public:
  int Count() const { return int(items_.size()); }
  const TCardinalAndFreq& operator[](int i) const { return items_.at(std::size_t(i)); }
  const std::vector<TCardinalAndFreq>& Items() const { return items_; }
  bool SortedOnCardinals() const { return on_cardinals_; }

  // Counts one more of num: a new entry {num, 1}, or the entry's count + 1.
  void AddOneOrIncFreq(std::uint32_t num) {
    if (on_cardinals_) {
      auto it = std::lower_bound(items_.begin(), items_.end(), num,
                                 [](const TCardinalAndFreq& e, std::uint32_t n) { return e.num < n; });
      if (it != items_.end() && it->num == num) ++it->freq;
      else items_.insert(it, TCardinalAndFreq{num, 1});
      return;
    }
    int i = IndexOf(num);
    if (i >= 0) ++items_[std::size_t(i)].freq;
    else items_.push_back(TCardinalAndFreq{num, 1});
  }
  // The position of num, or -1.
  int IndexOf(std::uint32_t num) const {
    if (on_cardinals_) {
      auto it = std::lower_bound(items_.begin(), items_.end(), num,
                                 [](const TCardinalAndFreq& e, std::uint32_t n) { return e.num < n; });
      return it != items_.end() && it->num == num ? int(it - items_.begin()) : -1;
    }
    for (std::size_t i = 0; i < items_.size(); ++i)
      if (items_[i].num == num) return int(i);
    return -1;
  }
  // Removes every entry for which drop(entry) holds; the others keep their order.
  template <class Pred>
  void RemoveIf(Pred drop) {
    items_.erase(std::remove_if(items_.begin(), items_.end(), drop), items_.end());
  }
  void SortOnCardinals() {
    std::sort(items_.begin(), items_.end(),
              [](const TCardinalAndFreq& a, const TCardinalAndFreq& b) { return a.num < b.num; });
    on_cardinals_ = true;
  }
  // By count (the largest first when descending), equal counts by ascending number.
  void SortOnFrequencies(bool descending) {
    std::sort(items_.begin(), items_.end(), [descending](const TCardinalAndFreq& a, const TCardinalAndFreq& b) {
      if (a.freq != b.freq) return descending ? a.freq > b.freq : a.freq < b.freq;
      return a.num < b.num;
    });
    on_cardinals_ = false;
  }
  void Clear() { items_.clear(); }

 private:
  std::vector<TCardinalAndFreq> items_;
  bool on_cardinals_ = true;
};

}  // namespace vx

// A list of owned items that sorts itself level by level: by a primary key, then every run of
// items that tie on it by a secondary key. The compare method only ever compares one item with
// a copy of the current base (the pivot, or the first item of a run), which SetBase makes.
#pragma once

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include "platform/vx_defs.h"

namespace vx {

template <typename T, typename Deleter = std::default_delete<T>>
class TMultiSortList {
 public:
  using Ptr = std::unique_ptr<T, Deleter>;
  TMultiSortList() = default;
  virtual ~TMultiSortList() = default;
  TMultiSortList(const TMultiSortList&) = delete;
  TMultiSortList& operator=(const TMultiSortList&) = delete;

  bool Ascending() const { return fAscending; }
  void SetAscending(bool v) { fAscending = v; }

  int Count() const { return int(items_.size()); }
  T* Items(int i) const { return items_[std::size_t(i)].get(); }
  T* operator[](int i) const { return Items(i); }
  int Add(Ptr item) {
    items_.push_back(std::move(item));
    return Count() - 1;
  }
  // Removes item i and frees it.
  void Delete(int i) { items_.erase(items_.begin() + i); }
  // Takes item i out of the list without freeing it.
  Ptr Extract(int i) {
    Ptr p = std::move(items_[std::size_t(i)]);
    items_.erase(items_.begin() + i);
    return p;
  }
  virtual void Clear() { items_.clear(); }
  std::vector<Ptr>& ItemsVector() { return items_; }
  const std::vector<Ptr>& ItemsVector() const { return items_; }

  // Copies what the compare method needs of item P into the subclass's base.
  virtual void SetBase(const T& P) {}

  // The comparison negated when Ascending is set, for subclasses' searches.
  int AscendingSwapped(int comparison) const { return fAscending ? -comparison : comparison; }

  // Sorts the whole list from start_sort_level while the level is below stop_sort_level;
  // each run of ties at a level is sorted by the next level, up to stop_sort_level.
  // compare(item) is negative when item sorts before the base at sort_level (ascending), zero
  // when they tie at that level.
  template <typename Compare>
  void DoASort(Compare&& compare, int start_sort_level, int stop_sort_level) {
    DoASort(compare, start_sort_level, stop_sort_level, 0, Count() - 1);
  }

  template <typename Compare>
  void DoASort(Compare&& compare, int start_sort_level, int stop_sort_level, int start_n, int finish_n) {
    if (start_n < 0 || start_n >= finish_n) return;
    if (finish_n > Count() - 1) finish_n = Count() - 1;
    if (finish_n <= start_n) return;
    sorted = true;
    if (start_sort_level >= stop_sort_level) return;
    sort_levels(compare, start_sort_level, stop_sort_level, start_n, finish_n);
    sort_level = start_sort_level;
  }

  bool fAscending = false;
  bool sorted = false;
  int sort_level = 0;
  int comparison_itemnum = 0;
  int base_itemnum = 0;

 protected:
  std::vector<Ptr> items_;

 private:
  // Sorts start..finish at level; when a later level is wanted, each run that ties at this
  // level is sorted by the levels after it. With two levels this is exactly: sort by level 0,
  // then each run of level-0 ties by level 1.
  template <typename Compare>
  void sort_levels(Compare& compare, int level, int stop_level, int start_n, int finish_n) {
    sort_level = level;
    quick_sort(compare, start_n, finish_n);
    if (level >= stop_level) return;
    int i = start_n;
    while (i < finish_n) {
      sort_level = level;
      base_itemnum = i;
      SetBase(*items_[std::size_t(i)]);
      int j = i;
      while (j + 1 <= finish_n) {
        comparison_itemnum = j + 1;
        if (compare(*items_[std::size_t(j + 1)]) != 0) break;
        ++j;
      }
      if (j > i) {
        sort_levels(compare, level + 1, stop_level, i, j);
        sort_level = level;
        i = j + 1;
      } else {
        i = i + 1;
      }
    }
  }

  // Hoare partition around a copied middle pivot; recursion on the smaller part keeps the
  // depth logarithmic (the order reached does not depend on which part is done first).
  template <typename Compare>
  void quick_sort(Compare& compare, int L, int R) {
    while (L < R) {
      MyYieldProcess();
      int i = L, j = R;
      base_itemnum = (L + R) / 2;
      SetBase(*items_[std::size_t(base_itemnum)]);
      do {
        if (fAscending) {
          while ((comparison_itemnum = i, compare(*items_[std::size_t(i)]) < 0)) ++i;
          while ((comparison_itemnum = j, compare(*items_[std::size_t(j)]) > 0)) --j;
        } else {
          while ((comparison_itemnum = i, compare(*items_[std::size_t(i)]) > 0)) ++i;
          while ((comparison_itemnum = j, compare(*items_[std::size_t(j)]) < 0)) --j;
        }
        if (i <= j) {
          std::swap(items_[std::size_t(i)], items_[std::size_t(j)]);
          ++i;
          --j;
        }
      } while (i <= j);
      // Parts L..j and i..R.
      if (j - L < R - i) {
        if (L < j) quick_sort(compare, L, j);
        L = i;
      } else {
        if (i < R) quick_sort(compare, i, R);
        R = j;
      }
    }
  }
};

}  // namespace vx

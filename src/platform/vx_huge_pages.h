// Room for large arrays that are read and written all over (hash tables, arrays indexed by
// cluster): taken in 2 MB pages where the system gives them, so that a random access seldom
// misses the address translation caches and a new array costs one page fault per 2 MB, not
// one per 4 KB. Small arrays come from the heap as usual.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "platform/vx_unfilled_allocator.h"

namespace vx {

// Bytes from which an array is taken in large pages.
inline constexpr std::size_t kLargePageArrayFrom = std::size_t(8) << 20;

// Room for bytes, aligned to 2 MB and marked for large pages (zero-filled); throws
// std::bad_alloc when there is none. Given back with FreeLargePageRoom and the same bytes.
void* AllocateLargePageRoom(std::size_t bytes);
void FreeLargePageRoom(void* p, std::size_t bytes) noexcept;

template <typename T>
struct TLargePageAllocator {
  using value_type = T;
  TLargePageAllocator() = default;
  template <typename U>
  TLargePageAllocator(const TLargePageAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) {
    if (n * sizeof(T) < kLargePageArrayFrom) return std::allocator<T>().allocate(n);
    return static_cast<T*>(AllocateLargePageRoom(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t n) noexcept {
    if (n * sizeof(T) < kLargePageArrayFrom) std::allocator<T>().deallocate(p, n);
    else FreeLargePageRoom(p, n * sizeof(T));
  }
  template <typename U>
  bool operator==(const TLargePageAllocator<U>&) const noexcept {
    return true;
  }
};

template <typename T>
using TLargeVector = std::vector<T, TLargePageAllocator<T>>;

// The same room, where making or growing an array leaves the new items as they come: for
// arrays that parts write whole, in parallel, before anything reads them.
template <typename T>
using TLargeUnfilledAllocator = TUnfilledAllocator<T, TLargePageAllocator>;

template <typename T>
using TLargeUnfilledVector = std::vector<T, TLargeUnfilledAllocator<T>>;

}  // namespace vx

// An allocator for arrays that are written before they are read: making or growing a vector
// leaves the new items as they come (default-initialised, so no zero fill by the one thread
// that grows it), for arrays that parts then fill, often in parallel. Everything else is the
// base allocator's.
#pragma once

#include <memory>
#include <new>
#include <utility>

namespace vx {

template <typename T, template <typename> class TBase = std::allocator>
struct TUnfilledAllocator : TBase<T> {
  template <typename U>
  struct rebind {
    using other = TUnfilledAllocator<U, TBase>;
  };
  TUnfilledAllocator() = default;
  template <typename U>
  TUnfilledAllocator(const TUnfilledAllocator<U, TBase>&) noexcept {}
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    if constexpr (sizeof...(Args) == 0) ::new (static_cast<void*>(p)) U;
    else ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

}  // namespace vx

#include "platform/vx_huge_pages.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>

namespace vx {

namespace {
constexpr std::size_t kLargePage = std::size_t(2) << 20;
std::size_t rounded(std::size_t bytes) { return (bytes + kLargePage - 1) / kLargePage * kLargePage; }
}  // namespace

void* AllocateLargePageRoom(std::size_t bytes) {
  const std::size_t size = rounded(bytes);
  if (size < bytes || size + kLargePage < size) throw std::bad_alloc();
  // A map one page larger, cut to the 2 MB boundary within it.
  void* raw = ::mmap(nullptr, size + kLargePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) throw std::bad_alloc();
  const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t aligned = (at + kLargePage - 1) / kLargePage * kLargePage;
  if (aligned > at) ::munmap(raw, aligned - at);
  const std::size_t tail = (at + size + kLargePage) - (aligned + size);
  if (tail > 0) ::munmap(reinterpret_cast<void*>(aligned + size), tail);
  void* p = reinterpret_cast<void*>(aligned);
#ifdef MADV_HUGEPAGE
  ::madvise(p, size, MADV_HUGEPAGE);  // a hint: without large pages the room is as good
#endif
  return p;
}

void FreeLargePageRoom(void* p, std::size_t bytes) noexcept {
  if (p) ::munmap(p, rounded(bytes));
}

}  // namespace vx

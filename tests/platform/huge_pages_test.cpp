#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>

#include "platform/vx_huge_pages.h"

namespace vx {
namespace {

// Arrays on both sides of the large-page size: zero-filled when made, holding what is written
// through growth (which moves them between the heap and large pages), and aligned to 2 MB once
// large.
TEST(LargePageVector, SmallAndLargeArraysHoldTheirValuesThroughGrowth) {
  const std::size_t large = kLargePageArrayFrom / sizeof(std::uint32_t);
  for (std::size_t n : {std::size_t(1000), large - 1, large, large + 12345}) {
    TLargeVector<std::uint32_t> v(n);
    for (std::size_t k = 0; k < n; k += 4099) ASSERT_EQ(v[k], 0u) << n;
    std::iota(v.begin(), v.end(), 7u);
    if (n * sizeof(std::uint32_t) >= kLargePageArrayFrom)
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(v.data()) % (std::uintptr_t(2) << 20), 0u) << n;
    v.resize(2 * n + 3, 5u);
    for (std::size_t k = 0; k < n; ++k) ASSERT_EQ(v[k], std::uint32_t(k + 7)) << n;
    for (std::size_t k = n; k < v.size(); ++k) ASSERT_EQ(v[k], 5u) << n;
    TLargeVector<std::uint32_t> copy = v;
    v.clear();
    v.shrink_to_fit();
    EXPECT_EQ(copy[n - 1], std::uint32_t(n + 6));
  }
}

}  // namespace
}  // namespace vx

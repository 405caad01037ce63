// Sorting many texts in the locale's order at once: each text's collation key is made once,
// so the sort compares bytes. The order is that of CompareWordsW (collation, then code units).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "framework/vx_locale_compare.h"

namespace vx {

// The positions 0 .. texts.size() - 1 in ascending order of texts[i] under the locale; equal
// texts keep their order.
std::vector<std::size_t> LocaleSortOrder(const std::vector<std::u16string>& texts, TLCID lcid);

}  // namespace vx

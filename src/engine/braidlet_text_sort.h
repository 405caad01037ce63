// Sorting many texts in the locale's order at once: each text's collation key is made once,
// so the sort compares bytes. The order is that of CompareWordsW (collation, then code units).
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/vx_locale_compare.h"

namespace vx {

// The positions 0 .. texts.size() - 1 in ascending order of texts[i] under the locale; equal
// texts keep their order.
std::vector<std::size_t> LocaleSortOrder(const std::vector<std::u16string>& texts, TLCID lcid);

}  // namespace vx

namespace vx {

// The same order for UTF-8 texts (taken as Utf8ToUtf16 reads them), without holding a UTF-16
// copy of every text: each text is turned into its key through one reused buffer.
std::vector<std::size_t> LocaleSortOrderUtf8(const std::vector<std::string_view>& texts, TLCID lcid);
// The same for the n texts that text_of gives (text_of(k), called from several threads at once,
// may give a view of a buffer of its thread's that stays valid until its next call there). With
// yield, the calling thread (the GUI thread) calls the shared yield as it goes.
std::vector<std::size_t> LocaleSortOrderUtf8(std::size_t n, const std::function<std::string_view(std::size_t)>& text_of,
                                             TLCID lcid, bool yield = false);

}  // namespace vx

#include "engine/braidlet_text_sort.h"

#include <unicode/ucol.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace vx {

std::vector<std::size_t> LocaleSortOrder(const std::vector<std::u16string>& texts, TLCID lcid) {
  std::vector<std::size_t> order(texts.size());
  for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
  UErrorCode err = U_ZERO_ERROR;
  std::string locale = IcuLocaleOfLCID(lcid);
  UCollator* raw = ucol_open(locale.c_str(), &err);
  if (U_FAILURE(err) || !raw) {
    err = U_ZERO_ERROR;
    raw = ucol_open("", &err);
  }
  std::unique_ptr<UCollator, void (*)(UCollator*)> coll(raw, [](UCollator* c) {
    if (c) ucol_close(c);
  });
  if (!coll) {  // no collation at all: the comparison of the words themselves
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      return CompareWordsW(lcid, texts[a], texts[b]) < 0;
    });
    return order;
  }
  // All keys in one buffer.
  std::vector<std::uint8_t> keys;
  std::vector<std::size_t> start(texts.size() + 1, 0);
  std::vector<std::uint8_t> one(64);
  for (std::size_t k = 0; k < texts.size(); ++k) {
    const UChar* s = reinterpret_cast<const UChar*>(texts[k].data());
    int32_t len = int32_t(texts[k].size());
    int32_t n = ucol_getSortKey(coll.get(), s, len, one.data(), int32_t(one.size()));
    if (n > int32_t(one.size())) {
      one.resize(std::size_t(n));
      n = ucol_getSortKey(coll.get(), s, len, one.data(), int32_t(one.size()));
    }
    keys.insert(keys.end(), one.begin(), one.begin() + std::max(0, n));
    start[k + 1] = keys.size();
  }
  auto key_cmp = [&](std::size_t a, std::size_t b) {
    std::size_t la = start[a + 1] - start[a], lb = start[b + 1] - start[b];
    int c = std::memcmp(keys.data() + start[a], keys.data() + start[b], std::min(la, lb));
    if (c == 0 && la != lb) c = la < lb ? -1 : 1;
    return c;
  };
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    int c = key_cmp(a, b);
    if (c != 0) return c < 0;
    return texts[a] < texts[b];  // equal under collation: the code units decide
  });
  return order;
}

}  // namespace vx

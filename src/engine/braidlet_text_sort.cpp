#include "engine/braidlet_text_sort.h"

#include <unicode/ucol.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <compare>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <thread>

#include "platform/vx_defs.h"
#include "platform/vx_parts.h"
#include "platform/vx_strings.h"

namespace vx {

namespace {

using TOwnCollator = std::unique_ptr<UCollator, void (*)(UCollator*)>;

// A collator of the locale's own (each thread opens its own), else of the root collation;
// empty when neither opens.
TOwnCollator open_collator(const std::string& locale) {
  UErrorCode err = U_ZERO_ERROR;
  UCollator* raw = ucol_open(locale.c_str(), &err);
  if (U_FAILURE(err) || !raw) {
    if (raw) ucol_close(raw);
    err = U_ZERO_ERROR;
    raw = ucol_open("", &err);
    if (U_FAILURE(err) && raw) {
      ucol_close(raw);
      raw = nullptr;
    }
  }
  return TOwnCollator(raw, [](UCollator* c) {
    if (c) ucol_close(c);
  });
}

}  // namespace

std::vector<std::size_t> LocaleSortOrder(const std::vector<std::u16string>& texts, TLCID lcid) {
  std::vector<std::size_t> order(texts.size());
  for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
  const std::string locale = IcuLocaleOfLCID(lcid);
  TOwnCollator coll = open_collator(locale);
  if (!coll) {  // no collation at all: the comparison of the words themselves
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return CompareWordsW(lcid, texts[a], texts[b]) < 0; });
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

namespace vx {

namespace {

// Utf8ToUtf16 into a buffer of the caller's (ill-formed bytes become U+FFFD, as there).
void to_utf16(std::string_view s, std::vector<UChar>& out) {
  std::size_t ascii = 0;
  while (ascii < s.size() && static_cast<unsigned char>(s[ascii]) < 0x80) ++ascii;
  if (ascii == s.size()) {
    out.resize(s.size());
    for (std::size_t k = 0; k < s.size(); ++k) out[k] = UChar(s[k]);
    return;
  }
  out.resize(s.size() + 1);
  for (;;) {
    UErrorCode err = U_ZERO_ERROR;
    int32_t len = 0;
    u_strFromUTF8WithSub(out.data(), int32_t(out.size()), &len, s.data(), int32_t(s.size()), 0xFFFD, nullptr, &err);
    if (err == U_BUFFER_OVERFLOW_ERROR || len >= int32_t(out.size())) {
      out.resize(std::size_t(len) + 1);
      continue;
    }
    if (U_FAILURE(err)) len = 0;
    out.resize(std::size_t(len));
    return;
  }
}

}  // namespace

std::vector<std::size_t> LocaleSortOrderUtf8(const std::vector<std::string_view>& texts, TLCID lcid) {
  return LocaleSortOrderUtf8(
      texts.size(), [&](std::size_t k) { return texts[k]; }, lcid);
}

std::vector<std::size_t> LocaleSortOrderUtf8(std::size_t n, const std::function<std::string_view(std::size_t)>& text_of,
                                             TLCID lcid, bool yield) {
  const std::string locale = IcuLocaleOfLCID(lcid);
  TOwnCollator coll = open_collator(locale);
  if (!coll) {
    std::vector<std::u16string> u(n);
    for (std::size_t k = 0; k < n; ++k) u[k] = Utf8ToUtf16(text_of(k));
    return LocaleSortOrder(u, lcid);
  }
  struct Entry {
    std::uint64_t prefix;  // the key's first 8 bytes, big-endian, zero-padded
    const std::uint8_t* key;
    std::uint32_t len;
    std::uint32_t index;
  };
  std::vector<Entry> entries(n);
  // Ascending by key; equal under collation, the code units decide, and equal texts keep their
  // order (by index), so that the order is that of one stable sort whatever sorts the parts
  // (with buffers of the caller's, one pair per thread).
  struct Less {
    const std::function<std::string_view(std::size_t)>& text_of;
    std::vector<UChar> ua, ub;
    bool operator()(const Entry& a, const Entry& b) {
      if (a.prefix != b.prefix) return a.prefix < b.prefix;
      int c = std::memcmp(a.key, b.key, std::min(a.len, b.len));
      if (c == 0 && a.len != b.len) c = a.len < b.len ? -1 : 1;
      if (c != 0) return c < 0;
      to_utf16(text_of(a.index), ua);
      to_utf16(text_of(b.index), ub);
      const auto d = std::lexicographical_compare_three_way(
          ua.begin(), ua.end(), ub.begin(), ub.end(),
          [](UChar x, UChar y) { return std::uint16_t(x) <=> std::uint16_t(y); });
      if (d != 0) return d < 0;
      return a.index < b.index;
    }
  };
  // The keys of texts [from, to) into keys, with the given collator, and that part sorted. The
  // sort needs no room beside the entries.
  auto make_part = [&](const UCollator* c, std::size_t from, std::size_t to, std::vector<std::uint8_t>& keys,
                       bool yield_here) {
    std::vector<std::uint32_t> start(to - from);
    std::vector<std::uint8_t> one(256);
    std::vector<UChar> u;
    keys.reserve((to - from) * 24);
    for (std::size_t k = from; k < to; ++k) {
      if (yield_here && (k & 4095) == 0) MyYieldProcess();
      to_utf16(text_of(k), u);
      int32_t len = ucol_getSortKey(c, u.data(), int32_t(u.size()), one.data(), int32_t(one.size()));
      if (len > int32_t(one.size())) {
        one.resize(std::size_t(len));
        len = ucol_getSortKey(c, u.data(), int32_t(u.size()), one.data(), int32_t(one.size()));
      }
      len = std::max(0, len);
      std::uint64_t p = 0;
      for (int32_t b = 0; b < 8; ++b) p = (p << 8) | (b < len ? one[std::size_t(b)] : 0u);
      start[k - from] = std::uint32_t(keys.size());
      entries[k] = {p, nullptr, std::uint32_t(len), std::uint32_t(k)};
      keys.insert(keys.end(), one.begin(), one.begin() + len);
    }
    keys.shrink_to_fit();
    // The part's keys stay where they are from here on.
    for (std::size_t k = from; k < to; ++k) entries[k].key = keys.data() + start[k - from];
    if (yield_here) MyYieldProcess();
    std::sort(entries.begin() + std::ptrdiff_t(from), entries.begin() + std::ptrdiff_t(to), Less{text_of, {}, {}});
  };
  // Many texts: their keys are made and sorted in parallel parts, each part with a
  // collator of its own, and the sorted parts merged into the order. Up to 14 parts (never
  // more than the cores): making the keys is most of the work, and the merge is in parallel
  // too.
  const std::size_t parts = n < 50000 ? 1 : PartsFor(n, 12500, 14);
  std::vector<std::vector<std::uint8_t>> part_keys(parts);
  std::vector<std::size_t> bounds(parts + 1);
  for (std::size_t q = 0; q <= parts; ++q) bounds[q] = n * q / parts;
  // A part whose collator cannot be opened is done again here, with this thread's collator.
  std::vector<char> failed(parts, 0);
  RunInParts(parts, [&](std::size_t q) {
    if (q == 0) {
      make_part(coll.get(), bounds[0], bounds[1], part_keys[0], yield);
      return;
    }
    TOwnCollator own = open_collator(locale);
    if (!own) {
      failed[q] = 1;
      return;
    }
    make_part(own.get(), bounds[q], bounds[q + 1], part_keys[q], false);
  });
  for (std::size_t q = 1; q < parts; ++q)
    if (failed[q]) make_part(coll.get(), bounds[q], bounds[q + 1], part_keys[q], yield);
  std::vector<std::size_t> order(n);
  if (parts == 1) {
    for (std::size_t k = 0; k < n; ++k) order[k] = entries[k].index;
    return order;
  }
  // The sorted parts merged: cut by pivots taken from the first part into as many stretches of
  // the order, each the merge of one stretch of every part (the entries of every part below a
  // stretch's pivot come before it), merged in parallel, this thread taking the first.
  std::vector<std::vector<std::size_t>> cut(parts, std::vector<std::size_t>(parts + 1));
  {
    Less less{text_of, {}, {}};
    for (std::size_t q = 0; q < parts; ++q) {
      cut[q][0] = bounds[q];
      cut[q][parts] = bounds[q + 1];
    }
    for (std::size_t s = 1; s < parts; ++s) {
      const Entry pivot = entries[bounds[0] + (bounds[1] - bounds[0]) * s / parts];
      for (std::size_t q = 0; q < parts; ++q)
        cut[q][s] = std::size_t(std::lower_bound(entries.begin() + std::ptrdiff_t(cut[q][s - 1]),
                                                 entries.begin() + std::ptrdiff_t(bounds[q + 1]), pivot, less) -
                                entries.begin());
    }
  }
  RunInParts(parts, [&](std::size_t s) {
    const bool yield_here = yield && s == 0;
    Less less{text_of, {}, {}};
    std::size_t k = 0;
    for (std::size_t q = 0; q < parts; ++q) k += cut[q][s] - bounds[q];
    // The parts' next entries in a heap, least on top.
    std::vector<std::size_t> at(parts), heap;
    for (std::size_t q = 0; q < parts; ++q) at[q] = cut[q][s];
    auto later = [&](std::size_t x, std::size_t y) { return less(entries[at[y]], entries[at[x]]); };
    for (std::size_t q = 0; q < parts; ++q)
      if (at[q] < cut[q][s + 1]) heap.push_back(q);
    std::make_heap(heap.begin(), heap.end(), later);
    for (; !heap.empty(); ++k) {
      if (yield_here && (k & 16383) == 0) MyYieldProcess();
      std::pop_heap(heap.begin(), heap.end(), later);
      const std::size_t q = heap.back();
      order[k] = entries[at[q]].index;
      if (++at[q] < cut[q][s + 1]) std::push_heap(heap.begin(), heap.end(), later);
      else heap.pop_back();
    }
  });
  return order;
}

}  // namespace vx

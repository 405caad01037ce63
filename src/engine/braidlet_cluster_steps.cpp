#include "engine/braidlet_cluster_steps.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <exception>
#include <map>
#include <optional>
#include <set>
#include <thread>
#include <tuple>
#include <unordered_set>
#include <utility>

#include "platform/vx_defs.h"
#include "platform/vx_huge_pages.h"
#include "platform/vx_parts.h"
#include "platform/vx_statistics.h"

namespace vx {

// ---- sequences --------------------------------------------------------------------------------

namespace {
struct SeqKey {
  std::uint32_t w1, w2, w3;
  bool operator==(const SeqKey& o) const { return w1 == o.w1 && w2 == o.w2 && w3 == o.w3; }
};

// Sorts by (w1, w2, w3) unsigned: a radix sort on 16-bit digits from the last one, skipping the
// digits in which all keys agree.
void sort_keys(std::vector<SeqKey>& keys) {
  std::vector<SeqKey> tmp(keys.size());
  std::vector<std::size_t> count(65536);
  auto digit = [](const SeqKey& k, int d) -> std::uint32_t {
    const std::uint32_t w = d < 2 ? k.w3 : (d < 4 ? k.w2 : k.w1);
    return (d & 1) ? (w >> 16) : (w & 0xFFFFu);
  };
  for (int d = 0; d < 6; ++d) {
    std::fill(count.begin(), count.end(), 0);
    for (const SeqKey& k : keys) ++count[digit(k, d)];
    if (keys.empty() || count[digit(keys[0], d)] == keys.size()) continue;
    std::size_t sum = 0;
    for (std::size_t& c : count) {
      const std::size_t v = c;
      c = sum;
      sum += v;
    }
    for (const SeqKey& k : keys) tmp[count[digit(k, d)]++] = k;
    keys.swap(tmp);
  }
}
}  // namespace

TFlatWordLists TFlatWordLists::From(const std::vector<TWordList>& lists) {
  TFlatWordLists f;
  for (const TWordList& l : lists) f.push_back(std::span<const std::uint32_t>(l));
  return f;
}

std::vector<TIntegerAnd3CardinalsRec> CountFrequentSequences(const std::vector<TWordList>& lists, int min_freq) {
  return CountFrequentSequences(TFlatWordLists::From(lists), min_freq);
}

namespace {
// Word numbers below this fit 21 bits, with the all-ones value standing for no third word.
constexpr std::uint32_t kPackedWordLimit = (1u << 21) - 1;

// The packed keys of the sequences: written whole by parts in parallel before they are read.
using TSequenceKeys = TLargeUnfilledVector<std::uint64_t>;

// Sorts the 63-bit keys a[0 .. n): a radix sort on 11-bit digits from the last one, the counts
// of all digits taken in one pass, skipping the digits in which all keys agree; scratch holds n
// keys.
void sort_packed(std::uint64_t* a, std::size_t n, std::uint64_t* scratch) {
  constexpr int kDigits = 6, kBits = 11;
  constexpr std::size_t kBuckets = std::size_t(1) << kBits;
  if (n == 0) return;
  std::vector<std::size_t> count(kDigits * kBuckets, 0);
  for (std::size_t q = 0; q < n; ++q)
    for (int d = 0; d < kDigits; ++d) ++count[std::size_t(d) * kBuckets + ((a[q] >> (kBits * d)) & (kBuckets - 1))];
  std::uint64_t *from = a, *to = scratch;
  for (int d = 0; d < kDigits; ++d) {
    std::size_t* c = count.data() + std::size_t(d) * kBuckets;
    if (c[(from[0] >> (kBits * d)) & (kBuckets - 1)] == n) continue;
    std::size_t sum = 0;
    for (std::size_t k = 0; k < kBuckets; ++k) {
      const std::size_t v = c[k];
      c[k] = sum;
      sum += v;
    }
    for (std::size_t q = 0; q < n; ++q) to[c[(from[q] >> (kBits * d)) & (kBuckets - 1)]++] = from[q];
    std::swap(from, to);
  }
  if (from != a) std::copy(from, from + n, a);
}

// The same for many keys: spread by their top bits into runs that are sorted in parallel.
void sort_packed(TSequenceKeys& keys, std::size_t side_by_side_from) {
  TSequenceKeys tmp(keys.size());
  const std::size_t min_part = side_by_side_from == 0 ? 0 : std::size_t(1) << 16;  // 0: as many as allowed
  const std::size_t parts = keys.size() >= side_by_side_from ? PartsFor(keys.size(), min_part, kClusterListParts) : 1;
  if (parts < 2) {
    sort_packed(keys.data(), keys.size(), tmp.data());
    return;
  }
  // The keys are spread by their top 8 bits, each part of the keys counting and moving its own
  // share: part p's keys of run r go after those of the parts before it.
  auto share = [&](std::size_t p) {
    return std::pair{keys.data() + keys.size() * p / parts, keys.data() + keys.size() * (p + 1) / parts};
  };
  std::vector<std::uint64_t> part_largest(parts, 0);
  RunInParts(parts, [&](std::size_t p) {
    std::uint64_t largest = 0;  // in a local: the parts' results share a cache line
    for (auto [k, e] = share(p); k != e; ++k) largest = std::max(largest, *k);
    part_largest[p] = largest;
  });
  const std::uint64_t largest = *std::max_element(part_largest.begin(), part_largest.end());
  const int shift = std::max(0, int(std::bit_width(largest)) - 8);
  std::vector<std::size_t> part_at(parts * 256, 0);
  RunInParts(parts, [&](std::size_t p) {
    for (auto [k, e] = share(p); k != e; ++k) ++part_at[p * 256 + std::size_t(*k >> shift)];
  });
  std::vector<std::size_t> run_at(257, 0);
  for (std::size_t r = 0; r < 256; ++r) {
    std::size_t next = run_at[r];
    for (std::size_t p = 0; p < parts; ++p) next += std::exchange(part_at[p * 256 + r], next);
    run_at[r + 1] = next;
  }
  RunInParts(parts, [&](std::size_t p) {
    std::size_t* at = part_at.data() + p * 256;
    for (auto [k, e] = share(p); k != e; ++k) tmp[at[std::size_t(*k >> shift)]++] = *k;
  });
  // Each part takes the runs that begin in its share of the keys.
  std::vector<std::size_t> first_run(parts + 1, 256);
  first_run[0] = 0;
  for (std::size_t p = 1; p < parts; ++p)
    first_run[p] =
        std::size_t(std::lower_bound(run_at.begin(), run_at.end() - 1, keys.size() * p / parts) - run_at.begin());
  RunInParts(parts, [&](std::size_t p) {
    for (std::size_t r = first_run[p]; r < std::max(first_run[p], first_run[p + 1]); ++r)
      sort_packed(tmp.data() + run_at[r], run_at[r + 1] - run_at[r], keys.data() + run_at[r]);
  });
  keys.swap(tmp);
}
}  // namespace

namespace {
// The parts [bounds[q], bounds[q + 1]) of n lists for the steps over the lists of the sequence
// count: one part below from lists.
std::vector<std::size_t> list_parts(std::size_t n, std::size_t from) {
  const std::size_t parts = n >= from ? PartsFor(n, 5000, kClusterListParts) : 1;
  std::vector<std::size_t> bounds(parts + 1);
  for (std::size_t q = 0; q <= parts; ++q) bounds[q] = n * q / parts;
  return bounds;
}

// The packed keys of every list's sequences (triples, then the last pair), in parts in
// parallel, each part writing its lists' keys at their places; empty when a word is too large
// to be packed.
std::optional<TSequenceKeys> packed_sequence_keys(const TFlatWordLists& lists, std::size_t side_by_side_from) {
  const std::vector<std::size_t> bounds = list_parts(lists.size(), side_by_side_from);
  const std::size_t parts = bounds.size() - 1;
  std::vector<std::size_t> at(parts + 1, 0);
  std::vector<char> packable(parts, 1);
  RunInParts(parts, [&](std::size_t q) {
    // Counted in locals: the parts' flags and counts share a cache line.
    std::size_t c = 0;
    std::uint32_t largest = 0;
    for (std::size_t k = bounds[q]; k < bounds[q + 1]; ++k) {
      const std::span<const std::uint32_t> w = lists[k];
      c += w.size() > 2 ? w.size() - 2 : 0;
      for (std::uint32_t x : w) largest = std::max(largest, x);
    }
    packable[q] = char(largest < kPackedWordLimit);
    at[q + 1] = c;
  });
  if (std::find(packable.begin(), packable.end(), 0) != packable.end()) return std::nullopt;
  for (std::size_t q = 0; q < parts; ++q) at[q + 1] += at[q];
  TSequenceKeys keys(at[parts]);
  RunInParts(parts, [&](std::size_t q) {
    std::uint64_t* out = keys.data() + at[q];
    for (std::size_t k = bounds[q]; k < bounds[q + 1]; ++k) {
      const std::span<const std::uint32_t> w = lists[k];
      const int n = int(w.size());
      for (int s = 0; s < n - 2; ++s) {
        const std::size_t u = std::size_t(s);
        const std::uint64_t w3 = s < n - 3 ? w[u + 2] : kPackedWordLimit;
        *out++ = (std::uint64_t(w[u]) << 42) | (std::uint64_t(w[u + 1]) << 21) | w3;
      }
    }
  });
  return keys;
}
}  // namespace

std::vector<TIntegerAnd3CardinalsRec> CountFrequentSequences(const TFlatWordLists& lists, int min_freq,
                                                             std::size_t side_by_side_from) {
  std::vector<TIntegerAnd3CardinalsRec> out;
  if (std::optional<TSequenceKeys> packed = packed_sequence_keys(lists, side_by_side_from)) {
    // (w1, w2, w3) in one 64-bit key, in the same order.
    TSequenceKeys& keys = *packed;
    sort_packed(keys, side_by_side_from);
    // The runs of equal keys, in parts in parallel: each part takes the runs that begin in its
    // share of the keys.
    constexpr std::uint64_t kField = kPackedWordLimit;
    const std::vector<std::size_t> bounds = list_parts(keys.size(), side_by_side_from);
    std::vector<std::vector<TIntegerAnd3CardinalsRec>> part_out(bounds.size() - 1);
    RunInParts(part_out.size(), [&](std::size_t q) {
      std::size_t k = bounds[q];
      while (k > 0 && k < bounds[q + 1] && keys[k] == keys[k - 1]) ++k;
      while (k < bounds[q + 1]) {
        std::size_t e = k + 1;
        while (e < keys.size() && keys[e] == keys[k]) ++e;
        if (std::int64_t(e - k) >= min_freq) {
          const std::uint32_t w3 = std::uint32_t(keys[k] & kField);
          part_out[q].push_back({std::int32_t(e - k), std::uint32_t(keys[k] >> 42),
                                 std::uint32_t((keys[k] >> 21) & kField), w3 == kPackedWordLimit ? kNoThirdWord : w3});
        }
        k = e;
      }
    });
    if (part_out.size() == 1) return std::move(part_out[0]);
    std::size_t total = 0;
    for (const auto& o : part_out) total += o.size();
    out.reserve(total);
    for (const auto& o : part_out) out.insert(out.end(), o.begin(), o.end());
    return out;
  }
  std::size_t total = 0;
  for (std::size_t k = 0; k < lists.size(); ++k) total += lists[k].size() > 2 ? lists[k].size() - 2 : 0;
  std::vector<SeqKey> keys;
  keys.reserve(total);
  for (std::size_t k = 0; k < lists.size(); ++k) {
    const std::span<const std::uint32_t> w = lists[k];
    const int n = int(w.size());
    for (int s = 0; s < n - 2; ++s) {
      std::size_t u = std::size_t(s);
      if (s < n - 3) keys.push_back({w[u], w[u + 1], w[u + 2]});
      else keys.push_back({w[u], w[u + 1], kNoThirdWord});
    }
  }
  sort_keys(keys);
  for (std::size_t k = 0; k < keys.size();) {
    std::size_t e = k + 1;
    while (e < keys.size() && keys[e] == keys[k]) ++e;
    if (std::int64_t(e - k) >= min_freq) out.push_back({std::int32_t(e - k), keys[k].w1, keys[k].w2, keys[k].w3});
    k = e;
  }
  return out;
}

void SortIntegerAnd3CardinalsFreq(std::vector<TIntegerAnd3CardinalsRec>& seqs) {
  std::stable_sort(seqs.begin(), seqs.end(), [](const TIntegerAnd3CardinalsRec& a, const TIntegerAnd3CardinalsRec& b) {
    return a.count > b.count;
  });
}

void DropKnownSequences(std::vector<TIntegerAnd3CardinalsRec>& seqs, const std::vector<TWordList>& clusters) {
  DropKnownSequences(seqs, TFlatWordLists::From(clusters));
}

namespace {
// Where each sequence goes in the frequency sort (most frequent first, ties in their order): a
// radix sort on the counts, two 16-bit digits from the last one.
std::vector<std::uint32_t> frequency_places(const std::vector<TIntegerAnd3CardinalsRec>& seqs) {
  const std::size_t n = seqs.size();
  // Larger counts first: the signed count as an unsigned key, all bits turned.
  auto key = [&](std::size_t k) { return ~(std::uint32_t(seqs[k].count) ^ 0x80000000u); };
  std::vector<std::uint32_t> order(n), tmp(n);
  for (std::size_t k = 0; k < n; ++k) order[k] = std::uint32_t(k);
  std::vector<std::size_t> count(65536);
  for (int shift : {0, 16}) {
    std::fill(count.begin(), count.end(), 0);
    for (std::size_t k = 0; k < n; ++k) ++count[(key(k) >> shift) & 0xFFFFu];
    std::size_t sum = 0;
    for (std::size_t& c : count) sum += std::exchange(c, sum);
    for (std::uint32_t k : order) tmp[count[(key(k) >> shift) & 0xFFFFu]++] = k;
    order.swap(tmp);
  }
  std::vector<std::uint32_t> place(n);
  for (std::size_t q = 0; q < n; ++q) place[order[q]] = std::uint32_t(q);
  return place;
}
}  // namespace

void DropKnownSequences(std::vector<TIntegerAnd3CardinalsRec>& seqs, const TFlatWordLists& clusters) {
  // The sequences are few beside the clusters: their first two words and their three words,
  // sorted, are looked up by every two- and three-word cluster. Sequences in key order (as
  // CountFrequentSequences gives them) are in the order of both already.
  using Three = std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>;
  auto three_of = [](const TIntegerAnd3CardinalsRec& q) { return Three{q.w1, q.w2, q.w3}; };
  const bool key_order =
      std::is_sorted(seqs.begin(), seqs.end(), [&](const auto& x, const auto& y) { return three_of(x) < three_of(y); });
  const std::vector<std::uint32_t> place = frequency_places(seqs);
  std::vector<std::pair<std::uint64_t, std::size_t>> by_two(seqs.size());
  std::vector<std::pair<Three, std::size_t>> by_three(seqs.size());
  for (std::size_t k = 0; k < seqs.size(); ++k) {
    by_two[k] = {(std::uint64_t(seqs[k].w1) << 32) | seqs[k].w2, place[k]};
    by_three[k] = {three_of(seqs[k]), place[k]};
  }
  if (!key_order) {
    std::sort(by_two.begin(), by_two.end());
    std::sort(by_three.begin(), by_three.end());
  }
  {
    std::vector<TIntegerAnd3CardinalsRec> by_frequency(seqs.size());
    for (std::size_t k = 0; k < seqs.size(); ++k) by_frequency[place[k]] = seqs[k];
    seqs.swap(by_frequency);
  }
  // The clusters in parts in parallel; a count that several parts set to 0 is set atomically.
  const std::vector<std::size_t> bounds = list_parts(clusters.size(), std::size_t(1) << 16);
  RunInParts(bounds.size() - 1, [&](std::size_t q) {
    auto drop = [&](std::size_t s) {
      std::atomic_ref<std::int32_t>(seqs[s].count).store(0, std::memory_order_relaxed);
    };
    for (std::size_t k = bounds[q]; k < bounds[q + 1]; ++k) {
      const std::span<const std::uint32_t> w = clusters[k];
      if (w.size() == 2) {
        const std::uint64_t key = (std::uint64_t(w[0]) << 32) | w[1];
        for (auto it = std::lower_bound(by_two.begin(), by_two.end(), std::make_pair(key, std::size_t(0)));
             it != by_two.end() && it->first == key; ++it)
          drop(it->second);
      } else if (w.size() == 3) {
        const Three key{w[0], w[1], w[2]};
        for (auto it = std::lower_bound(by_three.begin(), by_three.end(), std::make_pair(key, std::size_t(0)));
             it != by_three.end() && it->first == key; ++it)
          drop(it->second);
      }
    }
  });
}

// ---- child clusters ---------------------------------------------------------------------------

namespace {

struct Candidate {
  int j;
  float value;
};

// Step 3 of a parent: the candidates by value, taken from the largest down.
template <typename Mark>
void take_candidates(int i, std::vector<Candidate>& cands, TChildClusters& r, Mark&& mark_taken,
                     std::vector<int>& in_filhos_stamp) {
  std::stable_sort(cands.begin(), cands.end(),
                   [](const Candidate& a, const Candidate& b) { return a.value < b.value; });
  // Stamp the parent's present children, so that membership costs nothing per candidate.
  for (int c : r.filhos[std::size_t(i)]) in_filhos_stamp[std::size_t(c)] = i;
  for (auto it = cands.rbegin(); it != cands.rend(); ++it) {
    std::size_t j = std::size_t(it->j);
    if (in_filhos_stamp[j] == i) continue;
    r.keep_from_root[j] = true;
    mark_taken(j);
    r.filhos[std::size_t(i)].push_back(it->j);
    in_filhos_stamp[j] = i;
  }
}

// The decision of step 2 for one pair: false when j is not a candidate.
bool judge(double ov, int shared, int size_i, int size_j, Candidate& c, bool& mark_now) {
  mark_now = false;
  if (ov >= 1.0) {
    mark_now = true;
    c.value = float(ov);
    return true;
  }
  if (ov >= 0.75) {
    c.value = float(ov);
    return true;
  }
  double d = Dice_Coefficient(shared, size_i, size_j);
  if (d >= 0.75) {
    c.value = float(d);
    return true;
  }
  return false;
}

bool is_parent(int size, const TWordList& w) { return size == 4 || int(w.size()) == size; }

std::vector<TWordList> distinct_sets(const std::vector<TWordList>& lists) {
  std::vector<TWordList> sets(lists.size());
  for (std::size_t k = 0; k < lists.size(); ++k) {
    sets[k] = lists[k];
    std::sort(sets[k].begin(), sets[k].end());
    sets[k].erase(std::unique(sets[k].begin(), sets[k].end()), sets[k].end());
  }
  return sets;
}

int shared_count(const TWordList& x, const TWordList& y) {
  int n = 0;
  std::size_t i = 0, j = 0;
  while (i < x.size() && j < y.size()) {
    if (x[i] < y[j]) ++i;
    else if (y[j] < x[i]) ++j;
    else {
      ++n;
      ++i;
      ++j;
    }
  }
  return n;
}

}  // namespace

TChildClusters BuildChildClustersLiteral(const std::vector<TWordList>& lists) {
  const int n = int(lists.size());
  TChildClusters r;
  r.filhos.assign(std::size_t(n), {});
  r.keep_from_root.assign(std::size_t(n), false);
  std::vector<TWordList> sets = distinct_sets(lists);
  std::vector<int> stamp(std::size_t(n), -1);
  std::vector<Candidate> cands;
  for (int size = 2; size <= 4; ++size) {
    std::vector<char> taken(std::size_t(n), 0);
    std::fill(stamp.begin(), stamp.end(), -1);
    for (int i = n - 1; i >= 0; --i) {
      MyYieldProcess();
      if (!is_parent(size, lists[std::size_t(i)])) continue;
      cands.clear();
      for (int j = n - 1; j >= 0; --j) {
        if (lists[std::size_t(j)].size() <= lists[std::size_t(i)].size() || taken[std::size_t(j)]) continue;
        const TWordList& a = sets[std::size_t(i)];
        const TWordList& b = sets[std::size_t(j)];
        int shared = shared_count(a, b);
        double ov = Overlap_Coefficient(shared, int(a.size()), int(b.size()));
        Candidate c{j, 0};
        bool mark_now;
        if (judge(ov, shared, int(a.size()), int(b.size()), c, mark_now)) {
          if (mark_now) {
            r.keep_from_root[std::size_t(j)] = true;
            taken[std::size_t(j)] = 1;
          }
          cands.push_back(c);
        }
      }
      take_candidates(
          i, cands, r, [&](std::size_t j) { taken[j] = 1; }, stamp);
    }
  }
  return r;
}

TChildClusters BuildChildClustersIndexed(const std::vector<TWordList>& lists) {
  return BuildChildClustersIndexed(TFlatWordLists::From(lists));
}
namespace {

// Word subsets packed into 128 bits: each word's index takes b bits, in ascending order.
__extension__ typedef unsigned __int128 TSubsetKey;

// From a parent length and a word subset (packed) to a number: open addressing, linear
// probing, at most two thirds full.
class TSubsetTable {
 public:
  void Reserve(std::size_t keys) {
    std::size_t cap = 16;
    while (cap < keys + keys / 2) cap <<= 1;
    slots_.assign(cap, Slot{0, 0, 0, 0});
    mask_ = cap - 1;
  }
  // Sets the number of the key (with its parent length a).
  void Set(TSubsetKey k, int a, std::uint64_t h, std::int32_t v) {
    const std::uint64_t lo = std::uint64_t(k), hi = std::uint64_t(k >> 64);
    for (std::size_t p = std::size_t(h) & mask_;; p = (p + 1) & mask_) {
      Slot& s = slots_[p];
      if (s.len == 0) {
        s = Slot{lo, hi, v, a};
        return;
      }
      if (s.lo == lo && s.hi == hi && s.len == a) {
        s.value = v;
        return;
      }
    }
  }
  // The number of the key, or -1 when absent.
  std::int32_t Find(TSubsetKey k, int a, std::uint64_t h) const {
    const std::uint64_t lo = std::uint64_t(k), hi = std::uint64_t(k >> 64);
    for (std::size_t p = std::size_t(h) & mask_;; p = (p + 1) & mask_) {
      const Slot& s = slots_[p];
      if (s.len == 0) return -1;
      if (s.lo == lo && s.hi == hi && s.len == a) return s.value;
    }
  }

 private:
  struct Slot {
    std::uint64_t lo, hi;
    std::int32_t value, len;  // len 0: an empty slot
  };
  TLargeVector<Slot> slots_;  // a large table is read all over
  std::size_t mask_ = 0;
};

std::uint64_t subset_hash(TSubsetKey k, int a) {
  std::uint64_t h =
      (std::uint64_t(k) ^ (std::uint64_t(k >> 64) * 0x9E3779B97F4A7C15ull) ^ std::uint64_t(a)) * 0xBF58476D1CE4E5B9ull;
  h ^= h >> 31;
  h *= 0x94D049BB133111EBull;
  return h ^ (h >> 29);
}

// Calls f(key) for every k-subset of the ascending words s[from .. L), each packed after key.
template <typename F>
void for_each_subset(const std::uint32_t* s, int from, int L, int k, unsigned b, TSubsetKey key, F& f) {
  if (k == 0) {
    f(key);
    return;
  }
  if (k == 1) {  // the common short cases without the recursion
    for (int p = from; p < L; ++p) f((key << b) | s[p]);
    return;
  }
  if (k == 2) {
    for (int p = from; p < L - 1; ++p) {
      const TSubsetKey one = (key << b) | s[p];
      for (int q = p + 1; q < L; ++q) f((one << b) | s[q]);
    }
    return;
  }
  for (int p = from; p <= L - k; ++p) for_each_subset(s, p + 1, L, k - 1, b, (key << b) | s[p], f);
}

// Walks the k-subsets of the ascending words s[from .. L) as a tree of prefixes: visit(key,
// depth) for every chosen prefix (depth 1 .. k), packed after key; a prefix is extended only
// when visit answers true.
template <typename F>
void walk_subsets(const std::uint32_t* s, int from, int L, int k, int depth, unsigned b, TSubsetKey key, F& visit) {
  for (int p = from; p <= L - (k - depth); ++p) {
    const TSubsetKey next = (key << b) | s[p];
    if (visit(next, depth + 1) && depth + 1 < k) walk_subsets(s, p + 1, L, k, depth + 1, b, next, visit);
  }
}

// From this many words on, a parent's keys are noted with their prefixes, and a question stops
// at the first prefix that no parent has.
constexpr int kPrefixFrom = 3;

std::uint64_t choose(int L, int k) {
  if (k < 0 || k > L) return 0;
  std::uint64_t c = 1;
  for (int q = 1; q <= k; ++q) c = c * std::uint64_t(L - k + q) / std::uint64_t(q);
  return c;
}

}  // namespace

void TChildClusters::Nest() {
  if (children_at.empty()) return;
  filhos.assign(children_at.size() - 1, {});
  for (std::size_t i = 0; i + 1 < children_at.size(); ++i) {
    const std::span<const int> c = ChildrenOf(i);
    filhos[i].assign(c.begin(), c.end());
  }
  children_at = {};
  children = {};
}

void TChildClusters::Flatten() {
  if (!children_at.empty()) return;
  const std::size_t m = filhos.size();
  children_at.assign(m + 1, 0);
  for (std::size_t i = 0; i < m; ++i) children_at[i + 1] = children_at[i] + std::uint32_t(filhos[i].size());
  children.reserve(children_at[m]);
  for (std::size_t i = 0; i < m; ++i) {
    children.insert(children.end(), filhos[i].begin(), filhos[i].end());
    std::vector<int>().swap(filhos[i]);
  }
  filhos = {};
}

namespace {

// The steps over all n clusters of a child search: in parts in parallel from side_by_side_from
// clusters on, the calling thread (the GUI thread, with the yield) taking the first part.
class TClusterParts {
 public:
  TClusterParts(int n, int side_by_side_from)
      : n_(n),
        parts_(n >= side_by_side_from ? PartsFor(std::size_t(n), 5000, kClusterListParts) : 1),
        here_(std::this_thread::get_id()) {}
  std::size_t Parts() const { return parts_; }
  // True on the calling thread, which yields.
  bool Yields() const { return std::this_thread::get_id() == here_; }
  // step(part, from, to, yield) for the parts of the clusters [0, n).
  template <typename Step>
  void Each(Step&& step) const {
    RunInParts(parts_, [&](std::size_t part) {
      const int from = int(std::int64_t(n_) * std::int64_t(part) / std::int64_t(parts_));
      const int to = int(std::int64_t(n_) * std::int64_t(part + 1) / std::int64_t(parts_));
      step(part, from, to, Yields());
    });
  }

 private:
  int n_;
  std::size_t parts_;
  std::thread::id here_;
};

// Every distinct word of the lists with an index, in word order: through a table by word where
// the words are small enough, else by a search of the sorted words.
struct TDenseWords {
  std::vector<std::uint32_t> words;  // the distinct words, ascending
  std::vector<std::uint32_t> dense;  // by word: its index (empty: search words)
  std::size_t size() const { return words.size(); }
  std::uint32_t IndexOf(std::uint32_t w) const {
    return dense.empty() ? std::uint32_t(std::lower_bound(words.begin(), words.end(), w) - words.begin()) : dense[w];
  }
};

TDenseWords dense_words(const TFlatWordLists& lists) {
  TDenseWords d;
  std::uint32_t largest = 0;
  for (std::uint32_t w : lists.words) largest = std::max(largest, w);
  if (std::size_t(largest) < std::max<std::size_t>(std::size_t(1) << 22, 4 * lists.words.size())) {
    std::vector<char> held(std::size_t(largest) + 1, 0);
    for (std::uint32_t w : lists.words) held[w] = 1;
    d.dense.assign(held.size(), 0);
    for (std::size_t w = 0; w < held.size(); ++w)
      if (held[w]) {
        d.dense[w] = std::uint32_t(d.words.size());
        d.words.push_back(std::uint32_t(w));
      }
  } else {
    d.words = lists.words;
    std::sort(d.words.begin(), d.words.end());
    d.words.erase(std::unique(d.words.begin(), d.words.end()), d.words.end());
  }
  return d;
}

// What the search by subsets asks of the lists: per parent length a its threshold t(a) (the
// least count of shared words reaching an overlap of 0.75), the bits of a word index in a key,
// and choose(L, k) for the lengths met.
struct TSubsetPlan {
  int max_len = 0;
  std::vector<int> t_of;
  unsigned b = 1;
  std::vector<std::uint64_t> choose_of;
  std::uint64_t Choose(int L, int k) const {
    return choose_of[std::size_t(L) * std::size_t(max_len + 1) + std::size_t(k)];
  }
};

// The plan, or nothing when the lists are too long or their subsets too many for the search
// (the postings search takes them then, before any work is done on them).
std::optional<TSubsetPlan> plan_subsets(const TFlatWordLists& lists, std::size_t n_words) {
  const int n = int(lists.size());
  TSubsetPlan p;
  for (int k = 0; k < n; ++k)
    p.max_len = std::max(p.max_len, int(lists.start[std::size_t(k) + 1] - lists.start[std::size_t(k)]));
  if (p.max_len > 63) return std::nullopt;
  const int max_len = p.max_len;
  p.t_of.assign(std::size_t(max_len) + 1, 0);
  for (int a = 1; a <= max_len; ++a) {
    int t = 1;
    while (t < a && Overlap_Coefficient(t, a, a) < 0.75) ++t;
    p.t_of[std::size_t(a)] = t;
  }
  std::vector<std::uint64_t> of_len(std::size_t(max_len) + 1, 0);
  for (int k = 0; k < n; ++k) ++of_len[std::size_t(lists.start[std::size_t(k) + 1] - lists.start[std::size_t(k)])];
  p.b = std::max(1u, unsigned(std::bit_width(std::max<std::size_t>(n_words, 1) - 1)));
  std::uint64_t keys_total = 0, asks_total = 0;
  for (int a = 1; a < max_len; ++a) {
    if (of_len[std::size_t(a)] == 0) continue;
    if (unsigned(p.t_of[std::size_t(a)] - 1) * p.b > 128) return std::nullopt;
    keys_total += of_len[std::size_t(a)] * choose(a, p.t_of[std::size_t(a)]);
    for (int L = a + 1; L <= max_len; ++L) asks_total += of_len[std::size_t(L)] * choose(L, p.t_of[std::size_t(a)]);
  }
  // The questions of parents of kPrefixFrom + 1 words or more stop at the first missing prefix,
  // so that their count above is a bound far from reached.
  const std::uint64_t budget = 256 * std::uint64_t(n) + (std::uint64_t(1) << 20);
  if (keys_total > budget || asks_total > 8 * budget) return std::nullopt;
  p.choose_of.assign(std::size_t(max_len + 1) * std::size_t(max_len + 1), 0);
  for (int L = 0; L <= max_len; ++L)
    for (int k = 0; k <= L; ++k) p.choose_of[std::size_t(L) * std::size_t(max_len + 1) + std::size_t(k)] = choose(L, k);
  return p;
}

// Every cluster's words as dense indices renumbered rarest first (by the clusters holding them,
// then in word order), each cluster's ascending, in one array laid out as lists.words: a subset
// of words then begins with its rarest word. Nothing when a list repeats a word (it can have
// fewer distinct words than a shorter parent: the postings search handles those).
std::optional<TLargeUnfilledVector<std::uint32_t>> rarest_first_sets(const TFlatWordLists& lists,
                                                                     const TDenseWords& words,
                                                                     const TClusterParts& parts) {
  TLargeUnfilledVector<std::uint32_t> flat(lists.words.size());  // every word set by the parts
  auto sort_set = [&](int k) {
    std::sort(flat.begin() + lists.start[std::size_t(k)], flat.begin() + lists.start[std::size_t(k) + 1]);
  };
  std::vector<char> part_repeats(parts.Parts(), 0);
  parts.Each([&](std::size_t part, int from, int to, bool yield) {
    for (int k = from; k < to; ++k) {
      if (yield && (k & 4095) == 0) MyYieldProcess();
      const std::uint32_t a = lists.start[std::size_t(k)], e = lists.start[std::size_t(k) + 1];
      for (std::uint32_t q = a; q < e; ++q) flat[q] = words.IndexOf(lists.words[q]);
      sort_set(k);
      if (std::adjacent_find(flat.begin() + a, flat.begin() + e) != flat.begin() + e) part_repeats[part] = 1;
    }
  });
  if (std::find(part_repeats.begin(), part_repeats.end(), 1) != part_repeats.end()) return std::nullopt;
  std::vector<std::uint32_t> held(words.size(), 0), by_held(words.size()), rank(words.size());
  for (std::uint32_t w : flat) ++held[w];
  for (std::size_t w = 0; w < words.size(); ++w) by_held[w] = std::uint32_t(w);
  std::sort(by_held.begin(), by_held.end(),
            [&](std::uint32_t x, std::uint32_t y) { return held[x] != held[y] ? held[x] < held[y] : x < y; });
  for (std::size_t r = 0; r < by_held.size(); ++r) rank[by_held[r]] = std::uint32_t(r);
  parts.Each([&](std::size_t, int from, int to, bool yield) {
    for (int k = from; k < to; ++k) {
      if (yield && (k & 4095) == 0) MyYieldProcess();
      for (std::uint32_t q = lists.start[std::size_t(k)]; q < lists.start[std::size_t(k) + 1]; ++q)
        flat[q] = rank[flat[q]];
      sort_set(k);
    }
  });
  return flat;
}

// The clusters' word sets (as rarest_first_sets gives them) with their lengths.
struct TSubsetSets {
  const TFlatWordLists& lists;
  TLargeUnfilledVector<std::uint32_t> flat;  // read all over, by cluster
  int size() const { return int(lists.size()); }
  int LenOf(int k) const { return int(lists.start[std::size_t(k) + 1] - lists.start[std::size_t(k)]); }
  const std::uint32_t* SetOf(int k) const { return flat.data() + lists.start[std::size_t(k)]; }
};

// One entry of a word's postings: the cluster, the word's place among its words, its length.
struct TSubsetPosting {
  std::int32_t k;
  std::uint8_t at, len;
};

// The clusters holding each word, in ascending order, made a range of words at a time (a word
// with more postings than the bound alone), so that they never take much more room than a
// quarter of the lists. Each range is gathered in parts in parallel, each for a range of
// clusters: the postings of each word that every part has are counted first, so that each part
// writes its own at their places.
class TSubsetPostings {
 public:
  TSubsetPostings(const TSubsetSets& sets, std::size_t n_words, std::size_t at_once) : sets_(sets) {
    start_.assign(n_words + 1, 0);
    for (std::uint32_t w : sets.flat) ++start_[std::size_t(w) + 1];
    for (std::size_t w = 0; w < n_words; ++w) start_[w + 1] += start_[w];
    bound_ = at_once ? at_once : std::max<std::size_t>(sets.flat.size() / 4, std::size_t(1) << 14);
  }
  // The end of the range of words from w_lo whose postings are gathered at once.
  std::size_t RangeEnd(std::size_t w_lo) const {
    std::size_t w_hi = w_lo + 1;
    while (w_hi + 1 < start_.size() && start_[w_hi + 1] - start_[w_lo] <= bound_) ++w_hi;
    return w_hi;
  }
  void Gather(std::size_t w_lo, std::size_t w_hi, const TClusterParts& parts);
  // The postings of word w of the range gathered last.
  std::span<const TSubsetPosting> Of(std::size_t w) const {
    return {postings_.data() + (start_[w] - from_), std::size_t(start_[w + 1] - start_[w])};
  }

 private:
  const TSubsetSets& sets_;
  std::vector<std::uint32_t> start_;  // word w's postings: [start_[w], start_[w + 1]) of all words'
  std::size_t bound_ = 0;
  std::vector<TSubsetPosting> postings_;
  std::uint32_t from_ = 0;  // start_ of the range's first word
  std::vector<std::vector<std::uint32_t>> part_at_;
};

void TSubsetPostings::Gather(std::size_t w_lo, std::size_t w_hi, const TClusterParts& parts) {
  from_ = start_[w_lo];
  postings_.resize(start_[w_hi] - from_);
  part_at_.resize(parts.Parts());
  auto each = [&](int from, int to, bool yield, auto&& with) {
    for (int k = from; k < to; ++k) {
      if (yield && (k & 16383) == 0) MyYieldProcess();
      const int L = sets_.LenOf(k);
      const std::uint32_t* set = sets_.SetOf(k);
      for (int q = 0; q < L; ++q)
        if (set[q] >= w_lo && set[q] < w_hi) with(set[q] - w_lo, k, q, L);
    }
  };
  parts.Each([&](std::size_t part, int from, int to, bool yield) {
    std::vector<std::uint32_t>& at = part_at_[part];
    at.assign(w_hi - w_lo, 0);
    each(from, to, yield, [&](std::size_t w, int, int, int) { ++at[w]; });
  });
  for (std::size_t w = 0; w < w_hi - w_lo; ++w) {
    std::uint32_t next = start_[w_lo + w] - from_;
    for (std::vector<std::uint32_t>& at : part_at_) next += std::exchange(at[w], next);
  }
  parts.Each([&](std::size_t part, int from, int to, bool yield) {
    std::vector<std::uint32_t>& at = part_at_[part];
    each(from, to, yield, [&](std::size_t w, int k, int q, int L) {
      postings_[at[w]++] = {k, std::uint8_t(q), std::uint8_t(L)};
    });
  });
}

// Per cluster, its parent in the pass of two-word parents, of three-word parents and of any
// length (-1: none), raised from several threads at once. The three of a cluster lie together,
// so that raising them costs one cache miss.
struct TParentsOf {
  int two = -1, three = -1, any = -1;
};
struct TSubsetParents {
  explicit TSubsetParents(int n) : of(std::size_t(n)) {}
  TLargeVector<TParentsOf> of;
  int size() const { return int(of.size()); }
  static void Raise(int& at, int i) {
    std::atomic_ref<int> r(at);
    int v = r.load(std::memory_order_relaxed);
    while (v < i && !r.compare_exchange_weak(v, i, std::memory_order_relaxed)) {
    }
  }
};

// The search of one word w, with the postings of w: the parents' t(a)-subsets that begin with w
// go to the table, each noting the last parent holding it, and the longer clusters holding w
// ask for each of their t(a)-subsets that begin with it.
class TWordSubsetSearch {
 public:
  TWordSubsetSearch(const TSubsetSets& sets, const TSubsetPlan& plan, TSubsetParents& parents)
      : sets_(sets), plan_(plan), parents_(parents) {}
  void Run(std::span<const TSubsetPosting> postings) {
    if (!plan_keys(postings)) return;
    note_parents(postings);
    ask_children(postings);
  }

 private:
  // The table sized for the keys of the word's parents; false when there are none.
  bool plan_keys(std::span<const TSubsetPosting> postings);
  void note_parents(std::span<const TSubsetPosting> postings);
  void ask_children(std::span<const TSubsetPosting> postings);
  // Finds the parents of the child j (of length L, holding w at p) of length a.
  void ask_of_length(int j, int L, int p, int a, int& best2, int& best3, int& best);
  static constexpr std::ptrdiff_t kAhead = 8;  // the words of the clusters met soon are fetched

  const TSubsetSets& sets_;
  const TSubsetPlan& plan_;
  TSubsetParents& parents_;
  TSubsetTable table_;
  int longest_ = 0;
  std::uint64_t lens_ = 0;  // bit a for parents of a words with keys here
};

bool TWordSubsetSearch::plan_keys(std::span<const TSubsetPosting> postings) {
  longest_ = 0;
  for (const TSubsetPosting& e : postings) longest_ = std::max(longest_, int(e.len));
  std::uint64_t keys = 0;
  lens_ = 0;
  for (const TSubsetPosting& e : postings) {
    const int a = e.len;
    if (a >= longest_) continue;
    const int k = plan_.t_of[std::size_t(a)] - 1, r = a - e.at - 1;
    const std::uint64_t c = plan_.Choose(r, k);
    if (c == 0) continue;
    lens_ |= std::uint64_t(1) << a;
    keys += c;
    if (k >= kPrefixFrom)
      for (int d = 1; d < k; ++d) keys += plan_.Choose(r, d);
  }
  if (keys == 0) return false;
  table_.Reserve(std::size_t(keys));
  return true;
}

void TWordSubsetSearch::note_parents(std::span<const TSubsetPosting> postings) {
  const unsigned b = plan_.b;
  for (const TSubsetPosting *e = postings.data(), *pe = e + postings.size(); e != pe; ++e) {
    if (pe - e > kAhead) __builtin_prefetch(sets_.SetOf(e[kAhead].k));
    const int i = e->k, a = e->len;
    if (a >= longest_) continue;
    const int p = e->at, k = plan_.t_of[std::size_t(a)] - 1;
    if (k >= kPrefixFrom) {
      // The prefixes of depth d are keys of their own, told apart by d beside the length.
      auto note = [&](TSubsetKey key, int d) {
        if (d < k) {
          table_.Set(key, a | (d << 8), subset_hash(key, a | (d << 8)), 0);
          return true;
        }
        table_.Set(key, a, subset_hash(key, a), i);
        return false;
      };
      walk_subsets(sets_.SetOf(i) + p + 1, 0, a - p - 1, k, 0, b, 0, note);
    } else {
      auto note = [&](TSubsetKey key) { table_.Set(key, a, subset_hash(key, a), i); };
      for_each_subset(sets_.SetOf(i) + p + 1, 0, a - p - 1, k, b, 0, note);
    }
  }
}

void TWordSubsetSearch::ask_of_length(int j, int L, int p, int a, int& best2, int& best3, int& best) {
  const int k = plan_.t_of[std::size_t(a)] - 1;
  auto found = [&](int i) {
    best = std::max(best, i);
    if (a == 2) best2 = std::max(best2, i);
    if (a == 3) best3 = std::max(best3, i);
  };
  if (k >= kPrefixFrom) {
    auto ask = [&](TSubsetKey key, int d) {
      if (d < k) return table_.Find(key, a | (d << 8), subset_hash(key, a | (d << 8))) >= 0;
      const int i = table_.Find(key, a, subset_hash(key, a));
      if (i >= 0) found(i);
      return false;
    };
    walk_subsets(sets_.SetOf(j) + p + 1, 0, L - p - 1, k, 0, plan_.b, 0, ask);
  } else {
    auto ask = [&](TSubsetKey key) {
      const int i = table_.Find(key, a, subset_hash(key, a));
      if (i >= 0) found(i);
    };
    for_each_subset(sets_.SetOf(j) + p + 1, 0, L - p - 1, k, plan_.b, 0, ask);
  }
}

void TWordSubsetSearch::ask_children(std::span<const TSubsetPosting> postings) {
  for (const TSubsetPosting *e = postings.data(), *pe = e + postings.size(); e != pe; ++e) {
    if (pe - e > kAhead) __builtin_prefetch(sets_.SetOf(e[kAhead].k));
    const int j = e->k, L = e->len;
    const std::uint64_t below = lens_ & ((std::uint64_t(1) << L) - 1);
    if (below == 0) continue;
    int best2 = -1, best3 = -1, best = -1;
    for (std::uint64_t m = below; m; m &= m - 1) ask_of_length(j, L, e->at, std::countr_zero(m), best2, best3, best);
    TParentsOf& of = parents_.of[std::size_t(j)];
    if (best >= 0) TSubsetParents::Raise(of.any, best);
    if (best2 >= 0) TSubsetParents::Raise(of.two, best2);
    if (best3 >= 0) TSubsetParents::Raise(of.three, best3);
  }
}

// Every cluster's parent in each pass. A parent holds t(a) of the child's words: the first of
// them (in rarest first order) is one of the child's, and both are in that word's postings. So
// word by word, in parallel, each thread with a table of its own.
TSubsetParents find_subset_parents(const TSubsetSets& sets, const TSubsetPlan& plan, std::size_t n_words,
                                   std::size_t postings_at_once, const TClusterParts& parts) {
  TSubsetParents parents(sets.size());
  TSubsetPostings postings(sets, n_words, postings_at_once);
  std::atomic<std::size_t> next_word{0};
  for (std::size_t range_begin = 0, range_end = 0; range_begin < n_words; range_begin = range_end) {
    range_end = postings.RangeEnd(range_begin);
    postings.Gather(range_begin, range_end, parts);
    next_word = range_begin;
    RunInParts(parts.Parts(), [&](std::size_t) {
      const bool yield = parts.Yields();
      TWordSubsetSearch search(sets, plan, parents);
      for (;;) {
        const std::size_t w = next_word.fetch_add(1, std::memory_order_relaxed);
        if (w >= range_end) break;
        if (yield) MyYieldProcess();
        search.Run(postings.Of(w));
      }
    });
  }
  return parents;
}

// The children of each parent by pass: those of the passes of two and three words (early) and
// those of the pass of any length that are not among them, each a run per parent in ascending
// child order.
struct TChildrenByParent {
  TLargeVector<std::uint32_t> early_at, any_at;   // counted and placed all over
  TLargeUnfilledVector<std::int32_t> early, any;  // every child placed before it is read
};

// Every child j of a pass, by f(j, parent) in parts in parallel; the child of any length only
// where it is not among its parent's early children.
template <typename F>
void each_child(const TSubsetParents& parents, const TClusterParts& parts, F&& f) {
  parts.Each([&](std::size_t, int from, int to, bool yield) {
    for (int j = from; j < to; ++j) {
      if (yield && (j & 16383) == 0) MyYieldProcess();
      const TParentsOf& p = parents.of[std::size_t(j)];
      if (p.two >= 0) f(j, p.two, true);
      if (p.three >= 0) f(j, p.three, true);
      if (p.any >= 0 && p.any != p.two && p.any != p.three) f(j, p.any, false);
    }
  });
}

// The runs of the children by parent, counted and placed in parallel (each count and place
// taken atomically), each run then sorted; keep_from_root marks every child of the pass of any
// length (which holds all children).
TChildrenByParent children_by_parent(const TSubsetParents& parents, const TClusterParts& parts,
                                     std::vector<bool>& keep_from_root) {
  const int n = parents.size();
  TChildrenByParent c;
  // Parent i's count goes to [i + 2], so that after the sums [i + 1] is where its run begins,
  // and each child placed moves it on: once all are placed, [i] is where i's run begins (no
  // copy of the places, which would be the child search's largest array at its peak).
  c.early_at.assign(std::size_t(n) + 2, 0);
  c.any_at.assign(std::size_t(n) + 2, 0);
  auto bump = [](std::uint32_t& at) {
    return std::atomic_ref<std::uint32_t>(at).fetch_add(1, std::memory_order_relaxed);
  };
  each_child(parents, parts,
             [&](int, int i, bool early) { bump((early ? c.early_at : c.any_at)[std::size_t(i) + 2]); });
  for (std::size_t i = 2; i < std::size_t(n) + 2; ++i) {
    c.early_at[i] += c.early_at[i - 1];
    c.any_at[i] += c.any_at[i - 1];
  }
  for (int i = 0; i < n; ++i) keep_from_root[std::size_t(i)] = parents.of[std::size_t(i)].any >= 0;
  c.early.resize(c.early_at[std::size_t(n) + 1]);
  c.any.resize(c.any_at[std::size_t(n) + 1]);
  each_child(parents, parts, [&](int j, int i, bool early) {
    if (early) c.early[bump(c.early_at[std::size_t(i) + 1])] = j;
    else c.any[bump(c.any_at[std::size_t(i) + 1])] = j;
  });
  c.early_at.pop_back();  // the sum of all, as [n] holds it now
  c.any_at.pop_back();
  parts.Each([&](std::size_t, int from, int to, bool yield) {
    for (int i = from; i < to; ++i) {
      if (yield && (i & 16383) == 0) MyYieldProcess();
      if (c.early_at[std::size_t(i) + 1] - c.early_at[std::size_t(i)] > 1)
        std::sort(c.early.begin() + c.early_at[std::size_t(i)], c.early.begin() + c.early_at[std::size_t(i) + 1]);
      if (c.any_at[std::size_t(i) + 1] - c.any_at[std::size_t(i)] > 1)
        std::sort(c.any.begin() + c.any_at[std::size_t(i)], c.any.begin() + c.any_at[std::size_t(i) + 1]);
    }
  });
  return c;
}

// Room in r's flat form for every parent's children: its early runs and its run of any length.
void make_flat_room(const TChildrenByParent& c, const TClusterParts& parts, TChildClusters& r) {
  const std::size_t n = c.early_at.size() - 1;
  r.children_at.resize(n + 1);
  parts.Each([&](std::size_t part, int from, int to, bool) {
    for (int i = from; i < to; ++i)
      r.children_at[std::size_t(i)] = c.early_at[std::size_t(i)] + c.any_at[std::size_t(i)];
    if (part + 1 == parts.Parts()) r.children_at[n] = c.early_at[n] + c.any_at[n];
  });
  r.children.resize(r.children_at[n]);
}

int shared_words(const TSubsetSets& sets, int i, int j) {
  const std::uint32_t *x = sets.SetOf(i), *xe = x + sets.LenOf(i), *y = sets.SetOf(j), *ye = y + sets.LenOf(j);
  int c = 0;
  while (x != xe && y != ye) {
    if (*x < *y) ++x;
    else if (*y < *x) ++y;
    else {
      ++c;
      ++x;
      ++y;
    }
  }
  return c;
}

// Each parent's children: those of the passes of two and three words first (all of the same
// value, 1.0), then those of the pass of any length not among them, by value from the largest
// down (equal values in ascending order); in parallel, each part for its own parents.
void order_children(const TSubsetSets& sets, const TSubsetPlan& plan, const TChildrenByParent& c,
                    const TClusterParts& parts, bool flat_children, TChildClusters& r) {
  parts.Each([&](std::size_t, int from, int to, bool yield) {
    std::vector<Candidate> cands;
    for (int i = from; i < to; ++i) {
      if (yield && (i & 1023) == 0) MyYieldProcess();
      const std::uint32_t e0 = c.early_at[std::size_t(i)], e1 = c.early_at[std::size_t(i) + 1];
      const std::uint32_t a0 = c.any_at[std::size_t(i)], a1 = c.any_at[std::size_t(i) + 1];
      if (e0 == e1 && a0 == a1) continue;
      const int asz = sets.LenOf(i);
      cands.clear();
      for (std::uint32_t q = a0; q < a1; ++q) {
        const int j = c.any[q];
        const int shared = plan.t_of[std::size_t(asz)] == asz ? asz : shared_words(sets, i, j);
        Candidate cand{j, 0};
        bool mark_now;
        judge(Overlap_Coefficient(shared, asz, sets.LenOf(j)), shared, asz, sets.LenOf(j), cand, mark_now);
        cands.push_back(cand);
      }
      std::stable_sort(cands.begin(), cands.end(),
                       [](const Candidate& x, const Candidate& y) { return x.value > y.value; });
      if (flat_children) {
        int* f = r.children.data() + r.children_at[std::size_t(i)];
        f = std::copy(c.early.begin() + e0, c.early.begin() + e1, f);
        for (const Candidate& x : cands) *f++ = x.j;
        continue;
      }
      std::vector<int>& f = r.filhos[std::size_t(i)];
      f.reserve(std::size_t(e1 - e0) + cands.size());
      f.assign(c.early.begin() + e0, c.early.begin() + e1);
      for (const Candidate& x : cands) f.push_back(x.j);
    }
  });
}

}  // namespace

// Without repeated words, a cluster j longer than a parent i of n words is i's candidate
// exactly when it holds at least t(n) of i's words (t(n) the least count reaching an overlap of
// 0.75), and in each pass j goes to the first parent, from the last cluster down, that it is a
// candidate of: the last such cluster. So every pass is a question about j alone: which is the
// last shorter cluster (of the pass's length) of which j holds t(n) words? Every t(n)-subset of
// every parent is a key that notes the last parent holding it; j asks for each t(n)-subset of
// its own words, for each length n below its own. The work grows with the clusters, whatever
// the words: a common word's clusters are never scanned.
std::optional<TChildClusters> BuildChildClustersBySubsets(const TFlatWordLists& lists, int side_by_side_from,
                                                          bool flat_children, std::size_t postings_at_once) {
  const int n = int(lists.size());
  const TDenseWords words = dense_words(lists);
  const std::optional<TSubsetPlan> plan = plan_subsets(lists, words.size());
  if (!plan) return std::nullopt;
  const TClusterParts parts(n, side_by_side_from);
  std::optional<TLargeUnfilledVector<std::uint32_t>> flat = rarest_first_sets(lists, words, parts);
  if (!flat) return std::nullopt;
  const TSubsetSets sets{lists, std::move(*flat)};
  TSubsetParents parents = find_subset_parents(sets, *plan, words.size(), postings_at_once, parts);
  TChildClusters r;
  if (!flat_children) r.filhos.assign(std::size_t(n), {});
  r.keep_from_root.assign(std::size_t(n), false);
  const TChildrenByParent children = children_by_parent(parents, parts, r.keep_from_root);
  TLargeVector<TParentsOf>().swap(parents.of);  // the children are all in their runs now
  if (flat_children) make_flat_room(children, parts, r);
  order_children(sets, *plan, children, parts, flat_children, r);
  return r;
}

TChildClusters BuildChildClustersIndexed(const TFlatWordLists& lists, int side_by_side_from, bool flat_children) {
  if (std::optional<TChildClusters> r = BuildChildClustersBySubsets(lists, side_by_side_from, flat_children))
    return std::move(*r);
  return BuildChildClustersByPostings(lists, side_by_side_from);
}

namespace {

// Every cluster's distinct words as dense indices, ascending, in one flat array: cluster k's
// are flat[off[k] .. off[k + 1]).
struct TPostingSets {
  const TFlatWordLists& lists;
  std::size_t n_words = 0;
  std::vector<int> flat;
  std::vector<std::uint32_t> off;
  std::size_t max_len = 0;  // the longest list
  int size() const { return int(lists.size()); }
  int SetSize(int k) const { return int(off[std::size_t(k) + 1] - off[std::size_t(k)]); }
  std::size_t LenOf(int k) const { return lists[std::size_t(k)].size(); }
  // Clusters whose list repeats a word can have fewer distinct words than a shorter parent.
  bool Repeats(int k) const { return std::size_t(SetSize(k)) < LenOf(k); }
};

TPostingSets distinct_sets(const TFlatWordLists& lists) {
  const TDenseWords words = dense_words(lists);
  TPostingSets s{lists, words.size(), {}, {}, 0};
  const int n = int(lists.size());
  s.off.assign(std::size_t(n) + 1, 0);
  s.flat.reserve(lists.words.size());
  for (int k = 0; k < n; ++k) {
    const std::size_t from = s.flat.size();
    for (std::uint32_t w : lists[std::size_t(k)]) s.flat.push_back(int(words.IndexOf(w)));
    std::sort(s.flat.begin() + std::ptrdiff_t(from), s.flat.end());
    s.flat.erase(std::unique(s.flat.begin() + std::ptrdiff_t(from), s.flat.end()), s.flat.end());
    s.off[std::size_t(k) + 1] = std::uint32_t(s.flat.size());
    s.max_len = std::max(s.max_len, lists[std::size_t(k)].size());
  }
  return s;
}

// A 64-bit signature per cluster: the 56 words held by most clusters have a bit each of their
// own, the others share the remaining 8 bits by a hash. A parent word whose bit is missing from
// a cluster's signature is surely missing from the cluster, which rules most clusters out
// before their words are counted; for a parent of own-bit words alone the signature gives the
// number of shared words exactly. A second signature of 32 bits holds the words without a bit
// of their own again, by another hash.
struct TSignatures {
  static constexpr unsigned kOwnBits = 56;
  static constexpr std::uint64_t kOwnMask = (std::uint64_t(1) << kOwnBits) - 1;
  std::vector<unsigned> bit_of_word;
  std::vector<std::uint64_t> sig;
  std::vector<std::uint32_t> sig2;
  bool OwnBit(int wi) const { return bit_of_word[std::size_t(wi)] < kOwnBits; }
};

TSignatures make_signatures(const TPostingSets& s) {
  const std::size_t n_words = s.n_words;
  TSignatures g;
  g.bit_of_word.assign(n_words, 0);
  std::vector<std::uint32_t> held(n_words, 0);
  for (int q : s.flat) ++held[std::size_t(q)];
  std::vector<std::uint32_t> by_held(n_words);
  for (std::size_t w = 0; w < n_words; ++w) by_held[w] = std::uint32_t(w);
  const std::size_t own = std::min<std::size_t>(TSignatures::kOwnBits, n_words);
  std::partial_sort(by_held.begin(), by_held.begin() + std::ptrdiff_t(own), by_held.end(),
                    [&](std::uint32_t a, std::uint32_t b) { return held[a] != held[b] ? held[a] > held[b] : a < b; });
  for (std::size_t w = 0; w < n_words; ++w)
    g.bit_of_word[w] = TSignatures::kOwnBits + unsigned((std::uint64_t(w) * 0x9E3779B97F4A7C15ull) >> 61);
  for (std::size_t k = 0; k < own; ++k) g.bit_of_word[by_held[k]] = unsigned(k);
  auto bit2_of = [](std::size_t wi) { return unsigned((std::uint64_t(wi) * 0xD6E8FEB86659FD93ull) >> 59); };
  const int n = s.size();
  g.sig.assign(std::size_t(n), 0);
  g.sig2.assign(std::size_t(n), 0);
  for (int k = 0; k < n; ++k) {
    std::uint64_t sg = 0;
    std::uint32_t s2 = 0;
    for (std::size_t q = s.off[std::size_t(k)]; q < s.off[std::size_t(k) + 1]; ++q) {
      const std::size_t wi = std::size_t(s.flat[q]);
      sg |= std::uint64_t(1) << g.bit_of_word[wi];
      if (g.bit_of_word[wi] >= TSignatures::kOwnBits) s2 |= std::uint32_t(1) << bit2_of(wi);
    }
    g.sig[std::size_t(k)] = sg;
    g.sig2[std::size_t(k)] = s2;
  }
  return g;
}

// The postings of all words in one flat array: per word, its clusters by list length (longest
// first), each length a bucket in ascending cluster order, each entry with the cluster's
// signatures beside it, so that a scan reads them in sequence and visits a cluster's own data
// only when the signatures let it through. Clusters that repeat a word are left out: they are
// few (none in files this system writes) and always compared in full.
struct TPostingEntry {
  std::uint64_t sig;
  std::int32_t j;
  std::uint32_t sig2;
};
struct TPostingBucket {
  std::uint32_t len, begin, end;
};
struct TPostingsIndex {
  std::vector<int> repeating;
  std::vector<TPostingEntry> master;
  std::vector<TPostingBucket> buckets;
  std::vector<std::uint32_t> word_buckets;  // word w's buckets: [word_buckets[w], word_buckets[w + 1])
};

// The clusters without repeated words, longest lists first, in ascending order within a length.
std::vector<int> longest_first(const TPostingSets& s, std::size_t repeating) {
  std::vector<int> order(std::size_t(s.size()) - repeating);
  std::vector<std::size_t> at(s.max_len + 2, 0);
  for (int k = 0; k < s.size(); ++k)
    if (!s.Repeats(k)) ++at[s.max_len - s.LenOf(k) + 1];
  for (std::size_t L = 1; L < at.size(); ++L) at[L] += at[L - 1];
  for (int k = 0; k < s.size(); ++k)
    if (!s.Repeats(k)) order[at[s.max_len - s.LenOf(k)]++] = k;
  return order;
}

// Each entry to its word's place, clusters in order; for many clusters in parts in parallel,
// each part taking the words of one range (of about equal entries), so that the writes of a
// part stay together.
void scatter_postings(const TPostingSets& s, const TSignatures& g, const std::vector<int>& order,
                      const std::vector<std::uint32_t>& word_start, int side_by_side_from,
                      std::vector<TPostingEntry>& master) {
  const std::size_t n_words = s.n_words, n_entries = master.size();
  const std::size_t parts = s.size() >= side_by_side_from && std::thread::hardware_concurrency() >= 2 ? 4 : 1;
  std::vector<std::size_t> word_from(parts + 1, n_words);
  word_from[0] = 0;
  for (std::size_t p = 1; p < parts; ++p)
    word_from[p] =
        std::size_t(std::lower_bound(word_start.begin(), word_start.end() - 1, std::uint32_t(n_entries * p / parts)) -
                    word_start.begin());
  RunInParts(parts, [&](std::size_t p) {
    const std::size_t lo = word_from[p], hi = std::max(lo, word_from[p + 1]);
    std::vector<std::uint32_t> at(word_start.begin() + std::ptrdiff_t(lo), word_start.begin() + std::ptrdiff_t(hi));
    for (int k : order) {
      const TPostingEntry e{g.sig[std::size_t(k)], k, g.sig2[std::size_t(k)]};
      for (std::size_t q = s.off[std::size_t(k)]; q < s.off[std::size_t(k) + 1]; ++q) {
        const std::size_t w = std::size_t(s.flat[q]);
        if (w >= lo && w < hi) master[at[w - lo]++] = e;
      }
    }
  });
}

TPostingsIndex postings_index(const TPostingSets& s, const TSignatures& g, int side_by_side_from) {
  TPostingsIndex x;
  std::size_t n_entries = 0;
  for (int k = 0; k < s.size(); ++k) {
    if (s.Repeats(k)) x.repeating.push_back(k);
    else n_entries += std::size_t(s.SetSize(k));
  }
  const std::vector<int> order = longest_first(s, x.repeating.size());
  std::vector<std::uint32_t> word_start(s.n_words + 1, 0);
  for (int k : order)
    for (std::size_t q = s.off[std::size_t(k)]; q < s.off[std::size_t(k) + 1]; ++q)
      ++word_start[std::size_t(s.flat[q]) + 1];
  for (std::size_t w = 0; w < s.n_words; ++w) word_start[w + 1] += word_start[w];
  x.master.resize(n_entries);
  scatter_postings(s, g, order, word_start, side_by_side_from, x.master);
  x.word_buckets.assign(s.n_words + 1, 0);
  for (std::size_t w = 0; w < s.n_words; ++w) {
    for (std::uint32_t e = word_start[w]; e < word_start[w + 1];) {
      const std::uint32_t L = std::uint32_t(s.LenOf(x.master[e].j));
      std::uint32_t f = e + 1;
      while (f < word_start[w + 1] && s.LenOf(x.master[f].j) == L) ++f;
      x.buckets.push_back({L, e, f});
      e = f;
    }
    x.word_buckets[w + 1] = std::uint32_t(x.buckets.size());
  }
  return x;
}

// What one pass makes: the children appended, parent by parent, and the clusters marked as
// children.
struct TPassOut {
  std::vector<std::pair<int, int>> appended;  // (parent, child) in the order appended
  std::vector<char> keep;
};

// One pass: the parents of one list length (any length for size 4), from the last cluster down.
// prior holds the children found by the passes before it, which a candidate may already be
// among; postings is the pass's own copy of the postings, which it drops taken clusters from.
class TPostingsPass {
 public:
  TPostingsPass(const TPostingSets& s, const TSignatures& g, const TPostingsIndex& x,
                std::vector<TPostingEntry>& postings, const std::vector<std::vector<int>>* prior, TPassOut& out)
      : s_(s), g_(g), x_(x), postings_(postings), prior_(prior), out_(out) {}
  void Run(int size, bool yield);

 private:
  struct Found {
    int j, shared, size;
  };
  void find_candidates(int i);
  // The parent's words to scan (any asz - t + 1 of them will do): those with the fewest
  // clusters left to visit (longer than the parent, not yet taken) cost least.
  void choose_probes(int i, int t);
  void scan_word(int i, int wi, int t, int n_shared_bit);
  void take_children(int i);
  int shared_of(int j) const {
    int c = 0;
    for (std::size_t q = s_.off[std::size_t(j)]; q < s_.off[std::size_t(j) + 1]; ++q)
      c += int(word_stamp_[std::size_t(s_.flat[q])] == visit_);
    return c;
  }

  const TPostingSets& s_;
  const TSignatures& g_;
  const TPostingsIndex& x_;
  std::vector<TPostingEntry>& postings_;
  const std::vector<std::vector<int>>* prior_;
  TPassOut& out_;
  // Per cluster: taken in the pass (a byte, so that the checks stay in cache), and the last
  // parent visit that met it (for parents that probe more than one word).
  std::vector<char> taken_;
  std::vector<int> mark_, word_stamp_, stamp_;
  std::vector<Found> found_;
  std::vector<int> probe_;
  std::vector<std::size_t> probe_cost_, order_;
  std::vector<Candidate> cands_;
  std::vector<std::uint32_t> live_end_;
  int visit_ = 0;
};

void TPostingsPass::Run(int size, bool yield) {
  const int n = s_.size();
  out_.keep.assign(std::size_t(n), 0);
  taken_.assign(std::size_t(n), 0);
  mark_.assign(std::size_t(n), -1);
  word_stamp_.assign(s_.n_words, -1);
  stamp_.assign(std::size_t(n), -1);
  live_end_.resize(x_.buckets.size());
  for (std::size_t b = 0; b < x_.buckets.size(); ++b) live_end_[b] = x_.buckets[b].end;
  for (int i = n - 1; i >= 0; --i) {
    if (yield) MyYieldProcess();
    if (!(size == 4 || int(s_.LenOf(i)) == size)) continue;
    find_candidates(i);
    take_children(i);
  }
}

void TPostingsPass::find_candidates(int i) {
  const std::size_t li = s_.LenOf(i);
  const int asz = s_.SetSize(i);
  cands_.clear();
  found_.clear();
  ++visit_;
  for (std::size_t q = s_.off[std::size_t(i)]; q < s_.off[std::size_t(i) + 1]; ++q)
    word_stamp_[std::size_t(s_.flat[q])] = visit_;
  if (asz > 0) {
    int t = 1;
    while (t < asz && Overlap_Coefficient(t, asz, asz) < 0.75) ++t;
    int n_shared_bit = 0;  // words of the parent without a bit of their own
    for (std::size_t q = s_.off[std::size_t(i)]; q < s_.off[std::size_t(i) + 1]; ++q)
      n_shared_bit += int(!g_.OwnBit(s_.flat[q]));
    choose_probes(i, t);
    for (std::size_t k : order_) scan_word(i, probe_[k], t, n_shared_bit);
  }
  for (int j : x_.repeating) {
    if (taken_[std::size_t(j)] || s_.LenOf(j) <= li) continue;
    found_.push_back({j, shared_of(j), s_.SetSize(j)});
  }
  // The nested scan meets the candidates from the last cluster down.
  std::sort(found_.begin(), found_.end(), [](const Found& x, const Found& y) { return x.j > y.j; });
  for (const Found& f : found_) {
    Candidate c{f.j, 0};
    bool mark_now;
    if (judge(Overlap_Coefficient(f.shared, asz, f.size), f.shared, asz, f.size, c, mark_now)) {
      if (mark_now) {
        out_.keep[std::size_t(f.j)] = 1;
        taken_[std::size_t(f.j)] = 1;
      }
      cands_.push_back(c);
    }
  }
}

void TPostingsPass::choose_probes(int i, int t) {
  const std::size_t li = s_.LenOf(i);
  const int asz = s_.SetSize(i);
  probe_.clear();
  probe_cost_.clear();
  for (std::size_t q = s_.off[std::size_t(i)]; q < s_.off[std::size_t(i) + 1]; ++q) {
    const int wi = s_.flat[q];
    std::size_t c = 0;
    for (std::uint32_t b = x_.word_buckets[std::size_t(wi)]; b < x_.word_buckets[std::size_t(wi) + 1]; ++b) {
      if (x_.buckets[b].len <= li) break;
      c += live_end_[b] - x_.buckets[b].begin;
    }
    probe_.push_back(wi);
    probe_cost_.push_back(c);
  }
  order_.resize(probe_.size());
  for (std::size_t k = 0; k < order_.size(); ++k) order_[k] = k;
  if (asz == t) {
    std::size_t best = 0;
    for (std::size_t k = 1; k < order_.size(); ++k)
      if (probe_cost_[k] < probe_cost_[best]) best = k;
    order_[0] = best;
  } else {
    std::sort(order_.begin(), order_.end(), [&](std::size_t x, std::size_t y) {
      return probe_cost_[x] != probe_cost_[y] ? probe_cost_[x] < probe_cost_[y] : probe_[x] < probe_[y];
    });
  }
  order_.resize(std::size_t(asz - t + 1));
}

void TPostingsPass::scan_word(int i, int wi, int t, int n_shared_bit) {
  const std::size_t li = s_.LenOf(i);
  const int max_missing = s_.SetSize(i) - t;
  const std::uint64_t mask = g_.sig[std::size_t(i)];
  const std::uint32_t mask2 = g_.sig2[std::size_t(i)];
  constexpr std::uint64_t kOwnMask = TSignatures::kOwnMask;
  // A cluster in this word's postings holds the word: when it is the parent's only word
  // without a bit of its own (or there is none), the signature counts the rest.
  const bool probe_shared_bit = !g_.OwnBit(wi);
  const bool exact = n_shared_bit == 0 || (n_shared_bit == 1 && probe_shared_bit);
  const int exact_extra = probe_shared_bit ? 1 : 0;
  for (std::uint32_t b = x_.word_buckets[std::size_t(wi)]; b < x_.word_buckets[std::size_t(wi) + 1]; ++b) {
    if (x_.buckets[b].len <= li) break;
    TPostingEntry* e = postings_.data() + x_.buckets[b].begin;
    TPostingEntry* end = postings_.data() + live_end_[b];
    TPostingEntry* keep = e;
    for (; e != end; ++e) {
      // At least as many of the parent's words are missing as either signature shows.
      const std::uint64_t miss = mask & ~e->sig;
      const std::uint32_t miss2 = mask2 & ~e->sig2;
      if ((miss | miss2) != 0 &&
          (max_missing == 0 ||
           std::popcount(miss & kOwnMask) + std::max(std::popcount(miss & ~kOwnMask), std::popcount(miss2)) >
               max_missing)) {
        *keep++ = *e;  // shares fewer than t words
        continue;
      }
      const int j = e->j;
      if (taken_[std::size_t(j)]) continue;  // dropped for the rest of the pass
      *keep++ = *e;
      if (max_missing > 0) {
        int& mk = mark_[std::size_t(j)];
        if (mk == visit_) continue;
        mk = visit_;
      }
      const int shared = exact ? std::popcount(mask & kOwnMask & e->sig) + exact_extra : shared_of(j);
      if (shared < t) continue;
      found_.push_back({j, shared, int(x_.buckets[b].len)});
    }
    live_end_[b] = std::uint32_t(keep - postings_.data());
  }
}

// The candidates by value, taken from the largest down.
void TPostingsPass::take_children(int i) {
  std::stable_sort(cands_.begin(), cands_.end(),
                   [](const Candidate& x, const Candidate& y) { return x.value < y.value; });
  if (prior_)
    for (int c : (*prior_)[std::size_t(i)]) stamp_[std::size_t(c)] = i;
  for (auto it = cands_.rbegin(); it != cands_.rend(); ++it) {
    const std::size_t j = std::size_t(it->j);
    if (stamp_[j] == i) continue;
    out_.keep[j] = 1;
    taken_[j] = 1;
    out_.appended.push_back({i, it->j});
    stamp_[j] = i;
  }
}

// A pass's children after those of the passes before; keep_from_root gathers them all.
void merge_pass(const TPassOut& out, std::vector<int>& merge_stamp, TChildClusters& r) {
  for (std::size_t k = 0; k < out.appended.size(); ++k) {
    const auto [i, j] = out.appended[k];
    if (k == 0 || out.appended[k - 1].first != i)
      for (int c : r.filhos[std::size_t(i)]) merge_stamp[std::size_t(c)] = i;
    if (merge_stamp[std::size_t(j)] == i) continue;
    merge_stamp[std::size_t(j)] = i;
    r.filhos[std::size_t(i)].push_back(j);
  }
  for (std::size_t k = 0; k < out.keep.size(); ++k)
    if (out.keep[k]) r.keep_from_root[k] = true;
}

}  // namespace

TChildClusters BuildChildClustersByPostings(const TFlatWordLists& lists, int side_by_side_from) {
  const int n = int(lists.size());
  TChildClusters r;
  r.filhos.assign(std::size_t(n), {});
  r.keep_from_root.assign(std::size_t(n), false);
  const TPostingSets sets = distinct_sets(lists);
  const TSignatures sigs = make_signatures(sets);
  TPostingsIndex index = postings_index(sets, sigs, side_by_side_from);
  std::vector<int> merge_stamp(std::size_t(n), -1);
  // A pass of two- or three-word parents looks at nothing the other one makes. The pass of
  // any length would skip a child that such a parent already has only if it came with an
  // overlap below 1.0, which a parent of two or three words never gives a cluster without
  // repeated words: so without such clusters the three passes can run in parallel (the
  // longest on this thread, with the yield) and be merged after.
  const std::thread::id here = std::this_thread::get_id();
  const bool in_parallel = index.repeating.empty() && n >= side_by_side_from &&
                           index.master.size() <= (std::size_t(1) << 25) && std::thread::hardware_concurrency() >= 2;
  if (in_parallel) {
    // The passes on worker threads work on copies of the postings, made before any pass
    // starts; the pass of any length, on this thread with the yield, on the postings themselves.
    TPassOut outs[3];
    std::vector<TPostingEntry> copies[2] = {index.master, index.master};
    RunInParts(3, [&](std::size_t part) {
      const int size = part == 0 ? 4 : int(part) + 1;
      TPostingsPass(sets, sigs, index, part == 0 ? index.master : copies[part - 1], nullptr, outs[part])
          .Run(size, std::this_thread::get_id() == here);
    });
    merge_pass(outs[1], merge_stamp, r);
    merge_pass(outs[2], merge_stamp, r);
    merge_pass(outs[0], merge_stamp, r);
    return r;
  }
  for (int size = 2; size <= 4; ++size) {
    TPassOut out;
    std::vector<TPostingEntry> own;
    if (size < 4) own = index.master;
    TPostingsPass(sets, sigs, index, size < 4 ? own : index.master, &r.filhos, out).Run(size, true);
    merge_pass(out, merge_stamp, r);
  }
  return r;
}

}  // namespace vx

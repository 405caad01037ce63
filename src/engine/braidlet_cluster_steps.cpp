#include "engine/braidlet_cluster_steps.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>
#include <bit>
#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <unordered_set>
#include <utility>

#include "platform/vx_defs.h"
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

// The same for many keys: spread by their top bits into runs that are sorted side by side.
void sort_packed(std::vector<std::uint64_t>& keys, std::size_t side_by_side_from) {
  std::vector<std::uint64_t> tmp(keys.size());
  const std::size_t min_part = side_by_side_from == 0 ? 0 : std::size_t(1) << 16;  // 0: as many as allowed
  const std::size_t parts =
      keys.size() >= side_by_side_from ? PartsFor(keys.size(), min_part, kClusterListParts) : 1;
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
    for (auto [k, e] = share(p); k != e; ++k) part_largest[p] = std::max(part_largest[p], *k);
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
    first_run[p] = std::size_t(std::lower_bound(run_at.begin(), run_at.end() - 1, keys.size() * p / parts) - run_at.begin());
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
std::optional<std::vector<std::uint64_t>> packed_sequence_keys(const TFlatWordLists& lists,
                                                               std::size_t side_by_side_from) {
  const std::vector<std::size_t> bounds = list_parts(lists.size(), side_by_side_from);
  const std::size_t parts = bounds.size() - 1;
  std::vector<std::size_t> at(parts + 1, 0);
  std::vector<char> packable(parts, 1);
  RunInParts(parts, [&](std::size_t q) {
    std::size_t c = 0;
    for (std::size_t k = bounds[q]; k < bounds[q + 1]; ++k) {
      const std::span<const std::uint32_t> w = lists[k];
      c += w.size() > 2 ? w.size() - 2 : 0;
      for (std::uint32_t x : w) packable[q] &= char(x < kPackedWordLimit);
    }
    at[q + 1] = c;
  });
  if (std::find(packable.begin(), packable.end(), 0) != packable.end()) return std::nullopt;
  for (std::size_t q = 0; q < parts; ++q) at[q + 1] += at[q];
  std::vector<std::uint64_t> keys(at[parts]);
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
  if (std::optional<std::vector<std::uint64_t>> packed = packed_sequence_keys(lists, side_by_side_from)) {
    // (w1, w2, w3) in one 64-bit key, in the same order.
    std::vector<std::uint64_t>& keys = *packed;
    sort_packed(keys, side_by_side_from);
    constexpr std::uint64_t kField = kPackedWordLimit;
    for (std::size_t k = 0; k < keys.size();) {
      std::size_t e = k + 1;
      while (e < keys.size() && keys[e] == keys[k]) ++e;
      if (std::int64_t(e - k) >= min_freq) {
        const std::uint32_t w3 = std::uint32_t(keys[k] & kField);
        out.push_back({std::int32_t(e - k), std::uint32_t(keys[k] >> 42), std::uint32_t((keys[k] >> 21) & kField),
                       w3 == kPackedWordLimit ? kNoThirdWord : w3});
      }
      k = e;
    }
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
      if (s < n - 3)
        keys.push_back({w[u], w[u + 1], w[u + 2]});
      else
        keys.push_back({w[u], w[u + 1], kNoThirdWord});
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
  std::stable_sort(seqs.begin(), seqs.end(),
                   [](const TIntegerAnd3CardinalsRec& a, const TIntegerAnd3CardinalsRec& b) { return a.count > b.count; });
}

void DropKnownSequences(std::vector<TIntegerAnd3CardinalsRec>& seqs, const std::vector<TWordList>& clusters) {
  DropKnownSequences(seqs, TFlatWordLists::From(clusters));
}

void DropKnownSequences(std::vector<TIntegerAnd3CardinalsRec>& seqs, const TFlatWordLists& clusters) {
  SortIntegerAnd3CardinalsFreq(seqs);
  // The sequences are few beside the clusters: their first two words and their three words,
  // sorted, are looked up by every two- and three-word cluster.
  using Three = std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>;
  std::vector<std::pair<std::uint64_t, std::size_t>> by_two(seqs.size());
  std::vector<std::pair<Three, std::size_t>> by_three(seqs.size());
  for (std::size_t k = 0; k < seqs.size(); ++k) {
    by_two[k] = {(std::uint64_t(seqs[k].w1) << 32) | seqs[k].w2, k};
    by_three[k] = {Three{seqs[k].w1, seqs[k].w2, seqs[k].w3}, k};
  }
  std::sort(by_two.begin(), by_two.end());
  std::sort(by_three.begin(), by_three.end());
  // The clusters in parts in parallel; a count that several parts set to 0 is set atomically.
  const std::vector<std::size_t> bounds = list_parts(clusters.size(), std::size_t(1) << 16);
  RunInParts(bounds.size() - 1, [&](std::size_t q) {
    auto drop = [&](std::size_t s) { std::atomic_ref<std::int32_t>(seqs[s].count).store(0, std::memory_order_relaxed); };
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
  std::stable_sort(cands.begin(), cands.end(), [](const Candidate& a, const Candidate& b) { return a.value < b.value; });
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
    if (x[i] < y[j])
      ++i;
    else if (y[j] < x[i])
      ++j;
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
      take_candidates(i, cands, r, [&](std::size_t j) { taken[j] = 1; }, stamp);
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
  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
};

std::uint64_t subset_hash(TSubsetKey k, int a) {
  std::uint64_t h = (std::uint64_t(k) ^ (std::uint64_t(k >> 64) * 0x9E3779B97F4A7C15ull) ^ std::uint64_t(a)) *
                    0xBF58476D1CE4E5B9ull;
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

// Without repeated words, a cluster j longer than a parent i of n words is i's candidate
// exactly when it holds at least t(n) of i's words (t(n) the least count reaching an overlap of
// 0.75), and in each pass j goes to the first parent, from the last cluster down, that it is a
// candidate of: the last such cluster. So every pass is a question about j alone: which is the
// last shorter cluster (of the pass's length) of which j holds t(n) words? Every t(n)-subset of
// every parent is a key that notes the last parent holding it; j asks for each t(n)-subset of
// its own words, for each length n below its own. The work grows with the clusters, whatever
// the words: a common word's clusters are never scanned.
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

std::optional<TChildClusters> BuildChildClustersBySubsets(const TFlatWordLists& lists, int side_by_side_from,
                                                          bool flat_children, std::size_t postings_at_once) {
  const int n = int(lists.size());
  // Dense word indices in word order, every cluster's distinct indices ascending.
  std::uint32_t largest = 0;
  for (std::uint32_t w : lists.words) largest = std::max(largest, w);
  std::vector<std::uint32_t> words;
  std::vector<std::uint32_t> dense;
  if (std::size_t(largest) < std::max<std::size_t>(std::size_t(1) << 22, 4 * lists.words.size())) {
    dense.assign(std::size_t(largest) + 1, 0);
    for (std::uint32_t w : lists.words) dense[w] = 1;
    std::uint32_t next = 0;
    for (std::uint32_t& d : dense) d = d ? next++ : 0;
    words.resize(next);
  } else {
    words = lists.words;
    std::sort(words.begin(), words.end());
    words.erase(std::unique(words.begin(), words.end()), words.end());
  }
  auto index_of_word = [&](std::uint32_t w) {
    return dense.empty() ? std::uint32_t(std::lower_bound(words.begin(), words.end(), w) - words.begin()) : dense[w];
  };
  // The longest list first: lists that long, or so many subsets of their words, are left to the
  // postings search before any work is done on them.
  int max_len = 0;
  for (int k = 0; k < n; ++k)
    max_len = std::max(max_len, int(lists.start[std::size_t(k) + 1] - lists.start[std::size_t(k)]));
  if (max_len > 63) return std::nullopt;
  // t(n) per parent length, the clusters of each length, and what the keys and questions cost.
  std::vector<int> t_of(std::size_t(max_len) + 1, 0);
  for (int a = 1; a <= max_len; ++a) {
    int t = 1;
    while (t < a && Overlap_Coefficient(t, a, a) < 0.75) ++t;
    t_of[std::size_t(a)] = t;
  }
  std::vector<std::uint64_t> of_len(std::size_t(max_len) + 1, 0);
  for (int k = 0; k < n; ++k) ++of_len[std::size_t(lists.start[std::size_t(k) + 1] - lists.start[std::size_t(k)])];
  const unsigned b = std::max(1u, unsigned(std::bit_width(std::max<std::size_t>(words.size(), 1) - 1)));
  std::uint64_t keys_total = 0, asks_total = 0;
  for (int a = 1; a < max_len; ++a) {
    if (of_len[std::size_t(a)] == 0) continue;
    if (unsigned(t_of[std::size_t(a)] - 1) * b > 128) return std::nullopt;
    keys_total += of_len[std::size_t(a)] * choose(a, t_of[std::size_t(a)]);
    for (int L = a + 1; L <= max_len; ++L) asks_total += of_len[std::size_t(L)] * choose(L, t_of[std::size_t(a)]);
  }
  // The questions of parents of kPrefixFrom + 1 words or more stop at the first missing prefix,
  // so that their count above is a bound far from reached.
  const std::uint64_t budget = 256 * std::uint64_t(n) + (std::uint64_t(1) << 20);
  if (keys_total > budget || asks_total > 8 * budget) return std::nullopt;

  // Many clusters: the steps over all of them run in parts side by side, this thread (with the
  // yield) taking the first.
  const std::size_t parts = n >= side_by_side_from ? PartsFor(std::size_t(n), 5000, kClusterListParts) : 1;
  auto in_parts = [&](auto&& step) {
    RunInParts(parts, [&](std::size_t part) {
      const int from = int(std::int64_t(n) * std::int64_t(part) / std::int64_t(parts));
      const int to = int(std::int64_t(n) * std::int64_t(part + 1) / std::int64_t(parts));
      step(part, from, to, IsWindowThread());
    });
  };
  std::vector<std::uint32_t> flat(lists.words.size());
  auto sort_set = [&](int k) {
    std::sort(flat.begin() + lists.start[std::size_t(k)], flat.begin() + lists.start[std::size_t(k) + 1]);
  };
  std::vector<char> part_repeats(parts, 0);
  in_parts([&](std::size_t part, int from, int to, bool yield) {
    for (int k = from; k < to; ++k) {
      if (yield && (k & 4095) == 0) MyYieldProcess();
      const std::uint32_t a = lists.start[std::size_t(k)], e = lists.start[std::size_t(k) + 1];
      for (std::uint32_t q = a; q < e; ++q) flat[q] = index_of_word(lists.words[q]);
      sort_set(k);
      // A list that repeats a word can have fewer distinct words than a shorter parent: the
      // postings search handles those.
      if (std::adjacent_find(flat.begin() + a, flat.begin() + e) != flat.begin() + e) part_repeats[part] = 1;
    }
  });
  if (std::find(part_repeats.begin(), part_repeats.end(), 1) != part_repeats.end()) return std::nullopt;
  // The words renumbered rarest first (by the clusters holding them, then in word order), every
  // cluster's words again ascending: a subset of words then begins with its rarest word.
  {
    std::vector<std::uint32_t> held(words.size(), 0), by_held(words.size()), rank(words.size());
    for (std::uint32_t w : flat) ++held[w];
    for (std::size_t w = 0; w < words.size(); ++w) by_held[w] = std::uint32_t(w);
    std::sort(by_held.begin(), by_held.end(),
              [&](std::uint32_t x, std::uint32_t y) { return held[x] != held[y] ? held[x] < held[y] : x < y; });
    for (std::size_t r = 0; r < by_held.size(); ++r) rank[by_held[r]] = std::uint32_t(r);
    in_parts([&](std::size_t, int from, int to, bool yield) {
      for (int k = from; k < to; ++k) {
        if (yield && (k & 4095) == 0) MyYieldProcess();
        for (std::uint32_t q = lists.start[std::size_t(k)]; q < lists.start[std::size_t(k) + 1]; ++q) flat[q] = rank[flat[q]];
        sort_set(k);
      }
    });
  }
  auto len_of = [&](int k) { return int(lists.start[std::size_t(k) + 1] - lists.start[std::size_t(k)]); };
  const std::uint32_t* sets = flat.data();
  auto set_of = [&](int k) { return sets + lists.start[std::size_t(k)]; };


  // The clusters holding each word, in ascending order.
  const std::size_t n_words = words.size();
  std::vector<std::uint32_t> post_start(n_words + 1, 0);
  for (std::uint32_t w : flat) ++post_start[std::size_t(w) + 1];
  for (std::size_t w = 0; w < n_words; ++w) post_start[w + 1] += post_start[w];
  // Each entry with the cluster's length and the word's place among its words.
  struct Posting {
    std::int32_t k;
    std::uint8_t at, len;
  };
  // The postings of a range of words at a time (a word with more postings than the bound
  // alone), so that they never take much more room than a quarter of the lists.
  const std::size_t postings_bound =
      postings_at_once ? postings_at_once : std::max<std::size_t>(flat.size() / 4, std::size_t(1) << 14);
  std::vector<Posting> postings;
  std::uint32_t postings_from = 0;  // post_start of the range's first word
  // In parts side by side, each for a range of clusters: the postings of each word that every
  // part has are counted first, so that each part writes its own at their places.
  std::vector<std::vector<std::uint32_t>> part_at(parts);
  auto gather_postings = [&](std::size_t w_lo, std::size_t w_hi) {
    postings_from = post_start[w_lo];
    postings.resize(post_start[w_hi] - postings_from);
    auto each = [&](int from, int to, bool yield, auto&& with) {
      for (int k = from; k < to; ++k) {
        if (yield && (k & 16383) == 0) MyYieldProcess();
        const int L = len_of(k);
        const std::uint32_t* set = set_of(k);
        for (int q = 0; q < L; ++q)
          if (set[q] >= w_lo && set[q] < w_hi) with(set[q] - w_lo, k, q, L);
      }
    };
    in_parts([&](std::size_t part, int from, int to, bool yield) {
      std::vector<std::uint32_t>& at = part_at[part];
      at.assign(w_hi - w_lo, 0);
      each(from, to, yield, [&](std::size_t w, int, int, int) { ++at[w]; });
    });
    for (std::size_t w = 0; w < w_hi - w_lo; ++w) {
      std::uint32_t next = post_start[w_lo + w] - postings_from;
      for (std::vector<std::uint32_t>& at : part_at) next += std::exchange(at[w], next);
    }
    in_parts([&](std::size_t part, int from, int to, bool yield) {
      std::vector<std::uint32_t>& at = part_at[part];
      each(from, to, yield, [&](std::size_t w, int k, int q, int L) {
        postings[at[w]++] = {k, std::uint8_t(q), std::uint8_t(L)};
      });
    });
  };
  // choose(L, k) for the lengths met.
  std::vector<std::uint64_t> choose_of(std::size_t(max_len + 1) * std::size_t(max_len + 1), 0);
  for (int L = 0; L <= max_len; ++L)
    for (int k = 0; k <= L; ++k) choose_of[std::size_t(L) * std::size_t(max_len + 1) + std::size_t(k)] = choose(L, k);
  auto choose_in = [&](int L, int k) { return choose_of[std::size_t(L) * std::size_t(max_len + 1) + std::size_t(k)]; };

  // Per cluster, its parent in the pass of two-word parents, of three-word parents and of any
  // length (-1: none). A parent holds t(a) of the child's words: the first of them (in rarest
  // first order) is one of the child's, and both are in that word's postings. So word by word,
  // side by side: the parents' t(a)-subsets that begin with the word go to a table of the word's
  // own, each noting the last parent holding it, and the longer clusters holding the word ask
  // for each of their t(a)-subsets that begin with it.
  std::vector<int> parent2(std::size_t(n), -1), parent3(std::size_t(n), -1), parent_any(std::size_t(n), -1);
  auto raise = [](int& at, int i) {
    std::atomic_ref<int> r(at);
    int v = r.load(std::memory_order_relaxed);
    while (v < i && !r.compare_exchange_weak(v, i, std::memory_order_relaxed)) {
    }
  };
  std::atomic<std::size_t> next_word{0};
  std::size_t range_end = 0;
  for (std::size_t range_begin = 0; range_begin < n_words; range_begin = range_end) {
    range_end = range_begin + 1;
    while (range_end < n_words && post_start[range_end + 1] - post_start[range_begin] <= postings_bound) ++range_end;
    gather_postings(range_begin, range_end);
    next_word = range_begin;
    RunInParts(parts, [&](std::size_t) {
      const bool yield = IsWindowThread();
      TSubsetTable table;
      for (;;) {
        const std::size_t w = next_word.fetch_add(1, std::memory_order_relaxed);
        if (w >= range_end) break;
        if (yield) MyYieldProcess();
        const Posting* pb = postings.data() + (post_start[w] - postings_from);
        const Posting* pe = postings.data() + (post_start[w + 1] - postings_from);
        int longest = 0;
        for (const Posting* e = pb; e != pe; ++e) longest = std::max(longest, int(e->len));
        std::uint64_t keys = 0, lens = 0;  // lens: bit a for parents of a words with keys here
        for (const Posting* e = pb; e != pe; ++e) {
          const int a = e->len;
          if (a >= longest) continue;
          const int k = t_of[std::size_t(a)] - 1, r = a - e->at - 1;
          const std::uint64_t c = choose_in(r, k);
          if (c == 0) continue;
          lens |= std::uint64_t(1) << a;
          keys += c;
          if (k >= kPrefixFrom)
            for (int d = 1; d < k; ++d) keys += choose_in(r, d);
        }
        if (keys == 0) continue;
        table.Reserve(std::size_t(keys));
        constexpr std::ptrdiff_t kAhead = 8;  // the words of the clusters met soon are fetched
        for (const Posting* e = pb; e != pe; ++e) {
          if (pe - e > kAhead) __builtin_prefetch(set_of(e[kAhead].k));
          const int i = e->k, a = e->len;
          if (a >= longest) continue;
          const int p = e->at, k = t_of[std::size_t(a)] - 1;
          if (k >= kPrefixFrom) {
            // The prefixes of depth d are keys of their own, told apart by d beside the length.
            auto note = [&](TSubsetKey key, int d) {
              if (d < k) {
                table.Set(key, a | (d << 8), subset_hash(key, a | (d << 8)), 0);
                return true;
              }
              table.Set(key, a, subset_hash(key, a), i);
              return false;
            };
            walk_subsets(set_of(i) + p + 1, 0, a - p - 1, k, 0, b, 0, note);
          } else {
            auto note = [&](TSubsetKey key) { table.Set(key, a, subset_hash(key, a), i); };
            for_each_subset(set_of(i) + p + 1, 0, a - p - 1, k, b, 0, note);
          }
        }
        for (const Posting* e = pb; e != pe; ++e) {
          if (pe - e > kAhead) __builtin_prefetch(set_of(e[kAhead].k));
          const int j = e->k, L = e->len;
          const std::uint64_t below = lens & ((std::uint64_t(1) << L) - 1);
          if (below == 0) continue;
          const int p = e->at;
          int best2 = -1, best3 = -1, best = -1;
          for (std::uint64_t m = below; m; m &= m - 1) {
            const int a = std::countr_zero(m), k = t_of[std::size_t(a)] - 1;
            auto found = [&](int i) {
              best = std::max(best, i);
              if (a == 2) best2 = std::max(best2, i);
              if (a == 3) best3 = std::max(best3, i);
            };
            if (k >= kPrefixFrom) {
              auto ask = [&](TSubsetKey key, int d) {
                if (d < k) return table.Find(key, a | (d << 8), subset_hash(key, a | (d << 8))) >= 0;
                const int i = table.Find(key, a, subset_hash(key, a));
                if (i >= 0) found(i);
                return false;
              };
              walk_subsets(set_of(j) + p + 1, 0, L - p - 1, k, 0, b, 0, ask);
            } else {
              auto ask = [&](TSubsetKey key) {
                const int i = table.Find(key, a, subset_hash(key, a));
                if (i >= 0) found(i);
              };
              for_each_subset(set_of(j) + p + 1, 0, L - p - 1, k, b, 0, ask);
            }
          }
          if (best >= 0) raise(parent_any[std::size_t(j)], best);
          if (best2 >= 0) raise(parent2[std::size_t(j)], best2);
          if (best3 >= 0) raise(parent3[std::size_t(j)], best3);
        }
      }
    });
  }
  std::vector<Posting>().swap(postings);
  part_at = {};

  // Each pass's children of a parent, by value from the largest down (equal values in
  // ascending order), after those of the passes before; keep_from_root marks them all. A parent
  // of two or three words gets children in one pass before the pass of any length, all of the
  // same value (1.0).
  TChildClusters r;
  if (!flat_children) r.filhos.assign(std::size_t(n), {});
  r.keep_from_root.assign(std::size_t(n), false);
  std::vector<std::uint32_t> early_at(std::size_t(n) + 1, 0), any_at(std::size_t(n) + 1, 0);
  for (int j = 0; j < n; ++j) {
    if (parent2[std::size_t(j)] >= 0) ++early_at[std::size_t(parent2[std::size_t(j)]) + 1];
    if (parent3[std::size_t(j)] >= 0) ++early_at[std::size_t(parent3[std::size_t(j)]) + 1];
    if (parent_any[std::size_t(j)] >= 0) {
      ++any_at[std::size_t(parent_any[std::size_t(j)]) + 1];
      r.keep_from_root[std::size_t(j)] = true;
    }
  }
  for (int i = 0; i < n; ++i) {
    early_at[std::size_t(i) + 1] += early_at[std::size_t(i)];
    any_at[std::size_t(i) + 1] += any_at[std::size_t(i)];
  }
  std::vector<std::int32_t> early(early_at[std::size_t(n)]), any(any_at[std::size_t(n)]);
  {
    std::vector<std::uint32_t> e(early_at.begin(), early_at.end() - 1), a(any_at.begin(), any_at.end() - 1);
    for (int j = 0; j < n; ++j) {
      if (parent2[std::size_t(j)] >= 0) early[e[std::size_t(parent2[std::size_t(j)])]++] = j;
      if (parent3[std::size_t(j)] >= 0) early[e[std::size_t(parent3[std::size_t(j)])]++] = j;
      if (parent_any[std::size_t(j)] >= 0) any[a[std::size_t(parent_any[std::size_t(j)])]++] = j;
    }
  }
  std::vector<int>().swap(parent_any);  // the children of any length are all in any now
  if (flat_children) {
    // Room for every parent's children: those of the passes of two and three words, and those
    // of the pass of any length that are not among them.
    r.children_at.assign(std::size_t(n) + 1, 0);
    for (int i = 0; i < n; ++i) {
      std::uint32_t c = early_at[std::size_t(i) + 1] - early_at[std::size_t(i)];
      for (std::uint32_t q = any_at[std::size_t(i)]; q < any_at[std::size_t(i) + 1]; ++q)
        c += std::uint32_t(parent2[std::size_t(any[q])] != i && parent3[std::size_t(any[q])] != i);
      r.children_at[std::size_t(i) + 1] = r.children_at[std::size_t(i)] + c;
    }
    r.children.resize(r.children_at[std::size_t(n)]);
  }
  auto shared_count_of = [&](int i, int j) {
    const std::uint32_t *x = set_of(i), *xe = x + len_of(i), *y = set_of(j), *ye = y + len_of(j);
    int c = 0;
    while (x != xe && y != ye) {
      if (*x < *y)
        ++x;
      else if (*y < *x)
        ++y;
      else {
        ++c;
        ++x;
        ++y;
      }
    }
    return c;
  };
  RunInParts(parts, [&](std::size_t part) {
    const bool yield = IsWindowThread();
    const int from = int(std::int64_t(n) * std::int64_t(part) / std::int64_t(parts));
    const int to = int(std::int64_t(n) * std::int64_t(part + 1) / std::int64_t(parts));
    std::vector<Candidate> cands;
    for (int i = from; i < to; ++i) {
      if (yield && (i & 1023) == 0) MyYieldProcess();
      const std::uint32_t e0 = early_at[std::size_t(i)], e1 = early_at[std::size_t(i) + 1];
      const std::uint32_t a0 = any_at[std::size_t(i)], a1 = any_at[std::size_t(i) + 1];
      if (e0 == e1 && a0 == a1) continue;
      const int asz = len_of(i);
      cands.clear();
      for (std::uint32_t q = a0; q < a1; ++q) {
        const int j = any[q];
        if (parent2[std::size_t(j)] == i || parent3[std::size_t(j)] == i) continue;
        const int shared = t_of[std::size_t(asz)] == asz ? asz : shared_count_of(i, j);
        Candidate c{j, 0};
        bool mark_now;
        judge(Overlap_Coefficient(shared, asz, len_of(j)), shared, asz, len_of(j), c, mark_now);
        cands.push_back(c);
      }
      std::stable_sort(cands.begin(), cands.end(), [](const Candidate& x, const Candidate& y) { return x.value > y.value; });
      if (flat_children) {
        int* f = r.children.data() + r.children_at[std::size_t(i)];
        f = std::copy(early.begin() + e0, early.begin() + e1, f);
        for (const Candidate& c : cands) *f++ = c.j;
        continue;
      }
      std::vector<int>& f = r.filhos[std::size_t(i)];
      f.reserve(std::size_t(e1 - e0) + cands.size());
      f.assign(early.begin() + e0, early.begin() + e1);
      for (const Candidate& c : cands) f.push_back(c.j);
    }
  });
  return r;
}

TChildClusters BuildChildClustersIndexed(const TFlatWordLists& lists, int side_by_side_from, bool flat_children) {
  if (std::optional<TChildClusters> r = BuildChildClustersBySubsets(lists, side_by_side_from, flat_children))
    return std::move(*r);
  return BuildChildClustersByPostings(lists, side_by_side_from);
}

TChildClusters BuildChildClustersByPostings(const TFlatWordLists& lists, int side_by_side_from) {
  const int n = int(lists.size());
  TChildClusters r;
  r.filhos.assign(std::size_t(n), {});
  r.keep_from_root.assign(std::size_t(n), false);

  // Every distinct word gets an index (in word order), and every cluster the sorted indices of
  // its distinct words, all in one flat array.
  std::vector<std::uint32_t> words;
  std::size_t total = 0;
  std::uint32_t largest = 0;
  total = lists.words.size();
  for (std::uint32_t w : lists.words) largest = std::max(largest, w);
  std::vector<int> dense;
  if (std::size_t(largest) < std::max<std::size_t>(std::size_t(1) << 22, 4 * total)) {
    dense.assign(std::size_t(largest) + 1, -1);
    for (std::uint32_t w : lists.words) dense[w] = 0;
    for (std::size_t w = 0; w < dense.size(); ++w)
      if (dense[w] == 0) {
        dense[w] = int(words.size());
        words.push_back(std::uint32_t(w));
      }
  } else {
    words.reserve(total);
    words = lists.words;
    std::sort(words.begin(), words.end());
    words.erase(std::unique(words.begin(), words.end()), words.end());
  }
  auto index_of_word = [&](std::uint32_t w) {
    return dense.empty() ? int(std::lower_bound(words.begin(), words.end(), w) - words.begin()) : dense[w];
  };
  const std::size_t n_words = words.size();
  std::vector<std::uint32_t> off(static_cast<std::size_t>(n) + 1, 0);
  std::vector<int> flat;
  flat.reserve(total);
  std::size_t max_len = 0;
  for (int k = 0; k < n; ++k) {
    const std::size_t from = flat.size();
    for (std::uint32_t w : lists[std::size_t(k)]) flat.push_back(index_of_word(w));
    std::sort(flat.begin() + std::ptrdiff_t(from), flat.end());
    flat.erase(std::unique(flat.begin() + std::ptrdiff_t(from), flat.end()), flat.end());
    off[std::size_t(k) + 1] = std::uint32_t(flat.size());
    max_len = std::max(max_len, lists[std::size_t(k)].size());
  }
  auto set_size = [&](int k) { return int(off[std::size_t(k) + 1] - off[std::size_t(k)]); };
  auto len_of = [&](int k) { return lists[std::size_t(k)].size(); };

  // A 64-bit signature per cluster: the 56 words held by most clusters have a bit each of
  // their own, the others share the remaining 8 bits by a hash. A parent word whose bit is
  // missing from a cluster's signature is surely missing from the cluster, which rules most
  // clusters out before their words are counted; for a parent of own-bit words alone the
  // signature gives the number of shared words exactly.
  constexpr unsigned kOwnBits = 56;
  std::vector<unsigned> bit_of_word(n_words, 0);
  {
    std::vector<std::uint32_t> held(n_words, 0);
    for (int q : flat) ++held[std::size_t(q)];
    std::vector<std::uint32_t> by_held(n_words);
    for (std::size_t w = 0; w < n_words; ++w) by_held[w] = std::uint32_t(w);
    const std::size_t own = std::min<std::size_t>(kOwnBits, n_words);
    std::partial_sort(by_held.begin(), by_held.begin() + std::ptrdiff_t(own), by_held.end(),
                      [&](std::uint32_t a, std::uint32_t b) { return held[a] != held[b] ? held[a] > held[b] : a < b; });
    for (std::size_t w = 0; w < n_words; ++w)
      bit_of_word[w] = kOwnBits + unsigned((std::uint64_t(w) * 0x9E3779B97F4A7C15ull) >> 61);
    for (std::size_t k = 0; k < own; ++k) bit_of_word[by_held[k]] = unsigned(k);
  }
  constexpr std::uint64_t kOwnMask = (std::uint64_t(1) << kOwnBits) - 1;
  std::vector<std::uint64_t> sig(static_cast<std::size_t>(n), 0);
  for (int k = 0; k < n; ++k) {
    std::uint64_t sg = 0;
    for (std::size_t q = off[std::size_t(k)]; q < off[std::size_t(k) + 1]; ++q)
      sg |= std::uint64_t(1) << bit_of_word[std::size_t(flat[q])];
    sig[std::size_t(k)] = sg;
  }

  // Clusters whose list repeats a word can have fewer distinct words than a shorter parent;
  // they are few (none in files this system writes) and are always compared in full.
  // Every other cluster j with a list longer than the parent's has at least as many distinct
  // words as the parent, so its overlap is shared / |parent| and its Dice value is below its
  // overlap: it is a candidate exactly when it shares at least t words, t the least count
  // reaching an overlap of 0.75. Such a cluster holds one of any |parent| - t + 1 words of the
  // parent, so the postings of those words find all of them.
  //
  // The postings of all words lie in one flat array: per word, its clusters by list length
  // (longest first), each length a bucket in ascending cluster order, each entry with the
  // cluster's signature beside it, so that a scan reads them in sequence and visits a
  // cluster's own data only when the signature lets it through.
  std::vector<int> repeating;
  struct Entry {
    std::uint64_t sig;
    std::int32_t j;
    std::uint32_t sig2;  // the words without a bit of their own again, by another hash
  };
  auto bit2_of = [](std::size_t wi) { return unsigned((std::uint64_t(wi) * 0xD6E8FEB86659FD93ull) >> 59); };
  auto sig2_of = [&](int k) {
    std::uint32_t s2 = 0;
    for (std::size_t q = off[std::size_t(k)]; q < off[std::size_t(k) + 1]; ++q)
      if (bit_of_word[std::size_t(flat[q])] >= kOwnBits) s2 |= std::uint32_t(1) << bit2_of(std::size_t(flat[q]));
    return s2;
  };
  std::vector<std::uint32_t> sig2(static_cast<std::size_t>(n));
  for (int k = 0; k < n; ++k) sig2[std::size_t(k)] = sig2_of(k);
  std::vector<std::uint32_t> word_count(n_words + 1, 0);
  std::size_t n_entries = 0;
  for (int k = 0; k < n; ++k) {
    if (std::size_t(set_size(k)) < len_of(k)) {
      repeating.push_back(k);
      continue;
    }
    n_entries += std::size_t(set_size(k));
  }
  // The non-repeating clusters, longest lists first, in ascending order within a length.
  std::vector<int> cl_order(std::size_t(n) - repeating.size());
  {
    std::vector<std::size_t> at(max_len + 2, 0);
    for (int k = 0; k < n; ++k)
      if (std::size_t(set_size(k)) == len_of(k)) ++at[max_len - len_of(k) + 1];
    for (std::size_t L = 1; L < at.size(); ++L) at[L] += at[L - 1];
    for (int k = 0; k < n; ++k)
      if (std::size_t(set_size(k)) == len_of(k)) cl_order[at[max_len - len_of(k)]++] = k;
  }
  for (int k : cl_order)
    for (std::size_t q = off[std::size_t(k)]; q < off[std::size_t(k) + 1]; ++q) ++word_count[std::size_t(flat[q])];
  std::vector<std::uint32_t> word_start(n_words + 1, 0);
  for (std::size_t w = 0; w < n_words; ++w) word_start[w + 1] = word_start[w] + word_count[w];
  std::vector<Entry> master(n_entries);
  // Each entry goes to its word's place, clusters in that order; for many clusters in parts
  // side by side, each part taking the words of one range (of about equal entries), so that
  // the writes of a part stay together.
  {
    const std::size_t build_parts = n >= side_by_side_from && std::thread::hardware_concurrency() >= 2 ? 4 : 1;
    std::vector<std::size_t> word_from(build_parts + 1, n_words);
    word_from[0] = 0;
    for (std::size_t p = 1; p < build_parts; ++p)
      word_from[p] = std::size_t(std::lower_bound(word_start.begin(), word_start.end() - 1,
                                                  std::uint32_t(n_entries * p / build_parts)) -
                                 word_start.begin());
    auto scatter = [&](std::size_t p) {
      const std::size_t lo = word_from[p], hi = std::max(lo, word_from[p + 1]);
      std::vector<std::uint32_t> at(word_start.begin() + std::ptrdiff_t(lo), word_start.begin() + std::ptrdiff_t(hi));
      for (int k : cl_order) {
        const Entry e{sig[std::size_t(k)], k, sig2[std::size_t(k)]};
        for (std::size_t q = off[std::size_t(k)]; q < off[std::size_t(k) + 1]; ++q) {
          const std::size_t w = std::size_t(flat[q]);
          if (w >= lo && w < hi) master[at[w - lo]++] = e;
        }
      }
    };
    RunInParts(build_parts, scatter);
  }
  // The buckets: per word a run of (length, begin, end) in the flat array.
  struct Bucket {
    std::uint32_t len, begin, end;
  };
  std::vector<Bucket> buckets;
  std::vector<std::uint32_t> word_buckets(n_words + 1, 0);
  for (std::size_t w = 0; w < n_words; ++w) {
    for (std::uint32_t e = word_start[w]; e < word_start[w + 1];) {
      const std::uint32_t L = std::uint32_t(len_of(master[e].j));
      std::uint32_t f = e + 1;
      while (f < word_start[w + 1] && len_of(master[f].j) == L) ++f;
      buckets.push_back({L, e, f});
      e = f;
    }
    word_buckets[w + 1] = std::uint32_t(buckets.size());
  }
  std::vector<int>().swap(cl_order);

  // One pass: the parents of one list length (any length for size 4), from the last cluster
  // down. What it makes goes to out: the children appended, parent by parent, and the clusters
  // marked as children. prior holds the children found by the passes before it, which a
  // candidate may already be among.
  struct PassOut {
    std::vector<std::pair<int, int>> appended;  // (parent, child) in the order appended
    std::vector<char> keep;
  };
  // postings: the pass's own copy of the postings, which it drops taken clusters from.
  auto run_pass = [&](int size, bool yield, const std::vector<std::vector<int>>* prior, std::vector<Entry>& postings,
                      PassOut& out) {
  out.keep.assign(std::size_t(n), 0);
  // Per cluster: taken in the pass (a byte, so that the checks stay in cache), and the last
  // parent visit that met it (for parents that probe more than one word).
  std::vector<char> taken(static_cast<std::size_t>(n), 0);
  std::vector<int> mark(static_cast<std::size_t>(n), -1);
  std::vector<int> word_stamp(n_words, -1);
  auto shared_of = [&](int j, int visit) {
    int c = 0;
    for (std::size_t q = off[std::size_t(j)]; q < off[std::size_t(j) + 1]; ++q)
      c += int(word_stamp[std::size_t(flat[q])] == visit);
    return c;
  };

  std::vector<int> stamp(std::size_t(n), -1);
  struct Found {
    int j, shared, size;
  };
  std::vector<Found> found;
  std::vector<int> probe;
  std::vector<std::size_t> probe_cost, order;
  std::vector<Candidate> cands;
  std::vector<std::uint32_t> live_end(buckets.size());
  int visit = 0;
  {
    for (std::size_t b = 0; b < buckets.size(); ++b) live_end[b] = buckets[b].end;
    for (int i = n - 1; i >= 0; --i) {
      if (yield) MyYieldProcess();
      const std::size_t li = len_of(i);
      if (!(size == 4 || int(li) == size)) continue;
      const int asz = set_size(i);
      cands.clear();
      found.clear();
      ++visit;
      for (std::size_t q = off[std::size_t(i)]; q < off[std::size_t(i) + 1]; ++q) word_stamp[std::size_t(flat[q])] = visit;
      if (asz > 0) {
        int t = 1;
        while (t < asz && Overlap_Coefficient(t, asz, asz) < 0.75) ++t;
        const int max_missing = asz - t;
        const std::uint64_t mask = sig[std::size_t(i)];
        const std::uint32_t mask2 = sig2[std::size_t(i)];
        // Words of the parent without a bit of their own, and their number.
        int n_shared_bit = 0;
        for (std::size_t q = off[std::size_t(i)]; q < off[std::size_t(i) + 1]; ++q)
          n_shared_bit += int(bit_of_word[std::size_t(flat[q])] >= kOwnBits);
        probe.clear();
        probe_cost.clear();
        for (std::size_t q = off[std::size_t(i)]; q < off[std::size_t(i) + 1]; ++q) {
          const int wi = flat[q];
          // Any asz - t + 1 of the parent's words will do; those with the fewest clusters
          // left to visit (longer than the parent, not yet taken) cost least.
          std::size_t c = 0;
          for (std::uint32_t b = word_buckets[std::size_t(wi)]; b < word_buckets[std::size_t(wi) + 1]; ++b) {
            if (buckets[b].len <= li) break;
            c += live_end[b] - buckets[b].begin;
          }
          probe.push_back(wi);
          probe_cost.push_back(c);
        }
        order.resize(probe.size());
        for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
        if (max_missing == 0) {
          std::size_t best = 0;
          for (std::size_t k = 1; k < order.size(); ++k)
            if (probe_cost[k] < probe_cost[best]) best = k;
          order[0] = best;
        } else {
          std::sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
            return probe_cost[x] != probe_cost[y] ? probe_cost[x] < probe_cost[y] : probe[x] < probe[y];
          });
        }
        order.resize(std::size_t(asz - t + 1));
        for (std::size_t k : order) {
          const int wi = probe[k];
          // A cluster in this word's postings holds the word: when it is the parent's only
          // word without a bit of its own (or there is none), the signature counts the rest.
          const bool probe_shared_bit = bit_of_word[std::size_t(wi)] >= kOwnBits;
          const bool exact = n_shared_bit == 0 || (n_shared_bit == 1 && probe_shared_bit);
          const int exact_extra = probe_shared_bit ? 1 : 0;
          for (std::uint32_t b = word_buckets[std::size_t(wi)]; b < word_buckets[std::size_t(wi) + 1]; ++b) {
            if (buckets[b].len <= li) break;
            Entry* e = postings.data() + buckets[b].begin;
            Entry* end = postings.data() + live_end[b];
            Entry* keep = e;
            for (; e != end; ++e) {
              // At least as many of the parent's words are missing as either signature shows.
              const std::uint64_t miss = mask & ~e->sig;
              const std::uint32_t miss2 = mask2 & ~e->sig2;
              if ((miss | miss2) != 0 &&
                  (max_missing == 0 || std::popcount(miss & kOwnMask) + std::max(std::popcount(miss & ~kOwnMask),
                                                                                    std::popcount(miss2)) >
                                           max_missing)) {
                *keep++ = *e;  // shares fewer than t words
                continue;
              }
              const int j = e->j;
              if (taken[std::size_t(j)]) continue;  // dropped for the rest of the pass
              *keep++ = *e;
              if (max_missing > 0) {
                int& mk = mark[std::size_t(j)];
                if (mk == visit) continue;
                mk = visit;
              }
              const int shared = exact ? std::popcount(mask & kOwnMask & e->sig) + exact_extra : shared_of(j, visit);
              if (shared < t) continue;
              found.push_back({j, shared, int(buckets[b].len)});
            }
            live_end[b] = std::uint32_t(keep - postings.data());
          }
        }
      }
      for (int j : repeating) {
        if (taken[std::size_t(j)] || len_of(j) <= li) continue;
        found.push_back({j, shared_of(j, visit), set_size(j)});
      }
      // The nested scan meets the candidates from the last cluster down.
      std::sort(found.begin(), found.end(), [](const Found& x, const Found& y) { return x.j > y.j; });
      for (const Found& f : found) {
        const int j = f.j;
        const int shared = f.shared;
        double ov = Overlap_Coefficient(shared, asz, f.size);
        Candidate c{j, 0};
        bool mark_now;
        if (judge(ov, shared, asz, f.size, c, mark_now)) {
          if (mark_now) {
            out.keep[std::size_t(j)] = 1;
            taken[std::size_t(j)] = 1;
          }
          cands.push_back(c);
        }
      }
      // Step 3: the candidates by value, taken from the largest down.
      std::stable_sort(cands.begin(), cands.end(),
                       [](const Candidate& x, const Candidate& y) { return x.value < y.value; });
      if (prior)
        for (int c : (*prior)[std::size_t(i)]) stamp[std::size_t(c)] = i;
      for (auto it = cands.rbegin(); it != cands.rend(); ++it) {
        const std::size_t j = std::size_t(it->j);
        if (stamp[j] == i) continue;
        out.keep[j] = 1;
        taken[j] = 1;
        out.appended.push_back({i, it->j});
        stamp[j] = i;
      }
    }
  }
  };

  // Each pass's children follow those of the passes before; keep_from_root gathers them all.
  std::vector<int> merge_stamp(std::size_t(n), -1);
  auto merge = [&](const PassOut& out) {
    for (std::size_t k = 0; k < out.appended.size(); ++k) {
      const auto [i, j] = out.appended[k];
      if (k == 0 || out.appended[k - 1].first != i)
        for (int c : r.filhos[std::size_t(i)]) merge_stamp[std::size_t(c)] = i;
      if (merge_stamp[std::size_t(j)] == i) continue;
      merge_stamp[std::size_t(j)] = i;
      r.filhos[std::size_t(i)].push_back(j);
    }
    for (int k = 0; k < n; ++k)
      if (out.keep[std::size_t(k)]) r.keep_from_root[std::size_t(k)] = true;
  };

  // A pass of two- or three-word parents looks at nothing the other one makes. The pass of
  // any length would skip a child that such a parent already has only if it came with an
  // overlap below 1.0, which a parent of two or three words never gives a cluster without
  // repeated words: so without such clusters the three passes can run side by side (the
  // longest on this thread, with the yield) and be merged after.
  const bool side_by_side = repeating.empty() && n >= side_by_side_from && master.size() <= (std::size_t(1) << 25) &&
                            std::thread::hardware_concurrency() >= 2;
  if (side_by_side) {
    // The passes beside work on copies of the postings, made before any pass starts; the pass
    // of any length, on this thread with the yield, on the postings themselves.
    PassOut outs[3];
    std::vector<Entry> copies[2] = {master, master};
    RunInParts(3, [&](std::size_t part) {
      const int size = part == 0 ? 4 : int(part) + 1;
      run_pass(size, IsWindowThread(), nullptr, part == 0 ? master : copies[part - 1], outs[part]);
    });
    merge(outs[1]);
    merge(outs[2]);
    merge(outs[0]);
  } else {
    for (int size = 2; size <= 4; ++size) {
      PassOut out;
      if (size < 4) {
        std::vector<Entry> own = master;
        run_pass(size, true, &r.filhos, own, out);
      } else {
        run_pass(size, true, &r.filhos, master, out);
      }
      merge(out);
    }
  }
  return r;
}

}  // namespace vx

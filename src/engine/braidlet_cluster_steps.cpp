#include "engine/braidlet_cluster_steps.h"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>
#include <unordered_set>

#include "platform/vx_defs.h"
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

std::vector<TIntegerAnd3CardinalsRec> CountFrequentSequences(const std::vector<TWordList>& lists, int min_freq) {
  std::vector<SeqKey> keys;
  std::size_t total = 0;
  for (const TWordList& w : lists) total += w.size() > 2 ? w.size() - 2 : 0;
  keys.reserve(total);
  for (const TWordList& w : lists) {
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
  std::vector<TIntegerAnd3CardinalsRec> out;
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
  SortIntegerAnd3CardinalsFreq(seqs);
  std::set<std::pair<std::uint32_t, std::uint32_t>> twos;
  std::set<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>> threes;
  for (const TWordList& w : clusters) {
    if (w.size() == 2) twos.insert({w[0], w[1]});
    if (w.size() == 3) threes.insert({w[0], w[1], w[2]});
  }
  for (auto& s : seqs) {
    if (threes.count({s.w1, s.w2, s.w3}) || twos.count({s.w1, s.w2})) s.count = 0;
  }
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
  const int n = int(lists.size());
  TChildClusters r;
  r.filhos.assign(std::size_t(n), {});
  r.keep_from_root.assign(std::size_t(n), false);

  // Every distinct word gets an index (in word order), and every cluster the sorted indices of
  // its distinct words, all in one flat array.
  std::vector<std::uint32_t> words;
  std::size_t total = 0;
  std::uint32_t largest = 0;
  for (const TWordList& l : lists) {
    total += l.size();
    for (std::uint32_t w : l) largest = std::max(largest, w);
  }
  // Word numbers are dense in practice: a table from number to index when it stays small,
  // otherwise a search of the sorted words. Either way the indices follow word order.
  std::vector<int> dense;
  if (std::size_t(largest) < std::max<std::size_t>(std::size_t(1) << 22, 4 * total)) {
    dense.assign(std::size_t(largest) + 1, -1);
    for (const TWordList& l : lists)
      for (std::uint32_t w : l) dense[w] = 0;
    for (std::size_t w = 0; w < dense.size(); ++w)
      if (dense[w] == 0) {
        dense[w] = int(words.size());
        words.push_back(std::uint32_t(w));
      }
  } else {
    words.reserve(total);
    for (const TWordList& l : lists) words.insert(words.end(), l.begin(), l.end());
    std::sort(words.begin(), words.end());
    words.erase(std::unique(words.begin(), words.end()), words.end());
  }
  auto index_of_word = [&](std::uint32_t w) {
    return dense.empty() ? int(std::lower_bound(words.begin(), words.end(), w) - words.begin()) : dense[w];
  };
  std::vector<std::uint32_t> off(static_cast<std::size_t>(n) + 1, 0);
  std::vector<int> flat;
  flat.reserve(total);
  for (int k = 0; k < n; ++k) {
    const std::size_t from = flat.size();
    for (std::uint32_t w : lists[std::size_t(k)]) flat.push_back(index_of_word(w));
    std::sort(flat.begin() + std::ptrdiff_t(from), flat.end());
    flat.erase(std::unique(flat.begin() + std::ptrdiff_t(from), flat.end()), flat.end());
    off[std::size_t(k) + 1] = std::uint32_t(flat.size());
  }
  auto set_size = [&](int k) { return int(off[std::size_t(k) + 1] - off[std::size_t(k)]); };
  auto len_of = [&](int k) { return lists[std::size_t(k)].size(); };

  // Clusters whose list repeats a word can have fewer distinct words than a shorter parent;
  // they are few (none in files this system writes) and are always compared in full.
  // Every other cluster j with a list longer than the parent's has at least as many distinct
  // words as the parent, so its overlap is shared / |parent| and its Dice value is below its
  // overlap: it is a candidate exactly when it shares at least t words, t the least count
  // reaching an overlap of 0.75. Such a cluster holds one of any |parent| - t + 1 words of the
  // parent, so the postings of those words find all of them.
  std::vector<int> repeating;
  // Postings by word, each split by list length (longest first), so that a parent visits only
  // the clusters longer than itself; clusters already taken in a pass are dropped from the
  // postings as they are met.
  struct Bucket {
    std::size_t len;
    std::vector<int> members;  // ascending cluster index
  };
  std::vector<std::vector<Bucket>> master(words.size());
  for (int k = 0; k < n; ++k) {
    if (std::size_t(set_size(k)) < len_of(k)) {
      repeating.push_back(k);
      continue;
    }
    const std::size_t len = len_of(k);
    for (std::size_t q = off[std::size_t(k)]; q < off[std::size_t(k) + 1]; ++q) {
      std::vector<Bucket>& b = master[std::size_t(flat[q])];
      auto it = std::find_if(b.begin(), b.end(), [len](const Bucket& x) { return x.len == len; });
      if (it == b.end()) {
        b.push_back({len, {}});
        it = b.end() - 1;
      }
      it->members.push_back(k);
    }
  }
  for (auto& b : master)
    std::sort(b.begin(), b.end(), [](const Bucket& x, const Bucket& y) { return x.len > y.len; });

  // A 64-bit signature per cluster (one bit per word, words sharing bits): a parent word whose
  // bit is missing from a cluster's signature is surely missing from the cluster, which rules
  // most clusters out before their words are counted.
  auto bit_of = [](int wi) { return unsigned((std::uint64_t(wi) * 0x9E3779B97F4A7C15ull) >> 58); };
  std::vector<std::uint64_t> sig(static_cast<std::size_t>(n), 0);
  for (int k = 0; k < n; ++k) {
    std::uint64_t sg = 0;
    for (std::size_t q = off[std::size_t(k)]; q < off[std::size_t(k) + 1]; ++q) sg |= std::uint64_t(1) << bit_of(flat[q]);
    sig[std::size_t(k)] = sg;
  }
  // Per cluster, in 4 bytes so that the scans stay in cache: kTaken once taken in the pass,
  // otherwise the last parent visit that met it.
  constexpr int kTaken = -2;
  std::vector<int> mark(static_cast<std::size_t>(n), -1);
  std::vector<int> word_stamp(words.size(), -1);
  std::vector<unsigned> bits_a;
  auto shared_of = [&](int j, int visit) {
    int c = 0;
    for (std::size_t q = off[std::size_t(j)]; q < off[std::size_t(j) + 1]; ++q)
      c += int(word_stamp[std::size_t(flat[q])] == visit);
    return c;
  };

  std::vector<int> stamp(std::size_t(n), -1);
  struct Found {
    int j, shared;
  };
  std::vector<Found> found;
  std::vector<int> probe;
  std::vector<std::size_t> probe_cost, order;
  std::vector<Candidate> cands;
  int visit = 0;
  for (int size = 2; size <= 4; ++size) {
    std::fill(mark.begin(), mark.end(), -1);
    std::vector<std::vector<Bucket>> postings = master;
    std::fill(stamp.begin(), stamp.end(), -1);
    for (int i = n - 1; i >= 0; --i) {
      MyYieldProcess();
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
        bits_a.clear();
        probe.clear();
        probe_cost.clear();
        for (std::size_t q = off[std::size_t(i)]; q < off[std::size_t(i) + 1]; ++q) {
          const int wi = flat[q];
          bits_a.push_back(bit_of(wi));
          // Any asz - t + 1 of the parent's words will do; those with the fewest clusters
          // left to visit (longer than the parent, not yet taken) cost least.
          std::size_t c = 0;
          for (const Bucket& b : postings[std::size_t(wi)]) {
            if (b.len <= li) break;
            c += b.members.size();
          }
          probe.push_back(wi);
          probe_cost.push_back(c);
        }
        order.resize(probe.size());
        for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
        std::sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
          return probe_cost[x] != probe_cost[y] ? probe_cost[x] < probe_cost[y] : probe[x] < probe[y];
        });
        order.resize(std::size_t(asz - t + 1));
        for (std::size_t k : order) {
          for (Bucket& b : postings[std::size_t(probe[k])]) {
            if (b.len <= li) break;
            std::size_t keep = 0;
            for (int j : b.members) {
              int& mk = mark[std::size_t(j)];
              if (mk == kTaken) continue;  // dropped for the rest of the pass
              b.members[keep++] = j;
              if (mk == visit) continue;
              mk = visit;
              const std::uint64_t sg = sig[std::size_t(j)];
              int missing = 0;
              for (unsigned bit : bits_a) missing += int(((sg >> bit) & 1u) == 0);
              if (missing > max_missing) continue;  // shares fewer than t words
              const int shared = shared_of(j, visit);
              if (shared < t) continue;
              found.push_back({j, shared});
            }
            b.members.resize(keep);
          }
        }
      }
      for (int j : repeating) {
        int& mk = mark[std::size_t(j)];
        if (mk == kTaken || mk == visit) continue;
        mk = visit;
        if (len_of(j) <= li) continue;
        found.push_back({j, shared_of(j, visit)});
      }
      // The nested scan meets the candidates from the last cluster down.
      std::sort(found.begin(), found.end(), [](const Found& x, const Found& y) { return x.j > y.j; });
      for (const Found& f : found) {
        const int j = f.j;
        const int shared = f.shared;
        double ov = Overlap_Coefficient(shared, asz, set_size(j));
        Candidate c{j, 0};
        bool mark_now;
        if (judge(ov, shared, asz, set_size(j), c, mark_now)) {
          if (mark_now) {
            r.keep_from_root[std::size_t(j)] = true;
            mark[std::size_t(j)] = kTaken;
          }
          cands.push_back(c);
        }
      }
      take_candidates(i, cands, r, [&](std::size_t j) { mark[j] = kTaken; }, stamp);
    }
  }
  return r;
}

}  // namespace vx

// The steps of the detailed cluster list that work on word lists alone: counting the frequent
// two- and three-word sequences of the clusters and finding the child clusters.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <vector>

namespace vx {

// The most parallel parts that the steps of a detailed cluster list take (never more than the
// cores). The large lists wait on memory more than on the processor, so parts beyond 8 still
// pay where the cores are free: 14 took Brown's largest child search from 0.28 to 0.19 s.
inline constexpr std::size_t kClusterListParts = 14;

using TWordList = std::vector<std::uint32_t>;

// Many word lists in one array: list k is words[start[k] .. start[k + 1]).
struct TFlatWordLists {
  TFlatWordLists() = default;
  std::vector<std::uint32_t> words;
  std::vector<std::uint32_t> start{0};
  std::size_t size() const { return start.size() - 1; }
  std::span<const std::uint32_t> operator[](std::size_t k) const {
    return {words.data() + start[k], std::size_t(start[k + 1] - start[k])};
  }
  void push_back(std::span<const std::uint32_t> l) {
    words.insert(words.end(), l.begin(), l.end());
    start.push_back(std::uint32_t(words.size()));
  }
  void push_back(std::initializer_list<std::uint32_t> l) {
    words.insert(words.end(), l.begin(), l.end());
    start.push_back(std::uint32_t(words.size()));
  }
  static TFlatWordLists From(const std::vector<TWordList>& lists);
};

// A sequence of the clusters: w3 is $FFFFFFFF for a two-word sequence.
struct TIntegerAnd3CardinalsRec {
  std::int32_t count = 0;
  std::uint32_t w1 = 0, w2 = 0, w3 = 0;
};
inline constexpr std::uint32_t kNoThirdWord = 0xFFFFFFFFu;
inline constexpr int kMinSequenceFreq = 5;

// Counts, over every word list w[0..n-1], the triples starting at 0 .. n-4 and the one pair
// starting at n-3 (a list of fewer than three words gives nothing), and returns the sequences
// met at least min_freq times in key order (w1, then w2, then w3, unsigned).
// From side_by_side_from sequences on, they are sorted in parallel parts (same result).
std::vector<TIntegerAnd3CardinalsRec> CountFrequentSequences(const TFlatWordLists& lists,
                                                             int min_freq = kMinSequenceFreq,
                                                             std::size_t side_by_side_from = std::size_t(1) << 20);
std::vector<TIntegerAnd3CardinalsRec> CountFrequentSequences(const std::vector<TWordList>& lists,
                                                             int min_freq = kMinSequenceFreq);

// The frequency sort of a sequence list: most frequent first; ties keep their order.
void SortIntegerAnd3CardinalsFreq(std::vector<TIntegerAnd3CardinalsRec>& seqs);

// Sorts by frequency, then sets to 0 the count of every sequence that equals the words of a
// three-word cluster or whose first two words equal the words of a two-word cluster.
void DropKnownSequences(std::vector<TIntegerAnd3CardinalsRec>& seqs, const TFlatWordLists& clusters);
void DropKnownSequences(std::vector<TIntegerAnd3CardinalsRec>& seqs, const std::vector<TWordList>& clusters);

// The result of the child search: per cluster its children in order, and the clusters that
// became children of some cluster.
struct TChildClusters {
  std::vector<std::vector<int>> filhos;
  std::vector<bool> keep_from_root;
  // Where flat children were asked for (and the search by subsets gave them), the children of
  // cluster i are children[children_at[i] .. children_at[i + 1]) and filhos is empty.
  std::vector<std::uint32_t> children_at;
  std::vector<int> children;
  // The children of cluster i, in either form.
  std::span<const int> ChildrenOf(std::size_t i) const {
    if (children_at.empty()) return filhos[i];
    return {children.data() + children_at[i], std::size_t(children_at[i + 1] - children_at[i])};
  }
  // filhos made from the flat form (the flat form let go).
  void Nest();
  // The flat form made from filhos (filhos let go); nothing when the children are flat already.
  void Flatten();
};

// The child search as a plain nested scan of every cluster against every other (quadratic;
// the reference the indexed search is checked against).
TChildClusters BuildChildClustersLiteral(const std::vector<TWordList>& lists);

// The same children in the same order, found through an index from each word to the clusters
// holding it. Only clusters that share enough words with a parent to reach the thresholds are
// ever compared with it.
// From side_by_side_from clusters on, lists without repeated words have their passes computed
// in parallel on threads of their own (same result).
// With flat_children, the children come in the flat form where the search goes by subsets.
TChildClusters BuildChildClustersIndexed(const TFlatWordLists& lists, int side_by_side_from = 20000,
                                         bool flat_children = false);
TChildClusters BuildChildClustersIndexed(const std::vector<TWordList>& lists);

// The two ways the indexed search goes. By subsets (for lists without repeated words, as long
// as the subsets of their words stay few; nothing otherwise): every pass asked per cluster.
// By postings (any lists): each parent scans the clusters of its rarest words.
// The postings of the words are made a range of words at a time, each range with up to
// postings_at_once entries (0: a quarter of the lists' words) or a single word.
std::optional<TChildClusters> BuildChildClustersBySubsets(const TFlatWordLists& lists, int side_by_side_from = 20000,
                                                          bool flat_children = false, std::size_t postings_at_once = 0);
TChildClusters BuildChildClustersByPostings(const TFlatWordLists& lists, int side_by_side_from = 20000);

}  // namespace vx

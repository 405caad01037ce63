// The working state of a running word-pair pass (internal to the index handler).
#pragma once

#include <memory>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "index/vocabroll_indexer.h"
#include "platform/vx_huge_pages.h"
#include "platform/vx_unfilled_allocator.h"

namespace vx {

// The counts of one base word, by collocate type: a row per type with the count, the texts and
// the latest text, and where the type's next hit goes when the word's block is gathered (one
// row of 16 bytes, so that a type's counting and gathering touch one cache line). Rows are
// cleared through the list of the types touched. Walking a chain, the collocates met are kept
// in the order met, their places and gaps; when the word is done they are gathered by
// collocate (a counting sort, which keeps that order). Each thread that counts words has a
// scratch of its own.
struct TPairCountScratch {
  struct Row {
    std::int32_t count = 0;
    std::int32_t texts = 0;
    std::int32_t latest_text = 0;
    std::uint32_t fill = 0;  // set for every type touched before the gathering reads it
  };
  std::vector<Row> rows;
  std::vector<std::uint32_t> touched;
  std::vector<std::uint64_t> touched_bits;  // by type, the same set
  std::int64_t counted = 0;                 // the hits the rows count
  std::vector<std::int32_t> hits;
  std::vector<std::uint8_t> hit_gaps;
  std::vector<std::uint32_t> hit_types;  // the type of each hit, when the words are not at hand
  std::vector<std::uint8_t> sorted_gaps;
  void Init(std::size_t types) {
    rows.assign(types, Row{});
    touched_bits.assign((types + 63) / 64, 0);
  }
};

// The collocates of a base word, ready to be delivered, in one block of numbers: its length, the
// number of pairs; per pair (ascending collocate type) its head as TCollocateBlock gives it;
// then, when places are kept, every pair's places in the same order.
namespace pair_block {
// The numbers of a pair's head that keeps the joint frequencies of `gaps` gaps.
inline std::size_t HeadSize(int gaps) { return kHeadGaps + std::size_t(gaps); }
}  // namespace pair_block
// The blocks of one or more base words, one after another.
using TPairBlocks = std::vector<std::int32_t, TUnfilledAllocator<std::int32_t>>;

struct TPairPipeline;

struct TIndexHandler::PassState {
  PassState() = default;
  ~PassState();
  PassState(const PassState&) = delete;
  PassState& operator=(const PassState&) = delete;
  int span = 0;
  int head_gaps = 0;  // the gaps whose joint frequencies the heads keep: the span, or none
  bool both_sides = false;
  int stop_at = 0;
  bool omit_self = false;
  bool omit_hash = false;
  bool keep_places = false;
  bool sorted_views = false;  // places delivered in order as views (with keep_places)
  int min_joint = 0;
  std::uint32_t base_type = 0;
  std::int32_t base_freq = 0;
  std::unordered_set<std::u16string> selection;
  TTokensFileRecArray window{};
  std::string token_file_name;
  std::int64_t token_count = 0;
  // The features that end a window (the end of a text always does).
  std::uint32_t stop_features = kFeatureTextEnd;
  // The type records of the base words the pass takes, as the base-word filter passes them,
  // and their occurrences summed.
  std::vector<void*> base_words;
  std::int64_t base_occurrences = 0;

  // The counting of the base word on hand (the GUI thread counts in this one), and the
  // record every pair is delivered in.
  std::size_t types = 0;
  TPairCountScratch own;
  TIndexCollocatesPairedRec out;
  TPairBlocks block;  // the pairs of a word counted by the GUI thread
  // The words counted ahead on worker threads, when the pass visits most of the corpus.
  std::unique_ptr<TPairPipeline> pipeline;

  // The whole token file in compact form, read once when the pass visits most of the corpus:
  // the type number with its features for every token, the places of every type in corpus
  // order (places[type_start[t] .. type_start[t + 1]) for type t), and the runs of tokens of
  // one text (run r starts at run_start[r], holds text run_text[r]; a last entry closes).
  bool compact = false;
  TLargeVector<std::uint32_t> words;  // read all over: in large pages, where the system gives them
  std::vector<std::int32_t> places;
  std::vector<std::uint32_t> type_start;
  std::vector<std::int64_t> run_start;
  std::vector<std::int32_t> run_text;
  // By type: 1 where the places found differ from the chain the type's record and its tokens
  // give (a damaged or foreign file); those words walk their chain instead.
  std::vector<std::uint8_t> chain_differs;
  // By type number, for a block handler: the frequency of the type record with that number, or
  // -1 when there is none (the handler looks such a collocate up itself).
  std::vector<std::int32_t> collocate_freqs;

  bool stops(std::uint32_t word) const { return (TypeRecFeatures(word) & stop_features) != 0; }
  static std::uint32_t stop_features_for(int stop_at) {
    switch (stop_at) {
      case 1: return kFeatureTextEnd | kFeaturePunctEnd;
      case 2: return kFeatureTextEnd | kFeatureSentEnd;
      case 3:
      case 4:
      case 5: return kFeatureTextEnd | kFeatureParaHeadEnd;
      default: return kFeatureTextEnd;
    }
  }
};

// Reads the token records of a token file in order, a chunk at a time, yielding at each chunk.
// A chunk that cannot be read whole raises EIndexError naming the token file.
class TTokenScan {
 public:
  TTokenScan(TTokenFileStream& f, std::string token_file_name)
      : f_(f), name_(std::move(token_file_name)), count_(f.fTokenEntries) {}
  std::int64_t Count() const { return count_; }
  // Record i; i must lie below Count(), and the records are best asked for in ascending order.
  const TTokensFileRec& At(std::int64_t i) {
    if (i < first_ || i >= first_ + std::int64_t(buf_.size())) load(i);
    return buf_[std::size_t(i - first_)];
  }

 private:
  void load(std::int64_t i);
  TTokenFileStream& f_;
  std::string name_;
  std::int64_t count_;
  std::int64_t first_ = 0;
  std::vector<TTokensFileRec> buf_;
};

// A new, empty pass state (made where the pass's parts are complete types).
std::unique_ptr<TIndexHandler::PassState> NewPassState();

// The base words the base-word filter gathered in the pass state, into the token tree in its
// word order (equal words keep the order met), borrowed: the token tree's deleting action
// becomes the do-nothing one. The gathered list is emptied. meanwhile (if any) runs on the
// calling thread while a worker thread finds the order.
void AddBaseWordsInWordOrder(TIndexHandler& h, const std::function<void()>& meanwhile = {});

}  // namespace vx

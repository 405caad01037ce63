// Collectors of what the index passes find around a word: the collocates of one base word
// with their joint frequencies per gap, and the identical sequences of word types (clusters).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "index/General_Trees.h"
#include "platform/settings_records.h"
#include "platform/vx_streamforms.h"

namespace vx {

class TIndexHandler;
class TVXStatsList;

using TDynamicArrayOfGaps = std::vector<std::int32_t>;

// A collocate of one base word. Owned by the collector that holds it.
struct TIndexCollocatesPairedRec {
  std::uint32_t word_type_number = 0;     // the collocate's type, flags removed; the key
  std::int32_t file_number = 0;           // text of the latest occurrence
  std::int32_t n_files = 0;               // texts it was met in with this base word
  std::int32_t joint_freq_over_span = 0;  // sum of joint_freqs, filled at the end
  TDynamicArrayOfGaps joint_freqs;        // span + 1 entries, by gap (entry 0 stays 0)
  TDynamicArrayOfGaps gaps;               // the same counts, kept in step
  std::unique_ptr<T1LongintList> wheres;  // null unless positions are kept
  // When sorted views are asked for: the places in ascending order, valid during the call.
  bool has_sorted_places = false;
  std::span<const std::int32_t> sorted_places;
};

// The pair callback: the record stays the collector's and is valid only during the call.
using TOnSetOfIndexCollocateTokensHandler =
    std::function<void(TIndexHandler* Sender, std::uint32_t base_word_number, std::int32_t base_freq,
                       TIndexCollocatesPairedRec& WordInfo)>;

// The collocates of one base word handed on together, in ascending collocate type, valid only
// during the call. Pair k's numbers lie at heads + k * head_size, by TCollocateHead, followed
// (when gaps were asked for) by its joint frequency at each gap 1 .. span. When places are
// kept, places holds every pair's places, pair after pair (each pair's joint frequency of
// them), in ascending order when sorted views are asked for (else in the order met); otherwise
// it is null.
struct TCollocateBlock {
  std::uint32_t base_word = 0;
  std::int32_t base_freq = 0;
  int span = 0;
  std::size_t pairs = 0;
  std::size_t head_size = 0;
  const std::int32_t* heads = nullptr;
  const std::int32_t* places = nullptr;
};
// The numbers of a pair in a collocate block. kHeadCollocateFreq is the frequency of the type record
// with the collocate's number, negative when the pass has none at hand (the receiver looks the
// type up itself).
enum TCollocateHead : std::size_t {
  kHeadCollocate = 0,
  kHeadTexts = 1,
  kHeadLatestText = 2,
  kHeadJoint = 3,
  kHeadCollocateFreq = 4,
  kHeadGaps = 5,  // the joint frequency at gap 1; gap g at kHeadGaps - 1 + g
};
using TCollocateBlockHandler = std::function<void(TIndexHandler* Sender, const TCollocateBlock& block)>;

class TIndexCollocatesPairedTree : public TGeneral_Tree {
 public:
  TIndexCollocatesPairedTree(int AMin_MI_Freq, int aWord1_freq, std::uint32_t abase_word_type_number,
                             TIndexHandler* aOwner, TOnSetOfIndexCollocateTokensHandler AOnIndexCollocatesIdentified,
                             bool astore_all_positions);
  ~TIndexCollocatesPairedTree() override;

  void Do_Found_Match(anything_ptr& item) override;
  void Do_In_Order(anything_ptr& item) override;
  void Do_Deleting(anything_ptr& item) override;

  static int CompareByWordTypeNumbers(void* a, void* b);

  // A fresh record for one occurrence, as the pass makes it.
  static TIndexCollocatesPairedRec* NewOccurrence(std::uint32_t type, int file_number, int gap, int span,
                                                  bool keep_place, std::int32_t place);
  // The insertion protocol in one call: builds the fresh record, inserts it, and disposes of
  // it when it merged into a stored one.
  void AddOccurrence(std::uint32_t type, int file_number, int gap, int span, std::int32_t place);

  TIndexHandler* fOwner;
  TOnSetOfIndexCollocateTokensHandler OnIndexCollocatesIdentified;
  anything temp_current{};
  std::uint32_t base_word_type_number;
  int current_gap = 0;
  int word1_freq;
  int min_Joint_Freq;
  bool store_all_positions;
};

// ---- clusters ---------------------------------------------------------------------------------

struct TNeighbourHit {
  std::int32_t file_number;
  std::int32_t byte_position;
};

struct TNeighbourRec {
  int neighbour_n_files = 1;
  int file_number = 0;
  int freq = 1;
  std::vector<TNeighbourHit> hits_info;
  std::vector<std::uint32_t> neighbours;  // the key
};

class TNeighbourTree;

// The clusters that passed, owned by the tree.
class TIdenticalNeighbourRecList : public std::vector<TNeighbourRec*> {
 public:
  explicit TIdenticalNeighbourRecList(TNeighbourTree* n) : nTree(n) {}
  TNeighbourTree* nTree;
};

class TNeighbourTree : public TGeneral_Tree {
 public:
  // cluster_settings := the cluster block of the current shared index settings.
  explicit TNeighbourTree(TVXStatsList* AStatsList);
  // The same with a given cluster block.
  TNeighbourTree(TVXStatsList* AStatsList, const TWordClusterSettingsRec& settings);
  ~TNeighbourTree() override;

  void Do_Found_Match(anything_ptr& item) override;
  void Do_In_Order(anything_ptr& item) override;
  void Do_Deleting(anything_ptr& item) override;

  static int CompareByMWIWordTypes(void* a, void* b);
  bool FreqIsHighEnough(int f) const { return f >= cluster_settings.min_freq; }
  bool NTExtsIsHighEnough(int f) const { return f >= cluster_settings.min_texts; }

  TVXStatsList* stats;
  TWordClusterSettingsRec cluster_settings{};
  int current_byte_pos = 0;
  int current_filenumber = 0;
  std::unique_ptr<TIdenticalNeighbourRecList> identical_neighbour_Rec_lists;
  int most_frequent_cluster = 0;
};

}  // namespace vx

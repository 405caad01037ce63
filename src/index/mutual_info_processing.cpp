/*
 * Gathers what index passes meet around words in two ordered trees, one keyed by collocate type
 * and one by a whole sequence of types. An occurrence whose key is already present is merged into
 * the stored record by Do_Found_Match, which takes part of its input from the tree's current_
 * fields, so these must be set before each insertion. When all occurrences are in, the in-order
 * walk totals or tests the records and passes on those that reach the minimum frequency. The trees
 * own their records and delete them in Do_Deleting.
 */
#include "index/mutual_info_processing.h"

#include <numeric>

#include "platform/tarnbuf.h"

namespace vx {

// ---- collocates of one base word --------------------------------------------------------------

TIndexCollocatesPairedTree::TIndexCollocatesPairedTree(int AMin_MI_Freq, int aWord1_freq,
                                                       std::uint32_t abase_word_type_number, TIndexHandler* aOwner,
                                                       TOnSetOfIndexCollocateTokensHandler AOnIndexCollocatesIdentified,
                                                       bool astore_all_positions)
    : TGeneral_Tree(&TIndexCollocatesPairedTree::CompareByWordTypeNumbers),
      fOwner(aOwner),
      OnIndexCollocatesIdentified(std::move(AOnIndexCollocatesIdentified)),
      base_word_type_number(abase_word_type_number),
      word1_freq(aWord1_freq),
      min_Joint_Freq(AMin_MI_Freq),
      store_all_positions(astore_all_positions) {}

// The nodes are released here because a virtual call made from the base destructor would no longer
// reach this class's Do_Deleting.
TIndexCollocatesPairedTree::~TIndexCollocatesPairedTree() { ReleaseAllNodes(); }

// Compares instead of subtracting, as the difference of two unsigned 32-bit numbers need not fit
// the int result.
int TIndexCollocatesPairedTree::CompareByWordTypeNumbers(void* a, void* b) {
  auto x = static_cast<TIndexCollocatesPairedRec*>(a)->word_type_number;
  auto y = static_cast<TIndexCollocatesPairedRec*>(b)->word_type_number;
  return x == y ? 0 : (x < y ? -1 : 1);
}

void TIndexCollocatesPairedTree::Do_Found_Match(anything_ptr& item) {
  auto* stored = static_cast<TIndexCollocatesPairedRec*>(item->this_);
  auto* fresh = static_cast<TIndexCollocatesPairedRec*>(temp_current.this_);
  if (!stored || !fresh) return;
  // Only a change from the latest text is counted, so occurrences must arrive grouped by text:
  // texts 4, 4, 7 give 2, but 4, 7, 4 would give 3.
  if (fresh->file_number != stored->file_number) {
    ++stored->n_files;
    stored->file_number = fresh->file_number;
  }
  // Both arrays are made with the same length, so one check covers both. A gap outside them adds
  // no frequency, though the text and place are still recorded.
  if (current_gap >= 0 && std::size_t(current_gap) < stored->gaps.size()) {
    ++stored->gaps[std::size_t(current_gap)];
    ++stored->joint_freqs[std::size_t(current_gap)];
  }
  if (store_all_positions && fresh->wheres) {
    if (!stored->wheres) stored->wheres = std::make_unique<T1LongintList>();
    // A fresh record carries a single place, so taking the first moves all it has.
    if (!fresh->wheres->Empty()) stored->wheres->Add(fresh->wheres->First());
    fresh->wheres.reset();
  }
}

void TIndexCollocatesPairedTree::Do_In_Order(anything_ptr& item) {
  auto* r = static_cast<TIndexCollocatesPairedRec*>(item->this_);
  if (!r) return;
  // The total is rebuilt from the gap counts at each walk: counts 0, 2, 0, 1 give 3, which passes
  // a minimum of 3.
  r->joint_freq_over_span = std::accumulate(r->joint_freqs.begin(), r->joint_freqs.end(), 0);
  if (r->joint_freq_over_span >= min_Joint_Freq && OnIndexCollocatesIdentified)
    OnIndexCollocatesIdentified(fOwner, base_word_type_number, word1_freq, *r);
}

void TIndexCollocatesPairedTree::Do_Deleting(anything_ptr& item) {
  delete static_cast<TIndexCollocatesPairedRec*>(item->this_);
  item->this_ = nullptr;
}

// The caller owns the returned record until a tree takes it. The span must not be negative, since
// it sizes the arrays.
TIndexCollocatesPairedRec* TIndexCollocatesPairedTree::NewOccurrence(std::uint32_t type, int file_number, int gap,
                                                                     int span, bool keep_place, std::int32_t place) {
  auto* r = new TIndexCollocatesPairedRec;
  r->word_type_number = type;
  r->file_number = file_number;
  r->n_files = 1;
  // One entry more than the span lets a gap serve directly as index: span 5 gives entries 0 to 5,
  // and gap 2 sets entry 2.
  r->joint_freqs.assign(std::size_t(span) + 1, 0);
  r->gaps.assign(std::size_t(span) + 1, 0);
  if (gap >= 0 && gap <= span) {
    r->joint_freqs[std::size_t(gap)] = 1;
    r->gaps[std::size_t(gap)] = 1;
  }
  if (keep_place) r->wheres = std::make_unique<T1LongintList>(std::initializer_list<std::int32_t>{place});
  return r;
}

void TIndexCollocatesPairedTree::AddOccurrence(std::uint32_t type, int file_number, int gap, int span,
                                               std::int32_t place) {
  auto* fresh = NewOccurrence(type, file_number, gap, span, store_all_positions, place);
  // Set before Add_One, because a merge reads the gap and the fresh record from these fields.
  current_gap = gap;
  temp_current = anything{fresh, nullptr, nullptr};
  // False means the occurrence was merged into a stored record, so the fresh one is still ours to
  // delete.
  if (!Add_One(temp_current)) {
    anything_ptr item = &temp_current;
    Do_Deleting(item);
  }
  // The record is now either the tree's or deleted, so the field must not go on pointing to it.
  temp_current.this_ = nullptr;
}

// ---- clusters ---------------------------------------------------------------------------------

TNeighbourTree::TNeighbourTree(TVXStatsList* AStatsList)
    : TNeighbourTree(AStatsList, [] {
        // The cluster block is copied at construction, so later changes to the shared settings do
        // not affect this tree.
        TVocabroll_index_settings_rec rec{};
        GetVocabrollIndexSettings(rec);
        return rec.cluster;
      }()) {}

TNeighbourTree::TNeighbourTree(TVXStatsList* AStatsList, const TWordClusterSettingsRec& settings)
    : TGeneral_Tree(&TNeighbourTree::CompareByMWIWordTypes),
      stats(AStatsList),
      cluster_settings(settings),
      identical_neighbour_Rec_lists(std::make_unique<TIdenticalNeighbourRecList>(this)) {}

TNeighbourTree::~TNeighbourTree() {
  // The list only points at records the nodes own, so it goes before they are deleted.
  identical_neighbour_Rec_lists.reset();
  ReleaseAllNodes();
}

// Length decides first, then the first differing type: 9, 9 sorts before 1, 2, 3. Equal lengths
// also keep the index within both sequences.
int TNeighbourTree::CompareByMWIWordTypes(void* a, void* b) {
  const auto& x = static_cast<TNeighbourRec*>(a)->neighbours;
  const auto& y = static_cast<TNeighbourRec*>(b)->neighbours;
  if (x.size() != y.size()) return x.size() > y.size() ? 1 : -1;
  for (std::size_t i = 0; i < x.size(); ++i)
    if (x[i] != y[i]) return x[i] > y[i] ? 1 : -1;
  return 0;
}

void TNeighbourTree::Do_Found_Match(anything_ptr& item) {
  auto* r = static_cast<TNeighbourRec*>(item->this_);
  if (!r) return;
  // A new record starts at a frequency of 1, so only the second and later occurrences are added
  // here.
  ++r->freq;
  if (cluster_settings.dispersion) r->hits_info.push_back({current_filenumber, current_byte_pos});
  if (r->file_number != current_filenumber) {
    ++r->neighbour_n_files;
    r->file_number = current_filenumber;
  }
}

void TNeighbourTree::Do_In_Order(anything_ptr& item) {
  auto* r = static_cast<TNeighbourRec*>(item->this_);
  if (!r) return;
  // The list is appended to and not emptied first, so a second walk would enter the same records
  // again.
  if (FreqIsHighEnough(r->freq)) identical_neighbour_Rec_lists->push_back(r);
  // Takes in clusters below the minimum frequency too, so the maximum can belong to one that is
  // not listed.
  if (r->freq > most_frequent_cluster) most_frequent_cluster = r->freq;
}

void TNeighbourTree::Do_Deleting(anything_ptr& item) {
  delete static_cast<TNeighbourRec*>(item->this_);
  item->this_ = nullptr;
}

}  // namespace vx

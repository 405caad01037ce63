// Phase 0 of the braidlet document: the base pairs. One pass over the word index hands on every
// pair of a base word and a collocate within the span; each pair that passes the settings is
// written as a pair record with its sorted places to .base_pairs and as a pair index record to
// .base_index, and the two files become the staged pairs when the pass has run to its end.
#include "engine/braidlet_base.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "engine/braidlet_internal.h"
#include "platform/tarnbuf.h"
#include "platform/vx_lists.h"
#include "platform/vx_strings.h"
#include "shell/multi_tool_base.h"
#include "shell/vendra_minimal.h"

namespace vx {

// ---- phase 0: base pairs --------------------------------------------------------------------

bool T_WholeBraidletHolder::StartBuildingIndexPairs() {
  return build_index_pairs([this] {
    // The pair records keep only the joint frequency over the span, not that at each gap.
    IndexHandler->ComputeMIAssociationInBlocks(
        [this](TIndexHandler*, const TCollocateBlock& block) { MIPairBlockAddToSavedStore(block); }, false);
  });
}

bool T_WholeBraidletHolder::StartBuildingIndexPairsWith(const TPairSource& pass) {
  return build_index_pairs([&] {
    pass([this](TIndexHandler* sender, std::uint32_t base, std::int32_t freq, TIndexCollocatesPairedRec& info) {
      MIPairAddToSavedStore(sender, base, freq, info);
    });
  });
}

// The pairs are written to temporary files, which become the staged pairs when the pass has
// run to its end; a stop or a failure leaves the staged pairs and the complete set as they were
// (the pairs of a stopped pass are only some of the corpus's, which phase 1 would take whole).
bool T_WholeBraidletHolder::build_index_pairs(const std::function<void()>& pass) {
  bool result = true, stopped = false;
  StartTiming();
  begin_work(true, false);
  try {
    base_pairs_index = std::make_unique<TBasePairsIndex>(this, work_->Paths(), kIndexModeCreate);
    open_set_ = TOpenSet::work;
    if (!base_pairs_index->WriteNEntries(0)) throw EStreamError("Stream write error: " + fBasePairsFilename);
    // The pairs are made about as fast as the system takes their bytes: the two files are
    // written on worker threads during the pass. Their first gigabyte is sent on to the disk
    // once they are in place (PutInPlaceTogether says why not before); what lies beyond it is
    // sent on as it goes, so that gigabytes of pairs do not wait unwritten in memory.
    constexpr std::int64_t kHeldBack = std::int64_t(1) << 30;
    base_pairs_index->SetWriteBehind(true, true, kHeldBack);
    base_pairs_index->indexfile->SetWriteBehind(true, true, kHeldBack);

    // The pass takes the user's settings once, here: the relation block, and the minimum
    // that the notes report with it.
    TIndexHandler& h = *IndexHandler;
    h.process_selection = iptAll;
    TVocabroll_index_settings_rec shared = GetVocabrollIndexSettings();
    h.IndexSettings.relation = shared.relation;
    h.IndexSettings.min_freq_at_load = shared.min_freq_at_load;
    h.IndexSettings.relation.omit_same_type = 1;
    h.IndexSettings.relation.omit_numbers = 1;
    h.TokenIndexTree->MI_store_all_positions = true;
    h.TokenIndexTree->MI_sorted_place_views = true;
    collocate_freqs_.clear();

    pass();
    stopped = global_panic_state > 0;
    collocate_freqs_ = {};

    TBasePairsIndex& bp = *base_pairs_index;
    if (bp.entries > 0) {
      TBPIndexFileStream& ix = *bp.indexfile;
      ix.SetSize(ix.Position());
      ix.WriteSentinel(bp.Position());
      ix.WriteSentinel(ix.Position());
      CurrentStoredFile.list_type = kListBraidlet;
      StartStandardNotes(0, kListBraidlet, ResStr("_VXBraidletList"), ResStr("_VXBraidletsSaved"));
      fNotes.SaveToStream(ix);
      bp.SetSize(bp.Position());
      if (!bp.WriteHeader(bp.entries, h.IndexSettings.relation.span))
        throw EStreamError("Stream write error: " + fBasePairsFilename);
      result = bp.entries > 0;
    }
    bp.FlushAll();
    if (stopped) result = false;
    base_pairs_index.reset();
    open_set_ = TOpenSet::none;
    if (!stopped) work_->PutStaged();
  } catch (...) {
    end_work();
    throw;
  }
  end_work();
  if (!stopped) staged_first_ = true;
  return result;
}

// The collocate's frequency and number as the pair records give them: its type record's, by
// the type number t; false when the index has no such record. Looked up once a type (a record
// whose number is not the collocate's own, or none, is looked up every time).
bool T_WholeBraidletHolder::collocate_of(std::uint32_t t, std::uint32_t& collocate_type, std::int32_t& collocate_freq) {
  std::int32_t* known = nullptr;
  if (t < kWordTableLimit) {
    if (t >= collocate_freqs_.size())
      collocate_freqs_.resize(
          std::min<std::size_t>(std::max<std::size_t>(std::size_t(t) + 1, 2 * collocate_freqs_.size()),
                                kWordTableLimit),
          kFreqNotLookedUp);
    known = &collocate_freqs_[t];
  }
  collocate_type = t;
  collocate_freq = known ? *known : kFreqNotLookedUp;
  if (collocate_freq >= 0) return true;
  const TIndexTypeRec* r = IndexHandler->PointerFromWordType(t);
  if (!r) return false;
  collocate_type = r->word_type_num;
  collocate_freq = r->freq;
  if (known && collocate_type == t && collocate_freq >= 0) *known = collocate_freq;
  return true;
}

// One kept pair: the index record (count 2, the two words, the record's position at), then the
// pair record, its count of places and the places (sorted), each filled in place in its file's
// buffer. Answers the bytes of the pair record.
std::size_t T_WholeBraidletHolder::write_pair(const TBasePairRec& p, const std::int32_t* places, std::size_t n,
                                              std::int64_t at) {
  TBasePairsIndex& bp = *base_pairs_index;
  if (n > std::size_t(INT32_MAX)) throw EStreamError("Stream write error: " + fBasePairsFilename);
  ++bp.entries;
  {
    const std::int32_t two = 2;
    const std::uint32_t words[2] = {p.base_word, p.collocate};
    std::uint8_t record[kPairIndexRecordSize];
    std::uint8_t* ix = bp.indexfile->WriteRoom(kPairIndexRecordSize);
    std::memcpy(ix ? ix : record, &two, 4);
    std::memcpy((ix ? ix : record) + 4, words, 8);
    std::memcpy((ix ? ix : record) + 12, &at, 8);
    if (!ix) bp.indexfile->WriteBuffer(record, sizeof record);
  }
  const std::int32_t count = std::int32_t(n);
  const std::size_t size = sizeof p + 4 + 4 * n;
  if (std::uint8_t* out = bp.WriteRoom(size)) {
    std::memcpy(out, &p, sizeof p);
    std::memcpy(out + sizeof p, &count, 4);
    if (n > 0) std::memcpy(out + sizeof p + 4, places, 4 * n);
  } else {
    bp.WriteBuffer(&p, sizeof p);
    bp.WriteBuffer(&count, 4);
    if (n > 0) bp.WriteBuffer(places, 4 * n);
  }
  return size;
}

void T_WholeBraidletHolder::MIPairAddToSavedStore(TIndexHandler*, std::uint32_t base_word_number,
                                                  std::int32_t base_freq, TIndexCollocatesPairedRec& WordInfo) {
  if ((++pairs_seen_ & 63) == 0) MyYieldProcess();
  TBasePairRec p;
  if (!collocate_of(WordInfo.word_type_number, p.collocate, p.collocate_freq)) return;
  if (WordInfo.n_files < IndexHandler->IndexSettings.relation.min_texts) return;
  p.base_word = base_word_number;
  p.base_freq = base_freq;
  p.joint_freq = WordInfo.joint_freq_over_span;
  p.n_files = WordInfo.n_files;
  // The places, sorted: as the pass sorted them, or sorted here.
  const std::int32_t* places = nullptr;
  std::size_t n = 0;
  if (WordInfo.has_sorted_places) {
    places = WordInfo.sorted_places.data();
    n = WordInfo.sorted_places.size();
  } else if (WordInfo.wheres) {
    std::vector<std::int32_t>& v = WordInfo.wheres->Values();
    SortNearlySorted(v.data(), v.data() + v.size());
    places = v.data();
    n = v.size();
  }
  write_pair(p, places, n, base_pairs_index->Position());
}

// The pairs of one base word, as MIPairAddToSavedStore takes them one by one; the block brings
// the collocates' frequencies (a negative one is looked up here) and the places sorted (phase 0
// asks the pass for sorted views). Runs of pairs are written into room taken once in each file;
// a pair whose collocate is to be looked up, or whose record is large, is written alone.
void T_WholeBraidletHolder::MIPairBlockAddToSavedStore(const TCollocateBlock& block) {
  MyYieldProcess();
  const std::int32_t min_texts = IndexHandler->IndexSettings.relation.min_texts;
  TBasePairRec p;
  p.base_word = block.base_word;
  p.base_freq = block.base_freq;
  std::int64_t at = base_pairs_index->Position();
  const std::int32_t* places = block.places;
  std::size_t k = 0;
  while (k < block.pairs) {
    if (k > 0) MyYieldProcess();
    const std::int32_t* h = block.heads + k * block.head_size;
    const std::size_t end = write_pair_run(block, k, places, at);
    if (end > k) {
      k = end;
      continue;
    }
    // The pair alone.
    const std::int32_t joint = h[kHeadJoint];
    const std::int32_t* own = places;
    if (places) places += joint;
    ++k;
    p.collocate = std::uint32_t(h[kHeadCollocate]);
    p.collocate_freq = h[kHeadCollocateFreq];
    if (p.collocate_freq < 0 && !collocate_of(p.collocate, p.collocate, p.collocate_freq)) continue;
    p.n_files = h[kHeadTexts];
    if (p.n_files < min_texts) continue;
    p.joint_freq = joint;
    at += std::int64_t(write_pair(p, own, own ? std::size_t(joint) : 0, at));
  }
}

// Writes the pairs of block from pair `from` on, as many as make a run: pairs whose collocate's
// frequency came with the block and whose records together take at most kPairRunBytes (the
// pairs left out by the minimum of texts among them), in room taken once in each file. Moves
// places and at past them; answers the pair after the run (from when there is none).
std::size_t T_WholeBraidletHolder::write_pair_run(const TCollocateBlock& block, std::size_t from,
                                                  const std::int32_t*& places, std::int64_t& at) {
  constexpr std::size_t kPairRunBytes = std::size_t(1) << 18;
  const std::int32_t min_texts = IndexHandler->IndexSettings.relation.min_texts;
  const bool with_places = places != nullptr;
  const std::size_t fixed = sizeof(TBasePairRec) + 4;
  std::size_t end = from, kept = 0, pair_bytes = 0;
  for (; end < block.pairs && end - from < 4096; ++end) {
    const std::int32_t* h = block.heads + end * block.head_size;
    if (h[kHeadCollocateFreq] < 0) break;
    if (h[kHeadTexts] < min_texts) continue;
    const std::size_t bytes = fixed + (with_places ? 4 * std::size_t(h[kHeadJoint]) : 0);
    if (pair_bytes + bytes > kPairRunBytes) break;
    pair_bytes += bytes;
    ++kept;
  }
  if (end == from) return from;
  TBasePairsIndex& bp = *base_pairs_index;
  std::uint8_t* ix = kept ? bp.indexfile->WriteRoom(kept * kPairIndexRecordSize) : nullptr;
  std::uint8_t* out = kept ? bp.WriteRoom(pair_bytes) : nullptr;
  if (kept && (!ix || !out)) throw EStreamError("Stream write error: " + fBasePairsFilename);
  // Each number stored straight into its place (a record put together first and then copied
  // would be read back before its parts have left the store buffer).
  auto put = [](std::uint8_t* at, auto v) { std::memcpy(at, &v, sizeof v); };
  for (std::size_t k = from; k < end; ++k) {
    const std::int32_t* h = block.heads + k * block.head_size;
    const std::int32_t joint = h[kHeadJoint];
    const std::int32_t* own = places;
    if (with_places) places += joint;
    if (h[kHeadTexts] < min_texts) continue;
    const std::uint32_t collocate = std::uint32_t(h[kHeadCollocate]);
    put(ix, std::int32_t(2));
    put(ix + 4, block.base_word);
    put(ix + 8, collocate);
    put(ix + 12, at);
    ix += kPairIndexRecordSize;
    const std::int32_t n = with_places ? joint : 0;
    put(out + offsetof(TBasePairRec, marker), kPairRecordMarker);
    put(out + offsetof(TBasePairRec, base_word), block.base_word);
    put(out + offsetof(TBasePairRec, collocate), collocate);
    put(out + offsetof(TBasePairRec, base_freq), block.base_freq);
    put(out + offsetof(TBasePairRec, collocate_freq), h[kHeadCollocateFreq]);
    put(out + offsetof(TBasePairRec, joint_freq), joint);
    put(out + offsetof(TBasePairRec, n_files), h[kHeadTexts]);
    put(out + sizeof(TBasePairRec), n);
    out += fixed;
    if (n == 1) std::memcpy(out, own, 4);
    else if (n > 1) std::memcpy(out, own, 4 * std::size_t(n));
    out += 4 * std::size_t(n);
    at += std::int64_t(fixed + 4 * std::size_t(n));
  }
  bp.entries += int(kept);
  return end;
}

}  // namespace vx

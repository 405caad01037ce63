// Phase 0 of the braidlet document: the base pairs. One pass over the word index hands on every
// pair of a base word and a collocate within the span; each pair that passes the settings is
// written as a pair record with its sorted places to .base_pairs and as a pair index record to
// .base_index, and the two files become the staged pairs when the pass has run to its end.
#include "engine/braidlet_base.h"

#include <algorithm>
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
  return StartBuildingIndexPairsWith(
      [this](const TOnSetOfIndexCollocateTokensHandler& cb) { IndexHandler->ComputeMIAssociation(cb); });
}

// The pairs are written to temporary files, which become the staged pairs when the pass has
// run to its end; a stop or a failure leaves the staged pairs and the complete set as they were
// (the pairs of a stopped pass are only some of the corpus's, which phase 1 would take whole).
bool T_WholeBraidletHolder::StartBuildingIndexPairsWith(const TPairSource& pass) {
  bool result = true, stopped = false;
  StartTiming();
  begin_work(true, false);
  try {
    base_pairs_index = std::make_unique<TBasePairsIndex>(this, work_->Paths(), kIndexModeCreate);
    open_set_ = TOpenSet::work;
    if (!base_pairs_index->WriteNEntries(0)) throw EStreamError("Stream write error: " + fBasePairsFilename);
    // The pairs are made about as fast as the system takes their bytes: the two files are
    // written on worker threads during the pass. They are sent on to the disk once they are
    // in place (PutInPlaceTogether says why not before).
    base_pairs_index->SetWriteBehind(true);
    base_pairs_index->indexfile->SetWriteBehind(true);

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

    pass([this](TIndexHandler* sender, std::uint32_t base, std::int32_t freq, TIndexCollocatesPairedRec& info) {
      MIPairAddToSavedStore(sender, base, freq, info);
    });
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

void T_WholeBraidletHolder::MIPairAddToSavedStore(TIndexHandler* Sender, std::uint32_t base_word_number,
                                                  std::int32_t base_freq, TIndexCollocatesPairedRec& WordInfo) {
  if ((++pairs_seen_ & 63) == 0) MyYieldProcess();
  // The collocate's frequency by its type number: looked up once a type (a record whose
  // number is not the collocate's own, or none, is looked up every time).
  const std::uint32_t t = WordInfo.word_type_number;
  std::int32_t* known = nullptr;
  if (t < kWordTableLimit) {
    if (t >= collocate_freqs_.size())
      collocate_freqs_.resize(
          std::min<std::size_t>(std::max<std::size_t>(std::size_t(t) + 1, 2 * collocate_freqs_.size()),
                                kWordTableLimit),
          kFreqNotLookedUp);
    known = &collocate_freqs_[t];
  }
  std::uint32_t collocate_type = t;
  std::int32_t collocate_freq = known ? *known : kFreqNotLookedUp;
  if (collocate_freq < 0) {
    const TIndexTypeRec* r = IndexHandler->PointerFromWordType(t);
    if (!r) return;
    collocate_type = r->word_type_num;
    collocate_freq = r->freq;
    if (known && collocate_type == t && collocate_freq >= 0) *known = collocate_freq;
  }
  if (WordInfo.n_files < IndexHandler->IndexSettings.relation.min_texts) return;
  TBasePairsIndex& bp = *base_pairs_index;
  ++bp.entries;
  // The index record (count 2, the two words, the record's position), then the pair record,
  // its count of places and the places (sorted), each filled in place in its file's buffer.
  TBasePairRec p;
  p.base_word = base_word_number;
  p.collocate = collocate_type;
  p.base_freq = base_freq;
  p.collocate_freq = collocate_freq;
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
  if (n > std::size_t(INT32_MAX)) throw EStreamError("Stream write error: " + fBasePairsFilename);
  {
    const std::int32_t two = 2;
    const std::uint32_t words[2] = {base_word_number, collocate_type};
    const std::int64_t at = bp.Position();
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
}

}  // namespace vx

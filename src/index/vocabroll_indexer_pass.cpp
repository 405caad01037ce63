// The word-pair pass: for every base word, every collocate within the span of its
// occurrences, with joint frequencies per gap, texts and places, handed to a callback.
//
// The collocates of one base word are gathered in a table indexed by type number (one slot per
// type of the index, reused from one base word to the next) and delivered in ascending type
// number at the end of the word, exactly as a collector tree keyed by type number delivers
// them; the table keeps the cost of an occurrence independent of how many collocates the word
// already has. Records are recycled, so the work per token allocates nothing.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <unordered_set>

#include "framework/vx_base_holder.h"
#include "framework/vx_locale_compare.h"
#include "index/vocabroll_indexer.h"
#include "index/vocabroll_indexer_pass_state.h"
#include "index/relationships_list.h"
#include "platform/vx_log.h"
#include "platform/vx_strings.h"

namespace vx {

namespace {

[[noreturn]] void file_lies(const std::string& name) {
  throw EIndexError(Format(ResStr("_VXFailedToReadX"), {name}));
}

}  // namespace

void TIndexHandler::check_pass_settings() const {
  int span = IndexSettings.relation.span;
  if (span < 1 || span > kMaxSpan)
    throw EIndexError(Format(ResStr("_VXSpanOutOfRange"), {span, kMaxSpan, TokenOrderFilename}));
}

// The collocate at one gap of one occurrence.
static inline void add_collocate(TIndexHandler::PassState& ps, std::int64_t hash_number, std::uint32_t type,
                                 std::int32_t text, int gap, std::int32_t place) {
  if (gap > ps.span) return;
  if (type >= ps.slots.size()) file_lies(ps.token_file_name);
  if (ps.omit_self && type == ps.base_type) return;
  if (ps.omit_hash && std::int64_t(type) == hash_number) return;
  TIndexCollocatesPairedRec*& slot = ps.slots[type];
  if (!slot) {
    TIndexCollocatesPairedRec* r = ps.acquire();
    r->word_type_number = type;
    r->file_number = text;
    r->n_files = 1;
    r->joint_freqs[std::size_t(gap)] = 1;
    r->gaps[std::size_t(gap)] = 1;
    if (ps.keep_places) r->wheres->Add(place);
    slot = r;
    ps.touched.push_back(type);
    return;
  }
  // A type met again: merged as the collector tree merges an equal key.
  if (slot->file_number != text) {
    ++slot->n_files;
    slot->file_number = text;
  }
  ++slot->gaps[std::size_t(gap)];
  ++slot->joint_freqs[std::size_t(gap)];
  if (ps.keep_places) slot->wheres->Add(place);
}

// Token records read in place, field by field (in the map they need not be aligned).
struct TTokenRecView {
  const std::uint8_t* p = nullptr;
  std::uint32_t type(int i) const { return field<std::uint32_t>(i, 0); }
  std::int32_t next(int i) const { return field<std::int32_t>(i, 4); }
  std::int32_t text(int i) const { return field<std::int32_t>(i, 8); }
  template <class T>
  T field(int i, int at) const {
    T v;
    std::memcpy(&v, p + 16 * std::size_t(i) + at, sizeof v);
    return v;
  }
};

// Views count records from index, in the map or read into the window; True when all came.
static inline bool read_window(TTokenFileStream& f, TTokensFileRecArray& w, std::int64_t index, int count,
                               TTokenRecView& out) {
  if (f.Mapped()) {
    out.p = f.MappedBytes(index, count);
    return out.p != nullptr;
  }
  out.p = reinterpret_cast<const std::uint8_t*>(w.data());
  return f.ReadSeveralTextOrderRecs(int(index), count, w);
}

void TIndexHandler::pass_base_word(TIndexTypeRec& rec) {
  PassState& ps = *pass_;
  TTokenFileStream& f = *fTokenFileStream;
  TTokenIndexTree& tt = *TokenIndexTree;
  const int span = ps.span;
  ps.base_type = TypeRecWithoutTextMarker(rec.word_type_num);
  ps.base_freq = rec.freq;
  ps.touched.clear();

  TTokenRecView view;
  auto process = [&](std::int64_t place) -> std::int64_t {
    MyYieldProcess();
    if (ps.both_sides) {
      std::int64_t first = place - (span + 1);
      int count = span + 1;
      if (first < 0) {
        count += int(first);
        first = 0;
      }
      if (count > 0 && read_window(f, ps.window, first, count, view)) {
        for (int g = 1; g <= span && g <= count; ++g) {
          const int i = count - g;
          const std::uint32_t type = view.type(i);
          if (TypeRecFeatures(type) != 0 && ps.stops(type)) break;
          add_collocate(ps, HashNumber, TypeRecWithoutTextMarker(type), view.text(i), g, std::int32_t(place - g));
        }
      }
    }
    // The window is cut at the end of the token records (the last token ends its text, so
    // nothing is lost on the right), and the base word's chain goes on.
    const int want = int(std::min<std::int64_t>(span + 1, ps.token_count - place));
    if (want <= 0 || !read_window(f, ps.window, place, want, view)) return -1;
    std::int64_t next = view.next(0);
    for (int g = 1; g < want; ++g) {
      if (ps.stops(view.type(g - 1))) break;
      add_collocate(ps, HashNumber, TypeRecWithoutTextMarker(view.type(g)), view.text(g), g,
                    std::int32_t(place + g));
    }
    return next;
  };

  std::int64_t place = rec.first_token_place;
  if (place >= 0) place = process(place);
  for (std::int64_t step = 0; step < rec.freq; ++step) {
    if (place < 0 || global_panic_state != 0) break;
    if (rec.freq > 300 && step % 4096 == 0) {
      int p = int(step * 100 / rec.freq);
      if (p != tt.last_this_percent) {
        tt.last_this_percent = p;
        if (Progress.this_percent) Progress.this_percent(p);
      }
    }
    place = process(place);
  }
  if (Progress.this_percent) Progress.this_percent(0);

  // Deliver in ascending collocate type number, then recycle.
  std::sort(ps.touched.begin(), ps.touched.end());
  for (std::uint32_t type : ps.touched) {
    TIndexCollocatesPairedRec* r = ps.slots[type];
    r->joint_freq_over_span = std::accumulate(r->joint_freqs.begin(), r->joint_freqs.end(), 0);
    if (r->joint_freq_over_span >= ps.min_joint && OnIndexCollocatesIdentified)
      OnIndexCollocatesIdentified(this, ps.base_type, ps.base_freq, *r);
    ps.slots[type] = nullptr;
    ps.free_records.push_back(r);
  }
  ps.touched.clear();
}

void TTypeIndexTree::DoInOrderFirstFilter(anything_ptr& item) {
  TIndexHandler& h = *IndexPai;
  if (global_panic_state > 0) return;
  auto* r = static_cast<TIndexTypeRec*>(item->this_);
  if (!r) return;
  if (fUsing_stoplist && h.StopListFound && h.StopListFound(r->w, h.fMae->Unicode())) return;
  if (h.Progress.this_percent && counter > 0 && going % 1024 == 0)
    h.Progress.this_percent(int(std::lround(going * 100.0 / counter)));
  const bool omit_hash = h.IndexSettings.relation.omit_numbers != 0;
  if (omit_hash || h.process_selection != iptAll) {
    std::u16string text = h.WordText16(r->w);
    if (omit_hash && text.find(u'#') != std::u16string::npos) {
      h.HashNumber = TypeRecWithoutTextMarker(r->word_type_num);
      return;
    }
    if (h.process_selection != iptAll && !h.pass_->selection.count(UpperCaseW(text, h.fMae->LCID()))) return;
  }
  if (r->freq < h.IndexSettings.cluster.min_freq) return;
  if (fTotal_tokens > 0 && float(r->freq) * 100.0f / float(fTotal_tokens) > h.IndexSettings.cluster.max_freq_percent)
    return;
  anything node{r, nullptr, nullptr};
  h.TokenIndexTree->Add_One(node);
}

void TTokenIndexTree::DoInOrderMI(anything_ptr& item) {
  TIndexHandler& h = *IndexPai;
  if (global_panic_state > 0) return;
  auto* r = static_cast<TIndexTypeRec*>(item->this_);
  if (!r) return;
  double p = counter > 0 ? going * 100.0 / counter : 0.0;
  MyYieldProcess();
  if (global_keeping_log) AddToLogFile(h.WidestringFromPointer(r->w) + " " + std::to_string(r->freq), true);
  if (int(std::lround(p)) != last_overall_percent) {
    // The word shown changes with the percentage: a message per base word would cost the
    // reporter more than the word's own work.
    if (h.Progress.short_message) h.Progress.short_message(h.WidestringFromPointer(r->w));
    last_overall_percent = int(std::lround(p));
    if (h.Progress.running_words) h.Progress.running_words(fTotal_tokens);
    if (h.Progress.overall_percent) h.Progress.overall_percent(last_overall_percent);
  }
  if (fTotal_tokens > 0 &&
      float(r->freq) * 100.0f / float(fTotal_tokens) > h.IndexSettings.relation.max_base_freq_percent)
    return;
  h.pass_base_word(*r);
}

void TIndexHandler::ComputeMIAssociation(TOnSetOfIndexCollocateTokensHandler AOnIndexCollocsIdentified) {
  if (!fTokenFileStream || !fTypeFileStream) throw EIndexError(Format(ResStr("_VXFailedToReadX"), {TokenOrderFilename}));
  check_pass_settings();
  RelationshipsComputed = false;
  stoplist_MI_words_found = 0;
  HashNumber = -1;
  OnIndexCollocatesIdentified = std::move(AOnIndexCollocsIdentified);
  global_panic_state = 0;
  if (Progress.clear) Progress.clear();
  if (Progress.long_message) Progress.long_message(ResStr("_VXReadingIndex"));

  if (TypeIndexTree->TreeModified()) {
    fTypeFileStream->Owner = this;
    // The token tree may still hold the type records an earlier pass borrowed: it lets them
    // go (with the deleting action that pass left) before the type tree is read again.
    TokenIndexTree->Clear();
    if (!fTypeFileStream->ReadAllData(ifomReadOnly, TypeIndexTree.get(), TokenIndexTree.get())) return;
  }
  std::string step = Format(ResStr("_VXComputingX"), {ResStr("_VXRelationships")});
  if (Progress.long_message) Progress.long_message(step + " (" + SelectionName() + ")");
  if (global_keeping_log) AddToLogFile(step + " at " + step, true);

  fRelationshipsList->Clear();
  fMae->SetUnicode(IndexSettings.unicode != 0);
  TokenIndexTree->Clear();

  auto ps = std::make_unique<PassState>();
  ps->span = IndexSettings.relation.span;
  ps->both_sides = IndexSettings.relation.both_sides != 0;
  ps->stop_at = IndexSettings.relation.stop_at;
  ps->omit_self = IndexSettings.relation.omit_same_type != 0;
  ps->omit_hash = IndexSettings.relation.omit_numbers != 0;
  ps->keep_places = TokenIndexTree->MI_store_all_positions;
  ps->min_joint = IndexSettings.relation.min_joint_freq;
  ps->slots.assign(std::size_t(std::max(0, fTypeFileStream->fTypeEntries)), nullptr);
  ps->token_file_name = TokenOrderFilename;
  ps->token_count = fTokenFileStream->fTokenEntries;
  for (const auto& s : ItemsToProcess) ps->selection.insert(UpperCaseW(s, fMae->LCID()));
  pass_ = std::move(ps);

  struct MapGuard {
    TTokenFileStream& f;
    explicit MapGuard(TTokenFileStream& s) : f(s) {
      try {
        f.MapRecords();
      } catch (...) {
        f.UnmapRecords();  // the buffered reads serve
      }
    }
    ~MapGuard() { f.UnmapRecords(); }
  } map_guard(*fTokenFileStream);

  try {
    TTypeIndexTree* ty = TypeIndexTree.get();
    ty->Traverse([ty](anything_ptr& i) { ty->DoInOrderFirstFilter(i); });
    TTokenIndexTree* tt = TokenIndexTree.get();
    tt->ResetPercentages();
    tt->DoInOrderFunction() = [tt](anything_ptr& i) { tt->DoInOrderMI(i); };
    tt->DoDeletingFunction() = [](anything_ptr&) {};
    if (global_panic_state == 0) tt->Traverse();
  } catch (...) {
    pass_.reset();
    if (Progress.hide) Progress.hide();
    throw;
  }
  pass_.reset();
  if (fRelationshipsList->Count() > 0) {
    if (Progress.short_message) Progress.short_message(ResStr("_VXSort"));
    fRelationshipsList->SetThreeSorts(0, RelatSort_by_word1, RelatSort_by_MI_score, RelatSort_by_n_files);
    fRelationshipsList->DoASort(-1, 0, fRelationshipsList->Count() - 1);
    RelationshipsComputed = true;
  }
  if (Progress.hide) Progress.hide();
  if (fRelationshipsList->Count() > 0) fRelationshipsList->fStateWord |= 8;
}

}  // namespace vx

// The word-pair pass: for every base word, every collocate within the span of its
// occurrences, with joint frequencies per gap, texts and places, handed to a callback.
//
// The collocates of one base word are counted in a table indexed by type number (one row per
// type of the index, cleared for the next base word) and delivered in ascending type number at
// the end of the word, exactly as a collector tree keyed by type number delivers them; the
// table keeps the cost of an occurrence independent of how many collocates the word already
// has. The places and gaps met are kept in the order met and gathered by collocate at the end
// (a counting sort), so the work per token allocates nothing once the lists have grown.
//
// When the base words cover much of the corpus, the token file is read once, in order, into a
// compact form (the words, the places of each type, the runs of each text), and each base
// word's occurrences come from it; otherwise (a few chosen words), or for a word whose places
// are not the chain its type record and tokens give, the occurrences are walked along the
// chain of next-token links in the token file.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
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

// The collocate at one gap of one occurrence: counted in its type's row, its place kept.
// The settings are copied out of the pass state, so that the counting keeps them in registers.
struct TCollocateCounter {
  explicit TCollocateCounter(TIndexHandler::PassState& s, std::int64_t hash_number)
      : ps(s),
        rows(s.counts.data()),
        types(s.types),
        hash(hash_number),
        base(s.base_type),
        span(s.span),
        omit_self(s.omit_self),
        omit_hash(s.omit_hash) {}

  [[gnu::always_inline]] inline void add(std::uint32_t type, std::int32_t text, int gap, std::int32_t place,
                                         bool typed_hits) {
    if (gap > span) return;
    if (type >= types) file_lies(ps.token_file_name);
    if (omit_self && type == base) return;
    if (omit_hash && std::int64_t(type) == hash) return;
    std::int32_t* row = rows + std::size_t(type) * TIndexHandler::PassState::kRowSize;
    if (row[0]++ == 0) {
      ps.touched.push_back(type);
      ps.touched_bits[type >> 6] |= std::uint64_t(1) << (type & 63);
      row[1] = 1;
      row[2] = text;
    } else if (row[2] != text) {
      // A type met again in another text: merged as the collector tree merges an equal key.
      ++row[1];
      row[2] = text;
    }
    ps.hits.push_back(place);
    ps.hit_gaps.push_back(std::uint8_t(gap));
    if (typed_hits) ps.hit_types.push_back(type);
  }

  TIndexHandler::PassState& ps;
  std::int32_t* const rows;
  const std::size_t types;
  const std::int64_t hash;
  const std::uint32_t base;
  const int span;
  const bool omit_self, omit_hash;
};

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

void TIndexHandler::compact_token_file() {
  PassState& ps = *pass_;
  TTokenFileStream& f = *fTokenFileStream;
  const std::int64_t n = ps.token_count;
  if (n < 0 || n > std::int64_t(INT32_MAX)) file_lies(ps.token_file_name);
  ps.words.resize(std::size_t(n));
  ps.run_start.clear();
  ps.run_text.clear();
  ps.chain_differs.assign(ps.types, 0);
  // By type: the next-token link of the type's latest token so far, or "none met yet".
  constexpr std::int32_t kUnseen = INT32_MIN;
  std::vector<std::int32_t> link(ps.types, kUnseen);
  std::vector<std::uint32_t> freq(ps.types + 1, 0);
  constexpr std::int64_t kChunk = 1 << 16;
  std::vector<TTokensFileRec> buf(std::size_t(std::min(kChunk, std::max<std::int64_t>(n, 1))));
  std::int32_t text = 0;
  for (std::int64_t at = 0; at < n; at += kChunk) {
    MyYieldProcess();
    if (global_panic_state > 0) return;
    const std::size_t count = std::size_t(std::min(kChunk, n - at));
    f.SetPosition(TokenRecordOffset(at));
    if (f.Read(buf.data(), count * sizeof(TTokensFileRec)) != count * sizeof(TTokensFileRec))
      file_lies(ps.token_file_name);
    for (std::size_t k = 0; k < count; ++k) {
      const TTokensFileRec& r = buf[k];
      const std::int64_t i = at + std::int64_t(k);
      const std::uint32_t t = TypeRecWithoutTextMarker(r.word_type_number);
      if (t >= ps.types) file_lies(ps.token_file_name);
      ps.words[std::size_t(i)] = r.word_type_number;
      ++freq[t];
      if (link[t] != kUnseen && link[t] != i) ps.chain_differs[t] = 1;
      link[t] = r.next_known_token;
      if (i == 0 || r.file_number != text) {
        text = r.file_number;
        ps.run_start.push_back(i);
        ps.run_text.push_back(text);
      }
    }
  }
  ps.run_start.push_back(n);
  for (std::size_t t = 0; t < ps.types; ++t)
    if (link[t] != kUnseen && link[t] != -1) ps.chain_differs[t] = 1;
  link = {};
  // The places of each type in corpus order.
  ps.type_start.assign(ps.types + 1, 0);
  for (std::size_t t = 0; t < ps.types; ++t) ps.type_start[t + 1] = ps.type_start[t] + freq[t];
  std::vector<std::uint32_t>& next_slot = freq;
  std::copy(ps.type_start.begin(), ps.type_start.end() - 1, next_slot.begin());
  ps.places.resize(std::size_t(n));
  for (std::int64_t i = 0; i < n; ++i)
    ps.places[next_slot[TypeRecWithoutTextMarker(ps.words[std::size_t(i)])]++] = std::int32_t(i);
  ps.compact = true;
}

// The occurrences of one base word from the compact token file, in corpus order.
void TIndexHandler::walk_compact(std::uint32_t type) {
  PassState& ps = *pass_;
  const std::uint32_t* w = ps.words.data();
  const std::int32_t* at = ps.places.data() + ps.type_start[type];
  const std::int64_t count = std::int64_t(ps.type_start[type + 1]) - ps.type_start[type];
  const std::int64_t n = ps.token_count;
  const std::int64_t* rs = ps.run_start.data();
  const std::int32_t* rt = ps.run_text.data();
  const std::int64_t runs = std::int64_t(ps.run_text.size());
  const int span = ps.span;
  TTokenIndexTree& tt = *TokenIndexTree;
  TCollocateCounter counter(ps, HashNumber);
  std::int64_t r = 0;  // the run of the occurrence
  // The text of token q, near run r.
  auto text_at = [&](std::int64_t q) -> std::int32_t {
    std::int64_t k = r;
    while (q < rs[k]) --k;
    while (q >= rs[k + 1]) ++k;
    return rt[k];
  };
  constexpr std::int64_t kAhead = 16;
  for (std::int64_t k = 0; k < count; ++k) {
    if ((k & 63) == 0) {
      MyYieldProcess();
      if (global_panic_state != 0) break;
      if (ps.base_freq > 300 && k % 4096 == 0) {
        int p = int(k * 100 / ps.base_freq);
        if (p != tt.last_this_percent) {
          tt.last_this_percent = p;
          if (Progress.this_percent) Progress.this_percent(p);
        }
      }
    }
    if (k + kAhead < count) {
      const std::int64_t ahead = at[k + kAhead];
      __builtin_prefetch(w + std::max<std::int64_t>(0, ahead - span));
      __builtin_prefetch(w + std::min<std::int64_t>(n - 1, ahead + span));
    }
    const std::int64_t place = at[k];
    if (place < rs[r] || place >= rs[r + 1])
      r = std::int64_t(std::upper_bound(rs, rs + runs, place) - rs) - 1;
    const bool one_text = place - span >= rs[r] && place + span < rs[r + 1];
    const std::int32_t own_text = rt[r];
    if (ps.both_sides) {
      for (int g = 1; g <= span && place - g >= 0; ++g) {
        const std::uint32_t word = w[place - g];
        if (ps.stops(word)) break;
        counter.add(TypeRecWithoutTextMarker(word), one_text ? own_text : text_at(place - g), g,
                    std::int32_t(place - g), false);
      }
    }
    for (int g = 1; g <= span && place + g < n; ++g) {
      if (ps.stops(w[place + g - 1])) break;
      counter.add(TypeRecWithoutTextMarker(w[place + g]), one_text ? own_text : text_at(place + g), g,
                  std::int32_t(place + g), false);
    }
  }
}

// The occurrences of one base word along its chain of next-token links in the token file.
void TIndexHandler::walk_chain(TIndexTypeRec& rec) {
  PassState& ps = *pass_;
  TTokenFileStream& f = *fTokenFileStream;
  TTokenIndexTree& tt = *TokenIndexTree;
  const int span = ps.span;
  TCollocateCounter counter(ps, HashNumber);
  if (!f.Mapped()) {
    try {
      f.MapRecords();
    } catch (...) {
      f.UnmapRecords();  // the buffered reads serve
    }
  }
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
          if (ps.stops(type)) break;
          counter.add(TypeRecWithoutTextMarker(type), view.text(i), g, std::int32_t(place - g), true);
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
      counter.add(TypeRecWithoutTextMarker(view.type(g)), view.text(g), g, std::int32_t(place + g), true);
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
}

void TIndexHandler::pass_base_word(TIndexTypeRec& rec) {
  PassState& ps = *pass_;
  ps.base_type = TypeRecWithoutTextMarker(rec.word_type_num);
  ps.base_freq = rec.freq;
  ps.touched.clear();
  ps.hits.clear();
  ps.hit_gaps.clear();
  {
    // Room for the most hits the word can have, taken at once: grown by doubling, the lists of
    // the most frequent word would hold up to twice what it needs.
    const std::int64_t most = std::int64_t(std::max(0, rec.freq)) * (ps.both_sides ? 2 : 1) * ps.span;
    if (most > std::int64_t(ps.hits.capacity()) && most <= ps.token_count * 2 * std::int64_t(ps.span)) {
      ps.hits.reserve(std::size_t(most));
      ps.hit_gaps.reserve(std::size_t(most));
    }
  }
  ps.hit_types.clear();
  const std::uint32_t t = ps.base_type;
  // The compact places serve when they are the chain the record and its tokens give.
  const bool compact = ps.compact && t < ps.types && !ps.chain_differs[t] &&
                       std::int64_t(ps.type_start[t + 1] - ps.type_start[t]) == std::int64_t(rec.freq) &&
                       (rec.freq == 0 ? rec.first_token_place < 0
                                      : rec.first_token_place == ps.places[ps.type_start[t]]);
  if (compact)
    walk_compact(t);
  else
    walk_chain(rec);
  if (Progress.this_percent) Progress.this_percent(0);
  deliver_collocates();
}

// The collocates of the base word in ascending type number, each with its places in the
// order met; every row is cleared for the next base word.
void TIndexHandler::deliver_collocates() {
  PassState& ps = *pass_;
  std::vector<std::uint32_t>& touched = ps.touched;
  constexpr std::size_t stride = PassState::kRowSize;
  // Ascending type order: sorted when few, read from the bit set when sorting would cost more.
  const std::size_t m = touched.size();
  if (m > 64 && m * std::size_t(std::bit_width(m)) * 2 > ps.types / 64) {
    std::size_t k = 0;
    for (std::size_t i = 0; i < ps.touched_bits.size(); ++i) {
      std::uint64_t bits = ps.touched_bits[i];
      ps.touched_bits[i] = 0;
      while (bits) {
        touched[k++] = std::uint32_t(i * 64 + std::size_t(std::countr_zero(bits)));
        bits &= bits - 1;
      }
    }
  } else {
    std::sort(touched.begin(), touched.end());
    for (std::uint32_t type : touched) ps.touched_bits[type >> 6] = 0;
  }
  // The hits of the collocates that will be delivered, gathered by collocate in the order met
  // (the others' are passed over).
  constexpr std::uint32_t kPassedOver = UINT32_MAX;
  const bool delivering = bool(OnIndexCollocatesIdentified);
  std::uint32_t at = 0;
  for (std::uint32_t type : touched) {
    const std::int32_t count = ps.counts[type * stride];
    if (delivering && count >= ps.min_joint) {
      ps.fill[type] = at;
      at += std::uint32_t(count);
    } else {
      ps.fill[type] = kPassedOver;
    }
  }
  const std::size_t n_hits = ps.hits.size();
  if (ps.sorted_gaps.size() < at) ps.sorted_gaps.resize(at);
  if (ps.keep_places && ps.sorted_places.size() < at) ps.sorted_places.resize(at);
  const bool typed = !ps.hit_types.empty();
  const std::int32_t* hit = ps.hits.data();
  const std::uint8_t* hit_gap = ps.hit_gaps.data();
  std::uint8_t* gaps_out = ps.sorted_gaps.data();
  std::int32_t* places_out = ps.sorted_places.data();
  for (std::size_t i = 0; i < n_hits; ++i) {
    const std::int32_t place = hit[i];
    const std::uint32_t type = typed ? ps.hit_types[i] : TypeRecWithoutTextMarker(ps.words[std::size_t(place)]);
    const std::uint32_t k = ps.fill[type];
    if (k == kPassedOver) continue;
    ps.fill[type] = k + 1;
    gaps_out[k] = hit_gap[i];
    if (ps.keep_places) places_out[k] = place;
  }
  TIndexCollocatesPairedRec& r = ps.out;
  const int span = ps.span;
  for (std::uint32_t type : touched) {
    std::int32_t* row = ps.counts.data() + type * stride;
    const std::int32_t count = row[0];
    r.word_type_number = type;
    r.n_files = row[1];
    r.file_number = row[2];
    r.joint_freq_over_span = count;
    row[0] = row[1] = row[2] = 0;
    if (ps.fill[type] == kPassedOver) continue;
    const std::uint32_t end = ps.fill[type], begin = end - std::uint32_t(count);
    std::fill(r.joint_freqs.begin(), r.joint_freqs.end(), 0);
    for (std::uint32_t k = begin; k < end; ++k) ++r.joint_freqs[gaps_out[k]];
    for (int g = 0; g <= span; ++g) r.gaps[std::size_t(g)] = r.joint_freqs[std::size_t(g)];
    if (ps.keep_places) r.wheres->Values().assign(places_out + begin, places_out + end);
    OnIndexCollocatesIdentified(this, ps.base_type, ps.base_freq, r);
  }
  touched.clear();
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
  h.pass_->base_words.push_back(r);
  h.pass_->base_occurrences += std::max(0, r->freq);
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
  ps->types = std::size_t(std::max(0, fTypeFileStream->fTypeEntries));
  ps->stop_features = PassState::stop_features_for(ps->stop_at);
  ps->counts.assign(ps->types * std::size_t(PassState::kRowSize), 0);
  ps->touched_bits.assign((ps->types + 63) / 64, 0);
  ps->fill.assign(ps->types, 0);
  if (ps->keep_places) ps->out.wheres = std::make_unique<T1LongintList>();
  ps->out.joint_freqs.assign(std::size_t(ps->span) + 1, 0);
  ps->out.gaps.assign(std::size_t(ps->span) + 1, 0);
  ps->token_file_name = TokenOrderFilename;
  ps->token_count = fTokenFileStream->fTokenEntries;
  for (const auto& s : ItemsToProcess) ps->selection.insert(UpperCaseW(s, fMae->LCID()));
  pass_ = std::move(ps);

  // A map of the token file, made when a base word walks its chain, goes with the pass.
  struct MapGuard {
    TTokenFileStream& f;
    ~MapGuard() { f.UnmapRecords(); }
  } map_guard{*fTokenFileStream};

  try {
    TTypeIndexTree* ty = TypeIndexTree.get();
    ty->Traverse([ty](anything_ptr& i) { ty->DoInOrderFirstFilter(i); });
    // The base words into the token tree, in its order (equal words keep the order met).
    {
      std::vector<void*>& words = pass_->base_words;
      if (fMae->Unicode()) {
        // The tree compares the words as CompareWordsW does: sorted through collation keys.
        std::vector<const char16_t*> texts(words.size());
        for (std::size_t i = 0; i < words.size(); ++i)
          texts[i] = static_cast<const char16_t*>(static_cast<TIndexTypeRec*>(words[i])->w);
        std::vector<void*> sorted(words.size());
        const std::vector<std::size_t> order = WordOrderW(TokenIndexTree->fLCID, texts);
        for (std::size_t i = 0; i < order.size(); ++i) sorted[i] = words[order[i]];
        words.swap(sorted);
      } else {
        const TCompare2FunctOfObject& compare = TokenIndexTree->CompareFunctionOfObject();
        std::stable_sort(words.begin(), words.end(), [&](void* a, void* b) { return compare(a, b) < 0; });
      }
      TokenIndexTree->AddAscending(words);
      words = {};
    }
    // When the base words cover much of the corpus, the token file is read once, in order,
    // into a compact form; a few words walk their chains instead.
    if (global_panic_state == 0 && pass_->base_occurrences > 0 && pass_->base_occurrences * 8 >= pass_->token_count)
      compact_token_file();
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

// The word-pair pass: for every base word, every collocate within the span of its
// occurrences, with joint frequencies per gap, texts and places, handed to a callback.
//
// The collocates of one base word are counted in a table indexed by type number (one row per
// type of the index, cleared for the next base word) and delivered in ascending type number at
// the end of the word, exactly as a collector tree keyed by type number delivers them; the
// table keeps the cost of an occurrence independent of how many collocates the word already
// has. From the compact token file (below) the occurrences are walked twice: the first walk
// counts, the second puts each delivered collocate's places and gaps straight into its stretch
// of the word's block, in the order met (a counting sort without a list of the hits). Walking
// a chain, the places and gaps met are kept in the order met and gathered by collocate at the
// end. Either way the work per token allocates nothing once the lists have grown.
//
// When the base words cover much of the corpus, the token file is read once, in order, into a
// compact form (the words, the places of each type, the runs of each text), and each base
// word's occurrences come from it; otherwise (a few chosen words), or for a word whose places
// are not the chain its type record and tokens give, the occurrences are walked along the
// chain of next-token links in the token file.
#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <unordered_set>

#include "framework/vx_base_holder.h"
#include "index/relationships_list.h"
#include "index/vocabroll_indexer.h"
#include "index/vocabroll_indexer_pass_state.h"
#include "platform/vx_lists.h"
#include "platform/vx_locale_compare.h"
#include "platform/vx_log.h"
#include "platform/vx_parts.h"
#include "platform/vx_strings.h"

namespace vx {

namespace {

[[noreturn]] void file_lies(const std::string& name) { throw EIndexError(Format(ResStr("_VXFailedToReadX"), {name})); }

}  // namespace

void TIndexHandler::check_pass_settings() const {
  int span = IndexSettings.relation.span;
  if (span < 1 || span > kMaxSpan)
    throw EIndexError(Format(ResStr("_VXSpanOutOfRange"), {span, kMaxSpan, TokenOrderFilename}));
}

// The collocate at one gap of one occurrence: counted in its type's row, its place kept.
// The settings are copied out of the pass state, so that the counting keeps them in registers.
struct TCollocateCounter {
  // keep_hits: the places and gaps met are kept in the order met (and their types with
  // typed_hits), for gather_collocates; without, only the rows count.
  TCollocateCounter(const TIndexHandler::PassState& s, TPairCountScratch& scratch, std::uint32_t base_type,
                    std::int64_t hash_number, bool keep_hits_met)
      : ps(s),
        c(scratch),
        rows(scratch.rows.data()),
        types(s.types),
        hash(hash_number),
        base(base_type),
        span(s.span),
        omit_self(s.omit_self),
        omit_hash(s.omit_hash),
        keep_hits(keep_hits_met) {}

  [[gnu::always_inline]] inline void add(std::uint32_t type, std::int32_t text, int gap, std::int32_t place,
                                         bool typed_hits) {
    if (gap > span) return;
    if (type >= types) file_lies(ps.token_file_name);
    if (omit_self && type == base) return;
    if (omit_hash && std::int64_t(type) == hash) return;
    TPairCountScratch::Row& row = rows[type];
    ++c.counted;
    if (row.count++ == 0) {
      c.touched.push_back(type);
      c.touched_bits[type >> 6] |= std::uint64_t(1) << (type & 63);
      row.texts = 1;
      row.latest_text = text;
    } else if (row.latest_text != text) {
      // A type met again in another text: merged as the collector tree merges an equal key.
      ++row.texts;
      row.latest_text = text;
    }
    if (!keep_hits) return;
    c.hits.push_back(place);
    c.hit_gaps.push_back(std::uint8_t(gap));
    if (typed_hits) c.hit_types.push_back(type);
  }
  // Whether a collocate of this type is one the rows count (the others are left out).
  [[gnu::always_inline]] inline bool counted(std::uint32_t type) const {
    return !(omit_self && type == base) && !(omit_hash && std::int64_t(type) == hash);
  }

  const TIndexHandler::PassState& ps;
  TPairCountScratch& c;
  TPairCountScratch::Row* const rows;
  const std::size_t types;
  const std::int64_t hash;
  const std::uint32_t base;
  const int span;
  const bool omit_self, omit_hash, keep_hits;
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
  std::vector<std::int32_t>().swap(link);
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

namespace {

// The run of the compact token file that holds place, for a place at or after the start of run
// r + 1: sought forward from r in doubling steps, since the occurrences of a word come in
// corpus order, most of them a few runs apart.
std::int64_t run_from(const std::int64_t* rs, std::int64_t runs, std::int64_t r, std::int64_t place) {
  std::int64_t lo = r + 1, step = 1;  // rs[lo] <= place
  while (lo + step < runs && rs[lo + step] <= place) {
    lo += step;
    step *= 2;
  }
  const std::int64_t hi = std::min(lo + step, runs);  // rs[hi] > place, or the last run
  return std::int64_t(std::upper_bound(rs + lo, rs + hi, place) - rs) - 1;
}

// The occurrences of one base word from the compact token file, in corpus order, up to `limit`
// of them: visit(type, text, gap, place) for every collocate met (its text only with_texts,
// else 0), the left side first. tick(k) is called before every 64th occurrence k and answers
// false to stop. Answers the number of occurrences walked.
//
// The visits are bound by memory: the words around an occurrence are fetched 16 occurrences
// ahead, and near(type) is called for every type within the span of the occurrence 8 ahead
// (its words fetched by then), so that the visitor can fetch the row it will touch for it.
template <typename Tick, typename Near, typename Visit>
std::int64_t walk_compact_occurrences(const TIndexHandler::PassState& ps, std::uint32_t type, std::int64_t limit,
                                      bool with_texts, Tick&& tick, Near&& near, Visit&& visit) {
  const std::uint32_t* w = ps.words.data();
  const std::int32_t* at = ps.places.data() + ps.type_start[type];
  const std::int64_t count = std::min<std::int64_t>(limit, std::int64_t(ps.type_start[type + 1]) - ps.type_start[type]);
  const std::int64_t n = ps.token_count;
  const std::int64_t* rs = ps.run_start.data();
  const std::int32_t* rt = ps.run_text.data();
  const std::int64_t runs = std::int64_t(ps.run_text.size());
  const int span = ps.span;
  std::int64_t r = 0;  // the run of the occurrence
  // The text of token q, near run r.
  auto text_at = [&](std::int64_t q) -> std::int32_t {
    std::int64_t k = r;
    while (q < rs[k]) --k;
    while (q >= rs[k + 1]) ++k;
    return rt[k];
  };
  constexpr std::int64_t kAhead = 16, kNear = 8;
  std::int64_t k = 0;
  for (; k < count; ++k) {
    if ((k & 63) == 0 && !tick(k)) break;
    if (k + kAhead < count) {
      const std::int64_t ahead = at[k + kAhead];
      __builtin_prefetch(w + std::max<std::int64_t>(0, ahead - span));
      __builtin_prefetch(w + std::min<std::int64_t>(n - 1, ahead + span));
    }
    if (k + kNear < count) {
      const std::int64_t p = at[k + kNear];
      const std::int64_t from = ps.both_sides ? std::max<std::int64_t>(0, p - span) : p + 1;
      const std::int64_t to = std::min<std::int64_t>(n - 1, p + span);
      for (std::int64_t q = from; q <= to; ++q) near(TypeRecWithoutTextMarker(w[q]));
    }
    const std::int64_t place = at[k];
    std::int32_t own_text = 0;
    bool one_text = true;
    if (with_texts) {
      if (place >= rs[r + 1]) r = run_from(rs, runs, r, place);
      else if (place < rs[r]) r = std::int64_t(std::upper_bound(rs, rs + runs, place) - rs) - 1;
      one_text = place - span >= rs[r] && place + span < rs[r + 1];
      own_text = rt[r];
    }
    if (ps.both_sides) {
      for (int g = 1; g <= span && place - g >= 0; ++g) {
        const std::uint32_t word = w[place - g];
        if (ps.stops(word)) break;
        visit(TypeRecWithoutTextMarker(word), one_text ? own_text : text_at(place - g), g, std::int32_t(place - g));
      }
    }
    for (int g = 1; g <= span && place + g < n; ++g) {
      if (ps.stops(w[place + g - 1])) break;
      visit(TypeRecWithoutTextMarker(w[place + g]), one_text ? own_text : text_at(place + g), g,
            std::int32_t(place + g));
    }
  }
  return k;
}

// Counts the collocates of one base word from the compact token file into the rows (the
// first of the two walks over its occurrences; see gather_compact). Answers the occurrences
// walked.
template <typename Tick>
std::int64_t count_compact(const TIndexHandler::PassState& ps, TPairCountScratch& c, std::uint32_t type,
                           std::int64_t hash, Tick&& tick) {
  TCollocateCounter counter(ps, c, type, hash, false);
  const TPairCountScratch::Row* rows = c.rows.data();
  const std::size_t types = ps.types;
  return walk_compact_occurrences(
      ps, type, INT64_MAX, true, tick, [ rows, types ](std::uint32_t t) __attribute__((always_inline)) {
        if (t < types) __builtin_prefetch(rows + t, 1);
      },
      [&](std::uint32_t t, std::int32_t text, int g, std::int32_t place)
          __attribute__((always_inline)) { counter.add(t, text, g, place, false); });
}

// The most hits a word of freq occurrences can have.
std::int64_t most_hits(const TIndexHandler::PassState& ps, std::int32_t freq) {
  return std::int64_t(std::max(0, freq)) * (ps.both_sides ? 2 : 1) * ps.span;
}

// Room for the most hits the word can have, taken at once: grown by doubling, the lists of the
// most frequent word would hold up to twice what it needs.
void reserve_hits(const TIndexHandler::PassState& ps, TPairCountScratch& c, std::int32_t freq) {
  c.touched.clear();
  c.counted = 0;
  c.hits.clear();
  c.hit_gaps.clear();
  c.hit_types.clear();
  const std::int64_t most = most_hits(ps, freq);
  if (most > std::int64_t(c.hits.capacity()) && most <= ps.token_count * 2 * std::int64_t(ps.span)) {
    c.hits.reserve(std::size_t(most));
    c.hit_gaps.reserve(std::size_t(most));
  }
}

// Clears whatever a word's counting left in the scratch (after it failed part way).
void clear_scratch(TPairCountScratch& c) {
  for (std::uint32_t type : c.touched) {
    c.rows[type] = TPairCountScratch::Row{};
    c.touched_bits[type >> 6] = 0;
  }
  c.touched.clear();
  c.counted = 0;
  c.hits.clear();
  c.hit_gaps.clear();
  c.hit_types.clear();
}

// Where the block of one base word's collocates lies in its vector, and how many hits its
// pairs place.
struct TBlockPlan {
  std::size_t start = 0;        // the block's first number
  std::size_t places_from = 0;  // where the places begin
  std::uint32_t hits = 0;       // of the pairs delivered
  std::size_t pairs = 0;
};

constexpr std::uint32_t kPassedOver = UINT32_MAX;
// The rows of the types touched are visited in type order, scattered over the table: each is
// fetched this many types ahead.
constexpr std::size_t kRowsAhead = 8;

// The first step of gathering a base word's collocates into a block at the end of out (in
// ascending type number, each with its places in the order met; see pair_block): the types
// touched in ascending order, and where the hits of each delivered collocate go (its row's
// fill; those below the minimum joint frequency, or all when nothing is delivered, are passed
// over). The block is sized and its length and pair count written.
TBlockPlan plan_block(const TIndexHandler::PassState& ps, TPairCountScratch& c, bool delivering, TPairBlocks& out) {
  std::vector<std::uint32_t>& touched = c.touched;
  // Ascending type order: sorted when few, read from the bit set when sorting would cost more.
  const std::size_t m = touched.size();
  if (m > 64 && m * std::size_t(std::bit_width(m)) * 2 > ps.types / 64) {
    std::size_t k = 0;
    for (std::size_t i = 0; i < c.touched_bits.size(); ++i) {
      std::uint64_t bits = c.touched_bits[i];
      c.touched_bits[i] = 0;
      while (bits) {
        touched[k++] = std::uint32_t(i * 64 + std::size_t(std::countr_zero(bits)));
        bits &= bits - 1;
      }
    }
  } else {
    std::sort(touched.begin(), touched.end());
    for (std::uint32_t type : touched) c.touched_bits[type >> 6] = 0;
  }
  TBlockPlan plan;
  for (std::size_t i = 0; i < m; ++i) {
    if (i + kRowsAhead < m) __builtin_prefetch(&c.rows[touched[i + kRowsAhead]], 1);
    TPairCountScratch::Row& row = c.rows[touched[i]];
    if (delivering && row.count >= ps.min_joint) {
      row.fill = plan.hits;
      plan.hits += std::uint32_t(row.count);
      ++plan.pairs;
    } else {
      row.fill = kPassedOver;
    }
  }
  plan.start = out.size();
  plan.places_from = plan.start + 2 + plan.pairs * pair_block::HeadSize(ps.head_gaps);
  const std::size_t end = plan.places_from + (ps.keep_places ? std::size_t(plan.hits) : 0);
  out.resize(end);
  out[plan.start] = std::int32_t(end - plan.start);
  out[plan.start + 1] = std::int32_t(plan.pairs);
  if (ps.head_gaps > 0 && c.sorted_gaps.size() < plan.hits) c.sorted_gaps.resize(plan.hits);
  return plan;
}

// The second step, for hits kept in the order met: each delivered one's gap, and place when
// places are kept, into its collocate's stretch.
void place_kept_hits(const TIndexHandler::PassState& ps, TPairCountScratch& c, const TBlockPlan& plan,
                     TPairBlocks& out) {
  const std::size_t n_hits = c.hits.size();
  const bool typed = !c.hit_types.empty();
  const bool keep_places = ps.keep_places, with_gaps = ps.head_gaps > 0;
  const std::int32_t* hit = c.hits.data();
  const std::uint8_t* hit_gap = c.hit_gaps.data();
  std::uint8_t* gaps_out = c.sorted_gaps.data();
  std::int32_t* places_out = out.data() + plan.places_from;
  for (std::size_t i = 0; i < n_hits; ++i) {
    const std::int32_t place = hit[i];
    const std::uint32_t type = typed ? c.hit_types[i] : TypeRecWithoutTextMarker(ps.words[std::size_t(place)]);
    const std::uint32_t k = c.rows[type].fill;
    if (k == kPassedOver) continue;
    c.rows[type].fill = k + 1;
    if (with_gaps) gaps_out[k] = hit_gap[i];
    if (keep_places) places_out[k] = place;
  }
}

// The last step: every delivered pair's head (with its joint frequency at each gap, when the
// heads keep them), its places in order when they are delivered as views; every row cleared
// for the next word.
void finish_block(const TIndexHandler::PassState& ps, TPairCountScratch& c, const TBlockPlan& plan, TPairBlocks& out) {
  const int gaps = ps.head_gaps;
  const std::size_t head = pair_block::HeadSize(gaps);
  const std::uint8_t* gaps_out = c.sorted_gaps.data();
  std::int32_t* places_out = out.data() + plan.places_from;
  std::int32_t* h = out.data() + plan.start + 2;
  const std::vector<std::uint32_t>& touched = c.touched;
  const std::int32_t* freqs = ps.collocate_freqs.data();
  const std::size_t known_freqs = ps.collocate_freqs.size();
  for (std::size_t i = 0; i < touched.size(); ++i) {
    if (i + kRowsAhead < touched.size()) {
      const std::uint32_t ahead = touched[i + kRowsAhead];
      __builtin_prefetch(&c.rows[ahead], 1);
      if (ahead < known_freqs) __builtin_prefetch(freqs + ahead);
    }
    const std::uint32_t type = touched[i];
    TPairCountScratch::Row& row = c.rows[type];
    const std::int32_t count = row.count;
    const std::int32_t n_files = row.texts, file_number = row.latest_text;
    const std::uint32_t e = row.fill;
    row = TPairCountScratch::Row{};
    if (e == kPassedOver) continue;
    h[kHeadCollocate] = std::int32_t(type);
    h[kHeadTexts] = n_files;
    h[kHeadLatestText] = file_number;
    h[kHeadJoint] = count;
    h[kHeadCollocateFreq] = type < known_freqs ? freqs[type] : -1;
    const std::uint32_t b = e - std::uint32_t(count);
    if (gaps > 0) {
      std::int32_t* joint = h + kHeadGaps - 1;  // joint[g] for gaps 1 .. span
      std::fill(joint + 1, joint + 1 + gaps, 0);
      for (std::uint32_t k = b; k < e; ++k) ++joint[gaps_out[k]];
    }
    if (ps.sorted_views && count > 1) SortNearlySorted(places_out + b, places_out + e);  // met nearly in order
    h += head;
  }
  c.touched.clear();
  c.counted = 0;
  c.hits.clear();
  c.hit_gaps.clear();
  c.hit_types.clear();
}

// The collocates counted for one base word with their hits kept (walk_chain), gathered into a
// block at the end of out. The block starts with its own length.
void gather_collocates(const TIndexHandler::PassState& ps, TPairCountScratch& c, bool delivering, TPairBlocks& out) {
  const TBlockPlan plan = plan_block(ps, c, delivering, out);
  place_kept_hits(ps, c, plan, out);
  finish_block(ps, c, plan, out);
}

// The collocates of one base word counted by count_compact over `walked` occurrences, gathered
// into a block at the end of out: the same occurrences are walked again, and each delivered
// hit goes straight to its collocate's stretch, in the order met (so nothing is kept per hit
// between the two walks). With yield, the shared yield is called every 64th occurrence.
void gather_compact(const TIndexHandler::PassState& ps, TPairCountScratch& c, std::uint32_t type, std::int64_t hash,
                    bool delivering, std::int64_t walked, bool yield, TPairBlocks& out) {
  const TBlockPlan plan = plan_block(ps, c, delivering, out);
  if (plan.hits > 0) {
    const TCollocateCounter filter(ps, c, type, hash, false);
    const bool keep_places = ps.keep_places, with_gaps = ps.head_gaps > 0;
    TPairCountScratch::Row* rows = c.rows.data();
    std::uint8_t* gaps_out = c.sorted_gaps.data();
    std::int32_t* places_out = out.data() + plan.places_from;
    auto tick = [yield](std::int64_t) {
      if (yield) MyYieldProcess();
      return true;
    };
    const std::size_t types = ps.types;
    walk_compact_occurrences(
        ps, type, walked, false, tick, [ rows, types ](std::uint32_t t) __attribute__((always_inline)) {
          if (t < types) __builtin_prefetch(rows + t, 1);
        },
        [&](std::uint32_t t, std::int32_t, int g, std::int32_t place) __attribute__((always_inline)) {
          if (!filter.counted(t)) return;
          const std::uint32_t k = rows[t].fill;
          if (k == kPassedOver) return;
          rows[t].fill = k + 1;
          if (with_gaps) gaps_out[k] = std::uint8_t(g);
          if (keep_places) places_out[k] = place;
        });
  }
  finish_block(ps, c, plan, out);
}

}  // namespace

// The words the pass visits, counted ahead of their delivery on worker threads.
//
// The base words are known, in the order the token tree delivers them, before the walk starts.
// Runs of consecutive words are cut into chunks of about chunk_hits hits, the jobs of a
// TReadyAhead (costing their hits, within budget_hits and `ahead` chunks of the delivery; see
// TPairPassSharing): a worker thread counts a chunk's words in a scratch of its own and keeps
// their blocks, and the GUI thread delivers the blocks in order, counting a chunk nobody has
// taken itself. A word with very many occurrences is a chunk of its own; a word that walks its
// chain is counted by the GUI thread when it comes, as without threads, and the worker threads
// go on meanwhile. They only read the compact token file and the settings, and never yield.
struct TPairPipeline {
  static constexpr std::size_t kChunkWords = 1024;
  static constexpr std::size_t kNone = SIZE_MAX;

  struct Word {
    TIndexTypeRec* rec;
    std::size_t chunk;  // kNone: counted by the GUI thread when it comes
  };
  struct Chunk {
    std::size_t first = 0, end = 0;  // its words
    std::int64_t hits = 0;           // the most hits they can have
    bool big = false;                // one word of more than big_word_hits
    bool complete = false;           // every word counted, or counted up to failed_at
    std::size_t failed_at = kNone;
    std::exception_ptr error;
    // Its words' blocks in order, in pieces of room taken as they fill (never moved).
    std::vector<TPairBlocks> blocks;
  };

  const TIndexHandler::PassState& ps;
  const TPairPassSharing sharing = PairPassSharing;
  std::int64_t hash = -1;
  bool delivering = false;
  std::vector<Word> words;
  std::vector<Chunk> chunks;
  std::int64_t biggest = 0;  // the hits of the largest word of more than big_word_hits
  std::size_t helpers = 0;
  std::unique_ptr<TReadyAhead> ready;  // made when the chunks are known

  // The GUI thread's side.
  std::size_t cursor = 0;       // the next word delivered
  std::size_t reading = kNone;  // the chunk being delivered, and where in its blocks
  std::size_t read_piece = 0, read_at = 0;
  bool broken = false;

  explicit TPairPipeline(const TIndexHandler::PassState& s) : ps(s) {}

  // The jobs, once the chunks are planned: the worker threads stay 16 chunks each (and the
  // budget of hits) ahead of the delivery; the budget bounds them first when chunks are large.
  // It has room for the largest word besides, so that a word of very many occurrences is
  // counted ahead too, and the GUI thread only delivers.
  void Start() {
    std::vector<std::size_t> costs(chunks.size());
    for (std::size_t c = 0; c < chunks.size(); ++c) costs[c] = std::size_t(chunks[c].hits);
    const std::int64_t budget = std::max<std::int64_t>(0, sharing.budget_hits) + biggest;
    ready = std::make_unique<TReadyAhead>(chunks.size(), 16 * helpers + 2, std::size_t(budget), std::move(costs));
  }

  // Counts the words of chunk c into its blocks; tick as for count_compact.
  template <typename Tick>
  void count_chunk(Chunk& ch, TPairCountScratch& c, Tick&& tick) {
    std::size_t i = ch.first;
    try {
      for (; i < ch.end; ++i) {
        const TIndexTypeRec& rec = *words[i].rec;
        const std::uint32_t type = TypeRecWithoutTextMarker(rec.word_type_num);
        bool stopped = false;
        const std::int64_t walked = count_compact(ps, c, type, hash, [&](std::int64_t k) {
          if (tick(rec, k)) return true;
          stopped = true;
          return false;
        });
        if (stopped) {
          clear_scratch(c);
          return;
        }
        gather_compact(ps, c, type, hash, delivering, walked, false, room_for_block(ch, c));
      }
    } catch (...) {
      clear_scratch(c);
      ch.error = std::current_exception();
      ch.failed_at = i;
    }
    ch.complete = true;
  }

  // Where the block of the word counted in c goes: the last piece of the chunk's blocks, or a
  // new one when the block might not fit (a block never moves once made).
  TPairBlocks& room_for_block(Chunk& ch, const TPairCountScratch& c) const {
    const std::size_t most =
        2 + c.touched.size() * pair_block::HeadSize(ps.head_gaps) + (ps.keep_places ? std::size_t(c.counted) : 0);
    if (ch.blocks.empty() || ch.blocks.back().capacity() - ch.blocks.back().size() < most) {
      ch.blocks.emplace_back();
      ch.blocks.back().reserve(std::max(sharing.piece_numbers, most));
    }
    return ch.blocks.back();
  }

  // A worker thread: counts chunks until the pass ends.
  void help() {
    TPairCountScratch c;
    try {
      c.Init(ps.types);
    } catch (const std::bad_alloc&) {
      return;  // the others, and the GUI thread, count without this one
    }
    const std::atomic<bool>& abandoned = ready->Abandoned();
    auto tick = [&abandoned](const TIndexTypeRec&, std::int64_t) { return !abandoned.load(std::memory_order_relaxed); };
    ready->Help([&](std::size_t k) { count_chunk(chunks[k], c, tick); });
  }

  void finish() { ready->Finish(); }

  void release_reading() {
    if (reading == kNone) return;
    std::vector<TPairBlocks>().swap(chunks[reading].blocks);
    ready->Release(reading);
    reading = kNone;
  }
};

TIndexHandler::PassState::~PassState() = default;

// The occurrences of one base word along its chain of next-token links in the token file.
void TIndexHandler::walk_chain(TIndexTypeRec& rec) {
  PassState& ps = *pass_;
  TTokenFileStream& f = *fTokenFileStream;
  TTokenIndexTree& tt = *TokenIndexTree;
  const int span = ps.span;
  TCollocateCounter counter(ps, ps.own, ps.base_type, HashNumber, true);
  if (!f.Mapped()) {
    try {
      f.MapRecords();
    } catch (const EStreamError&) {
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
    // Each link goes forward to a token of the base word inside the records: any other is a
    // damaged file, whose chain would give other pairs (or never end).
    const int want = int(std::min<std::int64_t>(span + 1, ps.token_count - place));
    if (want <= 0 || !read_window(f, ps.window, place, want, view)) file_lies(ps.token_file_name);
    if (TypeRecWithoutTextMarker(view.type(0)) != ps.base_type) file_lies(ps.token_file_name);
    const std::int64_t next = view.next(0);
    if (next != -1 && (next <= place || next >= ps.token_count)) file_lies(ps.token_file_name);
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
  if (ps.pipeline) {
    const std::int32_t* block = nullptr;
    if (take_counted_word(rec, block)) {
      if (Progress.this_percent) Progress.this_percent(0);
      if (block) deliver_block(block);
      return;
    }
  }
  ps.block.clear();
  const bool delivering = this->delivering();
  if (compact_serves(rec)) {
    // A stop part way still delivers what the occurrences walked so far gave.
    const std::int64_t walked = walk_compact(ps.base_type);
    if (Progress.this_percent) Progress.this_percent(0);
    gather_compact(ps, ps.own, ps.base_type, HashNumber, delivering, walked, true, ps.block);
  } else {
    reserve_hits(ps, ps.own, rec.freq);
    walk_chain(rec);
    if (Progress.this_percent) Progress.this_percent(0);
    gather_collocates(ps, ps.own, delivering, ps.block);
  }
  deliver_block(ps.block.data());
}

// The compact places serve a word when they are the chain its record and its tokens give.
bool TIndexHandler::compact_serves(const TIndexTypeRec& rec) const {
  const PassState& ps = *pass_;
  const std::uint32_t t = TypeRecWithoutTextMarker(rec.word_type_num);
  return ps.compact && t < ps.types && !ps.chain_differs[t] &&
         std::int64_t(ps.type_start[t + 1] - ps.type_start[t]) == std::int64_t(rec.freq) &&
         (rec.freq == 0 ? rec.first_token_place < 0 : rec.first_token_place == ps.places[ps.type_start[t]]);
}

// The pairs of one gathered block, handed to the block handler at once, or to the callback one
// by one in the pass's record.
void TIndexHandler::deliver_block(const std::int32_t* block) {
  PassState& ps = *pass_;
  const int span = ps.span;
  const std::size_t head = pair_block::HeadSize(ps.head_gaps);
  const std::size_t pairs = std::size_t(block[1]);
  const std::int32_t* h = block + 2;
  const std::int32_t* places = h + pairs * head;
  if (OnCollocateBlock) {
    if (pairs == 0) return;
    TCollocateBlock b;
    b.base_word = ps.base_type;
    b.base_freq = ps.base_freq;
    b.span = span;
    b.pairs = pairs;
    b.head_size = head;
    b.heads = h;
    b.places = ps.keep_places ? places : nullptr;
    OnCollocateBlock(this, b);
    return;
  }
  if (!OnIndexCollocatesIdentified) return;
  TIndexCollocatesPairedRec& r = ps.out;
  for (std::size_t k = 0; k < pairs; ++k, h += head) {
    const std::int32_t count = h[kHeadJoint];
    r.word_type_number = std::uint32_t(h[kHeadCollocate]);
    r.n_files = h[kHeadTexts];
    r.file_number = h[kHeadLatestText];
    r.joint_freq_over_span = count;
    r.joint_freqs[0] = r.gaps[0] = 0;
    for (int g = 1; g <= span; ++g) r.joint_freqs[std::size_t(g)] = r.gaps[std::size_t(g)] = h[kHeadGaps - 1 + g];
    if (ps.sorted_views) {
      r.sorted_places = {places, std::size_t(count)};
      places += count;
    } else if (ps.keep_places) {
      r.wheres->Values().assign(places, places + count);
      places += count;
    }
    OnIndexCollocatesIdentified(this, ps.base_type, ps.base_freq, r);
  }
}

// Sets the pipeline up for the base words in the token tree's order, when there is enough to
// count on a worker thread; the worker threads then run with the walk.
void TIndexHandler::plan_counting_ahead() {
  PassState& ps = *pass_;
  if (!ps.compact) return;
  auto pl = std::make_unique<TPairPipeline>(ps);
  pl->hash = HashNumber;
  pl->delivering = delivering();
  TTokenIndexTree& tt = *TokenIndexTree;
  const double max_percent = IndexSettings.relation.max_base_freq_percent;
  const std::int64_t total = tt.fTotal_tokens;
  std::int64_t ahead_hits = 0;
  tt.Traverse([&](anything_ptr& item) {
    auto* r = static_cast<TIndexTypeRec*>(item->this_);
    if (!r) return;
    if (total > 0 && float(r->freq) * 100.0f / float(total) > max_percent) return;
    TPairPipeline::Word w{r, TPairPipeline::kNone};
    const std::int64_t most = most_hits(ps, r->freq);
    if (compact_serves(*r)) {
      // A word of very many occurrences is a chunk of its own.
      const bool big = most > pl->sharing.big_word_hits;
      if (big || pl->chunks.empty() || pl->chunks.back().big || pl->chunks.back().end != pl->words.size() ||
          pl->chunks.back().hits + most > pl->sharing.chunk_hits ||
          pl->chunks.back().end - pl->chunks.back().first >= TPairPipeline::kChunkWords) {
        pl->chunks.emplace_back();
        pl->chunks.back().first = pl->chunks.back().end = pl->words.size();
        pl->chunks.back().big = big;
      }
      TPairPipeline::Chunk& ch = pl->chunks.back();
      w.chunk = pl->chunks.size() - 1;
      ++ch.end;
      ch.hits += most;
      ahead_hits += most;
      if (big) pl->biggest = std::max(pl->biggest, most);
    }
    pl->words.push_back(w);
  });
  pl->helpers = PartsFor(std::size_t(ahead_hits), std::max<std::size_t>(1, pl->sharing.hits_per_thread)) - 1;
  if (pl->helpers == 0 || pl->chunks.size() < 2) return;
  pl->Start();
  ps.pipeline = std::move(pl);
}

// The GUI thread at a base word the pipeline knows: True when the pipeline answers for it,
// with block its counted pairs, or null when the pass was stopped meanwhile; False when the
// GUI thread is to count the word itself.
bool TIndexHandler::take_counted_word(TIndexTypeRec& rec, const std::int32_t*& block) {
  PassState& ps = *pass_;
  TPairPipeline& pl = *ps.pipeline;
  block = nullptr;
  if (pl.broken) return false;
  if (pl.cursor >= pl.words.size() || pl.words[pl.cursor].rec != &rec) {
    // Not the word planned: nothing more is taken from the pipeline.
    pl.broken = true;
    pl.release_reading();
    pl.finish();
    return false;
  }
  const std::size_t i = pl.cursor++;
  const std::size_t c = pl.words[i].chunk;
  if (c == TPairPipeline::kNone) return false;
  if (pl.reading != c) {
    pl.release_reading();
    switch (pl.ready->Take(c)) {
      case TReadyAhead::TTaken::kYours:
        // Nobody has taken it: counted here, with the yield.
        pl.count_chunk(pl.chunks[c], ps.own,
                       [&](const TIndexTypeRec& r, std::int64_t k) { return window_tick(r.freq, k); });
        break;
      case TReadyAhead::TTaken::kStopped: pl.finish(); return true;
      case TReadyAhead::TTaken::kReady: break;
    }
    pl.reading = c;
    pl.read_piece = pl.read_at = 0;
  }
  TPairPipeline::Chunk& ch = pl.chunks[c];
  if (ch.failed_at == i) std::rethrow_exception(ch.error);
  if (!ch.complete || global_panic_state != 0) return true;
  if (pl.read_at == ch.blocks[pl.read_piece].size()) {
    ++pl.read_piece;
    pl.read_at = 0;
  }
  block = ch.blocks[pl.read_piece].data() + pl.read_at;
  pl.read_at += std::size_t(block[0]);
  return true;
}

// The occurrences of one base word from the compact token file, counted by the GUI thread.
std::int64_t TIndexHandler::walk_compact(std::uint32_t type) {
  PassState& ps = *pass_;
  return count_compact(ps, ps.own, type, HashNumber, [&](std::int64_t k) { return window_tick(ps.base_freq, k); });
}

// The GUI thread, every 64th occurrence k of a base word of freq occurrences: the yield,
// the stop and the word's percentage. False to stop.
bool TIndexHandler::window_tick(std::int32_t freq, std::int64_t k) {
  MyYieldProcess();
  if (global_panic_state != 0) return false;
  if (freq > 300 && k % 4096 == 0) {
    TTokenIndexTree& tt = *TokenIndexTree;
    int p = int(k * 100 / freq);
    if (p != tt.last_this_percent) {
      tt.last_this_percent = p;
      if (Progress.this_percent) Progress.this_percent(p);
    }
  }
  return true;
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

void TTokenScan::load(std::int64_t i) {
  constexpr std::int64_t kChunk = 1 << 16;
  MyYieldProcess();
  const std::int64_t n = std::min(kChunk, count_ - i);
  if (i < 0 || n <= 0) file_lies(name_);
  buf_.resize(std::size_t(n));
  first_ = i;
  try {
    f_.SetPosition(TokenRecordOffset(i));
    if (f_.Read(buf_.data(), std::size_t(n) * sizeof(TTokensFileRec)) == std::size_t(n) * sizeof(TTokensFileRec))
      return;
  } catch (const EStreamError&) {
  }
  buf_.clear();
  file_lies(name_);
}

std::unique_ptr<TIndexHandler::PassState> NewPassState() { return std::make_unique<TIndexHandler::PassState>(); }

void AddBaseWordsInWordOrder(TIndexHandler& h, const std::function<void()>& meanwhile) {
  std::vector<void*>& words = h.pass_->base_words;
  TTokenIndexTree& tree = *h.TokenIndexTree;
  // The records stay the type tree's: the token tree only borrows them, and must not free them
  // however the pass ends (the type tree does).
  tree.DoDeletingFunction() = [](anything_ptr&) {};
  tree.AddInWordOrder(words, meanwhile);
  std::vector<void*>().swap(words);
}

void TIndexHandler::ComputeMIAssociation(TOnSetOfIndexCollocateTokensHandler AOnIndexCollocsIdentified) {
  OnIndexCollocatesIdentified = std::move(AOnIndexCollocsIdentified);
  OnCollocateBlock = nullptr;
  run_pair_pass(true);
}

void TIndexHandler::ComputeMIAssociationInBlocks(TCollocateBlockHandler blocks, bool with_gaps) {
  OnIndexCollocatesIdentified = nullptr;
  OnCollocateBlock = std::move(blocks);
  struct Unset {
    TCollocateBlockHandler& h;
    ~Unset() { h = nullptr; }
  } unset{OnCollocateBlock};
  run_pair_pass(with_gaps);
}

// The frequency of every type record by its number, for the worker threads to put into the
// blocks (the type table is made here, on the GUI thread, before any of them starts).
void TIndexHandler::gather_collocate_freqs() {
  PassState& ps = *pass_;
  if (!OnCollocateBlock) return;
  ps.collocate_freqs.assign(ps.types, -1);
  for (std::uint32_t t = 0; t < ps.types; ++t) {
    const TIndexTypeRec* r = PointerFromWordType(t);
    if (r && r->word_type_num == t) ps.collocate_freqs[t] = r->freq;
  }
}

void TIndexHandler::run_pair_pass(bool with_gaps) {
  if (!fTokenFileStream || !fTypeFileStream)
    throw EIndexError(Format(ResStr("_VXFailedToReadX"), {TokenOrderFilename}));
  check_pass_settings();
  RelationshipsComputed = false;
  stoplist_MI_words_found = 0;
  HashNumber = -1;
  global_panic_state = 0;
  if (Progress.clear) Progress.clear();
  if (Progress.long_message) Progress.long_message(ResStr("_VXReadingIndex"));

  if (TypeIndexTree->TreeModified() &&
      !fTypeFileStream->HoldsTypesAsRead(*TypeIndexTree, IndexSettings.min_freq_at_load)) {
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
  ps->head_gaps = with_gaps ? ps->span : 0;
  ps->both_sides = IndexSettings.relation.both_sides != 0;
  ps->stop_at = IndexSettings.relation.stop_at;
  ps->omit_self = IndexSettings.relation.omit_same_type != 0;
  ps->omit_hash = IndexSettings.relation.omit_numbers != 0;
  ps->keep_places = TokenIndexTree->MI_store_all_positions;
  ps->sorted_views = ps->keep_places && TokenIndexTree->MI_sorted_place_views;
  ps->min_joint = IndexSettings.relation.min_joint_freq;
  ps->types = std::size_t(std::max(0, fTypeFileStream->fTypeEntries));
  ps->stop_features = PassState::stop_features_for(ps->stop_at);
  ps->own.Init(ps->types);
  if (ps->keep_places && !ps->sorted_views) ps->out.wheres = std::make_unique<T1LongintList>();
  ps->out.has_sorted_places = ps->sorted_views;
  ps->out.sorted_places = {};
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
    // When the base words cover much of the corpus, the token file is read once, in order,
    // into a compact form (while their order is found); a few words walk their chains instead.
    AddBaseWordsInWordOrder(*this, [this] {
      if (global_panic_state == 0 && pass_->base_occurrences > 0 && pass_->base_occurrences * 8 >= pass_->token_count)
        compact_token_file();
    });
    TTokenIndexTree* tt = TokenIndexTree.get();
    tt->ResetPercentages();
    tt->DoInOrderFunction() = [tt](anything_ptr& i) { tt->DoInOrderMI(i); };
    if (global_panic_state == 0) {
      gather_collocate_freqs();
      plan_counting_ahead();
      TPairPipeline* pl = pass_->pipeline.get();
      if (!pl) {
        tt->Traverse();
      } else {
        RunInParts(1 + pl->helpers, [&](std::size_t part) {
          if (part > 0) return pl->help();
          struct Finish {
            TPairPipeline& pl;
            ~Finish() { pl.finish(); }
          } finish{*pl};
          tt->Traverse();
        });
      }
    }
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

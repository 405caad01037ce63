// Phase 1 of the braidlet document, first step: the word groups appended to .base_pairs after
// the pair records.
//
// The work grows with the number of places and of groups and never holds more than one base
// word's places at a time: the places of a base word are sorted by a radix sort (or merged when
// they come in few runs); a word of millions of places is read straight into its places and
// sorted where they lie, so that it needs little memory beyond them.
#include "engine/braidlet_base.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "engine/braidlet_internal.h"
#include "engine/braidlet_text_sort.h"
#include "platform/vx_defs.h"
#include "platform/vx_log.h"
#include "platform/vx_parts.h"
#include "platform/vx_strings.h"
#include "shell/vendra_minimal.h"
#include "shell/vendra_minimal_progress.h"

namespace vx {

namespace {

void write_end_marker(TStream& s) {
  std::uint8_t m[kEndMarkerSize];
  std::memset(m, 0xFF, sizeof m);
  s.WriteBuffer(m, sizeof m);
}

// Least significant digit first, each pass stable: sorts the n items at src by the low key_bits
// of their keys (32 or 64 bits wide), through dst; answers where they end (src or dst). counts
// has room for 2^digit_bits counters per pass (3 passes for 32-bit keys, 6 for 64-bit keys of
// 11-bit digits). A pass in which every item has one digit is skipped.
template <class Item, class Key>
Item* lsd_sort(Item* src, Item* dst, std::size_t n, int key_bits, int digit_bits, std::size_t* counts, Key key) {
  const int k_passes = (key_bits + digit_bits - 1) / digit_bits;
  const int width = (key_bits + k_passes - 1) / k_passes;
  const std::size_t buckets = std::size_t(1) << width;
  const std::uint32_t mask = std::uint32_t(buckets - 1);
  std::fill(counts, counts + buckets * std::size_t(k_passes), std::size_t(0));
  for (std::size_t q = 0; q < n; ++q) {
    const auto kx = key(src[q]);
    for (int p = 0; p < k_passes; ++p)
      ++counts[buckets * std::size_t(p) + std::size_t(std::uint32_t(kx >> (width * p)) & mask)];
  }
  for (int p = 0; p < k_passes; ++p) {
    std::size_t* c = counts + buckets * std::size_t(p);
    if (std::find(c, c + buckets, n) != c + buckets) continue;  // every place has the same digit here
    std::size_t sum = 0;
    for (std::size_t b = 0; b < buckets; ++b) {
      const std::size_t v = c[b];
      c[b] = sum;
      sum += v;
    }
    const int shift = width * p;
    for (std::size_t q = 0; q < n; ++q) {
      const Item x = src[q];
      dst[c[std::size_t(std::uint32_t(key(x) >> shift) & mask)]++] = x;
    }
    std::swap(src, dst);
  }
  return src;
}

// Group records as they are made: 32-bit words, their room kept when they are cleared and
// never filled with zeros before the records are written.
struct TGroupRecords {
  std::unique_ptr<std::int32_t[]> data;
  std::size_t size = 0, capacity = 0;
  // Room for n more words after the size (the words before it stay); answers where they go.
  std::int32_t* Extend(std::size_t n) {
    if (n > capacity - size) {
      const std::size_t c = std::max(size + n, 2 * capacity + 4096);
      std::unique_ptr<std::int32_t[]> d(new std::int32_t[c]);
      if (size > 0) std::memcpy(d.get(), data.get(), 4 * size);
      data.swap(d);
      capacity = c;
    }
    return data.get() + size;
  }
};

// The ticker of a part of a sort on a worker thread: it stops when the GUI thread's part has
// stopped, and never yields.
struct TQuietTicker {
  const std::atomic<bool>& stop;
  bool Stopped() const { return stop.load(std::memory_order_relaxed); }
  void Tick() const {}
};

// Sorts items by a key of up to 64 bits where they lie, but for a scratch of at most limit
// items (the key here: the place above, the collocate below, so that equal places come in
// collocate order). A part larger than the scratch is spread in place by the top digits of
// its keys (American flag), with as many digits as bring its parts near half the scratch
// (2^10 or 2^11 write heads at most, which the caches and the address translation keep up
// with); each part again, until a part fits the scratch and is sorted by its low digits
// through it. Every spread takes two bits or more off the key, so however the keys bunch the
// spreads go at most 32 deep, each over the part it spreads.
template <class Item, class Key, class Ticker>
class TInPlaceKeySort {
 public:
  TInPlaceKeySort(Item* scratch, std::size_t limit, std::size_t* counts, Key key, const Ticker& ticker)
      : scratch_(scratch), limit_(limit), counts_(counts), key_(key), ticker_(ticker) {}

  // Keys below 2^bits. False when a stop broke the sort off. With parts above 1, the pieces of
  // the first spread are sorted in parallel, each part with a scratch of its own.
  bool Sort(Item* a, std::size_t n, int bits, std::size_t parts = 1) {
    if (ticker_.Stopped()) return false;
    if (n < 2 || bits == 0) return true;
    if (n <= limit_) {
      if ((++pieces_ & 15) == 0) ticker_.Tick();
      if (lsd_sort(a, scratch_, n, bits, n < 4096 ? 8 : 11, counts_, key_) != a) std::copy(scratch_, scratch_ + n, a);
      return true;
    }
    ticker_.Tick();
    const int d = std::min({bits, 11, std::max(2, int(std::bit_width((n - 1) / (limit_ / 2))))});
    const int shift = bits - d;
    const std::size_t buckets = std::size_t(1) << d;
    const std::uint32_t mask = std::uint32_t(buckets - 1);
    const auto digit = [&](const Item& x) { return std::size_t(std::uint32_t(key_(x) >> shift) & mask); };
    std::vector<std::size_t> starts(buckets + 1, 0);
    for (std::size_t q = 0; q < n; ++q) ++starts[digit(a[q]) + 1];
    bool one_bucket = false;
    for (std::size_t b = 1; b <= buckets; ++b) {
      one_bucket |= starts[b] == n;
      starts[b] += starts[b - 1];
    }
    if (!one_bucket) {
      std::vector<std::size_t> heads(starts.begin(), starts.end() - 1);
      unsigned ticks = 0;
      for (std::size_t b = 0; b < buckets; ++b) {
        const std::size_t end = starts[b + 1];
        while (heads[b] < end) {
          if ((++ticks & 0xFFFFF) == 0) ticker_.Tick();  // a spread of all the places takes a while
          Item v = a[heads[b]];
          std::size_t k = digit(v);
          while (k != b) {
            std::swap(v, a[heads[k]++]);
            k = digit(v);
          }
          a[heads[b]++] = v;
        }
      }
    }
    if (parts > 1) return sort_pieces_in_parts(a, starts, shift, parts);
    for (std::size_t b = 0; b < buckets; ++b)
      if (!Sort(a + starts[b], starts[b + 1] - starts[b], shift)) return false;
    return true;
  }

 private:
  // Sorts the pieces a + starts[b] .. a + starts[b + 1] in parts of about as many items each;
  // part 0 (this sorter, on the calling thread) takes the first ones.
  bool sort_pieces_in_parts(Item* a, const std::vector<std::size_t>& starts, int bits, std::size_t parts) {
    const std::size_t pieces = starts.size() - 1, n = starts[pieces];
    std::vector<std::size_t> first(parts + 1, pieces);
    first[0] = 0;
    for (std::size_t q = 1, b = 0; q < parts; ++q) {
      while (b < pieces && starts[b] < n / parts * q) ++b;
      first[q] = b;
    }
    std::atomic<bool> stop{false};
    RunInParts(parts, [&](std::size_t q) {
      const auto sort_all = [&](auto& sorter) {
        for (std::size_t b = first[q]; b < first[q + 1] && !stop.load(std::memory_order_relaxed); ++b)
          if (!sorter.Sort(a + starts[b], starts[b + 1] - starts[b], bits)) stop.store(true);
      };
      if (q == 0) return sort_all(*this);
      std::vector<Item> scratch(limit_);
      std::vector<std::size_t> counts(6 * 2048);
      const TQuietTicker quiet{stop};
      TInPlaceKeySort<Item, Key, TQuietTicker> sorter(scratch.data(), limit_, counts.data(), key_, quiet);
      sort_all(sorter);
    });
    return !stop.load();
  }

  Item* scratch_;
  std::size_t limit_;
  std::size_t* counts_;
  Key key_;
  const Ticker& ticker_;
  unsigned pieces_ = 0;
};

}  // namespace

// ---- phase 1: word groups -------------------------------------------------------------------

bool T_WholeBraidletHolder::BuildTheTriads() {
  SetComparisonContext(IndexHandler.get(), LCID());
  temp_int = 0;
  in_place_counts = {};
  facts_ = TGroupPassFacts{};
  bool result = false;
  const auto release = [this] {
    word_blocks_.clear();
    word_blocks_.shrink_to_fit();
    std::vector<std::int32_t>().swap(text_starts_);
    pair_starts_ = {};
    close_readers();
    base_pairs_index.reset();
    open_set_ = TOpenSet::none;
  };
  try {
    // The staged pairs, or copies of the complete set's pair records: the complete set stays
    // as it is until the group index pass puts the new one in its place.
    begin_work(false, true);
    if (!open_base_pairs_index()) throw EFOpenError("Cannot open file \"" + pairs_file() + "\"");
    // A stop while the texts are found leaves the files as they were.
    text_starts_ = IndexHandler->TextStartPlaces();
    if (global_panic_state != 0) {
      release();
      end_work();
      return false;
    }
    // (The distinct words of the pairs go to facts_ as the index is read.)
    TPairList pairs;
    if (load_pair_index(pairs)) {
      walk_pairs_by_base_word(pairs);
      result = global_panic_state == 0 && pair_count_ > 0;
    }
    base_pairs_index->FlushAll();
  } catch (...) {
    facts_ = TGroupPassFacts{};
    release();
    end_work();
    throw;
  }
  release();
  // The group index pass goes on with the files and the lock; nothing follows a failure.
  if (!result) end_work();
  facts_.valid = result && facts_.counting;
  if (!facts_.valid) facts_ = TGroupPassFacts{};
  return result;
}

// What a read of the pair index finds: its blocks (runs of one base word in key order, in
// file order), whether it is all such blocks and its positions ascend, the highest position,
// and the distinct words of the pairs (ascending, when their numbers are dense).
struct T_WholeBraidletHolder::TPairScan {
  struct Block {
    std::uint32_t base;
    std::size_t first, count;
    std::int64_t first_pos, last_pos;
  };
  std::vector<Block> blocks;
  bool in_blocks = true, ascending = true;
  std::int64_t max_pos = -1;
  bool dense = true;
  std::vector<std::uint32_t> words;
};

namespace {

// The key order of the pairs: base word, collocate, position.
struct TPairKey {
  std::uint32_t base, collocate;
  std::int64_t pos;
  bool operator<(const TPairKey& b) const {
    if (base != b.base) return base < b.base;
    if (collocate != b.collocate) return collocate < b.collocate;
    return pos < b.pos;
  }
};

// The words met, marked by number up to a limit (a number above it makes the set not dense).
struct TWordMarks {
  std::uint64_t limit = 0;
  bool dense = true;
  std::vector<std::uint64_t> bits;
  void Mark(std::uint32_t w) {
    if (w > limit) {
      dense = false;
      return;
    }
    if (w / 64 >= bits.size()) bits.resize(std::max<std::size_t>(w / 64 + 1, 2 * bits.size()), 0);
    bits[w / 64] |= std::uint64_t(1) << (w % 64);
  }
};

}  // namespace

bool T_WholeBraidletHolder::scan_pair_index(int n, TPairList* keep, TPairScan& found) {
  using Block = TPairScan::Block;
  const std::int64_t bp_size = base_pairs_index->Size();
  // The records are read in parallel parts. A part finds its blocks, the extent of its
  // positions and its words; the parts' findings are then joined in order.
  struct TPartFound {
    std::vector<Block> blocks;
    bool in_blocks = true, ascending = true;
    std::int64_t min_pos = std::numeric_limits<std::int64_t>::max(), max_pos = -1;
    TPairKey first{}, last{};
    TWordMarks words;
  };
  if (keep) keep->resize(std::size_t(n));
  const std::size_t parts = PartsFor(std::size_t(n), std::max<std::size_t>(1, group_sharing.load_pairs_per_part), 8);
  std::vector<TPartFound> part(parts);
  // The distinct words are counted by number when the numbers are dense (as an index's are).
  const std::uint64_t word_limit = std::min<std::uint64_t>(kTypeNumberMask, 4 * std::uint64_t(n) + (1u << 20) - 1);
  std::atomic<bool> stop{false};
  const std::string index_name = index_file();
  RunInParts(parts, [&](std::size_t q) {
    const int from = int(std::int64_t(n) * std::int64_t(q) / std::int64_t(parts));
    const int to = int(std::int64_t(n) * std::int64_t(q + 1) / std::int64_t(parts));
    TPartFound& f = part[q];
    f.words.limit = word_limit;
    struct TStopOthers {
      std::atomic<bool>& stop;
      ~TStopOthers() {
        if (std::uncaught_exceptions() > 0) stop.store(true);
      }
    } stop_others{stop};
    auto chunks = std::make_unique<TPairIndexChunks>(index_name, "LoadPairIndex");
    int last = -1;
    TPairKey before{};
    // Kept in locals through the loop (the reads of the records could change any field).
    bool ascending = true, in_blocks = true;
    std::int64_t min_pos = f.min_pos, max_pos = f.max_pos;
    Block block{};
    const auto end_block = [&] {
      if (in_blocks && block.count > 0) f.blocks.push_back(block);
    };
    for (int i = from; i < to; ++i) {
      if ((unsigned(i - from) & 0xFFFF) == 0 && stop.load(std::memory_order_relaxed)) return;
      if (q == 0 && (unsigned(i) & kYieldMask) == 0) {
        if (global_panic_state > 0) {
          stop.store(true);
          return;
        }
        ShowThisPercentOf(i, to, last);
        MyYieldProcess();
      }
      const std::uint8_t* r = chunks->Next(i, to);
      const TPairKey cur{TPairIndexChunks::Word(r, 0), TPairIndexChunks::Word(r, 1), TPairIndexChunks::Position(r)};
      if (cur.pos < kIndexHeaderSize || cur.pos > bp_size - kPairRecordSize - 4) RaiseBraidletFault("LoadPairIndex");
      ascending &= cur.pos > max_pos;
      max_pos = std::max(max_pos, cur.pos);
      min_pos = std::min(min_pos, cur.pos);
      f.words.Mark(cur.collocate);
      if (keep) (*keep)[std::size_t(i)] = {cur.base, cur.collocate, cur.pos};
      if (i == from || cur.base != before.base) {
        f.words.Mark(cur.base);
        end_block();
        block = {cur.base, std::size_t(i), 1, cur.pos, cur.pos};
      } else {
        in_blocks &= before < cur;
        ++block.count;
        block.last_pos = cur.pos;
      }
      if (i == from) f.first = cur;
      before = cur;
    }
    end_block();
    f.last = before;
    f.ascending = ascending;
    f.in_blocks = in_blocks;
    f.min_pos = min_pos;
    f.max_pos = max_pos;
  });
  if (stop.load()) return false;
  found = TPairScan{};
  for (std::size_t q = 0; q < parts; ++q) {
    TPartFound& f = part[q];
    found.ascending &= f.ascending && f.min_pos > found.max_pos;
    found.max_pos = std::max(found.max_pos, f.max_pos);
    found.dense &= f.words.dense;
    found.in_blocks &= f.in_blocks;
    if (!found.in_blocks || f.blocks.empty()) continue;
    std::size_t b = 0;
    // A base word's run that goes on from the part before.
    if (!found.blocks.empty() && f.blocks[0].base == found.blocks.back().base) {
      found.in_blocks &= part[q - 1].last < f.first;
      found.blocks.back().count += f.blocks[0].count;
      found.blocks.back().last_pos = f.blocks[0].last_pos;
      b = 1;
    }
    found.blocks.insert(found.blocks.end(), f.blocks.begin() + std::ptrdiff_t(b), f.blocks.end());
  }
  if (found.dense) {
    std::vector<std::uint64_t> bits;
    for (const TPartFound& f : part) {
      if (f.words.bits.size() > bits.size()) bits.resize(f.words.bits.size(), 0);
      for (std::size_t k = 0; k < f.words.bits.size(); ++k) bits[k] |= f.words.bits[k];
    }
    for (std::size_t k = 0; k < bits.size(); ++k)
      for (std::uint64_t v = bits[k]; v; v &= v - 1) found.words.push_back(std::uint32_t(k * 64 + std::countr_zero(v)));
  }
  return true;
}

// Loads the pair index for the walk in the order of base word, collocate and position. Phase 0
// writes the pairs of one base word together, in ascending collocate and position, and the
// records in file order, so when every base word forms one such block and the positions ascend
// only the blocks are kept (word_blocks_, in base word order): the walk reads each block's
// records from the index when it comes to it, and the index (16 bytes a pair in memory, the
// most memory of the pass) is never held whole. Any other index is read whole into pairs and
// put in order in memory. Both give the one order of the keys, which are distinct.
bool T_WholeBraidletHolder::load_pair_index(TPairList& pairs) {
  pairs.clear();
  word_blocks_.clear();
  pair_starts_.clear();
  pair_count_ = 0;
  Progress().ProgressLongMessage(Format(ResStr("_VXComputingX"), {Format(ResStr("_VXXWordClusters"), {3})}));
  TBasePairsIndex& bp = *base_pairs_index;
  const int n = bp.ReadNEntries();
  bp.entries = n;
  if (n <= 0) return false;
  TBPIndexFileStream& ix = *bp.indexfile;
  const std::int64_t bp_size = bp.Size();
  if (ix.Size() < kPairIndexRecordSize * (std::int64_t(n) + 2)) RaiseBraidletFault("LoadPairIndex");
  TPairScan found;
  if (!scan_pair_index(n, nullptr, found)) return false;
  ix.SetPosition(kPairIndexRecordSize * std::int64_t(n));
  TThreeIntRec s1 = ix.ReadARec("LoadPairIndex");
  if (s1.TypeRecs[0] != kSentinelWord || s1.TypeRecs[1] != kSentinelWord) RaiseBraidletFault("LoadPairIndex");
  // Sentinel 1 must mark the end of the last pair record, inside the file.
  if (s1.filepos < kIndexHeaderSize || s1.filepos > bp_size) RaiseBraidletFault("LoadPairIndex");
  {
    TBraidletFileReader rd(pairs_file(), 4096);
    TBasePairRec head;
    std::int32_t count = -1;
    const std::int64_t max_pos = found.max_pos;
    if (!rd.ReadAt(max_pos, &head, sizeof head) || head.marker != kPairRecordMarker ||
        !rd.ReadAt(max_pos + kPairRecordSize, &count, 4) || count < 0 ||
        max_pos + kPairRecordSize + 4 + 4 * std::int64_t(count) != s1.filepos)
      RaiseBraidletFault("LoadPairIndex");
  }
  saveMultis_pos = s1.filepos;
  pair_count_ = std::size_t(n);
  if (found.dense) {
    facts_.words = std::move(found.words);
    facts_.counting = true;
    facts_.pairs_end = facts_.end = saveMultis_pos;
  }

  // The order of the blocks by base word.
  std::vector<TPairScan::Block>& blocks = found.blocks;
  bool in_blocks = found.in_blocks;
  if (in_blocks) {
    std::sort(blocks.begin(), blocks.end(), [](const auto& a, const auto& b) { return a.base < b.base; });
    for (std::size_t b = 1; b < blocks.size() && in_blocks; ++b)
      if (blocks[b].base == blocks[b - 1].base) in_blocks = false;
  }
  // The pair records in the order of the pair index, and each base word's in one block of it:
  // then each base word's records lie together, apart from every other word's.
  blocks_in_file_order_ = in_blocks && found.ascending;
  if (blocks_in_file_order_) {
    // The walk goes through the blocks in this order, reading each from the index.
    word_blocks_.reserve(blocks.size());
    for (const auto& b : blocks) word_blocks_.push_back({b.first, b.count, b.base, b.first_pos, b.last_pos});
    return true;
  }
  if (!scan_pair_index(n, &pairs, found)) return false;
  // The pairs are put in another order than the file's: where each record's successor begins
  // is found among the positions, ascending.
  pair_starts_.resize(pairs.size());
  for (std::size_t q = 0; q < pairs.size(); ++q) pair_starts_[q] = pairs[q].pos;
  std::sort(pair_starts_.begin(), pair_starts_.end());
  if (in_blocks) {
    TPairList sorted;
    sorted.reserve(pairs.size());
    for (const auto& b : blocks)
      sorted.insert(sorted.end(), pairs.begin() + std::ptrdiff_t(b.first),
                    pairs.begin() + std::ptrdiff_t(b.first + b.count));
    pairs.swap(sorted);
  } else {
    const auto less = [](const PairIdx& a, const PairIdx& b) {
      return TPairKey{a.base, a.collocate, a.pos} < TPairKey{b.base, b.collocate, b.pos};
    };
    std::sort(pairs.begin(), pairs.end(), less);
  }
  return true;
}

// One thread's working state of the group pass: the places of one base word with their
// collocates, a second buffer for sorting them, the places of one pair as read, the records of
// one base word read in one piece, and the group records made. The buffers only grow, and hold
// no value until written. On the GUI thread a sweeper yields, reads the stop level, shows
// the word it sweeps and hands its records on as it goes. On a worker thread, a sweeper reads
// only the pair records (through a reader of its own) and the settings it copied, stops when
// the pass is abandoned and keeps its records for the GUI thread.
class T_WholeBraidletHolder::TGroupSweeper {
 public:
  // pairs: the whole pair index in walk order, or null when the walk goes through the blocks
  // in file order (h.word_blocks_), each block's records read from the index as it comes.
  TGroupSweeper(T_WholeBraidletHolder& h, const TPairList* pairs, std::size_t window, const std::atomic<bool>* abandon)
      : h_(h),
        list_(pairs),
        n_(h.pair_count_),
        rd_(h.pairs_file(), window),
        ix_(pairs ? nullptr : std::make_unique<TBraidletFileReader>(h.index_file(), 1 << 12)),
        abandon_(abandon),
        pairs_end_(h.saveMultis_pos),
        span_(h.span_),
        texts_(h.text_starts_),
        in_place_from_(h.in_place_sort_from),
        sort_places_per_part_(h.group_sharing.sort_places_per_part) {}

  // Whether the base word of a block has so many places that it is swept where its places lie
  // (by the GUI thread).
  static bool Large(const TWordBlock& b, std::size_t from) {
    return b.count > 1 && std::uint64_t(std::max<std::int64_t>(0, b.last_pos - b.first_pos)) / 4 >= from;
  }
  // From now on the walk goes through the whole pair index, in walk order.
  void UseList(const TPairList& pairs) { list_ = &pairs; }
  // Block b of the walk in file order (h.word_blocks_). False when it is not one base word's
  // whole run, with nothing raised (or on a stop).
  bool SweepBlock(std::size_t b);
  // pair(first..last), one base word's pairs in the order of the walk, read one by one.
  void SweepRun(std::size_t first, std::size_t last) { group_places(first, last, false); }
  // The head of the record of pair(k); raises "WalkPairsByBaseWord" when it is not that pair's.
  void ReadHead(std::size_t k, TBasePairRec& rec) { read_pair_record(k, rec, false); }

  bool Stopped() const { return abandon_ ? abandon_->load(std::memory_order_relaxed) : global_panic_state > 0; }
  void Tick() const {
    if (!abandon_) MyYieldProcess();
  }
  // The group records made and not yet handed on.
  TGroupRecords out;
  TInPlaceCounts counts{};

 private:
  template <class T>
  struct TScratch {
    std::unique_ptr<T[]> data;
    std::size_t capacity = 0;
    // Room for n items; the first keep items stay.
    T* Reserve(std::size_t n, std::size_t keep = 0) {
      if (n > capacity) {
        std::size_t c = std::max(n, capacity + capacity / 2);
        std::unique_ptr<T[]> d(new T[c]);
        if (keep) std::copy(data.get(), data.get() + keep, d.get());
        data.swap(d);
        capacity = c;
      }
      return data.get();
    }
    void Release() {
      data.reset();
      capacity = 0;
    }
  };
  struct PlaceItem {
    std::int32_t place;
    std::uint32_t collocate;
  };
  bool window() const { return abandon_ == nullptr; }
  // The parts a sort of n places on this thread is cut into (on the GUI thread only: the
  // worker threads run in parallel already).
  std::size_t parts_for(std::size_t n) const {
    return window() ? PartsFor(n, std::max<std::size_t>(1, sort_places_per_part_)) : 1;
  }
  // The record of pair(k); with places, also its places (into wheres_), their number answered.
  // Raises "WalkPairsByBaseWord" unless it is a sound record of that pair (pair_fits).
  std::int32_t read_pair_record(std::size_t k, TBasePairRec& rec, bool places);
  // Pair k of the walk: from the whole list, else from the records read of the block on hand
  // or of the head after it (see hold). Raises "WalkPairsByBaseWord" for a pair not read.
  const PairIdx& pair(std::size_t k) const {
    if (list_) return (*list_)[k];
    if (k - held_first_ < held_.size()) return held_[k - held_first_];
    if (k - next_first_ < next_.size()) return next_[k - next_first_];
    RaiseBraidletFault("WalkPairsByBaseWord");
  }
  // Reads the records first .. first + count - 1 of the pair index (those that there are) into
  // into, the first at into_first; raises "WalkPairsByBaseWord" for a record that is not sound.
  void hold(std::size_t first, std::size_t count, TPairList& into, std::size_t& into_first);
  // Where the record after pair(k)'s begins in the file (the end of the pair records after
  // the last one).
  std::int64_t next_record_start(std::size_t k) const {
    const std::vector<std::int64_t>& starts = h_.pair_starts_;
    if (starts.empty()) return k + 1 < n_ ? pair(k + 1).pos : pairs_end_;
    const auto it = std::upper_bound(starts.begin(), starts.end(), pair(k).pos);
    return it == starts.end() ? pairs_end_ : *it;
  }
  // Whether a record read at pair(k).pos, with count places, is that pair's and ends where the
  // next record begins (phase 0 writes them one after another).
  bool pair_fits(std::size_t k, const TBasePairRec& rec, std::int32_t count) const {
    const PairIdx& p = pair(k);
    return rec.marker == kPairRecordMarker && rec.base_word == p.base && rec.collocate == p.collocate && count >= 0 &&
           p.pos + kPairRecordSize + 4 + 4 * std::int64_t(count) == next_record_start(k);
  }
  bool read_base_word_block(std::size_t first, std::size_t last);
  void group_places(std::size_t first, std::size_t last, bool from_block);
  bool gather_places_streaming(std::size_t first, std::size_t last, std::uint32_t& base_word);
  // The count places of one pair (of collocate) just put at out end their run: sorted by place
  // unless in order (lo and hi their lowest and highest), and noted in runs_.
  void end_run(PlaceItem* out, std::int32_t count, std::int32_t lo, std::int32_t hi, bool in_order,
               std::uint32_t collocate);
  void sort_and_sweep(std::uint32_t base_word);
  void sort_places();
  bool sort_places_in_place();
  void save_one_group(std::uint32_t word, std::int32_t place, std::size_t i, std::size_t j);

  T_WholeBraidletHolder& h_;
  const TPairList* list_;
  const std::size_t n_;  // the pairs of the index
  TBraidletFileReader rd_;
  // Walking the blocks in file order: the index, and the records read of the block on hand (and
  // of the pair after it) and of the head of the next block.
  std::unique_ptr<TBraidletFileReader> ix_;
  TPairList held_, next_;
  std::size_t held_first_ = 0, next_first_ = 0;
  std::vector<std::uint8_t> ix_bytes_;
  const std::atomic<bool>* abandon_;  // null on the GUI thread
  const std::int64_t pairs_end_;
  const std::int64_t span_;
  const std::vector<std::int32_t>& texts_;  // where each text starts, ascending
  const std::size_t in_place_from_;
  const std::size_t sort_places_per_part_;
  TScratch<PlaceItem> places_, places_spare_;
  std::size_t places_count_ = 0;
  TScratch<std::int32_t> wheres_;
  TScratch<std::size_t> counts_;  // of the digit sort
  TScratch<std::uint8_t> block_;
  // The places of the base word gathered come as one sorted run per pair: starts[r] is where run
  // r starts (the last entry where the places end), with the lowest and highest place and
  // whether the runs came in ascending collocate order.
  struct TRuns {
    std::vector<std::size_t> starts;
    std::int64_t lowest = 0, highest = 0;
    bool collocates_ascending = true;
    std::uint32_t last_collocate = 0;
    void Reset() {
      starts.assign(1, 0);
      lowest = std::numeric_limits<std::int64_t>::max();
      highest = std::numeric_limits<std::int64_t>::min();
      collocates_ascending = true;
      last_collocate = 0;
    }
  } runs_;
};

// The GUI thread hands its records on in pieces of about this many 32-bit words.
constexpr std::size_t kHandOnWords = std::size_t(1) << 18;

std::int32_t T_WholeBraidletHolder::TGroupSweeper::read_pair_record(std::size_t k, TBasePairRec& rec, bool places) {
  const std::int64_t pos = pair(k).pos;
  std::int32_t n = -1;
  if (!rd_.ReadAt(pos, &rec, sizeof rec) || !rd_.ReadAt(pos + kPairRecordSize, &n, 4) || !pair_fits(k, rec, n))
    RaiseBraidletFault("WalkPairsByBaseWord");
  if (!places) return 0;
  std::int32_t* v = wheres_.Reserve(std::size_t(n));
  if (n > 0 && !rd_.ReadAt(pos + kPairRecordSize + 4, v, 4 * std::size_t(n))) RaiseBraidletFault("WalkPairsByBaseWord");
  return n;
}

void T_WholeBraidletHolder::TGroupSweeper::hold(std::size_t first, std::size_t count, TPairList& into,
                                                std::size_t& into_first) {
  count = std::min(count, n_ - std::min(first, n_));
  into.resize(count);
  into_first = first;
  ix_bytes_.resize(count * std::size_t(kPairIndexRecordSize));
  if (count > 0 && !ix_->ReadAt(kPairIndexRecordSize * std::int64_t(first), ix_bytes_.data(), ix_bytes_.size()))
    RaiseBraidletFault("WalkPairsByBaseWord");
  for (std::size_t k = 0; k < count; ++k) {
    const std::uint8_t* r = ix_bytes_.data() + k * std::size_t(kPairIndexRecordSize);
    std::int32_t len;
    std::memcpy(&len, r, 4);
    if (len != 2) RaiseBraidletFault("WalkPairsByBaseWord");
    into[k] = {TPairIndexChunks::Word(r, 0), TPairIndexChunks::Word(r, 1), TPairIndexChunks::Position(r)};
  }
}

bool T_WholeBraidletHolder::TGroupSweeper::SweepBlock(std::size_t b) {
  const std::vector<TWordBlock>& blocks = h_.word_blocks_;
  const std::size_t first = blocks[b].first, end = first + blocks[b].count - 1;
  const bool has_next = b + 1 < blocks.size();
  TBasePairRec rec, next;
  // The word's run ends here when the next block's first record has another base word.
  const auto ends_here = [&](std::uint32_t word) {
    if (!has_next) return true;
    hold(blocks[b + 1].first, 2, next_, next_first_);
    read_pair_record(blocks[b + 1].first, next, false);
    return next.base_word != word;
  };
  // The block's records, and the one after them (where the block's last record must end).
  hold(first, blocks[b].count + 1, held_, held_first_);
  if (Large(blocks[b], in_place_from_)) {
    // A word of many places: its records are not held beside its places.
    std::uint32_t word = 0;
    if (!gather_places_streaming(first, end, word)) return false;
    ++counts.streamed;
    if (!ends_here(word)) return false;
    sort_and_sweep(word);
    return true;
  }
  if (end > first) {
    if (!read_base_word_block(first, end)) return false;
    const std::uint8_t* h = block_.data.get();
    std::uint32_t word;
    std::memcpy(&word, h + 4, 4);
    for (std::size_t q = first + 1; q <= end; ++q) {
      std::uint32_t w;
      std::memcpy(&w, h + (pair(q).pos - pair(first).pos) + 4, 4);
      if (w != word) return false;
    }
    if (!ends_here(word)) return false;
    group_places(first, end, true);
    return true;
  }
  // A base word of one pair makes no group.
  read_pair_record(first, rec, false);
  return ends_here(rec.base_word);
}

// Reads the records of pair(first..last) (one base word by the pair index) in one piece into
// block_, when they lie one after another in the file from pair(first).pos. False, with
// nothing raised, when they do not or any of them is not a sound pair record: the records are
// then read one by one, which finds the fault.
bool T_WholeBraidletHolder::TGroupSweeper::read_base_word_block(std::size_t first, std::size_t last) {
  const std::int64_t from = pair(first).pos;
  const std::int64_t heads_end = pair(last).pos + kPairRecordSize + 4;
  if (heads_end > pairs_end_) return false;
  for (std::size_t k = first; k < last; ++k)
    if (pair(k + 1).pos <= pair(k).pos) return false;
  std::uint8_t* b = block_.Reserve(std::size_t(heads_end - from));
  if (!rd_.ReadAt(from, b, std::size_t(heads_end - from))) return false;
  std::int32_t n = 0;
  for (std::size_t k = first; k <= last; ++k) {
    const std::uint8_t* h = b + (pair(k).pos - from);
    TBasePairRec rec;
    std::memcpy(&rec, h, sizeof rec);
    std::memcpy(&n, h + kPairRecordSize, 4);
    if (!pair_fits(k, rec, n)) return false;
  }
  b = block_.Reserve(std::size_t(heads_end - from) + 4 * std::size_t(n), std::size_t(heads_end - from));
  return n == 0 || rd_.ReadAt(heads_end, b + (heads_end - from), 4 * std::size_t(n));
}

void T_WholeBraidletHolder::TGroupSweeper::group_places(std::size_t first, std::size_t last, bool from_block) {
  places_count_ = 0;
  TBasePairRec rec;
  std::uint32_t base_word = 0;
  // Each pair's places are stored sorted, so the places of the base word come as one sorted
  // run per pair.
  runs_.Reset();
  runs_.starts.reserve(last - first + 2);
  int percent = -1;
  const std::uint8_t* block = block_.data.get();
  for (std::size_t k = first; k <= last; ++k) {
    if (Stopped()) return;
    if (((k - first) & kYieldMask) == 0) Tick();
    std::int32_t count;
    const std::int32_t* wheres;
    if (from_block) {
      const std::uint8_t* h = block + (pair(k).pos - pair(first).pos);
      std::memcpy(&rec, h, sizeof rec);
      std::memcpy(&count, h + kPairRecordSize, 4);
      wheres = reinterpret_cast<const std::int32_t*>(h + kPairRecordSize + 4);
    } else {
      count = read_pair_record(k, rec, true);
      wheres = wheres_.data.get();
    }
    if (k == first) {
      base_word = rec.base_word;
      if (window()) Progress().ProgressShortMessage(h_.CachedWordText(rec.base_word));
    }
    if (count > 31 && window()) {
      const int p = int(std::int64_t(k) * 100 / std::int64_t(last));
      if (p != percent) Progress().ThisPercent(percent = p);
    }
    const std::size_t from = places_count_;
    PlaceItem* out = places_.Reserve(from + std::size_t(count), from) + from;
    bool in_order = true;
    std::int32_t before = std::numeric_limits<std::int32_t>::min(), lo = std::numeric_limits<std::int32_t>::max();
    std::int32_t hi = before;
    for (std::int32_t q = 0; q < count; ++q) {
      std::int32_t p;
      std::memcpy(&p, wheres + q, 4);
      out[q] = {p, rec.collocate};
      in_order &= p >= before;
      before = p;
      lo = std::min(lo, p);
      hi = std::max(hi, p);
    }
    if (count > 0) end_run(out, count, lo, hi, in_order, rec.collocate);
  }
  sort_and_sweep(base_word);
}

void T_WholeBraidletHolder::TGroupSweeper::end_run(PlaceItem* out, std::int32_t count, std::int32_t lo, std::int32_t hi,
                                                   bool in_order, std::uint32_t collocate) {
  TRuns& r = runs_;
  places_count_ += std::size_t(count);
  r.lowest = std::min<std::int64_t>(r.lowest, lo);
  r.highest = std::max<std::int64_t>(r.highest, hi);
  if (!in_order) std::sort(out, out + count, [](const PlaceItem& a, const PlaceItem& b) { return a.place < b.place; });
  r.collocates_ascending &= r.starts.size() == 1 || collocate >= r.last_collocate;
  r.last_collocate = collocate;
  r.starts.push_back(places_count_);
}

// The places of one base word (gathered into places_, one sorted run per pair) put in order and
// swept into groups.
void T_WholeBraidletHolder::TGroupSweeper::sort_and_sweep(std::uint32_t base_word) {
  // Equal places in the order of their runs is, with the runs in ascending collocate order, the
  // order by place and then collocate, which the sort in place gives without a second buffer of
  // all the places. A word with runs in any other order keeps the stable sort.
  if (places_count_ >= in_place_from_ && runs_.collocates_ascending && runs_.starts.size() > 2) {
    if (!sort_places_in_place()) return;
    ++counts.sorted;
  } else {
    sort_places();
  }

  // The sweep: each group takes its anchor and every later place within the span of it and in
  // its text, and the next anchor is the first place after the group.
  const std::size_t count = places_count_;
  const PlaceItem* it = places_.data.get();
  const std::int64_t span = span_;
  const std::int32_t* const text_starts = texts_.data();
  const std::int32_t* const texts_end = text_starts + texts_.size();
  const std::int32_t* next_text = text_starts;  // the first text start after the anchor
  unsigned tick = 0;
  std::size_t i = 0;
  while (i < count) {
    if (Stopped()) return;
    if ((++tick & kYieldMask) == 0) Tick();
    const std::int32_t anchor = it[i].place;
    if (next_text != texts_end && *next_text <= anchor) next_text = std::upper_bound(next_text, texts_end, anchor);
    std::int64_t limit = std::int64_t(anchor) + span;
    if (next_text != texts_end) limit = std::min<std::int64_t>(limit, std::int64_t(*next_text) - 1);
    std::size_t j = i;
    while (j + 1 < count && std::int64_t(it[j + 1].place) <= limit) ++j;
    if (j > i) {
      save_one_group(base_word, it[i].place, i, j);
      i = j + 1;
    } else {
      ++i;
    }
  }
}

// Puts the places of one base word (one sorted run per pair, in pair order) in place order.
// Places that are equal keep the order of their runs. The runs come in ascending collocate
// order, and two items of one place and one collocate are the same, so that is also the order
// by place and then collocate: the result is the same whether the runs are merged (few runs) or
// sorted by digits of the place (many runs).
void T_WholeBraidletHolder::TGroupSweeper::sort_places() {
  const std::vector<std::size_t>& runs = runs_.starts;
  const std::int64_t lowest = runs_.lowest, highest = runs_.highest;
  const std::size_t n_runs = runs.size() - 1;
  const std::size_t count = places_count_;
  if (n_runs <= 1) return;
  places_spare_.Reserve(count);
  const auto swap_buffers = [this] {
    places_.data.swap(places_spare_.data);
    std::swap(places_.capacity, places_spare_.capacity);
  };
  // Digits of up to 11 bits; of 8 for few places, where the counters would cost more than
  // the places.
  const int max_digit_bits = count < 4096 ? 8 : 11;
  const std::uint32_t range = std::uint32_t(highest - lowest);
  const int bits = std::max(1, int(std::bit_width(range)));
  const int passes = (bits + max_digit_bits - 1) / max_digit_bits;
  const int merge_levels = int(std::bit_width(n_runs - 1));
  if (merge_levels <= passes) {
    // Bottom-up merge of neighbouring runs, to and fro between the places and the spare buffer.
    const auto by_place = [](const PlaceItem& a, const PlaceItem& b) { return a.place < b.place; };
    std::vector<std::size_t> bounds = runs, merged;
    PlaceItem* src = places_.data.get();
    PlaceItem* dst = places_spare_.data.get();
    while (bounds.size() > 2) {
      merged.assign(1, 0);
      for (std::size_t r = 0; r + 1 < bounds.size(); r += 2) {
        if (r + 2 < bounds.size()) {
          std::merge(src + bounds[r], src + bounds[r + 1], src + bounds[r + 1], src + bounds[r + 2], dst + bounds[r],
                     by_place);
          merged.push_back(bounds[r + 2]);
        } else {
          std::copy(src + bounds[r], src + bounds[r + 1], dst + bounds[r]);
          merged.push_back(bounds[r + 1]);
        }
      }
      bounds.swap(merged);
      std::swap(src, dst);
    }
    if (src != places_.data.get()) swap_buffers();
    return;
  }
  // Least significant digit first: each pass is stable, so the runs' order survives on ties.
  // Sorts the n items at src by the low key bits, through dst; answers where they end. The
  // counters: the starts of the pieces below (2^11 + 1 at most), then those of the passes
  // (3 passes of 2^11 at most, since a key has 32 bits).
  constexpr std::size_t kStartsRoom = 4096;
  counts_.Reserve(kStartsRoom + 3 * 2048);
  const std::int32_t low = std::int32_t(lowest);
  const auto key = [low](const PlaceItem& x) { return std::uint32_t(x.place) - std::uint32_t(low); };
  const auto lsd = [&](PlaceItem* src, PlaceItem* dst, std::size_t n, int key_bits, int digit_bits) {
    return lsd_sort(src, dst, n, key_bits, digit_bits, counts_.data.get() + kStartsRoom, key);
  };
  PlaceItem* const items = places_.data.get();
  PlaceItem* const spare = places_spare_.data.get();
  // Many places do not stay in the caches through several passes: they are first spread by
  // their top digit into pieces that do, and each piece is then sorted on its own.
  constexpr std::size_t kPiece = std::size_t(1) << 15;
  const int top = std::min(11, std::max(0, int(std::bit_width(count / kPiece))));
  if (top == 0 || bits <= top + 8) {
    if (lsd(items, spare, count, bits, max_digit_bits) != items) swap_buffers();
    return;
  }
  const int rest = bits - top;
  std::size_t* const starts = counts_.data.get();
  const std::size_t pieces = std::size_t(1) << top;
  std::fill(starts, starts + pieces + 1, std::size_t(0));
  for (std::size_t q = 0; q < count; ++q) ++starts[(key(items[q]) >> rest) + 1];
  for (std::size_t b = 1; b <= pieces; ++b) starts[b] += starts[b - 1];
  {
    std::vector<std::size_t> next(starts, starts + pieces);
    for (std::size_t q = 0; q < count; ++q) spare[next[key(items[q]) >> rest]++] = items[q];
  }
  // The pieces, in parallel parts for many places (each part with counters of its own).
  const std::size_t parts = parts_for(count);
  std::vector<std::size_t> first(parts + 1, pieces);
  first[0] = 0;
  for (std::size_t q = 1, b = 0; q < parts; ++q) {
    while (b < pieces && starts[b] < count / parts * q) ++b;
    first[q] = b;
  }
  const auto sort_pieces = [&](std::size_t q, std::size_t* counts) {
    for (std::size_t b = first[q]; b < first[q + 1]; ++b) {
      const std::size_t from = starts[b], n = starts[b + 1] - from;
      if (n == 0) continue;
      if (lsd_sort(spare + from, items + from, n, rest, n < 4096 ? 8 : 11, counts, key) != items + from)
        std::copy(spare + from, spare + from + n, items + from);
    }
  };
  if (parts == 1) {
    sort_pieces(0, counts_.data.get() + kStartsRoom);
    return;
  }
  RunInParts(parts, [&](std::size_t q) {
    std::vector<std::size_t> counts(3 * 2048);
    sort_pieces(q, counts.data());
  });
}

bool T_WholeBraidletHolder::TGroupSweeper::sort_places_in_place() {
  const std::int64_t lowest = runs_.lowest, highest = runs_.highest;
  const std::size_t count = places_count_;
  PlaceItem* const items = places_.data.get();
  const std::uint32_t low_collocate = items[0].collocate;
  const int collocate_bits = int(std::bit_width(items[count - 1].collocate - low_collocate));
  const int bits = int(std::bit_width(std::uint32_t(highest - lowest))) + collocate_bits;
  // The scratch: pieces of this many places stay in the caches through the passes of their sort.
  const std::size_t limit = std::clamp<std::size_t>(in_place_from_ / 16, 256, std::size_t(1) << 17);
  PlaceItem* const scratch = places_spare_.Reserve(std::min(count, limit));
  std::size_t* const counts = counts_.Reserve(6 * 2048);
  const std::uint32_t low = std::uint32_t(std::int32_t(lowest));
  const auto key = [low, low_collocate, collocate_bits](const PlaceItem& x) {
    return std::uint64_t(std::uint32_t(x.place) - low) << collocate_bits | (x.collocate - low_collocate);
  };
  TInPlaceKeySort<PlaceItem, decltype(key), TGroupSweeper> sorter(scratch, limit, counts, key, *this);
  return sorter.Sort(items, count, bits, parts_for(count));
}

// Gathers the places of the records of pair(first..last) (one base word by the pair index) into
// places_, reading them straight into their items, for a word with too many places to hold its
// records in memory beside them. Checks what read_base_word_block and the walk check: the
// records lie one after another in the file, are sound, and all have one base word. False, with
// nothing raised, when they do not, or on a stop.
bool T_WholeBraidletHolder::TGroupSweeper::gather_places_streaming(std::size_t first, std::size_t last,
                                                                   std::uint32_t& base_word) {
  places_count_ = 0;
  constexpr std::int64_t kHead = kPairRecordSize + 4;
  if (pair(last).pos + kHead > pairs_end_) return false;
  for (std::size_t k = first; k < last; ++k)
    if (pair(k + 1).pos <= pair(k).pos) return false;
  TBraidletFileReader& rd = rd_;
  TBasePairRec rec;
  std::int32_t count = 0;
  const auto read_head = [&](std::int64_t pos) {
    return rd.ReadAt(pos, &rec, sizeof rec) && rd.ReadAt(pos + kPairRecordSize, &count, 4) &&
           rec.marker == kPairRecordMarker && count >= 0 && 4 * std::int64_t(count) <= pairs_end_ - pos - kHead;
  };
  // The number of places, from the extent of the records.
  if (!read_head(pair(last).pos)) return false;
  const std::int64_t end = pair(last).pos + kHead + 4 * std::int64_t(count);
  const std::int64_t bytes = end - pair(first).pos - kHead * std::int64_t(last - first + 1);
  if (bytes < 0 || bytes % 4 != 0) return false;
  // The records are read in file order as one stream through a buffer (1 MB, less when the
  // threshold is lowered); places that reach beyond it are read straight into their items.
  const std::size_t kBuffer = std::clamp<std::size_t>(in_place_from_ / 2, 4096, std::size_t(1) << 20);
  std::uint8_t* const buf = block_.Reserve(kBuffer);
  std::int64_t at = pair(first).pos, buf_pos = at, buf_end = at;
  const auto take = [&](void* out, std::size_t n) {
    auto* d = static_cast<std::uint8_t*>(out);
    while (n > 0) {
      if (at == buf_end) {
        if (n >= kBuffer) {
          if (!rd.ReadAt(at, d, n)) return false;
          at += std::int64_t(n);
          buf_pos = buf_end = at;
          return true;
        }
        const std::size_t want = std::size_t(std::min<std::int64_t>(std::int64_t(kBuffer), end - at));
        if (want < n || !rd.ReadAt(at, buf, want)) return false;
        buf_pos = at;
        buf_end = at + std::int64_t(want);
      }
      const std::size_t m = std::min(n, std::size_t(buf_end - at));
      std::memcpy(d, buf + (at - buf_pos), m);
      d += m;
      at += std::int64_t(m);
      n -= m;
    }
    return true;
  };
  const std::size_t total = std::size_t(bytes / 4);
  if (total > places_.capacity) places_.Release();
  PlaceItem* const items = places_.Reserve(total);
  runs_.Reset();
  int percent = -1;
  for (std::size_t k = first; k <= last; ++k) {
    if (Stopped()) return false;
    if (((k - first) & kYieldMask) == 0) Tick();
    const std::int64_t pos = pair(k).pos;
    if (pos != at || !take(&rec, sizeof rec) || !take(&count, 4) || !pair_fits(k, rec, count) ||
        4 * std::int64_t(count) > end - at)
      return false;
    if (k == first) {
      base_word = rec.base_word;
      if (window()) Progress().ProgressShortMessage(h_.CachedWordText(rec.base_word));
    } else if (rec.base_word != base_word) {
      return false;
    }
    if (std::size_t(count) > total - places_count_) return false;
    if (count > 31 && window()) {
      const int p = int(std::int64_t(k) * 100 / std::int64_t(last));
      if (p != percent) Progress().ThisPercent(percent = p);
    }
    if (count == 0) continue;
    // The places are read into the first half of their items' room, then spread out from the
    // last one, each read before its item is written.
    PlaceItem* const out = items + places_count_;
    auto* const raw = reinterpret_cast<std::uint8_t*>(out);
    if (!take(raw, 4 * std::size_t(count))) return false;
    bool in_order = true;
    std::int32_t after = std::numeric_limits<std::int32_t>::max(), lo = after;
    std::int32_t hi = std::numeric_limits<std::int32_t>::min();
    for (std::size_t q = std::size_t(count); q-- > 0;) {
      std::int32_t p;
      std::memcpy(&p, raw + 4 * q, 4);
      out[q] = {p, rec.collocate};
      in_order &= p <= after;
      after = p;
      lo = std::min(lo, p);
      hi = std::max(hi, p);
    }
    end_run(out, count, lo, hi, in_order, rec.collocate);
  }
  return places_count_ == total;
}

void T_WholeBraidletHolder::TGroupSweeper::save_one_group(std::uint32_t word, std::int32_t place, std::size_t i,
                                                          std::size_t j) {
  // At most one other word per place of the group, in the order of the places.
  std::int32_t* const rec = out.Extend(4 + (j - i + 1));
  std::int32_t* const others = rec + 4;
  std::int32_t n = 0;
  const PlaceItem* const items = places_.data.get();
  for (std::size_t k = i; k <= j; ++k) {
    const std::int32_t c = std::int32_t(items[k].collocate);
    if (std::uint32_t(c) == word || std::find(others, others + n, c) != others + n) continue;
    others[n++] = c;
  }
  if (n == 0) return;
  rec[0] = kGroupRecordMarker;
  std::memcpy(&rec[1], &word, 4);
  rec[2] = place;
  rec[3] = n;
  out.size += 4 + std::size_t(n);
  if (window() && out.size >= kHandOnWords) {
    h_.deliver_groups(out.data.get(), out.size);
    out.size = 0;
  }
}

// Runs of consecutive blocks (base words) of the walk in file order are cut into chunks of
// about chunk_places places, the jobs of a TReadyAhead (costing their places, within
// budget_places and 16 chunks a worker ahead of the records written): a worker thread sweeps a
// chunk's words with a sweeper of its own and keeps their group records, and the GUI thread
// writes the records in order, sweeping a chunk nobody has taken itself. A word swept where its
// places lie is swept by the GUI thread when it comes, as without threads; the worker threads
// go on meanwhile.
struct T_WholeBraidletHolder::TGroupPipeline {
  static constexpr std::size_t kNone = SIZE_MAX;
  static constexpr std::size_t kChunkBlocks = 4096;
  struct Chunk {
    std::size_t first = 0, end = 0;  // its blocks
    std::size_t places = 0;          // about as many places as its words have
    std::size_t failed_at = kNone;   // the block that is not a whole run, or that raised error
    std::exception_ptr error;
    TGroupRecords out;              // the group records
    std::vector<std::size_t> ends;  // out's size after each block swept
    TInPlaceCounts counts{};
  };

  T_WholeBraidletHolder& h;
  const std::size_t window;
  std::vector<Chunk> chunks;
  std::vector<std::size_t> chunk_of;  // by block; kNone: swept by the GUI thread
  std::size_t helpers = 0;
  std::unique_ptr<TReadyAhead> ready;  // when there are worker threads
  // Record buffers of chunks written, for the worker threads to fill again.
  std::mutex spare_lock;
  std::vector<TGroupRecords> spare;

  TGroupPipeline(T_WholeBraidletHolder& holder, std::size_t w) : h(holder), window(w) {}

  // The chunks of the walk's blocks, and how many worker threads are worth starting (0: none).
  void Plan() {
    const TGroupPassSharing& sh = h.group_sharing;
    const std::vector<TWordBlock>& blocks = h.word_blocks_;
    chunk_of.assign(blocks.size(), kNone);
    std::size_t total = 0;
    for (std::size_t b = 0; b < blocks.size(); ++b) {
      if (TGroupSweeper::Large(blocks[b], h.in_place_sort_from)) continue;
      // About as many places as the records hold, but for the last record's.
      const std::size_t places =
          std::size_t(std::max<std::int64_t>(0, blocks[b].last_pos - blocks[b].first_pos) / 4) + 1;
      if (places > sh.word_places) continue;
      if (chunks.empty() || chunks.back().end != b || chunks.back().places + places > sh.chunk_places ||
          chunks.back().end - chunks.back().first >= kChunkBlocks) {
        chunks.emplace_back();
        chunks.back().first = chunks.back().end = b;
      }
      chunk_of[b] = chunks.size() - 1;
      ++chunks.back().end;
      chunks.back().places += places;
      total += places;
    }
    helpers =
        chunks.size() < 2 ? 0 : PartsFor(total, std::max<std::size_t>(1, sh.places_per_thread), sh.max_threads) - 1;
    if (helpers == 0) return;
    // 16 chunks ahead for each worker thread: the budget of places bounds them first, when
    // chunks are large.
    std::vector<std::size_t> costs(chunks.size());
    for (std::size_t c = 0; c < chunks.size(); ++c) costs[c] = chunks[c].places;
    ready = std::make_unique<TReadyAhead>(chunks.size(), 16 * helpers + 2, sh.budget_places, std::move(costs));
  }

  // A worker thread: sweeps chunks until the pass ends.
  void help() {
    std::unique_ptr<TGroupSweeper> s;
    try {
      s = std::make_unique<TGroupSweeper>(h, nullptr, window, &ready->Abandoned());
    } catch (const std::exception&) {
      return;  // the others, and the GUI thread, sweep without this one
    }
    ready->Help([&](std::size_t c) { sweep(chunks[c], *s); });
  }

  void sweep(Chunk& ch, TGroupSweeper& s) {
    if (s.out.capacity == 0) {
      std::lock_guard<std::mutex> l(spare_lock);
      if (!spare.empty()) {
        s.out = std::move(spare.back());
        spare.pop_back();
      }
    }
    s.out.size = 0;
    s.counts = {};
    for (std::size_t b = ch.first; b < ch.end; ++b) {
      if (s.Stopped()) break;
      bool whole = false;
      try {
        whole = s.SweepBlock(b);
      } catch (...) {
        ch.error = std::current_exception();
        ch.failed_at = b;
        break;
      }
      if (!whole) {
        if (!s.Stopped()) ch.failed_at = b;
        break;
      }
      ch.ends.push_back(s.out.size);
    }
    ch.out = std::move(s.out);
    s.out = TGroupRecords{};
    ch.counts = s.counts;
  }

  // The GUI thread at the first block of chunk c: True when a worker thread has swept it (or
  // the pass was stopped meanwhile), False when the GUI thread is to sweep it.
  bool take(std::size_t c) { return ready->Take(c) != TReadyAhead::TTaken::kYours; }

  // Chunk c written: its records let go.
  void release(std::size_t c) {
    Chunk& ch = chunks[c];
    {
      std::lock_guard<std::mutex> l(spare_lock);
      if (spare.size() <= helpers) spare.push_back(std::move(ch.out));
    }
    ch.out = TGroupRecords{};
    std::vector<std::size_t>().swap(ch.ends);
    ready->Release(c);
  }

  void finish() {
    if (ready) ready->Finish();
  }
};

void T_WholeBraidletHolder::deliver_groups(const std::int32_t* records, std::size_t words) {
  if (words == 0) return;
  base_pairs_index->WriteBuffer(records, 4 * words);
  TGroupPassFacts& f = facts_;
  for (std::size_t at = 0; at < words;) {
    const std::int32_t n = records[at + 3];
    if (f.counting) {
      // Where every block of groups starts, in the file and in the nodes of the group index.
      if (f.groups % kGroupsPerMark == 0) f.marks.push_back({f.end, f.nodes});
      f.nodes += std::uint64_t(n) + 1;
      ++f.groups;
      f.end += kGroupRecordHeadSize + 4 * std::int64_t(n);
    }
    ++temp_int;
    at += 4 + std::size_t(n);
  }
}

void T_WholeBraidletHolder::walk_pairs_by_base_word(TPairList& pairs) {
  // The span the pairs were counted with; files of earlier builds keep none, and were counted
  // with the span the index stores.
  span_ = PairsSpan();
  chunks_swept_beside = 0;
  // The walk goes from one base word's records to the next in word-number order, far from
  // file order. A word's records lie together as phase 0 writes them and are then read in one
  // piece; otherwise through a small read window, which keeps each jump from copying in much
  // that is never used. The window is sized to a typical word's records, which it then holds
  // whole with the head of the word after it (read to see where the run ends).
  std::size_t words = 0;
  if (blocks_in_file_order_) words = word_blocks_.size();
  else
    for (std::size_t k = 0; k < pairs.size(); ++k) words += k == 0 || pairs[k].base != pairs[k - 1].base;
  const std::int64_t typical = words ? (saveMultis_pos - kIndexHeaderSize) / std::int64_t(words) * 2 / 3 : 0;
  const std::size_t window = std::clamp<std::size_t>(std::bit_ceil(std::size_t(std::max<std::int64_t>(typical, 1))),
                                                     std::size_t(1) << 10, std::size_t(1) << 16);
  TBasePairsIndex& bp = *base_pairs_index;
  // The new group records are written over the old ones (cheaper than letting their pages go
  // and taking new ones), and the file is cut after the last, when the walk ends. They are
  // written on a worker thread during the walk.
  bp.Seek(saveMultis_pos, SeekOrigin::Begin);
  bp.SetWriteBehind(true, true);  // sent on to the disk as it goes: it is synced when complete
  TGroupSweeper sweeper(*this, blocks_in_file_order_ ? nullptr : &pairs, window, nullptr);
  const auto hand_on = [&] {
    deliver_groups(sweeper.out.data.get(), sweeper.out.size);
    sweeper.out.size = 0;
  };
  const std::size_t n = pair_count_;
  int last = -1;
  std::size_t k = 0;  // in the order of the walk
  if (blocks_in_file_order_) {
    // Each base word's block is its run when its records say so, and the next block's first
    // record has another base word; otherwise the pairs are put in order and walked one by one
    // from this block on.
    const std::size_t blocks = word_blocks_.size();
    std::size_t b = 0;
    TGroupPipeline pl(*this, window);
    pl.Plan();
    // The blocks from b on, with or without the pipeline; b ends at the first block that is not
    // a whole run (or where the pass stopped).
    const auto walk_blocks = [&](TGroupPipeline* p) {
      while (b < blocks && global_panic_state == 0) {
        const std::size_t c = p ? p->chunk_of[b] : TGroupPipeline::kNone;
        if (c != TGroupPipeline::kNone && b == p->chunks[c].first && p->take(c)) {
          // Swept by a worker thread: its records are written in order up to the block that failed.
          TGroupPipeline::Chunk& ch = p->chunks[c];
          if (global_panic_state != 0) return;
          ++chunks_swept_beside;
          in_place_counts.sorted += ch.counts.sorted;
          in_place_counts.streamed += ch.counts.streamed;
          std::size_t from = 0;
          for (std::size_t i = 0; i < ch.ends.size(); ++i, ++b) {
            ShowOverallPercentOf(std::int64_t(k), std::int64_t(n), last);
            // The word is shown when the progress window is about to be painted.
            if (word_blocks_[b].count > 1 && YieldDue())
              Progress().ProgressShortMessage(CachedWordText(word_blocks_[b].base));
            MyYieldProcess();
            deliver_groups(ch.out.data.get() + from, ch.ends[i] - from);
            from = ch.ends[i];
            k += word_blocks_[b].count;
          }
          if (b == ch.failed_at && ch.error) std::rethrow_exception(ch.error);
          const bool whole = b == ch.end;
          p->release(c);
          if (!whole) return;
          continue;
        }
        ShowOverallPercentOf(std::int64_t(k), std::int64_t(n), last);
        MyYieldProcess();
        const bool whole = sweeper.SweepBlock(b);
        hand_on();
        if (!whole) return;
        k += word_blocks_[b].count;
        ++b;
      }
    };
    if (pl.helpers == 0) {
      walk_blocks(nullptr);
    } else {
      RunInParts(1 + pl.helpers, [&](std::size_t part) {
        if (part > 0) return pl.help();
        struct Finish {
          TGroupPipeline& pl;
          ~Finish() { pl.finish(); }
        } finish{pl};
        walk_blocks(&pl);
      });
    }
    in_place_counts.sorted += sweeper.counts.sorted;
    in_place_counts.streamed += sweeper.counts.streamed;
    sweeper.counts = {};
    if (b < blocks && global_panic_state == 0) {
      // The whole index, read again (in file order), in the blocks' order.
      TPairScan found;
      if (scan_pair_index(int(n), &pairs, found)) {
        pair_starts_.resize(n);
        for (std::size_t q = 0; q < n; ++q) pair_starts_[q] = pairs[q].pos;  // ascending, as read
        TPairList sorted;
        sorted.reserve(n);
        for (const TWordBlock& w : word_blocks_)
          sorted.insert(sorted.end(), pairs.begin() + std::ptrdiff_t(w.first),
                        pairs.begin() + std::ptrdiff_t(w.first + w.count));
        pairs.swap(sorted);
        blocks_in_file_order_ = false;
        sweeper.UseList(pairs);
      } else {
        k = n;  // stopped
      }
    } else {
      k = n;
    }
    word_blocks_.clear();
    word_blocks_.shrink_to_fit();
  }
  TBasePairRec rec, next;
  while (k < n && global_panic_state == 0) {
    ShowOverallPercentOf(std::int64_t(k), std::int64_t(n), last);
    MyYieldProcess();
    sweeper.ReadHead(k, rec);
    std::size_t j = k;
    while (j + 1 < n) {
      sweeper.ReadHead(j + 1, next);
      if (next.base_word != rec.base_word) break;
      ++j;
    }
    if (j > k) {
      sweeper.SweepRun(k, j);
      hand_on();
    }
    k = j + 1;
  }
  in_place_counts.sorted += sweeper.counts.sorted;
  in_place_counts.streamed += sweeper.counts.streamed;
  if (global_panic_state == 0 && n > 0) write_end_marker(bp);
  bp.SetSize(bp.Position());
}

}  // namespace vx

// Phase 1 of the braidlet document, second step: the group index .base_index_bl built from the
// word groups. The chains of the group index are written from the last group back to the first,
// so that each node's next node is known when the node is written and no node is ever kept in
// memory or patched afterwards.
#include "engine/braidlet_base.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <exception>
#include <limits>
#include <mutex>
#include <thread>
#include <utility>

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

// Reads the group records of .base_pairs through a large window: the group index pass reads
// them one after another, and each block of them once more on its way back.
class TGroupScanner {
 public:
  struct TView {
    std::uint32_t base;
    std::int32_t count;           // other words
    const std::uint8_t* others;  // count 32-bit words, valid until the next read
    std::int64_t end;             // the position after the record
  };
  explicit TGroupScanner(const std::string& name) : name_(name), buf_(std::size_t(1) << 20) {
    fd_ = OpenForReading(name, size_);
  }
  ~TGroupScanner() { CloseHandle(fd_); }
  int Fd() const { return fd_; }
  TGroupScanner(const TGroupScanner&) = delete;
  TGroupScanner& operator=(const TGroupScanner&) = delete;

  // The group record at pos; False when it is not a whole group record inside the file.
  bool Read(std::int64_t pos, TView& v) {
    const std::uint8_t* h = bytes(pos, std::size_t(kGroupRecordHeadSize));
    if (!h) return false;
    std::int32_t marker, count;
    std::memcpy(&marker, h, 4);
    std::memcpy(&count, h + 12, 4);
    if (marker != kGroupRecordMarker || count < 0) return false;
    const std::int64_t body = 4 * std::int64_t(count);
    if (body > size_ - pos - kGroupRecordHeadSize) return false;
    h = bytes(pos, std::size_t(kGroupRecordHeadSize + body));
    if (!h) return false;
    std::memcpy(&v.base, h + 4, 4);
    v.count = count;
    v.others = h + kGroupRecordHeadSize;
    v.end = pos + kGroupRecordHeadSize + body;
    return true;
  }

 private:
  const std::uint8_t* bytes(std::int64_t pos, std::size_t n) {
    if (pos < 0 || std::int64_t(n) > size_ || pos > size_ - std::int64_t(n)) return nullptr;
    if (pos >= start_ && pos + std::int64_t(n) <= start_ + std::int64_t(len_)) return buf_.data() + (pos - start_);
    if (n > buf_.size()) buf_.resize(n);
    const std::size_t want = std::size_t(std::min<std::int64_t>(std::int64_t(buf_.size()), size_ - pos));
    start_ = pos;
    len_ = ReadAt(fd_, name_, buf_.data(), want, pos);
    return len_ >= n ? buf_.data() : nullptr;
  }

  std::string name_;
  int fd_ = -1;
  std::int64_t size_ = 0;
  std::vector<std::uint8_t> buf_;
  std::int64_t start_ = 0;
  std::size_t len_ = 0;
};

}  // namespace

// ---- phase 1: group index -------------------------------------------------------------------

// Run after the group pass, it goes on with that pass's files and lock; on its own, it reads
// the groups of the staged pairs, or of copies of the complete set. The new set is put in place
// when the group index is complete; the files and the lock go when it ends.
bool T_WholeBraidletHolder::ConstructReferences() {
  SetComparisonContext(IndexHandler.get(), LCID());
  bool ok = false;
  try {
    if (!work_) begin_work(false, false);
    if (open_set_ != TOpenSet::work && !open_base_pairs_index())
      throw EFOpenError("Cannot open file \"" + pairs_file() + "\"");
    std::vector<std::uint32_t> words;
    ok = compute_braidlet_types(words) && !words.empty();
    if (ok) write_group_index(words);
  } catch (...) {
    facts_ = TGroupPassFacts{};
    end_work();
    throw;
  }
  facts_ = TGroupPassFacts{};
  end_work();
  if (ok) {
    // The set just put in place stays open.
    staged_first_ = false;
    open_complete_set();
  }
  return ok;
}

bool T_WholeBraidletHolder::compute_braidlet_types(std::vector<std::uint32_t>& words) {
  const std::string& msg = ResStr("_VXComputingBraidletTypes");
  Progress().ProgressLongMessage(msg);
  if (global_keeping_log) AddToLogFile(msg, true);
  TBasePairsIndex& bp = *base_pairs_index;
  const int n = bp.ReadNEntries();
  bp.entries = n;
  if (n <= 0) return false;
  TBPIndexFileStream& ix = *bp.indexfile;
  if (ix.Size() < kPairIndexRecordSize * (std::int64_t(n) + 2)) RaiseBraidletFault("ComputeBraidletTypes");
  words.clear();
  if (facts_.valid) {
    // The group pass has just read the same records: only the sentinels are read again.
    ix.SetPosition(kPairIndexRecordSize * std::int64_t(n));
    TThreeIntRec s1 = ix.ReadARec("ComputeBraidletTypes");
    TThreeIntRec s2 = ix.ReadARec("ComputeBraidletTypes");
    if (s1.TypeRecs[0] == kSentinelWord && s2.TypeRecs[0] == kSentinelWord && s1.filepos == facts_.pairs_end &&
        s1.filepos <= bp.Size()) {
      saveMultis_pos = s1.filepos;
      words = facts_.words;
      words_used_count = std::int32_t(words.size());
      return true;
    }
    facts_ = TGroupPassFacts{};
  }
  // The distinct words of the pairs, marked by number (a word number has at most 28 bits),
  // so the memory used follows the number of types, not of pairs.
  std::vector<bool> seen;
  int last = -1;
  {
    auto chunks = std::make_unique<TPairIndexChunks>(index_file(), "ComputeBraidletTypes");
    for (int i = 0; i < n; ++i) {
      if ((unsigned(i) & kYieldMask) == 0) {
        ShowThisPercentOf(i, n, last);
        MyYieldProcess();
      }
      const std::uint8_t* r = chunks->Next(i, n);
      for (int k = 0; k < 2; ++k) {
        const std::uint32_t w = TPairIndexChunks::Word(r, k);
        if (w > kTypeNumberMask) RaiseBraidletFault("ComputeBraidletTypes");
        if (w >= seen.size()) seen.resize(std::max<std::size_t>(std::size_t(w) + 1, seen.size() * 2), false);
        if (!seen[w]) {
          seen[w] = true;
          words.push_back(w);
        }
      }
    }
  }
  ix.SetPosition(kPairIndexRecordSize * std::int64_t(n));
  TThreeIntRec s1 = ix.ReadARec("ComputeBraidletTypes");
  TThreeIntRec s2 = ix.ReadARec("ComputeBraidletTypes");
  if (s1.TypeRecs[0] != kSentinelWord || s2.TypeRecs[0] != kSentinelWord || s1.filepos < kIndexHeaderSize ||
      s1.filepos > bp.Size())
    RaiseBraidletFault("ComputeBraidletTypes");
  saveMultis_pos = s1.filepos;
  std::sort(words.begin(), words.end());
  words.erase(std::unique(words.begin(), words.end()), words.end());
  words_used_count = std::int32_t(words.size());
  return true;
}

// The group index in two passes over the group records. Forward, every record is checked, and
// each slot gets its number of groups and its first node (node k of the file belongs to the
// k-th word met, counting each group's base word and then its other words). Backward, a block
// of groups at a time from the last, each node is written knowing the next node of its word,
// which is the one met last on the way back.
void T_WholeBraidletHolder::write_group_index(std::vector<std::uint32_t>& words) {
  const std::size_t N = words.size();
  std::string msg = Format(ResStr("_VXSavingNBraidletClusters"), {double(temp_int)});
  Progress().ProgressLongMessage(msg);
  if (global_keeping_log) AddToLogFile(msg, true);

  // Slots in word-number order while the chains are built.
  std::vector<TWordFreqStartRec> slots(N);
  for (std::size_t s = 0; s < N; ++s) slots[s] = {{words[s], 0}, kNoBPIPosition};
  const std::int64_t nodes_start = kBLSlotsStart + kBLSlotSize * std::int64_t(N);
  // Word number to slot through a table while the numbers are dense (as the type numbers of an
  // index are), else by search in the sorted words.
  std::vector<std::int32_t> slot_table;
  if (N && words.back() < 4 * std::uint64_t(N) + (1u << 20)) {
    slot_table.assign(std::size_t(words.back()) + 1, -1);
    for (std::size_t s = 0; s < N; ++s) slot_table[words[s]] = std::int32_t(s);
  }
  auto slot_of = [&](std::uint32_t w) -> std::int64_t {
    if (!slot_table.empty()) return w < slot_table.size() ? slot_table[w] : -1;
    auto it = std::lower_bound(words.begin(), words.end(), w);
    return (it == words.end() || *it != w) ? -1 : std::int64_t(it - words.begin());
  };
  auto other_word = [](const TGroupScanner::TView& v, std::int32_t k) {
    std::uint32_t w;
    std::memcpy(&w, v.others + 4 * k, 4);
    return w;
  };

  // The slots' order by word text, sorted beside the pass.
  std::vector<std::u16string> texts(N);
  for (std::size_t s = 0; s < N; ++s) texts[s] = Utf8ToUtf16(CachedWordText(words[s]));
  std::vector<std::size_t> text_order;
  const TLCID lcid = EngineComparisonLCID();
  TJobBeside text_sort([&texts, &text_order, lcid] {
    // Slots are in word-number order here, so words whose texts compare equal keep that order.
    text_order = LocaleSortOrder(texts, lcid);
  });

  close_readers();
  base_pairs_index->Flush();
  TGroupScanner scan(pairs_file());
  const int scan_fd = scan.Fd();

  // Forward: where every block of groups starts, in .base_pairs and in the nodes. The group
  // pass that has just written the records knows it already; whatever differs from it is found
  // on the way back.
  constexpr std::int32_t kBlock = kGroupsPerMark;
  std::vector<TGroupMark> marks;
  std::uint64_t node = 0;
  const bool known = facts_.valid && facts_.groups == temp_int && facts_.pairs_end == saveMultis_pos &&
                     std::int64_t(facts_.marks.size()) == (std::int64_t(temp_int) + kBlock - 1) / kBlock;
  if (known) {
    marks.swap(facts_.marks);
    marks.push_back({facts_.end, facts_.nodes});
  }
  facts_ = TGroupPassFacts{};
  marks.reserve(std::size_t(std::max(0, temp_int) / kBlock + 2));
  std::int64_t pos = saveMultis_pos;
  int overall = -1;
  TGroupScanner::TView v{};
  for (std::int32_t g = 0; g < temp_int && !known; ++g) {
    if ((unsigned(g) & kYieldMask) == 0) MyYieldProcess();
    if (!scan.Read(pos, v)) throw EBraidletFileError("SaveTheTypesList not OK");
    ShowOverallPercentOf(g, temp_int, overall);
    if (g % kBlock == 0) marks.push_back({pos, node});
    if (slot_of(v.base) < 0) throw EBraidletFileError("SaveTheTypesList where1");
    for (std::int32_t k = 0; k < v.count; ++k)
      if (slot_of(other_word(v, k)) < 0) throw EBraidletFileError("SaveTheTypesList where2");
    node += std::uint64_t(v.count) + 1;
    pos = v.end;
  }
  if (!known) marks.push_back({pos, node});

  // The whole file is written under a temporary name and put in place with the pairs only
  // when complete, so a failure never leaves a group index that looks finished.
  std::string tmp;
  int fd = MakeFileBeside(work_->Names().bl, tmp);
  bool handed_on = false;
  try {
    // Backward, a piece of blocks at a time from the last. A slot's start is, on the way, the
    // word's node met last, so at the end its first one. Beside the window's thread, the
    // records of the pieces ahead are read and checked (each piece's blocks from the last, as
    // the pass has always met faults), and each piece's nodes are made with their next nodes
    // within the piece. The window's thread then links, piece by piece, the last node of each
    // word in a piece to the word's first node in the pieces after it, and a writer beside
    // writes the nodes.
    const std::size_t n_blocks = marks.size() - 1;
    const std::size_t per_piece = std::max<std::size_t>(1, group_sharing.index_piece_blocks);
    const std::size_t n_pieces = (n_blocks + per_piece - 1) / per_piece;
    struct TBlockGroup {
      std::int64_t pos;
      std::int32_t words;
    };
    // A word of a piece: its slot, its first and last node in the piece and its nodes there.
    struct TPieceWord {
      std::uint32_t slot, first, last, count;
    };
    struct TPiece {
      std::size_t first = 0, end = 0;  // its blocks
      std::vector<std::uint8_t> out;   // its nodes, as written
      std::vector<TPieceWord> words;
    };
    // What making a piece needs besides: the records, the slot of each node, the groups, and
    // by slot the node met last (kNoNode: none yet) and the nodes met, left as found.
    constexpr std::uint32_t kNoNode = std::numeric_limits<std::uint32_t>::max();
    struct TMet {
      std::uint32_t last = kNoNode, count = 0;
    };
    struct TPieceScratch {
      std::size_t first = 0, end = 0;  // the blocks of the piece being made
      std::vector<std::uint8_t> bytes;
      std::vector<std::uint32_t> node_slots;
      std::vector<TBlockGroup> groups;
      std::vector<TMet> met;
    };
    std::mutex scratch_lock;
    std::vector<std::unique_ptr<TPieceScratch>> spare_scratch;
    // Node buffers back from the writer, kept at their size so that a piece of about the same
    // size fills one without clearing it first.
    std::vector<std::vector<std::uint8_t>> spare_out;
    std::vector<TPiece> pieces(n_pieces);
    for (std::size_t j = 0; j < n_pieces; ++j) {
      pieces[j].end = n_blocks - j * per_piece;
      pieces[j].first = pieces[j].end > per_piece ? pieces[j].end - per_piece : 0;
    }
    const auto make_piece = [&](std::size_t j) {
      std::unique_ptr<TPieceScratch> sc;
      {
        std::lock_guard<std::mutex> l(scratch_lock);
        if (!spare_scratch.empty()) {
          sc = std::move(spare_scratch.back());
          spare_scratch.pop_back();
        }
      }
      if (!sc) {
        sc = std::make_unique<TPieceScratch>();
        sc->met.assign(N, TMet{});
      }
      struct TGiveBack {
        std::unique_ptr<TPieceScratch>& sc;
        std::mutex& m;
        std::vector<std::unique_ptr<TPieceScratch>>& spare;
        ~TGiveBack() {
          std::lock_guard<std::mutex> l(m);
          spare.push_back(std::move(sc));
        }
      } give_back{sc, scratch_lock, spare_scratch};
      TPieceScratch& p = *sc;
      TPiece& piece = pieces[j];
      p.first = piece.first;
      p.end = piece.end;
      const std::int64_t from = marks[p.first].pos, to = marks[p.end].pos;
      const std::uint64_t first_node = marks[p.first].node, nodes = marks[p.end].node - first_node;
      if (to < from || marks[p.end].node < first_node || nodes >= kNoNode)
        throw EBraidletFileError("SaveTheTypesList not OK");
      p.bytes.resize(std::size_t(to - from));
      if (ReadAt(scan_fd, pairs_file(), p.bytes.data(), p.bytes.size(), from) != p.bytes.size())
        throw EBraidletFileError("SaveTheTypesList not OK");
      p.node_slots.resize(std::size_t(nodes));
      p.groups.resize(std::size_t(std::min<std::int64_t>(std::int64_t(p.end - p.first) * kBlock,
                                                         std::int64_t(temp_int) - std::int64_t(p.first) * kBlock)));
      for (std::size_t b = p.end; b-- > p.first;) {
        const std::int32_t groups = std::min(kBlock, temp_int - std::int32_t(b) * kBlock);
        std::int64_t at = marks[b].pos;
        std::uint64_t k = marks[b].node - first_node;
        const std::uint64_t k_end = marks[b + 1].node - first_node;
        bool fits = marks[b].node >= first_node && k <= k_end && k_end <= nodes;
        TBlockGroup* g = p.groups.data() + (b - p.first) * std::size_t(kBlock);
        for (std::int32_t q = 0; q < groups; ++q) {
          // A record within the piece, as TGroupScanner reads one.
          if (at < from || to - at < kGroupRecordHeadSize) throw EBraidletFileError("SaveTheTypesList not OK");
          const std::uint8_t* h = p.bytes.data() + (at - from);
          std::int32_t marker, count;
          std::uint32_t base;
          std::memcpy(&marker, h, 4);
          std::memcpy(&base, h + 4, 4);
          std::memcpy(&count, h + 12, 4);
          if (marker != kGroupRecordMarker || count < 0 || 4 * std::int64_t(count) > to - at - kGroupRecordHeadSize)
            throw EBraidletFileError("SaveTheTypesList not OK");
          const std::int64_t s = slot_of(base);
          if (s < 0) throw EBraidletFileError("SaveTheTypesList where1");
          fits &= k + std::uint64_t(count) + 1 <= k_end;
          if (fits) p.node_slots[std::size_t(k)] = std::uint32_t(s);
          for (std::int32_t c = 0; c < count; ++c) {
            std::uint32_t w;
            std::memcpy(&w, h + kGroupRecordHeadSize + 4 * c, 4);
            const std::int64_t o = slot_of(w);
            if (o < 0) throw EBraidletFileError("SaveTheTypesList where2");
            if (fits) p.node_slots[std::size_t(k) + 1 + std::size_t(c)] = std::uint32_t(o);
          }
          k += std::uint64_t(count) + 1;
          g[q] = {at, count + 1};
          at += kGroupRecordHeadSize + 4 * std::int64_t(count);
        }
        if (at != marks[b + 1].pos) throw EBraidletFileError("SaveTheTypesList not OK");
        // The records must not have changed since the forward pass.
        if (!fits || k != k_end) throw EBraidletFileError("SaveTheTypesList not OK");
      }
      // The nodes, from the last: each node's next is the node of its word met last on the way,
      // the last node of each word in the piece is linked by the window's thread.
      {
        std::lock_guard<std::mutex> l(scratch_lock);
        if (!spare_out.empty()) {
          piece.out.swap(spare_out.back());
          spare_out.pop_back();
        }
      }
      piece.out.resize(std::size_t(nodes) * sizeof(TPlaceInBPI));
      std::uint8_t* const o = piece.out.data();
      const std::uint32_t* const ns = p.node_slots.data();
      std::vector<TPieceWord>& words_met = piece.words;
      std::uint32_t k = std::uint32_t(nodes);
      // The words met lie scattered over p.met: each is fetched this many nodes ahead.
      constexpr std::uint32_t kNodesAhead = 16;
      for (std::size_t q = p.groups.size(); q-- > 0;) {
        const std::int64_t details_at = p.groups[q].pos;
        for (std::int32_t c = 0; c < p.groups[q].words; ++c) {
          --k;
          if (k >= kNodesAhead) __builtin_prefetch(&p.met[ns[k - kNodesAhead]], 1);
          const std::uint32_t slot = ns[k];
          TMet& met = p.met[slot];
          const std::uint32_t after = met.last;
          if (after == kNoNode) words_met.push_back({slot, 0, k, 0});
          const std::int64_t next =
              after == kNoNode ? kNoBPIPosition : nodes_start + kBLNodeSize * std::int64_t(first_node + after);
          const TPlaceInBPI node{details_at, next};
          std::memcpy(o + std::size_t(k) * sizeof(TPlaceInBPI), &node, sizeof node);
          met.last = k;
          ++met.count;
        }
      }
      for (std::size_t i = 0; i < words_met.size(); ++i) {
        if (i + kNodesAhead < words_met.size()) __builtin_prefetch(&p.met[words_met[i + kNodesAhead].slot], 1);
        TPieceWord& w = words_met[i];
        w.first = p.met[w.slot].last;
        w.count = p.met[w.slot].count;
        p.met[w.slot] = TMet{};
      }
    };
    const std::size_t per_thread = std::max<std::size_t>(1, group_sharing.groups_per_thread);
    const std::size_t helpers = n_pieces < 2 ? 0 : PartsFor(std::size_t(std::max(0, temp_int)), per_thread) - 1;
    TReadyAhead ahead(n_pieces, 2 * helpers + 2);
    std::unique_ptr<TWriterBeside> writer;
    try {
      if (helpers > 0) writer = std::make_unique<TWriterBeside>(fd, tmp);
    } catch (const std::system_error&) {
      // written by the window's thread
    }
    // The nodes written are sent on to the disk as the pass goes (some tens of megabytes at a
    // time), so that the sync at the end has little left to wait for.
    std::int64_t unsent_from = -1, unsent_to = -1;
    const auto send_on = [&](std::int64_t from, std::int64_t to) {
      if (unsent_to < 0) unsent_to = to;
      unsent_from = from;
      if (unsent_to - unsent_from < (std::int64_t(32) << 20)) return;
      StartWritingToDisk(fd, unsent_from, unsent_to - unsent_from);
      unsent_to = -1;
    };
    const auto link_pieces = [&] {
      std::int64_t written_from = -1, written_to = -1;  // the write before the one on hand
      for (std::size_t j = 0; j < n_pieces; ++j) {
        MyYieldProcess();
        if (ahead.Take(j, false) == TReadyAhead::TTaken::kYours) make_piece(j);
        TPiece& p = pieces[j];
        const std::int64_t first_at = nodes_start + kBLNodeSize * std::int64_t(marks[p.first].node);
        std::uint8_t* const o = p.out.data();
        for (const TPieceWord& w : p.words) {
          TWordFreqStartRec& slot = slots[w.slot];
          std::memcpy(o + std::size_t(w.last) * sizeof(TPlaceInBPI) + offsetof(TPlaceInBPI, next), &slot.start,
                      sizeof slot.start);
          slot.start = first_at + kBLNodeSize * std::int64_t(w.first);
          slot.wordAndFreq.freq += std::int32_t(w.count);
        }
        std::vector<TPieceWord>().swap(p.words);
        const std::size_t bytes = p.out.size();
        if (bytes > 0) {
          if (writer) {
            writer->WriteAt(p.out, bytes, first_at);  // p.out gets a buffer written before
            if (written_to >= 0) send_on(written_from, written_to);
            written_from = first_at;
            written_to = first_at + std::int64_t(bytes);
          } else {
            WriteAllAt(fd, tmp, p.out.data(), bytes, first_at);
            send_on(first_at, first_at + std::int64_t(bytes));
          }
        }
        if (!p.out.empty()) {
          std::lock_guard<std::mutex> l(scratch_lock);
          spare_out.push_back(std::move(p.out));
        }
        std::vector<std::uint8_t>().swap(p.out);
      }
      if (writer) writer->Wait();
    };
    if (helpers == 0) {
      link_pieces();
    } else {
      RunInParts(1 + helpers, [&](std::size_t part) {
        if (part > 0) return ahead.Help(make_piece);
        struct Finish {
          TReadyAhead& a;
          ~Finish() { a.Finish(); }
        } finish{ahead};
        link_pieces();
      });
    }
    writer.reset();
    // The slots in word-text order.
    const std::string& fs = ResStr("_VXFinalSort");
    Progress().ProgressShortMessage(fs);
    if (global_keeping_log) AddToLogFile(fs, true);
    std::vector<TWordFreqStartRec> sorted(N);
    text_sort.Wait();
    for (std::size_t s = 0; s < N; ++s) sorted[s] = slots[text_order[s]];
    {
      std::vector<std::uint8_t> head(std::size_t(kBLSlotsStart), 0);
      std::int32_t count = std::int32_t(N);
      std::memcpy(head.data() + kBLWordCountOffset, &count, 4);
      WriteAllAt(fd, tmp, head.data(), head.size(), 0);
      if (N) WriteAllAt(fd, tmp, sorted.data(), N * sizeof(TWordFreqStartRec), kBLSlotsStart);
    }
    SyncHandle(fd, tmp);
    CloseWrittenFile(std::exchange(fd, -1), tmp);
    base_pairs_index.reset();
    open_set_ = TOpenSet::none;
    handed_on = true;
    work_->PutComplete(tmp);
  } catch (...) {
    CloseHandle(fd);
    if (!handed_on) DiscardFile(tmp);
    throw;
  }
}

}  // namespace vx

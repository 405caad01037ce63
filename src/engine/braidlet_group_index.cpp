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
    std::int32_t count;          // other words
    const std::uint8_t* others;  // count 32-bit words, valid until the next read
    std::int64_t end;            // the position after the record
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

// The steps of write_group_index: the look-up of a word's key; where every block of groups
// starts (forward); pieces of blocks from the last, their records read and checked on worker
// threads ahead of the GUI thread, which makes each piece's nodes on the words' chains and
// writes them; then the slots in word-text order.
class T_WholeBraidletHolder::TGroupIndexWriter {
 public:
  TGroupIndexWriter(T_WholeBraidletHolder& h, const std::vector<std::uint32_t>& words);
  // The whole file, written under a temporary name and put in place with the pairs only when
  // complete, so that a failure never leaves a group index that looks finished.
  void Run();

 private:
  static constexpr std::int32_t kBlock = kGroupsPerMark;
  struct TBlockGroup {
    std::int64_t pos;
    std::int32_t words;
  };
  // What making a piece's nodes needs: its records (from .. to in the file) and its nodes
  // (first_node and on), the key of each node's word and the groups.
  struct TPieceScratch {
    std::size_t first = 0, end = 0;  // the blocks of the piece being made
    std::int64_t from = 0, to = 0;
    std::uint64_t first_node = 0, nodes = 0;
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint32_t> node_keys;
    std::vector<TBlockGroup> groups;
  };
  struct TPiece {
    std::size_t first = 0, end = 0;        // its blocks
    std::unique_ptr<TPieceScratch> ready;  // its records read and checked
    std::vector<std::uint8_t> out;         // its nodes, as written
  };

  // The slot of word w, or -1 when w is none of the words.
  std::int64_t slot_of(std::uint32_t w) const {
    if (!slot_table_.empty()) return w < slot_table_.size() ? slot_table_[w] : -1;
    auto it = std::lower_bound(words_.begin(), words_.end(), w);
    return (it == words_.end() || *it != w) ? -1 : std::int64_t(it - words_.begin());
  }
  // The key of word w while the chains are built (below the number of chains), or -1 when w is none of the
  // words: the word number itself while the numbers are dense with few gaps (its state is
  // then found without a look-up in a table far larger than the caches' share of a thread),
  // else its slot.
  std::int64_t key_of(std::uint32_t w) const {
    if (word_bits_.empty()) return slot_of(w);
    return w < chains_.size() && (word_bits_[w / 64] >> (w % 64) & 1) ? std::int64_t(w) : -1;
  }
  std::uint32_t key_of_slot(std::size_t s) const { return word_bits_.empty() ? std::uint32_t(s) : words_[s]; }
  void find_marks(TGroupScanner& scan);
  void plan_pieces();
  void write_nodes();
  void make_piece(std::size_t j);  // on any thread
  void read_piece(TPieceScratch& p);
  void check_block(TPieceScratch& p, std::size_t b);
  void link_pieces(TReadyAhead& ahead);  // on the GUI thread
  std::int64_t make_nodes(TPiece& piece);
  void write_piece(TPiece& p, std::int64_t first_at);
  void send_on(std::int64_t from, std::int64_t to);
  void write_slots(const std::vector<std::size_t>& text_order);

  T_WholeBraidletHolder& h_;
  const std::vector<std::uint32_t>& words_;
  const std::size_t n_;  // the words, one slot each
  const std::int32_t groups_;
  // Word number to slot through a table while the numbers are dense (as the type numbers of an
  // index are), else by search in the sorted words.
  std::vector<std::int32_t> slot_table_;
  // The words by number, when the keys are word numbers (see key_of); the keys there are.
  std::vector<std::uint64_t> word_bits_;
  // Each word's chain so far, by key: its first node and its nodes (on the GUI thread).
  struct TChain {
    std::int64_t start = kNoBPIPosition;
    std::int32_t count = 0;
  };
  std::vector<TChain> chains_;
  const std::int64_t nodes_start_;
  std::vector<TGroupMark> marks_;
  std::vector<TPiece> pieces_;
  int scan_fd_ = -1;
  std::string tmp_;
  int fd_ = -1;
  TWriterBeside* writer_ = nullptr;  // while the nodes are written, when there is one
  std::int64_t unsent_from_ = -1, unsent_to_ = -1;
  std::int64_t written_from_ = -1, written_to_ = -1;  // the write before the one on hand
  std::mutex scratch_lock_;
  std::vector<std::unique_ptr<TPieceScratch>> spare_scratch_;
  // Node buffers back from the writer, kept at their size so that a piece of about the same
  // size fills one without clearing it first (on the GUI thread).
  std::vector<std::vector<std::uint8_t>> spare_out_;
};

T_WholeBraidletHolder::TGroupIndexWriter::TGroupIndexWriter(T_WholeBraidletHolder& h,
                                                            const std::vector<std::uint32_t>& words)
    : h_(h),
      words_(words),
      n_(words.size()),
      groups_(h.temp_int),
      nodes_start_(kBLSlotsStart + kBLSlotSize * std::int64_t(words.size())) {
  std::size_t keys = n_;
  if (n_ && h.group_sharing.index_keys_by_word && words.back() < 2 * std::uint64_t(n_) + 4096) {
    keys = std::size_t(words.back()) + 1;
    word_bits_.assign((keys + 63) / 64, 0);
    for (const std::uint32_t w : words) word_bits_[w / 64] |= std::uint64_t(1) << (w % 64);
  } else if (n_ && words.back() < 4 * std::uint64_t(n_) + (1u << 20)) {
    slot_table_.assign(std::size_t(words.back()) + 1, -1);
    for (std::size_t s = 0; s < n_; ++s) slot_table_[words[s]] = std::int32_t(s);
  }
  chains_.resize(keys);
}

void T_WholeBraidletHolder::TGroupIndexWriter::Run() {
  // The slots' order by word text, sorted on a worker thread meanwhile.
  std::vector<std::u16string> texts(n_);
  for (std::size_t s = 0; s < n_; ++s) texts[s] = Utf8ToUtf16(h_.CachedWordText(words_[s]));
  std::vector<std::size_t> text_order;
  const TLCID lcid = EngineComparisonLCID();
  TJobBeside text_sort([&texts, &text_order, lcid] {
    // Slots are in word-number order here, so words whose texts compare equal keep that order.
    text_order = LocaleSortOrder(texts, lcid);
  });

  h_.close_readers();
  h_.base_pairs_index->Flush();
  TGroupScanner scan(h_.pairs_file());
  scan_fd_ = scan.Fd();
  find_marks(scan);

  fd_ = MakeFileBeside(h_.work_->Names().bl, tmp_);
  bool handed_on = false;
  try {
    plan_pieces();
    write_nodes();
    // The slots in word-text order.
    const std::string& fs = ResStr("_VXFinalSort");
    Progress().ProgressShortMessage(fs);
    if (global_keeping_log) AddToLogFile(fs, true);
    text_sort.Wait();
    write_slots(text_order);
    h_.base_pairs_index.reset();
    h_.open_set_ = TOpenSet::none;
    handed_on = true;
    h_.work_->PutComplete(tmp_);
  } catch (...) {
    CloseHandle(fd_);
    if (!handed_on) DiscardFile(tmp_);
    throw;
  }
}

// Forward: where every block of groups starts, in .base_pairs and in the nodes. The group pass
// that has just written the records knows it already; whatever differs from it is found on the
// way back.
void T_WholeBraidletHolder::TGroupIndexWriter::find_marks(TGroupScanner& scan) {
  TGroupPassFacts& facts = h_.facts_;
  std::uint64_t node = 0;
  const bool known = facts.valid && facts.groups == groups_ && facts.pairs_end == h_.saveMultis_pos &&
                     std::int64_t(facts.marks.size()) == (std::int64_t(groups_) + kBlock - 1) / kBlock;
  if (known) {
    marks_.swap(facts.marks);
    marks_.push_back({facts.end, facts.nodes});
  }
  facts = TGroupPassFacts{};
  if (known) return;
  marks_.reserve(std::size_t(std::max(0, groups_) / kBlock + 2));
  std::int64_t pos = h_.saveMultis_pos;
  int overall = -1;
  TGroupScanner::TView v{};
  for (std::int32_t g = 0; g < groups_; ++g) {
    if ((unsigned(g) & kYieldMask) == 0) MyYieldProcess();
    if (!scan.Read(pos, v)) throw EBraidletFileError("SaveTheTypesList not OK");
    ShowOverallPercentOf(g, groups_, overall);
    if (g % kBlock == 0) marks_.push_back({pos, node});
    if (key_of(v.base) < 0) throw EBraidletFileError("SaveTheTypesList where1");
    for (std::int32_t k = 0; k < v.count; ++k) {
      std::uint32_t w;
      std::memcpy(&w, v.others + 4 * k, 4);
      if (key_of(w) < 0) throw EBraidletFileError("SaveTheTypesList where2");
    }
    node += std::uint64_t(v.count) + 1;
    pos = v.end;
  }
  marks_.push_back({pos, node});
}

// Backward, a piece of blocks at a time from the last.
void T_WholeBraidletHolder::TGroupIndexWriter::plan_pieces() {
  const std::size_t n_blocks = marks_.size() - 1;
  const std::size_t per_piece = std::max<std::size_t>(1, h_.group_sharing.index_piece_blocks);
  pieces_.resize((n_blocks + per_piece - 1) / per_piece);
  for (std::size_t j = 0; j < pieces_.size(); ++j) {
    pieces_[j].end = n_blocks - j * per_piece;
    pieces_[j].first = pieces_[j].end > per_piece ? pieces_[j].end - per_piece : 0;
  }
}

// A slot's start is, on the way back, the word's node met last, so at the end its first one.
// On worker threads, the records of the pieces ahead are read and checked (each piece's blocks
// from the last, as the pass has always met faults), with the key of every node's word. The
// GUI thread then makes each piece's nodes, each linked to the node of its word met last (one
// look-up a node in the words' chains, which no piece has to link afterwards), and a writer on
// a thread of its own writes them.
void T_WholeBraidletHolder::TGroupIndexWriter::write_nodes() {
  // Reading and checking a piece takes the worker threads about half the time the GUI thread
  // takes to make its nodes: two of them keep ahead of it, and more would only wait.
  const std::size_t per_thread = std::max<std::size_t>(1, h_.group_sharing.groups_per_thread);
  const std::size_t helpers = pieces_.size() < 2 ? 0 : PartsFor(std::size_t(std::max(0, groups_)), per_thread, 3) - 1;
  TReadyAhead ahead(pieces_.size(), 2 * helpers + 2);
  std::unique_ptr<TWriterBeside> writer;
  try {
    if (helpers > 0) writer = std::make_unique<TWriterBeside>(fd_, tmp_);
  } catch (const std::system_error&) {
    // written by the GUI thread
  }
  writer_ = writer.get();
  struct TForget {
    TWriterBeside*& w;
    ~TForget() { w = nullptr; }
  } forget{writer_};
  if (helpers == 0) return link_pieces(ahead);
  RunInParts(1 + helpers, [&](std::size_t part) {
    if (part > 0) return ahead.Help([this](std::size_t j) { make_piece(j); });
    struct Finish {
      TReadyAhead& a;
      ~Finish() { a.Finish(); }
    } finish{ahead};
    link_pieces(ahead);
  });
}

void T_WholeBraidletHolder::TGroupIndexWriter::make_piece(std::size_t j) {
  std::unique_ptr<TPieceScratch> sc;
  {
    std::lock_guard<std::mutex> l(scratch_lock_);
    if (!spare_scratch_.empty()) {
      sc = std::move(spare_scratch_.back());
      spare_scratch_.pop_back();
    }
  }
  if (!sc) sc = std::make_unique<TPieceScratch>();
  TPiece& piece = pieces_[j];
  sc->first = piece.first;
  sc->end = piece.end;
  try {
    read_piece(*sc);
  } catch (...) {
    std::lock_guard<std::mutex> l(scratch_lock_);
    spare_scratch_.push_back(std::move(sc));
    throw;
  }
  piece.ready = std::move(sc);
}

// The records of a piece read, and checked against the marks, its blocks from the last.
void T_WholeBraidletHolder::TGroupIndexWriter::read_piece(TPieceScratch& p) {
  p.from = marks_[p.first].pos;
  p.to = marks_[p.end].pos;
  p.first_node = marks_[p.first].node;
  p.nodes = marks_[p.end].node - p.first_node;
  if (p.to < p.from || marks_[p.end].node < p.first_node || p.nodes >= std::numeric_limits<std::uint32_t>::max())
    throw EBraidletFileError("SaveTheTypesList not OK");
  p.bytes.resize(std::size_t(p.to - p.from));
  if (ReadAt(scan_fd_, h_.pairs_file(), p.bytes.data(), p.bytes.size(), p.from) != p.bytes.size())
    throw EBraidletFileError("SaveTheTypesList not OK");
  p.node_keys.resize(std::size_t(p.nodes));
  p.groups.resize(std::size_t(std::min<std::int64_t>(std::int64_t(p.end - p.first) * kBlock,
                                                     std::int64_t(groups_) - std::int64_t(p.first) * kBlock)));
  for (std::size_t b = p.end; b-- > p.first;) check_block(p, b);
}

// The records of block b of a piece, each as TGroupScanner reads one, with the slots of their
// nodes and where each group lies.
void T_WholeBraidletHolder::TGroupIndexWriter::check_block(TPieceScratch& p, std::size_t b) {
  const std::int32_t groups = std::min(kBlock, groups_ - std::int32_t(b) * kBlock);
  const std::int64_t from = p.from, to = p.to;
  std::int64_t at = marks_[b].pos;
  std::uint64_t k = marks_[b].node - p.first_node;
  const std::uint64_t k_end = marks_[b + 1].node - p.first_node;
  bool fits = marks_[b].node >= p.first_node && k <= k_end && k_end <= p.nodes;
  TBlockGroup* g = p.groups.data() + (b - p.first) * std::size_t(kBlock);
  for (std::int32_t q = 0; q < groups; ++q) {
    if (at < from || to - at < kGroupRecordHeadSize) throw EBraidletFileError("SaveTheTypesList not OK");
    const std::uint8_t* h = p.bytes.data() + (at - from);
    std::int32_t marker, count;
    std::uint32_t base;
    std::memcpy(&marker, h, 4);
    std::memcpy(&base, h + 4, 4);
    std::memcpy(&count, h + 12, 4);
    if (marker != kGroupRecordMarker || count < 0 || 4 * std::int64_t(count) > to - at - kGroupRecordHeadSize)
      throw EBraidletFileError("SaveTheTypesList not OK");
    const std::int64_t s = key_of(base);
    if (s < 0) throw EBraidletFileError("SaveTheTypesList where1");
    fits &= k + std::uint64_t(count) + 1 <= k_end;
    if (fits) p.node_keys[std::size_t(k)] = std::uint32_t(s);
    for (std::int32_t c = 0; c < count; ++c) {
      std::uint32_t w;
      std::memcpy(&w, h + kGroupRecordHeadSize + 4 * c, 4);
      const std::int64_t o = key_of(w);
      if (o < 0) throw EBraidletFileError("SaveTheTypesList where2");
      if (fits) p.node_keys[std::size_t(k) + 1 + std::size_t(c)] = std::uint32_t(o);
    }
    k += std::uint64_t(count) + 1;
    g[q] = {at, count + 1};
    at += kGroupRecordHeadSize + 4 * std::int64_t(count);
  }
  if (at != marks_[b + 1].pos) throw EBraidletFileError("SaveTheTypesList not OK");
  // The records must not have changed since the forward pass.
  if (!fits || k != k_end) throw EBraidletFileError("SaveTheTypesList not OK");
}

// The nodes of a piece, from the last: each node's next is the node of its word met last on the
// way back (the word's chain start so far), and the node becomes the chain's start. Answers
// where the piece's nodes go.
std::int64_t T_WholeBraidletHolder::TGroupIndexWriter::make_nodes(TPiece& piece) {
  const TPieceScratch& p = *piece.ready;
  if (!spare_out_.empty()) {
    piece.out.swap(spare_out_.back());
    spare_out_.pop_back();
  }
  piece.out.resize(std::size_t(p.nodes) * sizeof(TPlaceInBPI));
  std::uint8_t* const o = piece.out.data();
  const std::uint32_t* const keys = p.node_keys.data();
  TChain* const chains = chains_.data();
  const TBlockGroup* const groups = p.groups.data();
  const std::int64_t first_at = nodes_start_ + kBLNodeSize * std::int64_t(p.first_node);
  std::uint32_t k = std::uint32_t(p.nodes);
  // The chains lie scattered: each is fetched this many nodes ahead.
  constexpr std::uint32_t kNodesAhead = 16;
  for (std::size_t q = p.groups.size(); q-- > 0;) {
    const std::int64_t details_at = groups[q].pos;
    for (std::int32_t c = groups[q].words; c > 0; --c) {
      --k;
      if (k >= kNodesAhead) __builtin_prefetch(&chains[keys[k - kNodesAhead]], 1);
      TChain& chain = chains[keys[k]];
      const TPlaceInBPI node{details_at, chain.start};
      std::memcpy(o + std::size_t(k) * sizeof(TPlaceInBPI), &node, sizeof node);
      chain.start = first_at + kBLNodeSize * std::int64_t(k);
      ++chain.count;
    }
  }
  return first_at;
}

void T_WholeBraidletHolder::TGroupIndexWriter::link_pieces(TReadyAhead& ahead) {
  for (std::size_t j = 0; j < pieces_.size(); ++j) {
    MyYieldProcess();
    if (ahead.Take(j, false) == TReadyAhead::TTaken::kYours) make_piece(j);
    TPiece& p = pieces_[j];
    const std::int64_t first_at = make_nodes(p);
    {
      std::lock_guard<std::mutex> l(scratch_lock_);
      spare_scratch_.push_back(std::move(p.ready));
    }
    write_piece(p, first_at);
  }
  if (writer_) writer_->Wait();
}

void T_WholeBraidletHolder::TGroupIndexWriter::write_piece(TPiece& p, std::int64_t first_at) {
  const std::size_t bytes = p.out.size();
  if (bytes > 0) {
    if (writer_) {
      writer_->WriteAt(p.out, bytes, first_at);  // p.out gets a buffer written before
      if (written_to_ >= 0) send_on(written_from_, written_to_);
      written_from_ = first_at;
      written_to_ = first_at + std::int64_t(bytes);
    } else {
      WriteAllAt(fd_, tmp_, p.out.data(), bytes, first_at);
      send_on(first_at, first_at + std::int64_t(bytes));
    }
  }
  if (!p.out.empty()) spare_out_.push_back(std::move(p.out));
  std::vector<std::uint8_t>().swap(p.out);
}

// The nodes written are sent on to the disk as the pass goes (some tens of megabytes at a
// time), so that the sync at the end has little left to wait for.
void T_WholeBraidletHolder::TGroupIndexWriter::send_on(std::int64_t from, std::int64_t to) {
  if (unsent_to_ < 0) unsent_to_ = to;
  unsent_from_ = from;
  if (unsent_to_ - unsent_from_ < (std::int64_t(32) << 20)) return;
  StartWritingToDisk(fd_, unsent_from_, unsent_to_ - unsent_from_);
  unsent_to_ = -1;
}

// The head and the slots in word-text order, then the file synced and closed.
void T_WholeBraidletHolder::TGroupIndexWriter::write_slots(const std::vector<std::size_t>& text_order) {
  std::vector<TWordFreqStartRec> sorted(n_);
  for (std::size_t s = 0; s < n_; ++s) {
    const std::size_t slot = text_order[s];
    const TChain& chain = chains_[key_of_slot(slot)];
    sorted[s] = {{words_[slot], chain.count}, chain.start};
  }
  std::vector<std::uint8_t> head(std::size_t(kBLSlotsStart), 0);
  std::int32_t count = std::int32_t(n_);
  std::memcpy(head.data() + kBLWordCountOffset, &count, 4);
  WriteAllAt(fd_, tmp_, head.data(), head.size(), 0);
  if (n_) WriteAllAt(fd_, tmp_, sorted.data(), n_ * sizeof(TWordFreqStartRec), kBLSlotsStart);
  SyncHandle(fd_, tmp_);
  CloseWrittenFile(std::exchange(fd_, -1), tmp_);
}

// The group index in two passes over the group records. Forward, every record is checked, and
// each slot gets its number of groups and its first node (node k of the file belongs to the
// k-th word met, counting each group's base word and then its other words). Backward, a block
// of groups at a time from the last, each node is written knowing the next node of its word,
// which is the one met last on the way back.
void T_WholeBraidletHolder::write_group_index(std::vector<std::uint32_t>& words) {
  std::string msg = Format(ResStr("_VXSavingNBraidletClusters"), {double(temp_int)});
  Progress().ProgressLongMessage(msg);
  if (global_keeping_log) AddToLogFile(msg, true);
  TGroupIndexWriter(*this, words).Run();
}

}  // namespace vx

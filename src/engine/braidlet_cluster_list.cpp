// Phase 2 of the braidlet document: the main words read from the group index, and the detailed
// cluster list of selected words. The list walks a word's chain of groups (read ahead on a
// worker thread when the chain is long), merges the groups of one text into one cluster, sorts
// the clusters in the locale's order, keeps those that hold every selected word and adds the
// frequent sequences and the child clusters. Here too are the methods of the list's records
// (braidlet_cluster_list.h): a cluster's places, the views of its first group and its children.
#include "engine/braidlet_base.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>

#include "engine/braidlet_cluster_steps.h"
#include "engine/braidlet_internal.h"
#include "engine/braidlet_text_sort.h"
#include "platform/tarnbuf.h"
#include "platform/vx_huge_pages.h"
#include "platform/vx_parts.h"
#include "platform/vx_strings.h"
#include "shell/vendra_minimal.h"
#include "shell/vendra_minimal_progress.h"

namespace vx {

// ---- main-word list -------------------------------------------------------------------------

TExtraBraidletBaseWordRec TBraidletBaseWordRecList::GetOne(int i) const {
  if (i < 0 || i >= Count()) return {};
  return items_[std::size_t(i)]->data;
}

void TBraidletBaseWordRecList::DoASort(TVXBraidletSort how, TLCID fLCID) {
  if (how == bl_alphabetical) g_engine_lcid = fLCID;
  std::vector<std::u16string> keys(items_.size());
  for (std::size_t k = 0; k < items_.size(); ++k) keys[k] = Utf8ToUtf16(items_[k]->data.BraidletBaseWordRec.str);
  std::vector<std::size_t> order = LocaleSortOrder(keys, fLCID);
  // By number of groups, ties in the alphabetical order: the same list on every run.
  if (how == bl_frequency)
    std::stable_sort(order.begin(), order.end(), [this](std::size_t a, std::size_t b) {
      return items_[a]->data.BraidletBaseWordRec.WordnumAndFreq.freq >
             items_[b]->data.BraidletBaseWordRec.WordnumAndFreq.freq;
    });
  std::vector<std::unique_ptr<TBraidletBaseWordHolder>> sorted(items_.size());
  for (std::size_t k = 0; k < order.size(); ++k) sorted[k] = std::move(items_[order[k]]);
  items_.swap(sorted);
}

// ---- detailed cluster list ------------------------------------------------------------------

TStrAndClusterDetailsList::TStrAndClusterDetailsList(T_WholeBraidletHolder* ABraidletholder, TLCID ALCID)
    : fLCID(ALCID), Braidletholder(ABraidletholder) {}

void TStrAndClusterDetailsList::Clear() {
  fBasedOnRec = {};
  joint_frequency_tree.clear();
  std::vector<TStrAndClusterDetailsHolder>().swap(items_);
  std::vector<TExtra>().swap(extras_);
  std::vector<std::uint32_t>().swap(children_at_);
  std::vector<int>().swap(children_);
  first_words = {};
}

const TStrAndClusterDetailsRec& TStrAndClusterDetailsList::GetOne(int i) const {
  if (i < 0 || i >= Count()) throw EBraidletFileError("TStrAndClusterDetailsList.GetOne");
  return Items(i)->data;
}

int TStrAndClusterDetailsList::JointFrequencyOf(std::uint32_t n) const {
  auto it = joint_frequency_tree.find(n);
  return it == joint_frequency_tree.end() ? 0 : it->second;
}

int TStrAndClusterDetailsList::IndexOfWide(const std::string& w) const {
  for (int i = 0; i < Count(); ++i)
    if (Items(i)->data.cluster() == w) return i;
  return -1;
}

TStrAndClusterDetailsList::TExtra& TStrAndClusterDetailsList::extra(std::uint32_t& at) {
  if (at == 0) {
    extras_.emplace_back();
    at = std::uint32_t(extras_.size());
  }
  return extras_[at - 1];
}

void TStrAndClusterDetailsList::SetChildren(std::vector<std::uint32_t> at, std::vector<int> children) {
  children_at_ = std::move(at);
  children_ = std::move(children);
}

TClusterChildren TStrAndClusterDetailsList::ChildrenOf(std::size_t i) const {
  if (i + 1 >= children_at_.size()) return {this, {}};
  return {this, {children_.data() + children_at_[i], std::size_t(children_at_[i + 1] - children_at_[i])}};
}

TStrAndClusterDetailsHolder* TClusterChildren::operator[](std::size_t k) const { return list_->Items(at_[k]); }

TClusterChildren TStrAndClusterDetailsRec::filhos() const { return List()->ChildrenOf(IndexInList()); }

const std::string& TStrAndClusterDetailsRec::links_str() const {
  static const std::string kNone;
  const TStrAndClusterDetailsList::TExtra* e = List()->extra_if(extra_index());
  return e ? e->links : kNone;
}

void TStrAndClusterDetailsRec::set_links_str(std::string v) {
  if (v.empty() && extra_index() == 0) return;
  List()->extra(extra_index()).links = std::move(v);
}

// ---- places of a cluster --------------------------------------------------------------------

int TClusterDetailsAtList::Count() const {
  const std::uint64_t kept_count = first_ >> kCountShift;
  if (kept_count < kCountKept) return int(kept_count);
  return 1 + int(list_->extras_[extra_ - 1].more.size());
}

void TClusterDetailsAtList::Add(std::int64_t position) {
  const std::uint64_t kept_count = first_ >> kCountShift;
  if (kept_count == 0) first_ = (first_ & ~kPositionMask) | (std::uint64_t(position) & kPositionMask);
  else list_->extra(extra_).more.push_back(position);
  if (kept_count < kCountKept) first_ += std::uint64_t(1) << kCountShift;
}

std::uint32_t TClusterDetailsAtList::IndexInList() const {
  // The record lies at the start of its holder (both are of standard layout).
  const auto* h = reinterpret_cast<const TStrAndClusterDetailsHolder*>(this);
  return std::uint32_t(h - list_->items_.data());
}

std::int64_t TClusterDetailsAtList::Items(int i) const {
  return i == 0 ? first_position() : list_->extras_[extra_ - 1].more[std::size_t(i - 1)];
}

T_WholeBraidletHolder* TClusterDetailsAtList::pertenceA() const { return list_ ? list_->Braidletholder : nullptr; }

std::span<const std::uint32_t> TClusterDetailsAtList::FirstWords() const {
  return kept() ? list_->first_words[IndexInList()] : std::span<const std::uint32_t>();
}

void TClusterDetailsAtList::GetWordPlaceAndWheresRec(int i, TWordPlaceAndWheresRec& out) const {
  out.wordnumber = kPlaceholderWord;
  out.place_in_main_index = 0;
  out.PairedWords.Clear();
  if (i < 0 || i >= Count()) throw EBraidletFileError(BraidletFaultMessage("GetWordPlaceAndWheresRec"));
  if (i == 0 && kept()) {
    const std::span<const std::uint32_t> w = FirstWords();
    out.wordnumber = w.empty() ? 0 : w[0];
    out.place_in_main_index = first_place_;
    auto& paired = out.PairedWords.Values();
    paired.reserve(w.size());
    for (std::size_t k = 1; k < w.size(); ++k) paired.push_back(std::int32_t(w[k]));
    return;
  }
  TPlaceAndLongintList g;
  if (!pertenceA()->ReadGroupAt(Items(i), g))
    throw EBraidletFileError(BraidletFaultMessage("GetWordPlaceAndWheresRec"));
  out.wordnumber = g.data.wordnumber;
  out.place_in_main_index = g.data.place_in_main_index;
  out.PairedWords = std::move(g.data.PairedWords);
}

const TWordPlaceAndWheresRec& TClusterDetailsAtList::CurrentWhere() const {
  std::unique_ptr<TWordPlaceAndWheresRec>& current = list_->extra(extra_).current;
  if (!current) {
    current = std::make_unique<TWordPlaceAndWheresRec>();
    if (kept()) {
      const std::span<const std::uint32_t> w = FirstWords();
      current->wordnumber = w.empty() ? 0 : w[0];
      current->place_in_main_index = first_place_;
      for (std::size_t k = 1; k < w.size(); ++k) current->PairedWords.Add(std::int32_t(w[k]));
    }
  }
  return *current;
}

void TClusterDetailsAtList::GetPlaceAndFilePosition(int i, TKorvaneJumpTo& out) const {
  TWordPlaceAndWheresRec rec;
  GetWordPlaceAndWheresRec(i, rec);
  const std::int32_t place = rec.place_in_main_index;
  if (i == 0 && kept()) {
    if (extra_) list_->extras_[extra_ - 1].current.reset();  // group 0 as kept
  } else {
    list_->extra(extra_).current = std::make_unique<TWordPlaceAndWheresRec>(std::move(rec));
  }
  TTokensFileRec tok = pertenceA()->TokenAtPlace(place);
  out.file_number = tok.file_number - 1;
  out.byte_position = std::uint32_t(tok.file_byte_position);
}

void TClusterDetailsAtList::ClusterInfoAt(int i, TClusterInfoArray& out) const {
  out.clear();
  TWordPlaceAndWheresRec rec;
  GetWordPlaceAndWheresRec(i, rec);
  if (i == 0 && kept()) {
    if (extra_) list_->extras_[extra_ - 1].current.reset();
  } else {
    list_->extra(extra_).current = std::make_unique<TWordPlaceAndWheresRec>(rec);
  }
  TTokensFileRec tok = pertenceA()->TokenAtPlace(rec.place_in_main_index);
  out.reserve(std::size_t(rec.PairedWords.Count()) + 1);
  auto add = [&](std::uint32_t w) {
    const T_WholeBraidletHolder::TTypeDetails& t = pertenceA()->TypeDetails(w);
    TClusterData d;
    d.wordnumber = t.word_type_num;
    d.freq = t.freq;
    d.n_files = t.n_texts;
    d.file_number = tok.file_number;
    d.byte_position = tok.file_byte_position;
    d.hide_me = false;
    out.push_back(d);
  };
  add(rec.wordnumber);
  for (std::int32_t w : rec.PairedWords) add(std::uint32_t(w));
}

// ---- the views of a cluster's first group ---------------------------------------------------

std::size_t TClusterWordTexts::size() const { return of_->FirstWords().size(); }
std::span<const std::uint32_t> TClusterWordTexts::Words() const { return of_->FirstWords(); }
std::string TClusterWordTexts::operator[](std::size_t i) const {
  return of_->pertenceA()->CachedWordText(of_->FirstWords()[i]);
}
TClusterWordTexts::operator std::vector<std::string>() const {
  std::vector<std::string> out;
  out.reserve(size());
  for (std::uint32_t w : of_->FirstWords()) out.push_back(of_->pertenceA()->CachedWordText(w));
  return out;
}

std::uint32_t TClusterWordDetails::WordNumber(std::size_t i) const {
  return of_->pertenceA()->TypeDetails(of_->FirstWords()[i]).word_type_num;
}

TClusterData TClusterWordDetails::operator[](std::size_t i) const {
  const_iterator it = begin();
  for (std::size_t k = 0; k < i; ++k) ++it;
  return *it;
}

TClusterWordDetails::const_iterator TClusterWordDetails::begin() const {
  if (empty()) return end();
  const TTokensFileRec tok = of_->pertenceA()->TokenAtPlace(of_->FirstPlace());
  return {this, 0, tok.file_number, tok.file_byte_position};
}

TClusterData TClusterWordDetails::const_iterator::operator*() const {
  const T_WholeBraidletHolder::TTypeDetails& t = of_->of_->pertenceA()->TypeDetails(of_->of_->FirstWords()[at_]);
  TClusterData d;
  d.wordnumber = t.word_type_num;
  d.freq = t.freq;
  d.n_files = t.n_texts;
  d.file_number = file_number_;
  d.byte_position = byte_position_;
  d.hide_me = false;
  return d;
}

TClusterWordDetails::operator TClusterInfoArray() const {
  TClusterInfoArray out;
  out.reserve(size());
  for (const TClusterData& d : *this) out.push_back(d);
  return out;
}

std::string TClusterDetailsAtList::Text() const {
  std::string out;
  if (!kept() && !marked(kOwnWords)) return out;
  bool first = true;
  for (std::uint32_t w : list_->first_words[IndexInList()]) {
    if (!first) out += ' ';
    first = false;
    out += pertenceA()->CachedWordText(w);
  }
  return out;
}

namespace {
// Maps a reader for the duration of one step: the slots and the chain nodes the step reads lie
// scattered over the file, where reading windows would copy far more than is used.
struct ReaderMapGuard {
  TBraidletFileReader& r;
  explicit ReaderMapGuard(TBraidletFileReader& reader, bool random = false) : r(reader) { r.Map(random); }
  ~ReaderMapGuard() { r.Unmap(); }
};
}  // namespace

// ---- phase 2: main words --------------------------------------------------------------------

TWordAndPlaceInBPI T_WholeBraidletHolder::GetIndexABLFileWordAndPlaceInBPI(int i) {
  static const char* const kRoutine = "GetIndexABLFileWordAndPlaceInBPI";
  TWordAndPlaceInBPI r;
  TBraidletFileReader& rd = bl_reader();
  std::int32_t n = 0;
  if (!rd.ReadAt(kBLWordCountOffset, &n, 4) || n < 0 || i < 0 || i >= n) RaiseBraidletFault(kRoutine);
  if (!rd.ReadAt(kBLSlotsStart + kBLSlotSize * std::int64_t(i), &r.word_start_and_freq, kBLSlotSize))
    RaiseBraidletFault(kRoutine);
  const std::int64_t start = r.word_start_and_freq.start;
  if (start == kNoBPIPosition) return r;
  if (r.word_start_and_freq.wordAndFreq.word == kPlaceholderWord) RaiseBraidletFault(kRoutine);
  const std::int64_t nodes_start = kBLSlotsStart + kBLSlotSize * std::int64_t(n);
  if (start < nodes_start || (start - nodes_start) % kBLNodeSize != 0 || !rd.ReadAt(start, &r.PlaceInBPI, kBLNodeSize))
    RaiseBraidletFault(kRoutine);
  if (r.PlaceInBPI.details_at != kNoBPIPosition) r.w = CachedWordText(r.word_start_and_freq.wordAndFreq.word);
  return r;
}

TBraidletBaseWordRec T_WholeBraidletHolder::GetSlotWordRec(int i) {
  TWordAndPlaceInBPI r = GetIndexABLFileWordAndPlaceInBPI(i);
  return {r.w, r.word_start_and_freq.wordAndFreq};
}

std::int64_t T_WholeBraidletHolder::NotesPosition() {
  TBasePairsIndex& bp = *base_pairs_index;
  const int n = bp.entries;
  if (n < 0) RaiseBraidletFault("NotesPosition");
  // Every pair index record is 20 bytes; the two sentinels close the list.
  TBPIndexFileStream& ix = *bp.indexfile;
  const std::int64_t sentinels = kPairIndexRecordSize * std::int64_t(n);
  if (ix.Size() < sentinels + 2 * kPairIndexRecordSize) RaiseBraidletFault("NotesPosition");
  ix.SetPosition(sentinels);
  for (int k = 0; k < 2; ++k) {
    TThreeIntRec s = ix.ReadARec("NotesPosition");
    if (s.TypeRecs[0] != kSentinelWord || s.TypeRecs[1] != kSentinelWord) RaiseBraidletFault("NotesPosition");
  }
  return ix.Position();
}

void T_WholeBraidletHolder::BuildMainWords() {
  static const char* const kRoutine = "GetIndexABLFileWordAndPlaceInBPI";
  MainWords = std::make_unique<TBraidletBaseWordRecList>();
  if (!base_pairs_index && !open_base_pairs_index()) return;
  const std::int32_t minimum = GetVocabrollIndexSettings().min_freq_at_load;
  const int n = ReadWordCount();
  Progress().ThisPercent(0);
  if (n <= 0) return;
  // Each word's slot, then the first node of its chain, as GetSlotWordRec reads them; but the
  // slots are read in order first and the nodes after them in file order, so that the pages
  // of a group index far larger than memory are each read once, in order, and not fetched
  // again and again in the slots' order.
  TBraidletFileReader& rd = bl_reader();
  ReaderMapGuard map_bl(rd);
  std::int32_t count = 0;
  if (!rd.ReadAt(kBLWordCountOffset, &count, 4) || count < n) RaiseBraidletFault(kRoutine);
  const std::int64_t nodes_start = kBLSlotsStart + kBLSlotSize * std::int64_t(count);
  const std::int64_t steps = 3 * std::int64_t(n);
  int last = -1;
  std::vector<TWordFreqStartRec> slots(static_cast<std::size_t>(n));
  std::vector<std::pair<std::int64_t, std::int32_t>> firsts;  // (first node, slot)
  for (int s = 0; s < n; ++s) {
    MyYieldProcess();
    ShowThisPercentOf(s, steps, last, false);
    if (!rd.ReadAt(kBLSlotsStart + kBLSlotSize * std::int64_t(s), &slots[std::size_t(s)], kBLSlotSize))
      RaiseBraidletFault(kRoutine);
    const TWordFreqStartRec& slot = slots[std::size_t(s)];
    if (slot.start == kNoBPIPosition) continue;
    if (slot.wordAndFreq.word == kPlaceholderWord || slot.start < nodes_start ||
        (slot.start - nodes_start) % kBLNodeSize != 0)
      RaiseBraidletFault(kRoutine);
    firsts.push_back({slot.start, s});
  }
  std::sort(firsts.begin(), firsts.end());
  std::vector<std::uint8_t> has_details(static_cast<std::size_t>(n), 0);
  for (std::size_t k = 0; k < firsts.size(); ++k) {
    MyYieldProcess();
    ShowThisPercentOf(n + std::int64_t(k) * n / std::int64_t(firsts.size()), steps, last, false);
    TPlaceInBPI node{0, 0};
    if (!rd.ReadAt(firsts[k].first, &node, kBLNodeSize)) RaiseBraidletFault(kRoutine);
    has_details[std::size_t(firsts[k].second)] = node.details_at != kNoBPIPosition;
    rd.DropBefore(firsts[k].first);
  }
  firsts = {};
  for (int s = 0; s < n; ++s) {
    MyYieldProcess();
    ShowThisPercentOf(2 * std::int64_t(n) + s, steps, last, false);
    const TwordAndFreqRec& wf = slots[std::size_t(s)].wordAndFreq;
    if (!has_details[std::size_t(s)] || wf.freq <= minimum) continue;
    const std::string& text = CachedWordText(wf.word);
    if (!text.empty()) MainWords->Add({{text, wf}, s});
  }
  Progress().ThisPercent(0);
  TBPIndexFileStream& ix = *base_pairs_index->indexfile;
  ix.SetPosition(NotesPosition());
  TMyStreamableStringlist notes;
  try {
    notes.LoadFromStream(ix);
  } catch (const EStreamError&) {
    RaiseBraidletFault("BuildMainWords");
  }
  fNotes = std::move(notes);
}

// ---- phase 2: detailed cluster list ---------------------------------------------------------

bool T_WholeBraidletHolder::ReadGroupAt(std::int64_t position, TPlaceAndLongintList& g) {
  if (position < kIndexHeaderSize) return false;
  return pairs_reader().ReadGroupAt(position, g);
}

std::int32_t T_WholeBraidletHolder::PairsSpan() {
  if (!base_pairs_index && !pairs_reader_) open_base_pairs_index();
  const std::int32_t recorded = base_pairs_index ? base_pairs_index->RecordedSpan() : -1;
  if (recorded >= 0) return recorded;
  return IndexHandler ? IndexHandler->StoredSpan : 0;
}

TTokensFileRec T_WholeBraidletHolder::TokenAtPlace(std::int32_t place) {
  TTokensFileRec r{};
  if (!IndexHandler || !IndexHandler->TokenFile()) throw EStreamError(kIndexSeekProblem);
  TTokenFileStream& tf = *IndexHandler->TokenFile();
  if (tf.Mapped()) {
    if (place < 0 || tf.CopyMapped(place, 1, &r) != 1) throw EStreamError(kIndexSeekProblem);
    r.word_type_number = TypeRecWithoutTextMarker(r.word_type_number);
  } else {
    tf.ReadUnmarkedTextOrderRec(place, r);
  }
  return r;
}

namespace {
// Maps the token records for the duration of a build and drops the map after it.
struct TokenMapGuard {
  TTokenFileStream* f = nullptr;
  explicit TokenMapGuard(TIndexHandler* h) {
    if (!h || !h->TokenFile() || h->TokenFile()->Mapped()) return;
    try {
      h->TokenFile()->MapRecords();
      f = h->TokenFile();
    } catch (const EStreamError&) {  // no map: the buffered reads serve
      h->TokenFile()->UnmapRecords();
    }
  }
  ~TokenMapGuard() {
    if (f) f->UnmapRecords();
  }
};
}  // namespace

bool T_WholeBraidletHolder::BuildDetailedClusterlist(const std::vector<int>& BaseItems, bool cluster_too) {
  DetailedClusterList = std::make_unique<TStrAndClusterDetailsList>(this, g_engine_lcid);
  if (BaseItems.empty() || !MainWords) return false;
  TokenMapGuard map_guard(IndexHandler.get());
  std::optional<ReaderMapGuard> map_bl, map_pairs;
  try {
    map_bl.emplace(bl_reader());
    map_pairs.emplace(pairs_reader());
  } catch (const EStreamError&) {
    // A file that cannot be opened is reported by the step that reads it.
  }
  // Every cluster's word details are wanted after the walk when other words are selected or
  // the tree is built: they are filled as each cluster is made, while its group is at hand and
  // the corpus places come in order.
  fill_info_in_walk_ = cluster_too || BaseItems.size() > 1;
  sequences_in_walk_ = cluster_too && BaseItems.size() == 1;
  walk_sequences_.reset();
  collect_clusters_of_base_word(MainWords->GetOne(BaseItems[0]));
  if (BaseItems.size() > 1) keep_clusters_with_all_base_words(BaseItems);
  const bool result = DetailedClusterList->Count() > 0;
  if (cluster_too) add_frequent_sequences();
  return result;
}

// The clusters made so far by text: open addressing over their indices, each slot with 32 more
// bits of the text's hash beside the index, so that a lookup costs one hash of the new text,
// one slot read per probe and, for a match, one comparison.
//
// Every lookup is one group of the walk: when the table fills, it grows at once to the room that
// the clusters made per group so far call for at the end of the walk (of `groups` groups), so
// that a walk of mostly distinct groups moves its entries a few times, not once per doubling.
// The slots of a large table lie in large pages: the lookups land anywhere in them.
class TClusterTextTable {
 public:
  TClusterTextTable(std::size_t expected, std::size_t groups) : groups_(groups) {
    std::size_t cap = 1024;
    while (cap < expected * 2) cap <<= 1;
    slots_.assign(cap, Slot{0, 0});
    hashes_.reserve(expected);
  }
  // The index of the cluster k of hash h for which same(k) answers true, or -1 after noting h
  // for the new index next_index.
  template <typename Same>
  int FindOrAdd(std::uint64_t h, int next_index, Same&& same) {
    ++lookups_;
    const std::size_t mask = slots_.size() - 1;
    const std::uint32_t tag = std::uint32_t(h >> 32);
    for (std::size_t k = std::size_t(h) & mask;; k = (k + 1) & mask) {
      const Slot v = slots_[k];
      if (v.index == 0) {
        slots_[k] = {std::uint32_t(next_index) + 1, tag};
        hashes_.push_back(h);
        if (hashes_.size() * 2 > slots_.size()) grow();
        return -1;
      }
      if (v.tag != tag) continue;
      if (same(int(v.index - 1))) return int(v.index - 1);
    }
  }
  // A hint that the slots of the hash h are looked at soon.
  void Prefetch(std::uint64_t h) const { __builtin_prefetch(&slots_[std::size_t(h) & (slots_.size() - 1)]); }

 private:
  struct Slot {
    std::uint32_t index;  // cluster index + 1; 0 for an empty slot
    std::uint32_t tag;    // the upper half of the text's hash
  };
  void grow() {
    // The clusters at the end of the walk at the rate so far (never more than one per group).
    const std::size_t made = hashes_.size();
    std::size_t expected = made;
    if (lookups_ > 0 && groups_ > lookups_)
      expected = std::min(groups_, std::size_t(double(made) * double(groups_) / double(lookups_)));
    std::size_t cap = slots_.size() * 2;
    while (cap < expected * 2) cap <<= 1;
    TLargeVector<Slot> old;
    old.swap(slots_);
    slots_.assign(cap, Slot{0, 0});
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& v : old) {
      if (v.index == 0) continue;
      std::size_t k = std::size_t(hashes_[v.index - 1]) & mask;
      while (slots_[k].index != 0) k = (k + 1) & mask;
      slots_[k] = v;
    }
  }
  TLargeVector<Slot> slots_;
  std::vector<std::uint64_t> hashes_;
  std::size_t groups_;       // the groups of the walk
  std::size_t lookups_ = 0;  // the groups looked up so far
};

namespace {

// How many parallel parts a step over n items takes (1: on this thread alone).
std::size_t parts_for(std::size_t n, bool allowed) { return allowed ? PartsFor(n, 5000, kClusterListParts) : 1; }

// Runs part(q, from, to, on_this_thread) for the parts q of [0, n), in parallel, this thread
// taking the first (on_this_thread: the part runs on the GUI thread and may yield); the first
// failure of any part is raised once all have ended.
template <typename Part>
void run_in_parts(std::size_t n, std::size_t parts, Part&& part) {
  std::vector<std::size_t> bounds(parts + 1);
  for (std::size_t q = 0; q <= parts; ++q) bounds[q] = n * q / parts;
  RunInParts(parts, [&](std::size_t q) { part(q, bounds[q], bounds[q + 1], IsWindowThread()); });
}

}  // namespace

namespace {

// A stretch of a word's chain of groups, read ahead of the walk that merges them: per group its
// position, its place, its words (base word first) and, where every word's text number was at
// hand, the hash of its text numbers. A damaged node or group ends the chain after the groups
// before it, with the routine whose fault it is.
struct TGroupBatch {
  std::vector<std::int64_t> position;
  std::vector<std::int32_t> place;
  std::vector<std::uint32_t> word_start{0};
  std::vector<std::uint32_t> words;
  std::vector<std::uint64_t> hash;
  std::vector<char> has_key;
  const char* fault = nullptr;
  bool last = false;

  std::size_t size() const { return position.size(); }
  std::span<const std::uint32_t> words_of(std::size_t i) const {
    return {words.data() + word_start[i], std::size_t(word_start[i + 1] - word_start[i])};
  }
  void clear() {
    position.clear();
    place.clear();
    word_start.resize(1);
    words.clear();
    hash.clear();
    has_key.clear();
    fault = nullptr;
    last = false;
  }
};

}  // namespace

// The number of each word's text: the lowest type number with the same text (types beyond the
// index's, met in a walk, are numbered after them by text). No type's text holds a blank, so
// two groups have the same text exactly when their words' text numbers agree one by one, and
// the walk compares and hashes numbers instead of making texts.
class TTextNumbers {
 public:
  // The numbers of the types 0 .. types - 1 (all their texts are cached on the way); false
  // when a type's text holds a blank.
  bool Make(T_WholeBraidletHolder& h, std::uint32_t types) {
    std::unordered_map<std::string_view, std::uint32_t> first;
    first.reserve(types);
    for (std::uint32_t w = 0; w < types; ++w) h.CachedWordText(w);  // no text moves after this
    of_type_.resize(types);
    for (std::uint32_t w = 0; w < types; ++w) {
      const std::string& t = h.CachedWordText(w);
      if (t.find(' ') != std::string::npos) return false;
      of_type_[w] = first.emplace(std::string_view(t), w).first->second;
    }
    return true;
  }
  // The types' numbers, read by the reader of the walk too.
  const std::vector<std::uint32_t>& OfTypes() const { return of_type_; }
  // The number of any word (on the walk's thread: a word beyond the types is numbered here).
  std::uint32_t Of(std::uint32_t w, T_WholeBraidletHolder& h) {
    if (w < of_type_.size()) return of_type_[w];
    if (const auto it = of_word_.find(w); it != of_word_.end()) return it->second;
    if (by_text_.empty())
      for (std::uint32_t t = 0; t < of_type_.size(); ++t) by_text_.emplace(h.CachedWordText(t), of_type_[t]);
    const std::uint32_t next = std::uint32_t(of_type_.size() + by_text_.size());
    const std::uint32_t n = by_text_.emplace(h.CachedWordText(w), next).first->second;
    of_word_.emplace(w, n);
    return n;
  }
  // The hash of a list of text numbers.
  template <typename Number>
  static std::uint64_t Hash(std::span<const std::uint32_t> words, Number&& number_of) {
    std::uint64_t x = 0x9E3779B97F4A7C15ull ^ words.size();
    for (std::uint32_t w : words) {
      x = (x ^ number_of(w)) * 0xBF58476D1CE4E5B9ull;
      x ^= x >> 29;
    }
    x *= 0x94D049BB133111EBull;
    return x ^ (x >> 32);
  }

 private:
  std::vector<std::uint32_t> of_type_;
  std::unordered_map<std::string, std::uint32_t> by_text_;  // made when a word beyond the types is met
  std::unordered_map<std::uint32_t, std::uint32_t> of_word_;
};

TTextNumbers* T_WholeBraidletHolder::text_numbers() {
  if (!text_numbers_made_) {
    auto numbers = std::make_shared<TTextNumbers>();
    if (numbers->Make(*this, std::uint32_t(IndexHandler->overall_index_types))) text_numbers_ = std::move(numbers);
    text_numbers_made_ = true;
  }
  return text_numbers_.get();
}

namespace {

// Follows a word's chain in .base_index_bl and reads its groups from .base_pairs, checking as
// the walk checks: nodes only ever point forward to a node, and every group holds the word.
// numbers holds the types' text numbers, read only (empty: no keys); a group with a word
// beyond them gets no key here.
class TGroupChainReader {
 public:
  TGroupChainReader(TBraidletFileReader& bl, TBraidletFileReader& pairs, std::uint32_t word, TPlaceInBPI first,
                    std::int64_t first_at, std::int64_t nodes_start, const std::vector<std::uint32_t>& numbers)
      : bl_(bl),
        pairs_(pairs),
        word_(word),
        node_(first),
        node_at_(first_at),
        nodes_start_(nodes_start),
        numbers_(numbers) {}

  // Reads the next groups, up to max, into b (cleared first).
  void Read(TGroupBatch& b, std::size_t max) {
    b.clear();
    while (!done_ && b.size() < max) read_one(b);
    b.last = done_;
  }

 private:
  void fail(TGroupBatch& b, const char* routine) {
    b.fault = routine;
    done_ = true;
  }
  void read_one(TGroupBatch& b) {
    // The next node's group record and the node after it are fetched while this group is read.
    if (bl_.Mapped() && node_.next != kNoBPIPosition) {
      TPlaceInBPI ahead;
      if (bl_.ReadAt(node_.next, &ahead, kBLNodeSize)) {
        pairs_.Prefetch(ahead.details_at);
        pairs_.Prefetch(ahead.details_at, 64);
        bl_.Prefetch(ahead.next);
      }
    }
    if (node_.details_at < kIndexHeaderSize || !pairs_.ReadGroupAt(node_.details_at, group_))
      return fail(b, "GetACluster");
    const std::vector<std::int32_t>& others = group_.data.PairedWords.Values();
    if (group_.data.wordnumber != word_ && std::find(others.begin(), others.end(), std::int32_t(word_)) == others.end())
      return fail(b, "GetACluster");
    b.position.push_back(node_.details_at);
    b.place.push_back(group_.data.place_in_main_index);
    b.words.push_back(group_.data.wordnumber);
    for (std::int32_t w : others) b.words.push_back(std::uint32_t(w));
    b.word_start.push_back(std::uint32_t(b.words.size()));
    const std::span<const std::uint32_t> words = b.words_of(b.size() - 1);
    bool at_hand = !numbers_.empty();
    for (std::uint32_t w : words) at_hand = at_hand && w < numbers_.size();
    b.hash.push_back(at_hand ? TTextNumbers::Hash(words, [&](std::uint32_t w) { return numbers_[w]; }) : 0);
    b.has_key.push_back(at_hand);
    if ((++read_ & 1023) == 0) {
      bl_.DropBefore(node_at_);
      pairs_.DropBefore(node_.details_at);
    }
    if (node_.next == kNoBPIPosition) {
      done_ = true;
      return;
    }
    if (node_.next <= node_at_ || (node_.next - nodes_start_) % kBLNodeSize != 0)
      return fail(b, "CollectClustersOfBaseWord");
    node_at_ = node_.next;
    if (!bl_.ReadAt(node_at_, &node_, kBLNodeSize)) return fail(b, "CollectClustersOfBaseWord");
  }

  TBraidletFileReader& bl_;
  TBraidletFileReader& pairs_;
  const std::uint32_t word_;
  TPlaceInBPI node_;
  std::int64_t node_at_;
  const std::int64_t nodes_start_;
  const std::vector<std::uint32_t>& numbers_;
  TPlaceAndLongintList group_;
  std::size_t read_ = 0;
  bool done_ = false;
};

// The batches of a chain, read by a worker thread a few batches ahead of the walk (or, when no
// thread can be started, by the walk itself as it needs them). The reader only reads the two
// files, which nothing else reads meanwhile, and the types' text numbers, which nothing writes.
class TGroupsAhead {
 public:
  static constexpr std::size_t kAhead = 4;

  TGroupsAhead(TGroupChainReader& reader, std::size_t batch, bool beside)
      : reader_(reader), batch_(std::max<std::size_t>(1, batch)), ring_(kAhead) {
    if (!beside) return;
    try {
      thread_ = std::thread([this] { read_beside(); });
    } catch (const std::system_error&) {
      // read by the walk
    }
  }
  ~TGroupsAhead() {
    {
      std::lock_guard<std::mutex> l(m_);
      quit_ = true;
    }
    cv_.notify_all();
    if (thread_.joinable()) thread_.join();
  }
  TGroupsAhead(const TGroupsAhead&) = delete;
  TGroupsAhead& operator=(const TGroupsAhead&) = delete;

  // The next batch, valid until the next call; null after the batch that ended the chain.
  // What the worker thread threw is thrown here, in its batch's turn.
  const TGroupBatch* Next() {
    if (ended_) return nullptr;
    TGroupBatch& b = ring_[taken_ % kAhead];
    if (!thread_.joinable()) {
      reader_.Read(b, batch_);
    } else {
      std::unique_lock<std::mutex> l(m_);
      ++taken_seen_;  // the batch before this one is free again
      cv_.notify_all();
      cv_.wait(l, [&] { return made_ > taken_ || failed_; });
      if (made_ <= taken_) {
        ended_ = true;
        std::rethrow_exception(failed_);
      }
    }
    ++taken_;
    ended_ = b.last;
    return &b;
  }

 private:
  void read_beside() {
    for (;;) {
      {
        std::unique_lock<std::mutex> l(m_);
        // A batch's slot is free once the walk has asked for the one after it.
        cv_.wait(l, [&] { return quit_ || made_ < taken_seen_ + kAhead - 1; });
        if (quit_) return;
      }
      TGroupBatch& b = ring_[made_ % kAhead];
      std::exception_ptr failed;
      try {
        reader_.Read(b, batch_);
      } catch (...) {
        failed = std::current_exception();
      }
      {
        std::lock_guard<std::mutex> l(m_);
        if (failed) failed_ = failed;
        else ++made_;
      }
      cv_.notify_all();
      if (failed || b.last) return;
    }
  }

  TGroupChainReader& reader_;
  const std::size_t batch_;  // groups a batch
  std::vector<TGroupBatch> ring_;
  std::thread thread_;
  std::mutex m_;
  std::condition_variable cv_;
  std::size_t made_ = 0;        // batches read (guarded)
  std::size_t taken_seen_ = 0;  // batches asked for by the walk (guarded)
  std::size_t taken_ = 0;       // the walk's own count
  std::exception_ptr failed_;   // what the worker thread threw (guarded)
  bool quit_ = false;
  bool ended_ = false;
};

}  // namespace

const std::string& T_WholeBraidletHolder::walk_text(const TWalkWordLists& words, std::size_t k, std::string& out) {
  out.clear();
  for (std::uint32_t q = words.start[k]; q < words.start[k + 1]; ++q) {
    if (q != words.start[k]) out += ' ';
    out += CachedWordText(words.words[q]);
  }
  return out;
}

void T_WholeBraidletHolder::add_group_as_cluster(std::int64_t position, std::int32_t place,
                                                 std::span<const std::uint32_t> group_words, std::string_view text,
                                                 std::uint64_t hash, TTextNumbers* numbers, TClusterTextTable& by_text,
                                                 std::vector<TStrAndClusterDetailsHolder>& made,
                                                 TWalkWordLists& words) {
  // A made cluster with the group's very words has its text; one with other words may still
  // have it (another word number of the same text) and is compared by text numbers or text.
  const auto same_words = [&](int k) {
    const std::uint32_t at = words.start[std::size_t(k)];
    const std::size_t len = words.start[std::size_t(k) + 1] - at;
    if (len != group_words.size()) return false;
    for (std::size_t q = 0; q < len; ++q)
      if (words.words[at + q] != group_words[q]) return false;
    return true;
  };
  const auto same_numbers = [&](int k) {
    const std::uint32_t at = words.start[std::size_t(k)];
    const std::size_t len = words.start[std::size_t(k) + 1] - at;
    if (len != group_words.size()) return false;
    for (std::size_t q = 0; q < len; ++q)
      if (numbers->Of(words.words[at + q], *this) != numbers->Of(group_words[q], *this)) return false;
    return true;
  };
  const int found = by_text.FindOrAdd(hash, int(made.size()), [&](int k) {
    if (same_words(k)) return true;
    if (numbers) return same_numbers(k);
    return std::string_view(walk_text(words, std::size_t(k), walk_text_)) == text;
  });
  if (found >= 0) {
    made[std::size_t(found)].data.Add(position);
    return;
  }
  // The group just read is kept as the cluster's group 0: its words (base word first) serve as
  // the cluster's word texts and details.
  TStrAndClusterDetailsHolder& h = made.emplace_back(DetailedClusterList.get());
  h.data.Add(position);
  h.data.KeepFirstPlace(place);
  words.push_back(group_words);
}

void T_WholeBraidletHolder::fill_cluster_details() {
  // Every word met in the walk has its text cached by now; the word details of all of them are
  // looked up here, so that the clusters' details (made from them when asked for, in parts side
  // by side too) only read the caches.
  if (fill_info_in_walk_) {
    for (std::uint32_t w : joint_order_) TypeDetails(w);
    for (const auto& [w, count] : DetailedClusterList->joint_frequency_tree) TypeDetails(w);
  }
}

void T_WholeBraidletHolder::count_joint(std::uint32_t w) {
  if (w >= kWordTableLimit) {
    ++DetailedClusterList->joint_frequency_tree[w];
    return;
  }
  if (w >= joint_counts_.size()) joint_counts_.resize(std::size_t(w) + 1024, 0);
  if (joint_counts_[w]++ == 0) joint_order_.push_back(w);
}

void T_WholeBraidletHolder::flush_joint() {
  auto& tree = DetailedClusterList->joint_frequency_tree;
  for (std::uint32_t w : joint_order_) {
    tree[w] += joint_counts_[w];
    joint_counts_[w] = 0;
  }
  joint_order_.clear();
}

void T_WholeBraidletHolder::drop_joint() noexcept {
  for (std::uint32_t w : joint_order_) joint_counts_[w] = 0;
  joint_order_.clear();
}

void T_WholeBraidletHolder::collect_clusters_of_base_word(const TExtraBraidletBaseWordRec& entry) {
  TStrAndClusterDetailsList& L = *DetailedClusterList;
  L.fBasedOnRec = GetSlotWordRec(entry.based_on);
  TWordAndPlaceInBPI first = GetIndexABLFileWordAndPlaceInBPI(entry.based_on);
  if (first.word_start_and_freq.start == kNoBPIPosition || first.PlaceInBPI.details_at == kNoBPIPosition) return;
  g_engine_lcid = L.fLCID;

  TBraidletFileReader& rd = bl_reader();
  std::int32_t n_slots = 0;
  rd.ReadAt(kBLWordCountOffset, &n_slots, 4);
  const std::int64_t nodes_start = kBLSlotsStart + kBLSlotSize * std::int64_t(n_slots);
  const int groups = L.fBasedOnRec.WordnumAndFreq.freq;
  // Sized for a corpus whose groups are mostly distinct, up to a bound: where groups repeat
  // (a corpus with repeated texts) the table grows with the clusters, not with the groups, and
  // stays small enough to be read from the caches.
  std::optional<TClusterTextTable> table(std::in_place, std::size_t(std::clamp(groups, 0, 1 << 19)),
                                         std::size_t(std::max(groups, 0)));
  TClusterTextTable& by_text = *table;
  // The words of the clusters' first groups, in the order the clusters are made.
  // Room for them is taken at once, for every group holding the most words a group can (pages
  // never written are never taken).
  TWalkWordLists walk_words;
  const std::size_t most_words = 2 * std::size_t(std::max(PairsSpan(), 1)) + 1;
  walk_words.start.reserve(std::size_t(std::max(groups, 0)) + 1);
  walk_words.words.reserve(std::size_t(std::max(groups, 0)) * most_words);
  std::vector<TStrAndClusterDetailsHolder> made;
  made.reserve(std::size_t(std::max(groups, 0)));
  int count = 0;
  const TPlaceInBPI node = first.PlaceInBPI;
  const std::int64_t node_pos = first.word_start_and_freq.start;
  // The joint frequencies are counted in a table by word number during the walk and go to the
  // list's map when it ends, however it ends, in the order the words were first met. When the
  // walk ends in an exception, a failing flush (out of memory) lets the counts go rather than
  // throw from the destructor, which would end the program.
  struct JointFlush {
    T_WholeBraidletHolder& h;
    bool done = false;
    ~JointFlush() {
      if (done) return;
      try {
        h.flush_joint();
      } catch (const std::exception&) {
        h.drop_joint();
      }
    }
  } joint_flush{*this};
  // The groups are read a few thousand ahead, on a worker thread when the list is large; then
  // the groups are told apart by their words' text numbers (where no text holds a blank), which
  // the reader hashes, and otherwise by their texts, made here.
  const bool beside = groups >= cluster_walk.beside_from && IndexHandler && IndexHandler->overall_index_types > 0 &&
                      std::uint32_t(IndexHandler->overall_index_types) <= kWordTableLimit;
  TTextNumbers* const numbers = beside ? text_numbers() : nullptr;
  static const std::vector<std::uint32_t> kNoNumbers;
  TGroupChainReader chain(rd, pairs_reader(), L.fBasedOnRec.WordnumAndFreq.word, node, node_pos, nodes_start,
                          numbers ? numbers->OfTypes() : kNoNumbers);
  TGroupsAhead ahead(chain, cluster_walk.batch, beside);
  std::string text;
  // Every group of the chain is added, the last one included, until a stop.
  bool stopped = false;
  while (const TGroupBatch* b = ahead.Next()) {
    const std::size_t n = b->size();
    for (std::size_t i = 0; i < n && !stopped; ++i) {
      if (global_panic_state > 0) {
        stopped = true;
        break;
      }
      MyYieldProcess();
      ++count;
      if (count % 512 == 511 && groups > 511) Progress().ThisPercent(int(std::int64_t(count) * 100 / groups));
      if (i + 8 < n && b->has_key[i + 8]) by_text.Prefetch(b->hash[i + 8]);
      const std::span<const std::uint32_t> words = b->words_of(i);
      for (std::uint32_t w : words) count_joint(w);
      std::uint64_t hash = b->hash[i];
      text.clear();
      if (numbers && !b->has_key[i]) {
        hash = TTextNumbers::Hash(words, [&](std::uint32_t w) { return numbers->Of(w, *this); });
      } else if (!numbers) {
        for (std::size_t k = 0; k < words.size(); ++k) {
          if (k) text += ' ';
          text += CachedWordText(words[k]);
        }
        hash = std::hash<std::string_view>()(text);
      }
      add_group_as_cluster(b->position[i], b->place[i], words, text, hash, numbers, by_text, made, walk_words);
    }
    if (stopped || global_panic_state > 0) break;
    if (b->fault) RaiseBraidletFault(b->fault);
  }
  table.reset();

  joint_flush.done = true;
  flush_joint();
  // Ascending by text under the list's locale (texts are distinct once merged, so the order of
  // places never decides), found with the yield on this thread.
  const auto text_of = [&](std::size_t k) {
    thread_local std::string buffer;
    return std::string_view(walk_text(walk_words, k, buffer));
  };
  fill_cluster_details();
  // The frequent sequences do not depend on the order of the clusters: on a large list (not
  // too large, see cluster_walk) they are counted from the walk's word lists on a worker
  // thread while the clusters are sorted.
  std::vector<TIntegerAnd3CardinalsRec> sequences;
  std::optional<TJobBeside> sequence_job;
  if (sequences_in_walk_ && beside && made.size() <= cluster_walk.sequences_beside_up_to &&
      joint_words_are_own_details())
    sequence_job.emplace([&walk_words, &sequences] {
      sequences = CountFrequentSequences(walk_words, kMinSequenceFreq);
      DropKnownSequences(sequences, walk_words);
    });
  const std::vector<std::size_t> order = LocaleSortOrderUtf8(made.size(), text_of, L.fLCID, true);
  put_in_list_order(order, made, walk_words);
  std::vector<TStrAndClusterDetailsHolder>().swap(made);
  if (sequence_job) {
    sequence_job->Wait();
    walk_sequences_ = std::move(sequences);
  }
}

void T_WholeBraidletHolder::put_in_list_order(const std::vector<std::size_t>& order,
                                              std::vector<TStrAndClusterDetailsHolder>& made,
                                              const TWalkWordLists& walk_words) {
  // The clusters in that order, and their first groups' words with them into the list's store:
  // where each list goes is known first, then the lists and the clusters are put in place in
  // parallel parts (this thread, with the yield, taking the first).
  TStrAndClusterDetailsList& L = *DetailedClusterList;
  TFlatWordLists& kept = L.first_words;
  const std::size_t m = made.size();
  kept.start.assign(m + 1, 0);
  // The lists' lengths in list order (read from anywhere in the walk's lists) in parallel, then
  // where each list goes.
  run_in_parts(m, parts_for(m, true), [&](std::size_t, std::size_t from, std::size_t to, bool on_this_thread) {
    for (std::size_t i = from; i < to; ++i) {
      if (on_this_thread && (i & 16383) == 0) MyYieldProcess();
      kept.start[i + 1] = walk_words.start[order[i] + 1] - walk_words.start[order[i]];
    }
  });
  for (std::size_t i = 0; i < m; ++i) kept.start[i + 1] += kept.start[i];
  kept.words.resize(kept.start[m]);
  auto& items = L.ItemsVector();
  items.resize(m);  // left unset until the parts fill them
  run_in_parts(m, parts_for(m, true), [&](std::size_t, std::size_t from, std::size_t to, bool on_this_thread) {
    for (std::size_t i = from; i < to; ++i) {
      if (on_this_thread && (i & 1023) == 0) MyYieldProcess();
      const std::size_t k = order[i];
      std::copy(walk_words.words.begin() + std::ptrdiff_t(walk_words.start[k]),
                walk_words.words.begin() + std::ptrdiff_t(walk_words.start[k + 1]),
                kept.words.begin() + std::ptrdiff_t(kept.start[i]));
      TStrAndClusterDetailsRec& r = items[i].data;
      r = std::move(made[k].data);
      r.KeepFirstGroup();
      if (fill_info_in_walk_) r.set_details_filled(true);
    }
  });
}

bool T_WholeBraidletHolder::joint_words_are_own_details() {
  for (const auto& [w, c] : DetailedClusterList->joint_frequency_tree)
    if (TypeDetails(w).word_type_num != w) return false;
  return true;
}

void T_WholeBraidletHolder::keep_clusters_with_all_base_words(const std::vector<int>& BaseItems) {
  std::vector<std::uint32_t> selected;
  for (std::size_t k = 1; k < BaseItems.size(); ++k) {
    MyYieldProcess();
    selected.push_back(GetSlotWordRec(MainWords->GetOne(BaseItems[k]).based_on).WordnumAndFreq.word);
  }
  TStrAndClusterDetailsList& L = *DetailedClusterList;
  auto& items = L.ItemsVector();
  // The kept clusters move forward in place, their words with them.
  TFlatWordLists& words = L.first_words;
  TFlatWordLists kept_words;
  std::size_t kept = 0;
  const int groups = L.fBasedOnRec.WordnumAndFreq.freq;
  const int n = int(items.size());
  for (int i = 0; i < n; ++i) {
    MyYieldProcess();
    if (i % 512 == 511 && groups > 511) Progress().ThisPercent(i * 100 / n);
    TStrAndClusterDetailsRec& r = items[std::size_t(i)].data;
    if (r.Count() == 0) continue;
    r.set_details_filled(true);
    const TClusterWordDetails info = r.cluster_info();
    bool all = true;
    for (std::uint32_t w : selected) {
      bool found = false;
      for (std::size_t k = 0; k < info.size(); ++k)
        if (info.WordNumber(k) == w) {
          found = true;
          break;
        }
      if (!found) {
        all = false;
        break;
      }
    }
    if (!all) continue;
    kept_words.push_back(words[std::size_t(i)]);
    if (kept != std::size_t(i)) items[kept] = std::move(items[std::size_t(i)]);
    ++kept;
  }
  items.resize(kept);
  items.shrink_to_fit();
  words = std::move(kept_words);
}

void T_WholeBraidletHolder::add_frequent_sequences() {
  TStrAndClusterDetailsList& L = *DetailedClusterList;
  const std::size_t n = std::size_t(L.Count());
  // The word lists of the clusters are the word numbers of their details. Where every word's
  // type record answers its own number, the list's store (which holds every cluster's words in
  // list order) is those lists, and the sequences' lists are appended to it.
  const bool direct = L.first_words.size() == n && fill_info_in_walk_ && joint_words_are_own_details();
  TFlatWordLists own;
  if (!direct) own = detail_word_lists();
  TFlatWordLists& lists = direct ? L.first_words : own;
  std::vector<TIntegerAnd3CardinalsRec> seqs;
  if (direct && walk_sequences_) {
    seqs = std::move(*walk_sequences_);
  } else {
    seqs = CountFrequentSequences(lists, kMinSequenceFreq);
    DropKnownSequences(seqs, lists);
  }
  walk_sequences_.reset();
  // Room for the sequences' lists at once (the store holds the clusters' lists exactly).
  std::size_t new_lists = 0, new_words = 0;
  for (const TIntegerAnd3CardinalsRec& s : seqs)
    if (s.count > 0) {
      ++new_lists;
      new_words += s.w3 != kNoThirdWord ? 3 : 2;
    }
  auto reserve = [&](TFlatWordLists& l) {
    l.words.reserve(l.words.size() + new_words);
    l.start.reserve(l.start.size() + new_lists);
  };
  reserve(lists);
  if (!direct) reserve(L.first_words);
  auto& items = L.ItemsVector();
  items.reserve(n + new_lists);
  // A sequence's text is that of its own words, which the store holds at its index.
  for (const TIntegerAnd3CardinalsRec& s : seqs) {
    if (s.count <= 0) continue;
    TStrAndClusterDetailsRec& r = items.emplace_back(&L).data;
    r.KeepOwnWords();
    if (s.w3 != kNoThirdWord) lists.push_back({s.w1, s.w2, s.w3});
    else lists.push_back({s.w1, s.w2});
    if (!direct) L.first_words.push_back(lists[lists.size() - 1]);
  }
  seqs = {};
  Progress().OverallPercent(50);
  TChildClusters r = BuildChildClustersIndexed(lists, 20000, true);
  own = {};
  // Each cluster's mark, and its children in the list's flat form (made from nested ones where
  // the search gave those).
  const std::size_t m = items.size();
  run_in_parts(m, parts_for(m, true), [&](std::size_t, std::size_t from, std::size_t to, bool on_this_thread) {
    for (std::size_t i = from; i < to; ++i) {
      if (on_this_thread && (i & 16383) == 0) MyYieldProcess();
      items[i].data.set_keep_from_root(r.keep_from_root[i]);
    }
  });
  r.keep_from_root = {};
  r.Flatten();
  L.SetChildren(std::move(r.children_at), std::move(r.children));
  Progress().OverallPercent(100);
}

TFlatWordLists T_WholeBraidletHolder::detail_word_lists() {
  // The word lists in parallel parts when the details can be read without the streams
  // (the details of every word of the walk are cached).
  TStrAndClusterDetailsList& L = *DetailedClusterList;
  const std::size_t n = std::size_t(L.Count());
  const std::size_t parts = parts_for(n, fill_info_in_walk_);
  std::vector<TFlatWordLists> part_lists(parts);
  run_in_parts(n, parts, [&](std::size_t q, std::size_t from, std::size_t to, bool on_this_thread) {
    TFlatWordLists& out = part_lists[q];
    out.start.reserve(to - from + 1);
    out.words.reserve((to - from) * 8);
    for (std::size_t i = from; i < to; ++i) {
      if (on_this_thread) MyYieldProcess();
      TStrAndClusterDetailsRec& r = L.Items(int(i))->data;
      if (r.Count() > 0) r.set_details_filled(true);
      const TClusterWordDetails info = r.cluster_info();
      for (std::size_t k = 0; k < info.size(); ++k) out.words.push_back(info.WordNumber(k));
      out.start.push_back(std::uint32_t(out.words.size()));
    }
  });
  TFlatWordLists own = std::move(part_lists[0]);
  for (std::size_t q = 1; q < parts; ++q) {
    const std::uint32_t base = std::uint32_t(own.words.size());
    own.words.insert(own.words.end(), part_lists[q].words.begin(), part_lists[q].words.end());
    for (std::size_t k = 1; k < part_lists[q].start.size(); ++k) own.start.push_back(base + part_lists[q].start[k]);
    part_lists[q] = {};
  }
  return own;
}

}  // namespace vx

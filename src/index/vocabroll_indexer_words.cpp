/*
 * Keeps two hash tables over the same records, one by the code units of the word and one by record
 * address, with the collation keys in one shared byte array. Add enters a record in both tables
 * and appends its key; Find probes the first table, and Compare uses the second to reach the
 * stored keys. Both tables double together, while the keys stay put because slots hold offsets
 * into the array. A hash given to Find or the prefetches must come from HashOf, since probing
 * starts from it.
 */
#include "index/vocabroll_indexer_words.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "index/General_Trees.h"

namespace vx {

namespace {

std::u16string_view word_of(const TIndexTypeRec* rec) {
  const auto* w = static_cast<const char16_t*>(rec->w);
  return w ? std::u16string_view(w) : std::u16string_view();
}

std::u16string_view up_to_zero(std::u16string_view w) {
  const std::size_t zero = w.find(u'\0');
  return zero == std::u16string_view::npos ? w : w.substr(0, zero);
}

// The shift drops low address bits, which alignment tends to leave zero; the multiplication
// spreads the rest into the high half, which first_slot folds back down.
std::uint64_t hash_of(const TIndexTypeRec* rec) {
  return (std::uint64_t(reinterpret_cast<std::uintptr_t>(rec)) >> 4) * 0x9E3779B97F4A7C15ull;
}

// The first slot of a hash in a table of a power-of-two size.
std::size_t first_slot(std::uint64_t hash, std::size_t size) { return std::size_t((hash >> 32) ^ hash) & (size - 1); }

// The first 8 bytes of a key as a big-endian number, zero-filled.
std::uint64_t key_start(const std::uint8_t* key, std::size_t len) {
  // A key of the two bytes 0x1C 0x01 gives 0x1C01000000000000.
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < 8; ++i) v = (v << 8) | (i < len ? key[i] : 0);
  return v;
}

}  // namespace

// The cut at the first zero matches the one in Find, so a word with a zero unit inside hashes like
// its stored form.
std::uint64_t TBuildWordTable::HashOf(std::u16string_view w) { return std::hash<std::u16string_view>{}(up_to_zero(w)); }

void TBuildWordTable::AddAllOf(const TGeneral_Tree& tree) {
  // An explicit stack keeps a deep, lopsided tree from using up the call stack. The visiting order
  // is not sorted, which hash tables do not mind.
  std::vector<const anything*> pending;
  if (tree.Root()) pending.push_back(tree.Root());
  while (!pending.empty()) {
    const anything* n = pending.back();
    pending.pop_back();
    if (n->left) pending.push_back(n->left);
    if (n->right) pending.push_back(n->right);
    if (n->this_) Add(static_cast<TIndexTypeRec*>(n->this_));
  }
}

void TBuildWordTable::Add(TIndexTypeRec* rec) {
  // Growing first keeps half the slots empty, and the probe loops rely on meeting an empty slot to
  // stop. With 1024 slots the 512th record still fits; for the 513th, 1026 > 1024 doubles the
  // table.
  if ((count_ + 1) * 2 > by_word_.size()) grow();
  const std::u16string_view w = word_of(rec);
  TWordSlot ws{rec, HashOf(w), {}};
  std::copy_n(w.data(), std::min(w.size(), kInline), ws.start);
  // The key's offset is the array's size before the append; a pointer would dangle once keys_
  // reallocates.
  TRecSlot rs{rec, 0, keys_.size(), 0};
  rs.key_len = AppendCollationKeyW(lcid_, static_cast<const char16_t*>(rec->w), keys_);
  rs.key_start = key_start(keys_.data() + rs.key_at, rs.key_len);
  ++count_;
  place(ws, rs);
}

void TBuildWordTable::grow() {
  const std::size_t size = by_word_.empty() ? 1024 : by_word_.size() * 2;
  TLargeVector<TWordSlot> words(size, TWordSlot{nullptr, 0, {}});
  TLargeVector<TRecSlot> recs(size, TRecSlot{nullptr, 0, 0, 0});
  // This points into by_rec_, whose slots are about to move, so it must be forgotten here.
  last_first_ = nullptr;
  words.swap(by_word_);
  recs.swap(by_rec_);
  for (const TWordSlot& ws : words) {
    if (!ws.rec) continue;
    // The empty record slot makes place fill the word table only; the next loop moves the record
    // slots with their key offsets.
    place(ws, TRecSlot{});
  }
  for (const TRecSlot& rs : recs) {
    if (!rs.rec) continue;
    std::size_t s = first_slot(hash_of(rs.rec), by_rec_.size());
    while (by_rec_[s].rec) s = (s + 1) & (by_rec_.size() - 1);
    by_rec_[s] = rs;
  }
}

// Puts ws into the table by word, and rs (unless its record is null) into the one by record.
void TBuildWordTable::place(const TWordSlot& ws, const TRecSlot& rs) {
  // One mask serves both tables because grow gives them equal sizes.
  const std::size_t mask = by_word_.size() - 1;
  std::size_t s = first_slot(ws.hash, by_word_.size());
  while (by_word_[s].rec) s = (s + 1) & mask;
  by_word_[s] = ws;
  if (!rs.rec) return;
  s = first_slot(hash_of(rs.rec), by_rec_.size());
  while (by_rec_[s].rec) s = (s + 1) & mask;
  by_rec_[s] = rs;
}

TBuildWordTable::TStart TBuildWordTable::start_of(const char16_t* units) {
  TStart t;
  // The two numbers are only tested for equality, so the machine's byte order does not matter.
  std::memcpy(&t.a, units, 8);
  std::memcpy(&t.b, units + 4, 8);
  return t;
}

TBuildWordTable::TStart TBuildWordTable::start_of(std::u16string_view w) {
  char16_t units[kInline] = {};
  std::copy_n(w.data(), std::min(w.size(), kInline), units);
  return start_of(units);
}

bool TBuildWordTable::same_word(const TWordSlot& s, std::u16string_view w, const TStart& start, std::uint64_t hash) {
  if (s.hash != hash) return false;
  const TStart stored = start_of(s.start);
  if (stored.a != start.a || stored.b != start.b) return false;
  if (w.size() < kInline) return true;  // the zero fill marks the stored word's end too
  const std::u16string_view whole = word_of(s.rec);
  // Stored "abcdefgh" and sought "abcdefghij" agree in their first 8 units, so the remainders ""
  // and "ij" decide. The size test comes first because substr throws past the end.
  return whole.size() >= kInline && whole.substr(kInline) == w.substr(kInline);
}

TIndexTypeRec* TBuildWordTable::Find(std::u16string_view w, std::uint64_t hash) const {
  if (by_word_.empty()) return nullptr;
  w = up_to_zero(w);
  const TStart start = start_of(w);
  const std::size_t mask = by_word_.size() - 1;
  // Records are never removed singly, so the first empty slot proves the word absent.
  for (std::size_t s = first_slot(hash, by_word_.size()); by_word_[s].rec; s = (s + 1) & mask)
    if (same_word(by_word_[s], w, start, hash)) return by_word_[s].rec;
  return nullptr;
}

void TBuildWordTable::PrefetchSlot(std::uint64_t hash) const {
  if (!by_word_.empty()) __builtin_prefetch(&by_word_[first_slot(hash, by_word_.size())]);
}

void TBuildWordTable::PrefetchRecord(std::uint64_t hash) const {
  if (by_word_.empty()) return;
  // Only the first slot: a word further along is found by the look-up itself.
  const TWordSlot& s = by_word_[first_slot(hash, by_word_.size())];
  // The second argument asks for the memory with writing in mind.
  if (s.rec && s.hash == hash) __builtin_prefetch(s.rec, 1);
}

const TBuildWordTable::TRecSlot* TBuildWordTable::slot_of(const TIndexTypeRec* rec) const {
  if (by_rec_.empty()) return nullptr;
  const std::size_t mask = by_rec_.size() - 1;
  for (std::size_t s = first_slot(hash_of(rec), by_rec_.size()); by_rec_[s].rec; s = (s + 1) & mask)
    if (by_rec_[s].rec == rec) return &by_rec_[s];
  return nullptr;
}

int TBuildWordTable::Compare(const TIndexTypeRec* a, const TIndexTypeRec* b) const {
  if (a == b) return 0;
  const TRecSlot* sa = last_first_ && last_first_->rec == a ? last_first_ : slot_of(a);
  // A null result is kept too; the next call then simply looks the record up again.
  last_first_ = sa;
  const TRecSlot* sb = slot_of(b);
  if (!sa || !sb) return CompareWordsW(lcid_, static_cast<const char16_t*>(a->w), static_cast<const char16_t*>(b->w));
  if (sa->key_start != sb->key_start) return sa->key_start < sb->key_start ? -1 : 1;
  const int r = CompareCollationKeys(keys_.data() + sa->key_at, sa->key_len, keys_.data() + sb->key_at, sb->key_len);
  if (r != 0) return r;
  const std::u16string_view wa = word_of(a), wb = word_of(b);
  // Different words can share a collation key; the code units then separate them, so 0 is left for
  // identical words.
  return wa < wb ? -1 : (wb < wa ? 1 : 0);
}

}  // namespace vx

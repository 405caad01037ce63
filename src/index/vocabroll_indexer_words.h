// The words of an index being built, for looking running words up: the token tree's records by
// the code units of their words, and each record's collation key. A running word then costs one
// hash look-up; only a new type meets the collator, once, for its key, and its insertion into
// the tree compares keys as bytes.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "index/vocabroll_indexer_streams.h"
#include "platform/vx_huge_pages.h"
#include "platform/vx_locale_compare.h"

namespace vx {

class TGeneral_Tree;

// Holds pointers to records it does not own; the owner drops the table whenever records may
// have gone (the token tree's generation tells). Words are zero-terminated UTF-16 (the
// holder's form in Unicode); a nil word is the empty word. A word given to look up is taken
// up to its first zero unit, as the stored words end there.
class TBuildWordTable {
 public:
  explicit TBuildWordTable(TLCID lcid) : lcid_(lcid) {}

  // Adds every record of the tree (seed records included), walking its nodes without
  // changing the tree.
  void AddAllOf(const TGeneral_Tree& tree);
  // Adds a record whose word is not in the table yet.
  void Add(TIndexTypeRec* rec);
  // The hash of a word, for Find and the prefetches.
  static std::uint64_t HashOf(std::u16string_view w);
  // The record whose word has exactly the code units of w, or null.
  TIndexTypeRec* Find(std::u16string_view w) const { return Find(w, HashOf(w)); }
  TIndexTypeRec* Find(std::u16string_view w, std::uint64_t hash) const;
  // Hints for a look-up to come: the memory of the word's first slot; then, once that is at
  // hand, the memory of its record. Nothing changes either way.
  void PrefetchSlot(std::uint64_t hash) const;
  void PrefetchRecord(std::uint64_t hash) const;
  // The order of the token tree (CompareWordsW under the locale): collation keys as bytes,
  // then code units. A record not in the table is compared through the collator.
  int Compare(const TIndexTypeRec* a, const TIndexTypeRec* b) const;

  TLCID Lcid() const { return lcid_; }
  std::size_t Count() const { return count_; }

 private:
  static constexpr std::size_t kInline = 8;
  // A slot of the table by word: the record (null: an empty slot), the word's hash and its
  // first 8 code units, zero-filled (a stored word holds no zero unit, so a word of up to 8
  // units is compared here whole; a longer one also through its record).
  struct TWordSlot {
    TIndexTypeRec* rec;
    std::uint64_t hash;
    char16_t start[kInline];
  };
  // A slot of the table by record address: the record, the first 8 bytes of its key as a
  // big-endian number, zero-filled (keys hold no zero byte but their last, so comparing these
  // numbers compares the keys' beginnings as bytes), and where its whole key lies.
  struct TRecSlot {
    const TIndexTypeRec* rec;
    std::uint64_t key_start;
    std::uint64_t key_at;
    std::uint64_t key_len;
  };
  // The first 8 units of a word, zero-filled, as two numbers.
  struct TStart {
    std::uint64_t a, b;
  };
  static TStart start_of(const char16_t* units);
  static TStart start_of(std::u16string_view w);
  static bool same_word(const TWordSlot& s, std::u16string_view w, const TStart& start, std::uint64_t hash);
  const TRecSlot* slot_of(const TIndexTypeRec* rec) const;
  void grow();
  void place(const TWordSlot& ws, const TRecSlot& rs);

  TLCID lcid_;
  std::size_t count_ = 0;
  std::vector<std::uint8_t> keys_;
  // Open addressing with linear probing, power-of-two sizes, at most half full.
  TLargeVector<TWordSlot> by_word_;
  TLargeVector<TRecSlot> by_rec_;
  // The slot of the record met last as the first of a comparison: an insertion compares the
  // same new record with every node it passes.
  mutable const TRecSlot* last_first_ = nullptr;
};

}  // namespace vx

// The file streams of a word index: the 61-byte index header shared by the token, type and
// base-pairs files, the token file with its 16-byte token records, and small companions.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/vx_defs.h"
#include "platform/vx_stream.h"
#include "platform/vx_streamforms.h"

namespace vx {

class TVXBaseHolder;
class TTypeIndexTree;
class TTokenIndexTree;
class TIndexHandler;

// The index header: the 57-byte signature block, then the i32 entry count at offset 57.
inline constexpr std::int64_t kIndexHeaderSize = 61;
inline constexpr std::int64_t kEntryCountOffset = 57;

// File modes the index uses.
inline constexpr unsigned kIndexModeCreate = fmCreate;                              // $FF00
inline constexpr unsigned kIndexModeReadWrite = fmOpenReadWrite | fmShareDenyNone;  // $42
inline constexpr unsigned kIndexModeRead = fmOpenRead | fmShareDenyNone;            // $40

// One running word of the corpus, in text order; record i lies at 61 + 16 * i.
struct TTokensFileRec {
  std::uint32_t word_type_number;   // low 28 bits type number, high 4 bits text-feature flags
  std::int32_t next_known_token;    // next token of the same type, -1 at the last
  std::int32_t file_number;         // text number from 1
  std::int32_t file_byte_position;  // byte position of the token in its text
};
static_assert(sizeof(TTokensFileRec) == 16);

inline constexpr int kTokenWindowRecords = 102;
using TTokensFileRecArray = std::array<TTokensFileRec, kTokenWindowRecords>;

inline constexpr char kIndexSeekProblem[] = "Index Seek problem";

// A stream over one index file. Opening failures raise EFOpenError to the caller.
class TIndexFileStream : public TFileStream {
 public:
  TIndexFileStream(TVXBaseHolder* AVXHolder, const std::string& filename, unsigned Mode);

  // Reads the first 57 bytes into fcheck; True when the suite signature is the current
  // tool's and the block names list kind 23 (stored in `list`).
  bool CheckSignature();
  // The entry count, or -1 when the header fails its check or cannot be read.
  virtual int ReadNEntries();
  // Rewrites the whole 61-byte header with the given count.
  bool WriteNEntries(int total_entries_now);
  // The i32 at offset 12 of the block last read.
  int CheckSaveWidth() const { return fcheck.Field12(); }

  TCheckSignature fcheck{};
  TVendraxilList list = kListNone;
  TVXBaseHolder* VXHolder = nullptr;
};

class TTokenFileStream : public TIndexFileStream {
 public:
  using TIndexFileStream::TIndexFileStream;
  ~TTokenFileStream() override;

  bool ReadTextOrderRec(int index);
  // Reads how_many (at most 102) records from record index into the front of into, after
  // filling all of into with $FF bytes; True when all came.
  bool ReadSeveralTextOrderRecs(int index, int how_many, TTokensFileRecArray& into);
  // Reads record n; a failure raises EStreamError("Index Seek problem").
  void ReadTokenRec(int n, TTokensFileRec& rec);
  void ReadUnmarkedTextOrderRec(int n, TTokensFileRec& rec);
  void JumpToIndexSettings();
  bool Saved();
  bool MakeLastEntryEOT();
  void UpdateNextKnownToken(int old_index, int new_next_known_position);
  bool WriteAtEnd(const TTokensFileRec& data);
  void Truncate();

  // Read-only view of the token records through a memory map of the file, for the passes
  // that read many windows. Any write through this stream drops the map.
  void MapRecords();
  void UnmapRecords();
  bool Mapped() const { return mapped_base_ != nullptr; }
  std::int64_t MappedRecordCount() const { return mapped_count_; }
  // Copies up to count records from record index out of the map; returns how many came
  // (fewer at the end of the records).
  // The bytes of count records from record index in the map, or null unless all are there.
  // Records start at an odd offset, so they are read field by field (see TTokenRecView).
  const std::uint8_t* MappedBytes(std::int64_t index, int count) const {
    if (index < 0 || count <= 0 || index > mapped_count_ - count) return nullptr;
    return mapped_base_ + 16 * index;
  }
  int CopyMapped(std::int64_t index, int count, TTokensFileRec* out) const {
    if (index < 0 || count <= 0 || index >= mapped_count_) return 0;
    std::int64_t n = std::min<std::int64_t>(count, mapped_count_ - index);
    std::memcpy(out, mapped_base_ + 16 * index, std::size_t(n) * 16);
    return int(n);
  }

  int fTokenEntries = 0;
  TTokensFileRec fTokenFileRec{};

 private:
  std::unique_ptr<TMappedFile> map_;
  const std::uint8_t* mapped_base_ = nullptr;  // the first token record
  std::int64_t mapped_count_ = 0;
};

inline std::int64_t TokenRecordOffset(std::int64_t index) { return kIndexHeaderSize + 16 * index; }

struct TTokenAndPlaceRec {
  int index_place = 0;
  TTokensFileRec data{};
};

class TTokenAndPlaceRecHolder {
 public:
  explicit TTokenAndPlaceRecHolder(const TTokenAndPlaceRec& e) : data(e) {}
  TTokenAndPlaceRec data;
};

// 0 when equal, 1 when a is greater, -1 when smaller, unsigned.
inline int CompareCardinals(std::uint32_t a, std::uint32_t b) { return a == b ? 0 : (a > b ? 1 : -1); }

// ---- type file ------------------------------------------------------------------------------

// One word type. The first 36 bytes are stored; the word is memory only, a zero-terminated
// ANSI or UTF-16 string owned by the record and made and disposed of by the holder.
struct TIndexTypeRec {
  std::int32_t first_token_place;
  std::int32_t last_token_place;
  std::uint32_t word_type_num;
  std::int32_t last_running_word_count;
  std::int32_t n_texts;
  std::int32_t freq;
  std::uint8_t spare[12];
  void* w;
};
using PIndexTypeRec = TIndexTypeRec*;
inline constexpr std::size_t kTypeRecStoredSize = 36;
inline constexpr std::size_t kOldTypeRecStoredSize = 24;
static_assert(offsetof(TIndexTypeRec, spare) == 24);

// Opening modes of an index.
enum TIndexFileOpeningMode : std::uint8_t { ifomCreateNew = 0, ifomAddTo = 1, ifomReadOnly = 2 };

class TTypeFileStream : public TIndexFileStream {
 public:
  // Mode $FF00 (creating) loads the standard headings of the word index list.
  TTypeFileStream(TVXBaseHolder* AVXHolder, const std::string& FileName, unsigned Mode);

  using TIndexFileStream::ReadNEntries;
  // Record n into rec (word made by the holder); rec is all zero when the stored number is
  // not n or the record cannot be read.
  void ReadTypeRec(int n, TIndexTypeRec& rec);
  bool ReadAllData(TIndexFileOpeningMode mode, TTypeIndexTree* ATypeTree, TTokenIndexTree* ATokenTree);
  // Whether tree holds what the last ReadAllData read into it, read-only and with the minimum
  // frequency min_freq: nothing has changed the tree since, so that reading again would give
  // the same records.
  bool HoldsTypesAsRead(const TTypeIndexTree& tree, int min_freq) const;
  bool WriteAllData(TTypeIndexTree* ATree);
  std::int64_t WriteTypeRecAtEnd(const TIndexTypeRec& rec);
  bool RewriteTail(const TMyStreamableStringlist& ANotes, const TMyStreamableStringlist& AHeadings);
  void Truncate();

  TMyStreamableStringlist fGridHeadings;
  TMyStreamableStringlist fNotes;
  std::int64_t fGridHeadingsStart = 0;
  int fTypeEntries = 0;

  // The handler whose minimum frequency and lowest frequency the load uses (may be null).
  TIndexHandler* Owner = nullptr;

 private:
  bool batching_ = false;
  std::int64_t append_pos_ = -1;
  std::vector<std::int32_t> batch_offsets_;
  // The tree the last read-only ReadAllData filled (null: none), its generation after the
  // read, and the minimum frequency the read kept.
  const TTypeIndexTree* read_tree_ = nullptr;
  std::uint64_t read_generation_ = 0;
  int read_min_freq_ = 0;
  // Reads record n into a new record; null when rejected. Throws on a damaged file.
  TIndexTypeRec* read_one(TStream& src, int n, std::int64_t file_size);
};

// The standard column headings of a word index list.
const TMyStreamableStringlist& StandardWordIndexHeadings();

}  // namespace vx

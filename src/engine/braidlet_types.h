// The records of the three braidlet files and the streams that read and write them.
//
// X.base_pairs:    the 61-byte index header (pair count at 57), the pair records (28 bytes, then
//                  the collocate's places), the group records, a 28-byte end marker of $FF.
// X.base_index:    one 20-byte pair index record per pair, two sentinels, then the notes.
// X.base_index_bl: 252 zero bytes, the i32 word count N, N 16-byte word slots in word-text
//                  order, then the 16-byte chain nodes.
// docs/formats.md describes every field.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/multi_sort_listU.h"
#include "index/vocabroll_indexer_streams.h"
#include "platform/vx_stream.h"
#include "platform/vx_streamforms.h"

namespace vx {

class TVXBaseHolder;

// An inconsistent braidlet file. The message names the routine that found the fault.
class EBraidletFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The standard message for a faulty braidlet file, naming the routine that found it.
std::string BraidletFaultMessage(const std::string& routine);
[[noreturn]] void RaiseBraidletFault(const std::string& routine);

inline constexpr std::int64_t kNoBPIPosition = 0x7FFFFFFFFFFFFFFFLL;  // no node, no next node
inline constexpr std::int32_t kPairRecordMarker = 0x0000FEDC;
inline constexpr std::int32_t kGroupRecordMarker = 0x000089AB;
inline constexpr std::uint32_t kSentinelWord = 0x7FFFFFFFu;
inline constexpr std::uint32_t kPlaceholderWord = 0xFFFFFFFFu;
inline constexpr std::int64_t kPairRecordSize = 28;
inline constexpr std::int64_t kEndMarkerSize = 28;
inline constexpr std::int64_t kPairIndexRecordSize = 20;
inline constexpr std::int64_t kBLWordCountOffset = 252;
inline constexpr std::int64_t kBLSlotsStart = 256;
inline constexpr std::int64_t kBLSlotSize = 16;
inline constexpr std::int64_t kBLNodeSize = 16;
inline constexpr std::int64_t kGroupRecordHeadSize = 16;  // marker, word, place, list count

// The 28-byte head of a pair record in .base_pairs.
struct TBasePairRec {
  std::int32_t marker = kPairRecordMarker;
  std::uint32_t base_word = 0;
  std::uint32_t collocate = 0;
  std::int32_t base_freq = 0;
  std::int32_t collocate_freq = 0;
  std::int32_t joint_freq = 0;
  std::int32_t n_files = 0;
};
static_assert(sizeof(TBasePairRec) == 28);

// A pair index record in memory: the word numbers and the position of the pair record.
using TTypeRecArray = std::vector<std::uint32_t>;
struct TThreeIntRec {
  TTypeRecArray TypeRecs;
  std::int64_t filepos = 0;
};

class TThreeIntRecHolder {
 public:
  explicit TThreeIntRecHolder(TThreeIntRec d) : data(std::move(d)) {}
  TThreeIntRec data;
};

// 1 when level is negative or outside either record's words; otherwise the words at that level
// compared unsigned: 0 equal, 1 when a's is greater, -1 when smaller.
int CompareThreeIntRecs(const TThreeIntRec& a, const TThreeIntRec& b, int level);

// The pair index in memory, sorted by base word and then by collocate.
class TThreeIntList : public TMultiSortList<TThreeIntRecHolder> {
 public:
  void Clear() override {
    TMultiSortList::Clear();
    sorted = false;
  }
  void SetBase(const TThreeIntRecHolder& P) override { baseThreeIntRec = P.data; }
  int Compare(const TThreeIntRecHolder& P) const { return CompareThreeIntRecs(P.data, baseThreeIntRec, sort_level); }
  void Sort() {
    DoASort([this](const TThreeIntRecHolder& p) { return Compare(p); }, 0, 1);
  }
  // Binary search over the sorted list for an item equal to S at level 0; index or -1.
  int Find(const TThreeIntRec& S) const;
  // A linear search from the start when the list is not sorted, otherwise Find.
  int IndexOF(const TThreeIntRec& S) const;

  TThreeIntRec baseThreeIntRec;
};

// A word slot of .base_index_bl.
struct TwordAndFreqRec {
  std::uint32_t word = 0;
  std::int32_t freq = 0;  // number of groups that contain the word
};
struct TWordFreqStartRec {
  TwordAndFreqRec wordAndFreq;
  std::int64_t start = kNoBPIPosition;  // the word's first chain node
};
static_assert(sizeof(TWordFreqStartRec) == 16);

// A chain node of .base_index_bl.
struct TPlaceInBPI {
  std::int64_t details_at = kNoBPIPosition;  // the group record in .base_pairs
  std::int64_t next = kNoBPIPosition;        // the next node of the same word
};
static_assert(sizeof(TPlaceInBPI) == 16);

// One group in memory.
struct TWordPlaceAndWheresRec {
  std::uint32_t wordnumber = 0;
  std::int32_t place_in_main_index = 0;
  T1LongintList PairedWords;
};

// One group record of .base_pairs.
class TPlaceAndLongintList {
 public:
  TWordPlaceAndWheresRec data;
  // Writes the marker, the word, the place and the list; throws EStreamError on a short write.
  bool SaveToStream(TStream& s) const;
  // False (word and place 0, list empty) when the marker is wrong or the record is short.
  bool ReadFromStream(TStream& s);
  // The same from bytes in memory; used answers the record's length.
  bool ReadFromBytes(const std::uint8_t* p, std::size_t available, std::size_t& used);
  // Bytes the record takes.
  std::size_t StreamSize() const {
    return std::size_t(kGroupRecordHeadSize) + 4 * std::size_t(data.PairedWords.Count());
  }
  void Clear() {
    data.wordnumber = 0;
    data.place_in_main_index = 0;
    data.PairedWords.Clear();
  }
};

// Reads a file at given positions through a window of its own, without disturbing any stream
// open on the same file. Reads that go forward through the file cost one system call per window.
class TBraidletFileReader {
 public:
  explicit TBraidletFileReader(const std::string& filename, std::size_t window = 1 << 16);
  // A reader of the file a handle is open on (the handle stays the caller's); name names it in
  // messages. It reads what the handle reads, even when the name comes to name another file.
  struct TOnHandle {
    int fd;
  };
  TBraidletFileReader(TOnHandle handle, const std::string& name, std::size_t window = 1 << 16);
  ~TBraidletFileReader();
  TBraidletFileReader(const TBraidletFileReader&) = delete;
  TBraidletFileReader& operator=(const TBraidletFileReader&) = delete;

  std::int64_t Size() const { return size_; }
  // True when all count bytes at pos were read (False when they are not all in the file); a
  // read the system refuses raises EStreamError.
  bool ReadAt(std::int64_t pos, void* out, std::size_t count);
  // The group record at pos; False when it is not a whole group record inside the file.
  bool ReadGroupAt(std::int64_t pos, TPlaceAndLongintList& g, std::int64_t* end_pos = nullptr);
  const std::string& Name() const { return name_; }
  // Reads through a read-only map of the file (as long as it was at opening) until Unmap,
  // for steps that read many scattered records; False when the file cannot be mapped, and
  // reads then go through the window as before. The file must not shrink while mapped.
  // random: the reads jump over the file, so read no pages ahead of them.
  bool Map(bool random = false);
  void Unmap();
  // Lets go of the mapped pages before pos (every 32 MB of progress), or of all of them, so
  // that a long walk does not keep the whole file resident; pages read again come back.
  void DropBefore(std::int64_t pos);
  void DropAll();
  bool Mapped() const { return map_ != nullptr; }
  // A hint that the bytes ahead bytes after pos are read soon (mapped files only). Any pos
  // may be given, also one read from a damaged file.
  void Prefetch(std::int64_t pos, std::int64_t ahead = 0) const {
    if (map_ && pos >= 0 && pos < size_ && ahead >= 0 && ahead < size_ - pos) __builtin_prefetch(map_ + pos + ahead);
  }

 private:
  std::string name_;
  const std::uint8_t* map_ = nullptr;
  std::int64_t dropped_ = 0;
  int fd_ = -1;
  std::int64_t size_ = 0;
  std::vector<std::uint8_t> buf_;
  std::int64_t buf_start_ = 0;
  std::size_t buf_len_ = 0;
  std::size_t window_;
};

// Record I/O of .base_index.
class TBPIndexFileStream : public TFileStream {
 public:
  using TFileStream::TFileStream;
  // The i32 length, the numbers, the i64 position; throws EStreamError on a short write.
  bool SaveARec(const TThreeIntRec& x);
  // Reads one record; throws EBraidletFileError (naming routine) for a length other than 2 or
  // a short record.
  TThreeIntRec ReadARec(const char* routine = "ReadARec");
  // Writes a sentinel record: n = 2, words $7FFFFFFF twice, the position.
  void WriteSentinel(std::int64_t position);
};

// .base_index_bl, read and written through the plain stream operations.
class TPlaceInBPIIdexFileStream : public TFileStream {
 public:
  using TFileStream::TFileStream;
};

// The names of the three files a TBasePairsIndex opens; no group index stream when bl is empty.
struct TBraidletPaths {
  std::string pairs, index, bl;
};

// The three open braidlet files of an index: .base_pairs (this stream, an index stream with
// the pair count in its header) and its two companions, owned and closed with it.
class TBasePairsIndex : public TIndexFileStream {
 public:
  TBasePairsIndex(TVXBaseHolder* AControlador, const std::string& aFilename, unsigned aMode);
  TBasePairsIndex(TVXBaseHolder* AControlador, const TBraidletPaths& paths, unsigned aMode);
  ~TBasePairsIndex() override;

  int entries = 0;
  std::unique_ptr<TPlaceInBPIIdexFileStream> indexBLfile;
  std::unique_ptr<TBPIndexFileStream> indexfile;
  std::string filename;  // declared, left empty

  // Flushes all three files; throws EStreamError when the data cannot be written.
  void FlushAll();
  // Writes the header with the pair count and the span the pairs were counted with (kept in
  // the u32 at offset 4 of the signature block, see kPairsSpanMark); False on a failed write.
  bool WriteHeader(int pair_count, std::int32_t span);
  // The span of the header last read or written; -1 when the header keeps none (files of
  // earlier builds hold 0 there).
  std::int32_t RecordedSpan() const;
};

// The u32 at offset 4 of the .base_pairs signature block: this mark in the high 16 bits and the
// span of the pairs in the low 16, or 0 when no span is recorded.
inline constexpr std::uint32_t kPairsSpanMark = 0x53500000u;

// The companion names of a .base_pairs file.
std::string BraidletIndexName(const std::string& base_pairs_name);    // .base_index
std::string BraidletIndexBLName(const std::string& base_pairs_name);  // .base_index_bl
// name with its extension (if any) replaced by ext (".base_pairs").
std::string ChangeFileExt(const std::string& name, const std::string& ext);

}  // namespace vx

/*
 * Stores and finds groups of paired words on disk. A group record holds a marker, a word number, a
 * place in the main index and a counted list of 32-bit values; fixed-size index records hold two
 * numbers and a file position. Groups can be read from a stream, from bytes in memory or at a file
 * position through TBraidletFileReader, which uses a memory mapping once Map succeeds and a
 * buffered window otherwise. TBasePairsIndex opens the pairs file together with its index files
 * and keeps the entry count and span in the header.
 */
#include "engine/braidlet_types.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/vx_strings.h"

namespace vx {

std::string BraidletFaultMessage(const std::string& routine) {
  return Format(ResStr("_VXBaseIndexIsFaulty"), {routine});
}

void RaiseBraidletFault(const std::string& routine) { throw EBraidletFileError(BraidletFaultMessage(routine)); }

// ---- pair index in memory -------------------------------------------------------------------

int CompareThreeIntRecs(const TThreeIntRec& a, const TThreeIntRec& b, int level) {
  // A level that either record lacks gives 1, so such records never count as equal.
  if (level < 0 || std::size_t(level) >= a.TypeRecs.size() || std::size_t(level) >= b.TypeRecs.size()) return 1;
  std::uint32_t x = a.TypeRecs[std::size_t(level)], y = b.TypeRecs[std::size_t(level)];
  return x == y ? 0 : (x > y ? 1 : -1);
}

// Binary search on the first number alone, so the list must be ordered by it, in the direction
// fAscending tells. Returns the first of several equal records, or -1.
int TThreeIntList::Find(const TThreeIntRec& S) const {
  int lo = 0, hi = Count() - 1;
  while (lo <= hi) {
    int mid = (lo + hi) / 2;
    int c = CompareThreeIntRecs(Items(mid)->data, S, 0);
    if (!fAscending) c = -c;
    if (c == 0) {
      while (mid > lo && CompareThreeIntRecs(Items(mid - 1)->data, S, 0) == 0) --mid;
      return mid;
    }
    if (c < 0) lo = mid + 1;
    else hi = mid - 1;
  }
  return -1;
}

int TThreeIntList::IndexOF(const TThreeIntRec& S) const {
  if (sorted) return Find(S);
  for (int i = 0; i < Count(); ++i)
    if (CompareThreeIntRecs(Items(i)->data, S, 0) == 0) return i;
  return -1;
}

// ---- group records --------------------------------------------------------------------------

bool TPlaceAndLongintList::SaveToStream(TStream& s) const {
  // Layout: marker at byte 0, word number at 4, place at 8, then the list, whose count the readers
  // expect at byte 12.
  std::uint8_t head[12];
  std::int32_t marker = kGroupRecordMarker;
  std::memcpy(head, &marker, 4);
  std::memcpy(head + 4, &data.wordnumber, 4);
  std::memcpy(head + 8, &data.place_in_main_index, 4);
  s.WriteBuffer(head, 12);
  data.PairedWords.SaveToStream(s);
  return true;
}

bool TPlaceAndLongintList::ReadFromStream(TStream& s) {
  Clear();
  try {
    std::int32_t marker = 0;
    if (s.Read(&marker, 4) != 4 || marker != kGroupRecordMarker) return false;
    std::uint32_t w = 0;
    std::int32_t p = 0;
    if (s.Read(&w, 4) != 4 || s.Read(&p, 4) != 4) return false;
    data.PairedWords.LoadFromStream(s);
    // Set only after the list has loaded, so a failed read leaves the group cleared. The stream is
    // not moved back on failure.
    data.wordnumber = w;
    data.place_in_main_index = p;
    return true;
  } catch (const EStreamError&) {
    Clear();
    return false;
  }
}

bool TPlaceAndLongintList::ReadFromBytes(const std::uint8_t* p, std::size_t available, std::size_t& used) {
  Clear();
  used = 0;
  if (available < std::size_t(kGroupRecordHeadSize)) return false;
  std::int32_t marker, count;
  std::memcpy(&marker, p, 4);
  if (marker != kGroupRecordMarker) return false;
  std::memcpy(&count, p + 12, 4);
  // Dividing the room instead of multiplying the count avoids overflow. With a 16-byte head and 28
  // bytes available, at most (28 - 16) / 4 = 3 values fit.
  if (count < 0 || std::size_t(count) > (available - std::size_t(kGroupRecordHeadSize)) / 4) return false;
  try {
    // The list starts at its own count, at byte 12, so the bytes it used are added to the 12
    // before it.
    used = 12 + data.PairedWords.LoadFromBytes(p + 12, available - 12);
  } catch (const EStreamError&) {
    Clear();
    used = 0;
    return false;
  }
  std::memcpy(&data.wordnumber, p + 4, 4);
  std::memcpy(&data.place_in_main_index, p + 8, 4);
  return true;
}

// ---- reader ---------------------------------------------------------------------------------

TBraidletFileReader::TBraidletFileReader(const std::string& filename, std::size_t window)
    : name_(filename), window_(std::max<std::size_t>(window, 64)) {
  fd_ = OpenForReading(filename, size_);
  buf_.resize(window_);
}

TBraidletFileReader::TBraidletFileReader(TOnHandle handle, const std::string& name, std::size_t window)
    : name_(name), window_(std::max<std::size_t>(window, 64)) {
  // The reader works on a duplicate, which its destructor closes; the caller's handle stays the
  // caller's.
  fd_ = DuplicateHandle(handle.fd, name);
  try {
    size_ = FileSizeOf(fd_, name);
  } catch (const EStreamError&) {
    // The destructor does not run when a constructor throws, so the duplicate has to be closed
    // here.
    CloseHandle(fd_);
    throw;
  }
  buf_.resize(window_);
}

TBraidletFileReader::~TBraidletFileReader() {
  Unmap();
  CloseHandle(fd_);
}

bool TBraidletFileReader::Map(bool random) {
  if (map_) return true;
  if (size_ <= 0) return false;
  try {
    // Touching mapped pages past the end of a file that has shrunk since it was opened would kill
    // the process with a bus error, so such a file is not mapped.
    if (FileSizeOf(fd_, name_) < size_) return false;
  } catch (const EStreamError&) {  // the reads go through the window
    return false;
  }
  void* p = ::mmap(nullptr, std::size_t(size_), PROT_READ, MAP_PRIVATE, fd_, 0);
  if (p == MAP_FAILED) return false;
  if (random) ::madvise(p, std::size_t(size_), MADV_RANDOM);
  map_ = static_cast<const std::uint8_t*>(p);
  return true;
}

void TBraidletFileReader::DropBefore(std::int64_t pos) {
  constexpr std::int64_t kStep = std::int64_t(32) << 20;
  if (!map_ || pos - dropped_ < kStep) return;
  const std::int64_t page = ::sysconf(_SC_PAGESIZE) > 0 ? ::sysconf(_SC_PAGESIZE) : 4096;
  // Rounded down to a whole page, which keeps dropped_ a valid start for the next madvise. With
  // 4096-byte pages, pos 33560000 gives 33558528. Dropped pages remain readable, as they are
  // loaded from the file again on access.
  const std::int64_t upto = std::min(pos, size_) / page * page;
  if (upto > dropped_)
    ::madvise(const_cast<std::uint8_t*>(map_) + dropped_, std::size_t(upto - dropped_), MADV_DONTNEED);
  dropped_ = upto;
}

void TBraidletFileReader::DropAll() {
  if (map_) ::madvise(const_cast<std::uint8_t*>(map_), std::size_t(size_), MADV_DONTNEED);
}

void TBraidletFileReader::Unmap() {
  if (map_) ::munmap(const_cast<std::uint8_t*>(map_), std::size_t(size_));
  map_ = nullptr;
  dropped_ = 0;
}

bool TBraidletFileReader::ReadAt(std::int64_t pos, void* out, std::size_t count) {
  // count is compared with the size first, so the subtraction cannot go below zero. In a file of
  // 100 bytes, a read of 20 may start at 80 at the latest.
  if (pos < 0 || count > std::size_t(size_) || pos > size_ - std::int64_t(count)) return false;
  auto* dst = static_cast<std::uint8_t*>(out);
  if (map_) {
    std::memcpy(dst, map_ + pos, count);
    return true;
  }
  while (count > 0) {
    // Copies what the window holds, then goes round again for the rest. With a window of 64 bytes
    // filled from 0, reading 40 bytes at 50 takes 14 from it and 26 after a refill at 64.
    if (pos >= buf_start_ && pos < buf_start_ + std::int64_t(buf_len_)) {
      std::size_t off = std::size_t(pos - buf_start_);
      std::size_t n = std::min(count, buf_len_ - off);
      std::memcpy(dst, buf_.data() + off, n);
      dst += n;
      pos += std::int64_t(n);
      count -= n;
      continue;
    }
    // A remainder at least as large as the window goes straight to the caller's memory and leaves
    // the window as it was.
    if (count >= window_) return vx::ReadAt(fd_, name_, dst, count, pos) == count;
    const std::size_t r = vx::ReadAt(fd_, name_, buf_.data(), window_, pos);
    if (r == 0) {
      buf_len_ = 0;
      return false;
    }
    buf_start_ = pos;
    buf_len_ = r;
  }
  return true;
}

bool TBraidletFileReader::ReadGroupAt(std::int64_t pos, TPlaceAndLongintList& g, std::int64_t* end_pos) {
  g.Clear();
  std::uint8_t head[kGroupRecordHeadSize];
  if (!ReadAt(pos, head, sizeof head)) return false;
  std::int32_t marker, count;
  std::memcpy(&marker, head, 4);
  std::memcpy(&count, head + 12, 4);
  if (marker != kGroupRecordMarker || count < 0) return false;
  std::int64_t body = 4 * std::int64_t(count);
  // Checked before the resize, so a damaged count cannot ask for more memory than the file could
  // fill.
  if (body > size_ - pos - kGroupRecordHeadSize) return false;
  std::vector<std::int32_t>& v = g.data.PairedWords.Values();
  v.resize(std::size_t(count));
  if (count > 0 && !ReadAt(pos + kGroupRecordHeadSize, v.data(), std::size_t(body))) {
    g.Clear();
    return false;
  }
  std::memcpy(&g.data.wordnumber, head + 4, 4);
  std::memcpy(&g.data.place_in_main_index, head + 8, 4);
  // The position just after this record, for walking on to the next one. With a 16-byte head, a
  // group of 3 values at 100 ends at 128. On failure end_pos is left untouched.
  if (end_pos) *end_pos = pos + kGroupRecordHeadSize + body;
  return true;
}

// ---- .base_index ----------------------------------------------------------------------------

bool TBPIndexFileStream::SaveARec(const TThreeIntRec& x) {
  // With two numbers the record takes 4 + 8 + 8 = 20 bytes. ReadARec accepts no other count, so
  // records meant to be read back need exactly two.
  std::int32_t n = std::int32_t(x.TypeRecs.size());
  WriteBuffer(&n, 4);
  if (n > 0) WriteBuffer(x.TypeRecs.data(), 4 * std::size_t(n));
  WriteBuffer(&x.filepos, 8);
  return true;
}

TThreeIntRec TBPIndexFileStream::ReadARec(const char* routine) {
  TThreeIntRec r;
  std::uint8_t b[kPairIndexRecordSize];
  if (Read(b, sizeof b) != sizeof b) RaiseBraidletFault(routine);
  std::int32_t n;
  std::memcpy(&n, b, 4);
  if (n != 2) RaiseBraidletFault(routine);
  r.TypeRecs.resize(2);
  std::memcpy(r.TypeRecs.data(), b + 4, 8);
  std::memcpy(&r.filepos, b + 12, 8);
  return r;
}

void TBPIndexFileStream::WriteSentinel(std::int64_t position) {
  TThreeIntRec s;
  s.TypeRecs = {kSentinelWord, kSentinelWord};
  s.filepos = position;
  SaveARec(s);
}

// ---- the three files ------------------------------------------------------------------------

TBasePairsIndex::TBasePairsIndex(TVXBaseHolder* AControlador, const std::string& aFilename, unsigned aMode)
    : TBasePairsIndex(AControlador,
                      TBraidletPaths{aFilename, BraidletIndexName(aFilename), BraidletIndexBLName(aFilename)}, aMode) {}

TBasePairsIndex::TBasePairsIndex(TVXBaseHolder* AControlador, const TBraidletPaths& paths, unsigned aMode)
    : TIndexFileStream(AControlador, paths.pairs, aMode) {
  // A new pairs file gets a count of zero at once, so its header exists before any pair is added;
  // otherwise the count is read from the file.
  if (aMode == kIndexModeCreate) {
    entries = 0;
    if (!WriteNEntries(0)) throw EStreamError("Cannot write " + paths.pairs);
  } else {
    entries = ReadNEntries();
  }
  // With an empty path indexBLfile stays null, so its users have to test it, as FlushAll does.
  if (!paths.bl.empty()) indexBLfile = std::make_unique<TPlaceInBPIIdexFileStream>(paths.bl, aMode);
  indexfile = std::make_unique<TBPIndexFileStream>(paths.index, aMode);
}

TBasePairsIndex::~TBasePairsIndex() {
  indexfile.reset();
  indexBLfile.reset();
}

void TBasePairsIndex::FlushAll() {
  Flush();
  if (indexfile) indexfile->Flush();
  if (indexBLfile) indexBLfile->Flush();
}

bool TBasePairsIndex::WriteHeader(int pair_count, std::int32_t span) {
  if (!WriteNEntries(pair_count)) return false;
  // The upper 16 bits carry the mark and the lower 16 the span, clamped to fit: 70000 is stored as
  // 65535 and a negative span as 0.
  const std::uint32_t v = kPairsSpanMark | (std::uint32_t(std::clamp(span, 0, 0xFFFF)) & 0xFFFFu);
  fcheck.SetField4(v);
  try {
    SetPosition(4);
    return Write(&v, 4) == 4;
  } catch (const EStreamError&) {
    return false;
  }
}

// Gives -1 when the upper half lacks the mark, which tells a header without a recorded span from a
// span of 0.
std::int32_t TBasePairsIndex::RecordedSpan() const {
  const std::uint32_t v = fcheck.Field4();
  return (v & 0xFFFF0000u) == kPairsSpanMark ? std::int32_t(v & 0xFFFFu) : -1;
}

std::string ChangeFileExt(const std::string& name, const std::string& ext) {
  std::filesystem::path p(name);
  // Only the last extension is replaced: a.b.c becomes a.b.base_index. A name that is nothing but
  // a dot and letters has no extension and gets the new one appended.
  if (p.has_extension() && p.filename() != p.extension()) p.replace_extension();
  return p.string() + ext;
}

std::string BraidletIndexName(const std::string& base_pairs_name) {
  return ChangeFileExt(base_pairs_name, ".base_index");
}
std::string BraidletIndexBLName(const std::string& base_pairs_name) {
  return ChangeFileExt(base_pairs_name, ".base_index_bl");
}

}  // namespace vx

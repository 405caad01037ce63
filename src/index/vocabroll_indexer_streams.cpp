/*
 * Reads and writes the fixed header of an index file and the 16-byte token records behind it. The
 * header check fills fcheck and leaves the stream at the entry count, which is read next. Token
 * reads go through the stream position, except that window reads copy from a memory map while one
 * is held. The methods that change token records or the header through the token stream drop that
 * map first, and fTokenEntries, which callers set, marks where the records end.
 */
#include "index/vocabroll_indexer_streams.h"

#include <algorithm>
#include <cstring>

namespace vx {

// Any mode other than create or read-write opens as read-only; the two writing modes get a 1 MiB
// buffer.
TIndexFileStream::TIndexFileStream(TVXBaseHolder* AVXHolder, const std::string& filename, unsigned Mode)
    : TFileStream(
          filename, Mode == kIndexModeCreate || Mode == kIndexModeReadWrite ? Mode : kIndexModeRead,
          // Reading only, the records are mostly reached one by one at random places:
          // a small buffer keeps each such read cheap.
          Mode == kIndexModeCreate || Mode == kIndexModeReadWrite ? std::size_t(1) << 20 : std::size_t(16) << 10),
      VXHolder(AVXHolder) {}

bool TIndexFileStream::CheckSignature() {
  try {
    SetPosition(0);
    fcheck.Clear();
    std::size_t n = Read(fcheck.bytes.data(), kSignatureBlockSize);
    if (n != kSignatureBlockSize) return false;
    if (fcheck.Signature() != CurrentSignature(current_tool_var)) return false;
    // Set even when the check then fails, so list can name another kind of file after a false
    // result.
    list = DiskFileType(fcheck);
    return list == kListWordIndex;
  } catch (const EStreamError&) {
    return false;
  }
}

int TIndexFileStream::ReadNEntries() {
  if (!CheckSignature()) return -1;
  try {
    std::int32_t n = 0;
    // Relies on CheckSignature having stopped at byte 57, where the count starts.
    if (Read(&n, 4) != 4) return -1;
    return n;
  } catch (const EStreamError&) {
    return -1;
  }
}

bool TIndexFileStream::WriteNEntries(int total_entries_now) {
  try {
    SetPosition(0);
    MyYieldProcess();
    fcheck.Clear();
    fcheck.SetSignature(CurrentSignature(current_tool_var));
    fcheck.SetListSignature(list_signature32(kListWordIndex));
    fcheck.SetField12(-1);
    fcheck.SetField8(std::max(1, fcheck.Field8()));
    bool ok = Write(fcheck.bytes.data(), kSignatureBlockSize) == kSignatureBlockSize;
    std::int32_t n = total_entries_now;
    // Write stands before ok, so the count is still attempted after a short signature write.
    ok = Write(&n, 4) == 4 && ok;
    return ok;
  } catch (const EStreamError&) {
    return false;
  }
}

// ---- token file ----------------------------------------------------------------------------

TTokenFileStream::~TTokenFileStream() = default;

bool TTokenFileStream::ReadTextOrderRec(int index) {
  try {
    MyYieldProcess();
    if (index < 0) return false;
    SetPosition(TokenRecordOffset(index));
    return Read(&fTokenFileRec, 16) == 16;
  } catch (const EStreamError&) {
    return false;
  }
}

bool TTokenFileStream::ReadSeveralTextOrderRecs(int index, int how_many, TTokensFileRecArray& into) {
  std::memset(into.data(), 0xFF, sizeof into);
  if (how_many < 0 || how_many > kTokenWindowRecords || index < 0) return false;
  try {
    MyYieldProcess();
    // At the end of the map fewer records come: the result is false, and the rest of the window
    // keeps its $FF fill.
    if (mapped_base_) return CopyMapped(index, how_many, into.data()) == how_many;
    SetPosition(TokenRecordOffset(index));
    std::size_t want = std::size_t(how_many) * 16;
    std::size_t got = Read(into.data(), want);
    if (got < want) {  // a partial record keeps its fill
      // For example, 40 bytes got of 48 wanted make whole 32, so bytes 32 to 47 are filled again.
      std::size_t whole = got / 16 * 16;
      std::memset(reinterpret_cast<std::uint8_t*>(into.data()) + whole, 0xFF, want - whole);
    }
    return got == want;
  } catch (const EStreamError&) {
    return false;
  }
}

void TTokenFileStream::ReadTokenRec(int n, TTokensFileRec& rec) {
  try {
    MyYieldProcess();
    // Caught just below, so a negative n and a stream error reach the caller as the same message.
    if (n < 0) throw EStreamError(kIndexSeekProblem);
    SetPosition(TokenRecordOffset(n));
    Read(&rec, 16);
  } catch (const EStreamError&) {
    throw EStreamError(kIndexSeekProblem);
  }
}

void TTokenFileStream::ReadUnmarkedTextOrderRec(int n, TTokensFileRec& rec) {
  ReadTokenRec(n, rec);
  rec.word_type_number = TypeRecWithoutTextMarker(rec.word_type_number);
}

void TTokenFileStream::JumpToIndexSettings() { SetPosition(TokenRecordOffset(fTokenEntries)); }

bool TTokenFileStream::Saved() {
  UnmapRecords();
  return WriteNEntries(fTokenEntries);
}

bool TTokenFileStream::MakeLastEntryEOT() {
  UnmapRecords();
  try {
    if (Size() < kIndexHeaderSize + 16) return false;
    // Takes the last 16 bytes of the file as the last token, so this must run before anything else
    // is appended behind the records.
    Seek(-16, SeekOrigin::End);
    TTokensFileRec r{};
    if (Read(&r, 16) != 16) return false;
    r.word_type_number = TypeRecWithoutTextMarker(r.word_type_number) | (kFeatureTextEnd << 28);
    Seek(-16, SeekOrigin::End);
    bool ok = Write(&r, 16) == 16;
    MyYieldProcess();
    return ok;
  } catch (const EStreamError&) {
    return false;
  }
}

void TTokenFileStream::UpdateNextKnownToken(int old_index, int new_next_known_position) {
  UnmapRecords();
  if (!ReadTextOrderRec(old_index)) return;
  MyYieldProcess();
  // The successful read left the position just past the record; stepping back 16 bytes overwrites
  // that same record, with its other fields as read.
  Seek(-16, SeekOrigin::Current);
  fTokenFileRec.next_known_token = new_next_known_position;
  WriteBuffer(&fTokenFileRec, 16);
}

// Appends at the end of the file, not at fTokenEntries, and leaves that count to the caller.
bool TTokenFileStream::WriteAtEnd(const TTokensFileRec& data) {
  UnmapRecords();
  try {
    Seek(0, SeekOrigin::End);
    return Write(&data, 16) == 16;
  } catch (const EStreamError&) {
    return false;
  }
}

// Cuts off whatever follows the counted records: with 3 entries the file ends at byte 61 + 48 =
// 109.
void TTokenFileStream::Truncate() {
  UnmapRecords();
  std::int64_t p = TokenRecordOffset(fTokenEntries);
  SetPosition(p);
  SetSize(p);
  Seek(0, SeekOrigin::End);
}

void TTokenFileStream::MapRecords() {
  UnmapRecords();
  // Writes still in the stream's buffer must reach the file before it is mapped by name.
  Flush();
  map_ = std::make_unique<TMappedFile>(Name());
  std::int64_t in_file = (std::int64_t(map_->size()) - kIndexHeaderSize) / 16;
  // Bounded by fTokenEntries because other data may follow the records, and by the file size so
  // that a short file is not read past its end.
  mapped_count_ = std::max<std::int64_t>(0, std::min<std::int64_t>(in_file, fTokenEntries));
  mapped_base_ = mapped_count_ > 0 ? map_->data() + kIndexHeaderSize : nullptr;
}

// Pointers got from MappedBytes end with the map; window reads return to the stream.
void TTokenFileStream::UnmapRecords() {
  map_.reset();
  mapped_base_ = nullptr;
  mapped_count_ = 0;
}

}  // namespace vx

/*
 * Locates the time stamp in a braidlet index and copies a file with that stamp overwritten by a
 * constant of equal length, so later offsets stay put. NotesStampOffset passes the pair records
 * through notes_start, then walks the length-prefixed notes lines; the offset it returns is what
 * CopyMasked takes as stamp_at.
 */
#include "lib/digest.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "engine/braidlet_types.h"
#include "platform/vx_stream.h"

namespace vxbench {

namespace {

[[noreturn]] void fail(const std::string& file, const std::string& why) { throw std::runtime_error(file + ": " + why); }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Whether text starts with yyyy-mm-dd hh:mm:ss.
bool starts_with_stamp(const std::string& text) {
  // A d stands for any digit; only the form is checked, so 2024-99-99 99:99:99 passes too.
  static const char kForm[] = "dddd-dd-dd dd:dd:dd";
  if (text.size() < kNotesStampSize) return false;
  for (std::size_t i = 0; i < kNotesStampSize; ++i)
    if (kForm[i] == 'd' ? !is_digit(text[i]) : text[i] != kForm[i]) return false;
  return true;
}

// The offset of the first byte after sentinel 2: the pair records are read a block at a time
// until the record whose two words are the sentinel word.
std::int64_t notes_start(vx::TFileStream& ix) {
  constexpr std::size_t kRec = std::size_t(vx::kPairIndexRecordSize);
  // A block holds 65536 whole records, so none straddles two full blocks.
  std::vector<std::uint8_t> block(kRec << 16);
  std::int64_t at = 0;
  for (;;) {
    // Bytes of an incomplete last record are dropped: 47 bytes read count as 40.
    const std::size_t got = ix.Read(block.data(), block.size()) / kRec * kRec;
    for (std::size_t r = 0; r < got; r += kRec, at += vx::kPairIndexRecordSize) {
      std::uint32_t words[2];
      std::memcpy(words, block.data() + r + 4, sizeof words);
      // Both sentinels are stepped over: after three pairs the first lies at 60 and the notes
      // start at 100.
      if (words[0] == vx::kSentinelWord && words[1] == vx::kSentinelWord) return at + 2 * vx::kPairIndexRecordSize;
    }
    if (got < block.size()) fail(ix.Name(), "no sentinel ends the pair records");
    ix.SetPosition(at);
  }
}

}  // namespace

std::int64_t NotesStampOffset(const std::string& base_index_file) {
  vx::TFileStream ix(base_index_file, vx::fmOpenRead);
  std::int64_t at = notes_start(ix);
  if (at + 4 > ix.Size()) fail(base_index_file, "the notes are cut off");
  ix.SetPosition(at);
  // The notes: i32 n, then n strings of i32 length and their bytes.
  const std::int32_t n = ix.ReadI32();
  at += 4;
  for (std::int32_t i = 0; i < n; ++i) {
    const std::int32_t len = ix.ReadI32();
    // Checked before the string is allocated, so a damaged length cannot ask for more memory than
    // the file's size.
    if (len < 0 || at + 4 + len > ix.Size()) fail(base_index_file, "a notes line is cut off");
    std::string text(std::size_t(len), '\0');
    if (ix.Read(text.data(), text.size()) != text.size()) fail(base_index_file, "a notes line is cut off");
    if (starts_with_stamp(text)) return at + 4;
    at += 4 + len;
  }
  fail(base_index_file, "no notes line holds a time stamp");
}

void CopyMasked(const std::string& file, std::int64_t stamp_at, std::ostream& out) {
  vx::TFileStream in(file, vx::fmOpenRead);
  std::vector<char> block(1 << 20);
  std::int64_t at = 0;
  for (;;) {
    const std::size_t got = in.Read(block.data(), block.size());
    if (got == 0) break;
    if (stamp_at >= 0) {
      // The part of the stamp inside this block.
      const std::int64_t from = std::max(stamp_at, at);
      // The stamp may straddle blocks: at 1048570 the first block takes 6 of its bytes and the
      // next the other 13. Where a block misses it, to is not above from and nothing changes.
      const std::int64_t to = std::min(stamp_at + std::int64_t(kNotesStampSize), at + std::int64_t(got));
      for (std::int64_t k = from; k < to; ++k) block[std::size_t(k - at)] = kMaskedNotesStamp[k - stamp_at];
    }
    if (!out.write(block.data(), std::streamsize(got))) fail(file, "cannot write the masked copy");
    at += std::int64_t(got);
  }
  if (!out.flush()) fail(file, "cannot write the masked copy");
}

}  // namespace vxbench

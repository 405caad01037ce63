// What the benchmark's digests read of a braidlet file: its bytes as they stand, but for the
// one part that differs between two runs of the same build, the time stamp in the notes of
// X.base_index. Two runs that made the same pairs then give the same digest.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

namespace vxbench {

// The time stamp's width in its notes line ("yyyy-mm-dd hh:mm:ss, suite version ...").
inline constexpr std::size_t kNotesStampSize = 19;
// What takes the time stamp's place.
inline constexpr char kMaskedNotesStamp[] = "0000-00-00 00:00:00";

// The byte offset of the time stamp in the X.base_index (or X.base_index.staged) file named:
// after the 20-byte pair records and the two sentinels, in the first notes line that starts
// with a time stamp. Throws std::runtime_error with the file name when the file holds no
// sentinels or notes, or the notes no time stamp.
std::int64_t NotesStampOffset(const std::string& base_index_file);

// Writes the file named to out unchanged, except the kNotesStampSize bytes from stamp_at
// (when stamp_at >= 0), which become kMaskedNotesStamp. Throws std::runtime_error on a read
// or write failure.
void CopyMasked(const std::string& file, std::int64_t stamp_at, std::ostream& out);

}  // namespace vxbench

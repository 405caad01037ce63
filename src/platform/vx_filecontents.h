// What a text file holds: the file-type tests that tell a text's encoding, or that it is no
// plain text at all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vx {

// A set of contents bits, as the chosen-texts records store it (one byte).
using TFileContentsSet = std::uint8_t;
inline constexpr TFileContentsSet fc_ANSI = 1u << 0;       // 8-bit text in an ANSI code page
inline constexpr TFileContentsSet fc_UTF8 = 1u << 1;       // UTF-8 (with or without a mark)
inline constexpr TFileContentsSet fc_UTF16 = 1u << 2;      // UTF-16 little-endian
inline constexpr TFileContentsSet fc_Document = 1u << 3;   // RTF, PDF or an OLE compound document
inline constexpr TFileContentsSet fc_OfficeXML = 1u << 4;  // an Office Open XML or OpenDocument file
inline constexpr TFileContentsSet fc_Zip = 1u << 5;        // a zip archive
inline constexpr TFileContentsSet fc_UTF16BE = 1u << 6;    // UTF-16 big-endian
// Bytes the quick test looks at (the thorough test reads everything).
inline constexpr std::size_t kQuickContentsTestBytes = 64 * 1024;

// Classifies bytes fed in pieces of any size (a file or a zip entry read in chunks).
//   - a byte-order mark decides: EF BB BF UTF-8, FF FE UTF-16, FE FF UTF-16 big-endian;
//   - "PK\3\4" a zip archive (with fc_OfficeXML as well when its first entry names an office
//     document's part), "{\rtf", "%PDF" and D0 CF 11 E0 a document;
//   - without a mark: UTF-16 of either order when at least a third of the byte pairs have a
//     zero in the one half and almost none in the other; any other zero byte: unknown (the
//     empty set); valid UTF-8 with at least one multi-byte character: UTF-8; else ANSI (plain
//     ASCII counts as ANSI). An empty file is unknown.
// A UTF-8 sequence cut by the end of a quick test's sample does not make the text invalid.
class TFileContentsClassifier {
 public:
  void Feed(const std::uint8_t* data, std::size_t n);
  // The result; complete says whether the bytes fed were the whole file.
  TFileContentsSet Result(bool complete) const;
  // The bytes so far are valid UTF-8 (a sequence cut at the end counts only when incomplete).
  bool Utf8Valid(bool complete) const { return !utf8_bad_ && (utf8_need_ == 0 || !complete); }

 private:
  void feed_utf8(std::uint8_t b);
  std::uint8_t head_[64] = {};
  std::size_t head_len_ = 0;
  std::uint64_t total_ = 0;
  std::uint64_t zero_even_ = 0, zero_odd_ = 0, pairs_ = 0;
  bool utf8_bad_ = false, utf8_multi_ = false;
  int utf8_need_ = 0;                                // continuation bytes still wanted
  std::uint8_t utf8_low_ = 0x80, utf8_high_ = 0xBF;  // range of the next continuation byte
};

TFileContentsSet FileBufferType(const void* data, std::size_t size, bool thorough);
// The kind of a file; the empty set when it cannot be read.
TFileContentsSet FileContentsType(const std::string& filename, bool thorough);
// The two sets compared as unsigned bytes: negative, 0 or positive.
int FileContentsComparison(TFileContentsSet a, TFileContentsSet b);

// True when the bytes are valid UTF-8 and do not begin with a UTF-8 byte-order mark.
bool CheckedUTF(std::string_view bytes);

}  // namespace vx

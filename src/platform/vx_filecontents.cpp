/*
 * Tells what kind of text or document some bytes hold, in one pass and without keeping them. Feed
 * gathers the first bytes, counts of zero bytes by position and the state of a UTF-8 check; Result
 * then weighs these, signatures first. The buffer and file functions differ only in how they
 * supply the bytes and in whether they can say that the end was reached.
 */
#include "platform/vx_filecontents.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace vx {

void TFileContentsClassifier::feed_utf8(std::uint8_t b) {
  if (utf8_need_ > 0) {
    // The range is narrower than 80..BF only right after certain lead bytes; once one continuation
    // byte has passed, the full range returns. So E0 80 fails at its second byte, while E2 82 AC
    // passes and counts as one multi-byte character.
    if (b < utf8_low_ || b > utf8_high_) {
      utf8_bad_ = true;
      return;
    }
    utf8_low_ = 0x80, utf8_high_ = 0xBF;
    if (--utf8_need_ == 0) utf8_multi_ = true;
    return;
  }
  if (b < 0x80) return;
  // C0 and C1 could only start overlong forms, so they fall through to the invalid case, as does a
  // stray continuation byte.
  if (b >= 0xC2 && b <= 0xDF) {
    utf8_need_ = 1;
  } else if (b >= 0xE0 && b <= 0xEF) {
    utf8_need_ = 2;
    if (b == 0xE0) utf8_low_ = 0xA0;   // no overlong forms
    if (b == 0xED) utf8_high_ = 0x9F;  // no surrogates
  } else if (b >= 0xF0 && b <= 0xF4) {
    utf8_need_ = 3;
    if (b == 0xF0) utf8_low_ = 0x90;
    if (b == 0xF4) utf8_high_ = 0x8F;  // nothing above U+10FFFF
  } else {
    utf8_bad_ = true;
  }
}

void TFileContentsClassifier::Feed(const std::uint8_t* data, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t b = data[i];
    if (head_len_ < sizeof head_) head_[head_len_++] = b;
    // The position counts from the start of all the data, not of this piece: after a first piece
    // of 3 bytes, the next byte is at position 3, an odd one. For this reason total_ may grow only
    // after the loop.
    if (b == 0) ((total_ + i) % 2 == 0 ? zero_even_ : zero_odd_) += 1;
    if (!utf8_bad_) feed_utf8(b);
  }
  total_ += n;
  pairs_ = total_ / 2;
}

namespace {

bool starts(const std::uint8_t* h, std::size_t n, std::string_view sig) {
  return n >= sig.size() && std::memcmp(h, sig.data(), sig.size()) == 0;
}

// The first entry of a zip archive names a part of an office document.
bool office_zip(const std::uint8_t* h, std::size_t n) {
  if (n < 30) return false;
  // The name's length is stored low byte first at offset 26, and the name begins at offset 30.
  // With 64 head bytes kept, at most 34 bytes of the name can be compared.
  const std::size_t len = std::size_t(h[26] | (h[27] << 8));
  std::string_view name(reinterpret_cast<const char*>(h + 30), std::min(len, n - 30));
  for (std::string_view part : {"[Content_Types].xml", "mimetype", "word/", "xl/", "ppt/"})
    if (name.substr(0, part.size()) == part) return true;
  return false;
}

}  // namespace

TFileContentsSet TFileContentsClassifier::Result(bool complete) const {
  const std::uint8_t* h = head_;
  const std::size_t n = head_len_;
  if (total_ == 0) return 0;
  if (starts(h, n, "\xEF\xBB\xBF")) return fc_UTF8;
  if (starts(h, n, "\xFF\xFE")) return fc_UTF16;
  if (starts(h, n, "\xFE\xFF")) return fc_UTF16BE;
  // Signatures must be tested before the zero counts, since binary formats are full of zero bytes
  // and would end as unknown or as UTF-16.
  if (starts(h, n, "PK\x03\x04")) return office_zip(h, n) ? TFileContentsSet(fc_Zip | fc_OfficeXML) : fc_Zip;
  if (starts(h, n, "{\\rtf") || starts(h, n, "%PDF") || starts(h, n, "\xD0\xCF\x11\xE0")) return fc_Document;
  if (pairs_ > 0) {
    // In 1000 bytes (500 pairs), little-endian needs at least 167 zeros at odd positions and at
    // most 25 at even ones.
    if (zero_odd_ * 3 >= pairs_ && zero_even_ * 20 <= pairs_) return fc_UTF16;
    if (zero_even_ * 3 >= pairs_ && zero_odd_ * 20 <= pairs_) return fc_UTF16BE;
  }
  if (zero_even_ + zero_odd_ > 0) return 0;
  return Utf8Valid(complete) && utf8_multi_ ? fc_UTF8 : fc_ANSI;
}

TFileContentsSet FileBufferType(const void* data, std::size_t size, bool thorough) {
  TFileContentsClassifier c;
  const std::size_t n = thorough ? size : std::min(size, kQuickContentsTestBytes);
  c.Feed(static_cast<const std::uint8_t*>(data), n);
  return c.Result(n == size);
}

TFileContentsSet FileContentsType(const std::string& filename, bool thorough) {
  const int fd = ::open(filename.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  TFileContentsClassifier c;
  std::vector<std::uint8_t> buf(kQuickContentsTestBytes);
  bool complete = false;
  std::size_t read_so_far = 0;
  for (;;) {
    const ssize_t got = ::read(fd, buf.data(), buf.size());
    if (got < 0) {
      ::close(fd);
      return 0;
    }
    if (got == 0) {
      complete = true;
      break;
    }
    c.Feed(buf.data(), std::size_t(got));
    read_so_far += std::size_t(got);
    // The quick test stops without having seen the end, so a character cut there is forgiven.
    if (!thorough && read_so_far >= kQuickContentsTestBytes) break;
  }
  ::close(fd);
  return c.Result(complete);
}

int FileContentsComparison(TFileContentsSet a, TFileContentsSet b) { return int(a) - int(b); }

bool CheckedUTF(std::string_view bytes) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") return false;
  TFileContentsClassifier c;
  // Plain ASCII and empty input pass too; a character cut at the end fails, as these bytes are
  // taken as the whole text.
  c.Feed(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  return c.Utf8Valid(true);
}

}  // namespace vx

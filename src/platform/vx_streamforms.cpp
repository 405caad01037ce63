/*
 * Turns strings, zero-terminated words, integer lists and line lists into length-prefixed bytes on
 * a TStream, and back. Writers narrow their 32-bit counts through checked_count before the prefix
 * goes out; stream readers of such counts pass them to check_length before sizing a buffer. The
 * one-byte string form needs neither, and LoadFromBytes bounds its count against the memory it is
 * given. Line lists are stored as a count followed by strings in the ordinary string form, while
 * their text-file methods use line breaks instead of prefixes. A failed read does not move the
 * stream back to where it began.
 */
#include "platform/vx_streamforms.h"

#include <cstdlib>
#include <new>

namespace vx {

namespace {

// Lengths up to this many bytes are read straight away (a short stream fails the read itself);
// longer ones are first checked against what the stream still holds.
constexpr std::int64_t kTrustedLength = 1 << 16;

// A stream that keeps the base class's empty Name, such as one in memory, is called "stream" in
// messages.
std::string stream_name(TStream& s) {
  std::string n = s.Name();
  return n.empty() ? std::string("stream") : n;
}

[[noreturn]] void bad_length(TStream& s, std::int64_t n, const char* what) {
  throw EStreamError("Stream read error: " + stream_name(s) + ": " + what + " length " + std::to_string(n) +
                     " does not fit the stream");
}

// Checks that n items of `width` bytes can follow at the stream's position.
void check_length(TStream& s, std::int64_t n, std::int64_t width, const char* what) {
  if (n < 0) bad_length(s, n, what);
  // The product cannot overflow: n comes from a 32-bit prefix and width is at most 4. With width
  // 4, 16384 items make exactly 65536 bytes and skip the size check; 16385 items are measured
  // against the stream.
  std::int64_t bytes = n * width;
  if (bytes <= kTrustedLength) return;
  std::int64_t left = s.Size() - s.Position();
  if (bytes > left) bad_length(s, n, what);
}

// Callers evaluate this before writing the prefix, so a refused length puts none of its own bytes
// on the stream.
std::int32_t checked_count(std::size_t n, TStream& s) {
  if (n > std::size_t(INT32_MAX)) throw EStreamError("Stream write error: " + stream_name(s) + ": too long to store");
  return std::int32_t(n);
}

}  // namespace

// ---- strings ----------------------------------------------------------------------------------

void WriteAString(TStream& s, std::string_view text) {
  s.WriteI32(checked_count(text.size(), s));
  if (!text.empty()) s.WriteBuffer(text.data(), text.size());
}

std::string ReadAString(TStream& s) {
  std::int32_t n = s.ReadI32();
  check_length(s, n, 1, "string");
  std::string out(std::size_t(n), '\0');
  if (n > 0) s.ReadBuffer(out.data(), out.size());
  return out;
}

bool TryReadAString(TStream& s, std::string& text) {
  try {
    text = ReadAString(s);
    return true;
  } catch (const EStreamError&) {
    // The assignment never happened, so text would still hold its earlier value.
    text.clear();
    return false;
  }
}

void WriteShortString(TStream& s, std::string_view text) {
  // Without the cut the one-byte prefix would wrap: 300 would be stored as 44 with 300 bytes
  // behind it.
  std::size_t n = std::min<std::size_t>(text.size(), 255);
  s.WriteU8(std::uint8_t(n));
  if (n) s.WriteBuffer(text.data(), n);
}

std::string ReadShortString(TStream& s) {
  std::size_t n = s.ReadU8();
  std::string out(n, '\0');
  if (n) s.ReadBuffer(out.data(), n);
  return out;
}

// ---- words ------------------------------------------------------------------------------------

void WriteUnknownLengthPointer(TStream& s, const void* word, bool wide) {
  if (!word) {
    s.WriteI32(0);
    return;
  }
  std::size_t n = 0;
  if (wide) {
    const auto* p = static_cast<const char16_t*>(word);
    while (p[n]) ++n;
  } else {
    n = std::strlen(static_cast<const char*>(word));
  }
  // The prefix counts characters or code units, not bytes: a wide "ab" stores 2, then 4 bytes.
  s.WriteI32(checked_count(n, s));
  if (n) s.WriteBuffer(word, n * (wide ? 2 : 1));
}

void* ReadUnknownLengthPointer(TStream& s, bool wide) {
  std::int32_t n = s.ReadI32();
  std::size_t unit = wide ? 2 : 1;
  check_length(s, n, std::int64_t(unit), "word");
  std::size_t bytes = std::size_t(n) * unit;
  // The extra unit holds the terminator and keeps the request above zero, so null here means out
  // of memory, even for an empty word.
  auto* p = static_cast<std::uint8_t*>(std::malloc(bytes + unit));
  if (!p) throw std::bad_alloc();
  try {
    if (bytes) s.ReadBuffer(p, bytes);
  } catch (...) {
    // Nothing owns the raw block yet, so it must be freed before the error goes on.
    std::free(p);
    throw;
  }
  std::memset(p + bytes, 0, unit);
  return p;
}

// ---- T1LongintList ----------------------------------------------------------------------------

int T1LongintList::AddIfAbsent(std::int32_t v) {
  int i = IndexOf(v);
  return i >= 0 ? i : Add(v);
}

int T1LongintList::IndexOf(std::int32_t v) const {
  auto it = std::find(items_.begin(), items_.end(), v);
  return it == items_.end() ? -1 : int(it - items_.begin());
}

void T1LongintList::SaveToStream(TStream& s) const {
  s.WriteI32(checked_count(items_.size(), s));
  if (!items_.empty()) s.WriteBuffer(items_.data(), items_.size() * 4);
}

void T1LongintList::LoadFromStream(TStream& s) {
  items_.clear();
  std::int32_t n = s.ReadI32();
  check_length(s, n, 4, "integer list");
  items_.resize(std::size_t(n));
  try {
    if (n) s.ReadBuffer(items_.data(), std::size_t(n) * 4);
  } catch (...) {
    // The list was already resized, so a short read would otherwise leave it full of zeros or
    // partial data.
    items_.clear();
    throw;
  }
}

std::size_t T1LongintList::LoadFromBytes(const std::uint8_t* data, std::size_t available) {
  items_.clear();
  if (available < 4) throw EStreamError("Stream read error: integer list cut short");
  std::int32_t n;
  std::memcpy(&n, data, 4);
  // Dividing the space avoids overflow in a multiplied count, and the test above keeps the
  // subtraction from wrapping. With 14 bytes available, (14 - 4) / 4 allows 2 items. Bytes beyond
  // the list are ignored.
  if (n < 0 || std::size_t(n) > (available - 4) / 4)
    throw EStreamError("Stream read error: integer list length " + std::to_string(n) + " does not fit the data");
  items_.resize(std::size_t(n));
  if (n) std::memcpy(items_.data(), data + 4, std::size_t(n) * 4);
  // The size taken lets the caller step to whatever follows the list.
  return 4 + std::size_t(n) * 4;
}

int PositionInIntegerArray(const std::vector<std::int32_t>& a, std::int32_t v) {
  auto it = std::find(a.begin(), a.end(), v);
  return it == a.end() ? -1 : int(it - a.begin());
}

// ---- TMyStreamableStringlist ------------------------------------------------------------------

int TMyStreamableStringlist::IndexOf(std::string_view line) const {
  for (std::size_t i = 0; i < lines_.size(); ++i)
    if (lines_[i] == line) return int(i);
  return -1;
}

// A line that itself contains CR or LF comes back from SetText as several lines; the stream form
// keeps it whole.
std::string TMyStreamableStringlist::Text() const {
  std::string out;
  for (const auto& l : lines_) {
    out += l;
    out += "\r\n";
  }
  return out;
}

// Splits in one pass: "a\r\n\nb" gives "a", "" and "b", the CR LF pair being skipped as one break.
// The text must not view this list's own lines, which are cleared first.
void TMyStreamableStringlist::SetText(std::string_view text) {
  lines_.clear();
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c != '\r' && c != '\n') continue;
    lines_.emplace_back(text.substr(start, i - start));
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines_.emplace_back(text.substr(start));
}

void TMyStreamableStringlist::SaveToStream(TStream& s) const {
  s.WriteI32(checked_count(lines_.size(), s));
  for (const auto& l : lines_) WriteAString(s, l);
}

void TMyStreamableStringlist::LoadFromStream(TStream& s) {
  lines_.clear();
  std::int32_t n = s.ReadI32();
  // Every line takes at least its 4-byte length.
  check_length(s, n, 4, "string list");
  // A string object takes more memory than the 4 bytes checked per line, so the advance
  // reservation stops at 65536 lines and longer lists grow as they are read.
  lines_.reserve(std::size_t(std::min<std::int32_t>(n, 1 << 16)));
  for (std::int32_t i = 0; i < n; ++i) lines_.push_back(ReadAString(s));
}

void TMyStreamableStringlist::SaveToFile(const std::string& filename) const {
  std::string t = Text();
  WriteFileAtomically(filename, t.data(), t.size());
}

void TMyStreamableStringlist::LoadFromFile(const std::string& filename) {
  TMemoryStream m;
  m.LoadFromFile(filename);
  // This views m's buffer without copying; SetText makes the copies while m is still alive.
  std::string_view t(reinterpret_cast<const char*>(m.Data().data()), m.Data().size());
  if (t.substr(0, 3) == "\xEF\xBB\xBF") t.remove_prefix(3);  // UTF-8 byte order mark
  SetText(t);
}

}  // namespace vx

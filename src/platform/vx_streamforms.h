// The stream forms of strings, words and the small stream-capable lists that every stored file
// of the suite uses. Each byte form is defined here once; docs/formats.md describes them.
//
//   string (ReadAString/WriteAString):  i32 n, then n bytes of UTF-8 (n >= 0)
//   short string (ANSI, old files):     u8 n, then n bytes
//   word (Read/WriteUnknownLengthPointer):
//                                       i32 n characters, then n bytes (ANSI) or
//                                       n UTF-16 code units (2 bytes each); no terminator
//   T1LongintList:                      i32 n, then n i32
//   TMyStreamableStringlist:            i32 n, then n strings in the string form
//
// Readers never trust a length: a negative length or one that runs past the end of the stream
// raises EStreamError naming the stream, before any large allocation is made.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/vx_stream.h"

namespace vx {

// ---- strings --------------------------------------------------------------------------------
void WriteAString(TStream& s, std::string_view text);
// Throws EStreamError when the stream ends early or the length is impossible.
std::string ReadAString(TStream& s);
// As ReadAString, but answers False (and leaves text empty) instead of throwing.
bool TryReadAString(TStream& s, std::string& text);

// The one-byte-length form of old files (text of at most 255 bytes, ANSI).
void WriteShortString(TStream& s, std::string_view text);  // cut to 255 bytes
std::string ReadShortString(TStream& s);

// ---- words ----------------------------------------------------------------------------------
// A word is a zero-terminated string, 8-bit ANSI characters (wide False) or UTF-16 code units
// (wide True). The word read is allocated with std::malloc (one terminator unit more than its
// length) and belongs to the caller, who frees it with std::free. A nil word is written as the
// empty word and reads back as an empty (non-nil) word.
void WriteUnknownLengthPointer(TStream& s, const void* word, bool wide);
void* ReadUnknownLengthPointer(TStream& s, bool wide);

// ---- T1LongintList --------------------------------------------------------------------------
// A list of 32-bit integers.
class T1LongintList {
 public:
  T1LongintList() = default;
  T1LongintList(std::initializer_list<std::int32_t> v) : items_(v) {}
  explicit T1LongintList(std::vector<std::int32_t> v) : items_(std::move(v)) {}

  int Count() const { return int(items_.size()); }
  bool Empty() const { return items_.empty(); }
  std::int32_t operator[](int i) const { return items_[std::size_t(i)]; }
  std::int32_t& operator[](int i) { return items_[std::size_t(i)]; }
  std::int32_t Items(int i) const { return items_.at(std::size_t(i)); }
  std::int32_t First() const { return items_.front(); }
  std::int32_t Last() const { return items_.back(); }

  int Add(std::int32_t v) {
    items_.push_back(v);
    return int(items_.size()) - 1;
  }
  // Adds v unless the list already holds it; answers the index of v either way.
  int AddIfAbsent(std::int32_t v);
  void Insert(int index, std::int32_t v) { items_.insert(items_.begin() + index, v); }
  void Delete(int index) { items_.erase(items_.begin() + index); }
  void Clear() { items_.clear(); }
  void Reserve(int n) { items_.reserve(std::size_t(std::max(n, 0))); }
  // Index of the first item equal to v, or -1.
  int IndexOf(std::int32_t v) const;
  bool Contains(std::int32_t v) const { return IndexOf(v) >= 0; }
  // The list's single-key sort: ascending by value.
  void Sort() { std::sort(items_.begin(), items_.end()); }
  void Assign(const T1LongintList& other) { items_ = other.items_; }

  // Writes the list in its stream form; throws EStreamError when the stream refuses bytes.
  void SaveToStream(TStream& s) const;
  // Replaces the contents with a list read in its stream form; throws EStreamError when the
  // stream is short or the count is impossible (the list is then empty).
  void LoadFromStream(TStream& s);
  // The same form from bytes in memory (a mapped file): answers the bytes taken, or throws
  // EStreamError when fewer than the form needs are available.
  std::size_t LoadFromBytes(const std::uint8_t* data, std::size_t available);
  // Bytes the stream form of this list takes.
  std::size_t StreamSize() const { return 4 + 4 * items_.size(); }

  const std::vector<std::int32_t>& Values() const { return items_; }
  std::vector<std::int32_t>& Values() { return items_; }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }
  auto begin() { return items_.begin(); }
  auto end() { return items_.end(); }
  bool operator==(const T1LongintList&) const = default;

 private:
  std::vector<std::int32_t> items_;
};

// Index of v in the array, or -1.
int PositionInIntegerArray(const std::vector<std::int32_t>& a, std::int32_t v);

// ---- TMyStreamableStringlist ----------------------------------------------------------------
// A list of text lines (UTF-8) with a stream form.
class TMyStreamableStringlist {
 public:
  TMyStreamableStringlist() = default;
  TMyStreamableStringlist(std::initializer_list<std::string> v) : lines_(v) {}

  int Count() const { return int(lines_.size()); }
  bool Empty() const { return lines_.empty(); }
  const std::string& operator[](int i) const { return lines_[std::size_t(i)]; }
  std::string& operator[](int i) { return lines_[std::size_t(i)]; }
  const std::string& Strings(int i) const { return lines_.at(std::size_t(i)); }

  int Add(std::string line) {
    lines_.push_back(std::move(line));
    return int(lines_.size()) - 1;
  }
  void AddStrings(const TMyStreamableStringlist& other) {
    lines_.insert(lines_.end(), other.lines_.begin(), other.lines_.end());
  }
  void Insert(int index, std::string line) { lines_.insert(lines_.begin() + index, std::move(line)); }
  void Delete(int index) { lines_.erase(lines_.begin() + index); }
  void Clear() { lines_.clear(); }
  void Assign(const TMyStreamableStringlist& other) { lines_ = other.lines_; }
  int IndexOf(std::string_view line) const;

  // The lines joined, each followed by CR LF (as a text file holds them).
  std::string Text() const;
  // Replaces the lines by those of text (split at CR LF, LF or CR; a final line break adds no
  // empty line).
  void SetText(std::string_view text);

  void SaveToStream(TStream& s) const;
  // Replaces the lines with those read; throws EStreamError when the stream is short or a
  // length is impossible. The lines read before the failure stay.
  void LoadFromStream(TStream& s);
  // Plain-text file, one line per line (CR LF), written through a temporary file.
  void SaveToFile(const std::string& filename) const;
  void LoadFromFile(const std::string& filename);

  const std::vector<std::string>& Lines() const { return lines_; }
  std::vector<std::string>& Lines() { return lines_; }
  auto begin() const { return lines_.begin(); }
  auto end() const { return lines_.end(); }
  bool operator==(const TMyStreamableStringlist&) const = default;

 private:
  std::vector<std::string> lines_;
};

}  // namespace vx

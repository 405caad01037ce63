/*
 * Builds, measures, compares, converts and streams zero-terminated words in two forms, 8-bit and
 * UTF-16. Each form has a table of functions with the same signatures, and the holder calls
 * through whichever table SetUnicode last selected. Words pass as untyped pointers, so a word must
 * be handled by the table of the form it was made in. Both forms come from malloc, which lets one
 * free release either.
 */
#include "framework/vx_base_holder.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/vx_stream.h"
#include "platform/vx_streamforms.h"

namespace vx {

namespace {

// Reserves n characters plus the terminator and writes the terminator at once, so callers fill in
// only the text. Throws instead of returning null.
template <typename Ch>
Ch* alloc_word(std::size_t n) {
  auto* p = static_cast<Ch*>(std::malloc((n + 1) * sizeof(Ch)));
  if (!p) throw std::bad_alloc();
  p[n] = 0;
  return p;
}

std::size_t wide_length(PConstWord w) {
  if (!w) return 0;
  const auto* p = static_cast<const char16_t*>(w);
  std::size_t n = 0;
  while (p[n]) ++n;
  return n;
}
std::size_t ansi_length(PConstWord w) { return w ? std::strlen(static_cast<const char*>(w)) : 0; }

PWord make_wide(std::u16string_view text, std::uint16_t) { return MakeWordW(text); }
// The word's length follows the converted bytes, which can differ in number from the UTF-16 units
// given.
PWord make_ansi(std::u16string_view text, std::uint16_t cp) { return MakeWordA(Utf16ToAnsi(text, cp)); }

int compare_wide(TLCID lcid, std::uint16_t, PConstWord a, PConstWord b) {
  return CompareWordsW(lcid, static_cast<const char16_t*>(a), static_cast<const char16_t*>(b));
}
int compare_ansi(TLCID lcid, std::uint16_t cp, PConstWord a, PConstWord b) {
  return CompareWordsA(lcid, cp, static_cast<const char*>(a), static_cast<const char*>(b));
}

PWord read_wide(TStream& s) { return ReadUnknownLengthPointer(s, true); }
PWord read_ansi(TStream& s) { return ReadUnknownLengthPointer(s, false); }
void write_wide(TStream& s, PConstWord w) { WriteUnknownLengthPointer(s, w, true); }
void write_ansi(TStream& s, PConstWord w) { WriteUnknownLengthPointer(s, w, false); }

std::u16string text_wide(PConstWord w, std::uint16_t) {
  return w ? std::u16string(static_cast<const char16_t*>(w)) : std::u16string();
}
std::u16string text_ansi(PConstWord w, std::uint16_t cp) {
  return w ? AnsiToUtf16(static_cast<const char*>(w), cp) : std::u16string();
}

// A null word is accepted, since free ignores it.
void dispose(PWord w) { std::free(w); }

}  // namespace

const TWordFunctions kAnsiWordFunctions{false,     make_ansi,  dispose,   compare_ansi,
                                        read_ansi, write_ansi, text_ansi, ansi_length};
const TWordFunctions kWideWordFunctions{true,      make_wide,  dispose,   compare_wide,
                                        read_wide, write_wide, text_wide, wide_length};

PWord MakeWordW(std::u16string_view text) {
  char16_t* p = alloc_word<char16_t>(text.size());
  if (!text.empty()) std::memcpy(p, text.data(), text.size() * sizeof(char16_t));
  return p;
}

PWord MakeWordA(std::string_view bytes) {
  char* p = alloc_word<char>(bytes.size());
  if (!bytes.empty()) std::memcpy(p, bytes.data(), bytes.size());
  return p;
}

void DisposeWord(PWord w) { std::free(w); }

// The flag and the table change together. Words that already exist are not converted here.
void TVXBaseHolder::SetUnicode(bool value) {
  fUnicode = value;
  fWords = value ? &kWideWordFunctions : &kAnsiWordFunctions;
}

}  // namespace vx

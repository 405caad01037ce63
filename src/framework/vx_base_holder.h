// The base of every tool's document: its locale and ANSI code page, its Unicode switch, and
// the word functions with which lists, index streams and trees make, dispose of, compare,
// read and write words.
//
// A word is a zero-terminated string owned by whoever holds the pointer: 8-bit characters in
// the holder's ANSI code page while the holder is not in Unicode, UTF-16 while it is. Words of
// both kinds are allocated the same way, so DisposeWord frees either.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/vx_locale_compare.h"

namespace vx {

class TStream;

using PWord = void*;
using PConstWord = const void*;

// One form of words: the function table the holder switches with its Unicode flag.
struct TWordFunctions {
  bool wide;
  // A new word from UTF-16 text (converted to the code page for the ANSI form).
  PWord (*make)(std::u16string_view text, std::uint16_t codepage);
  void (*dispose)(PWord w);
  // Negative, 0 or positive, under the locale.
  int (*compare)(TLCID lcid, std::uint16_t codepage, PConstWord a, PConstWord b);
  // A new word read from a stream in the word's stream form; throws EStreamError when short.
  PWord (*read)(TStream& s);
  void (*write)(TStream& s, PConstWord w);
  // The word as UTF-16 text (nil gives "").
  std::u16string (*text)(PConstWord w, std::uint16_t codepage);
  // Length in characters of the word's own form.
  std::size_t (*length)(PConstWord w);
};

extern const TWordFunctions kAnsiWordFunctions;
extern const TWordFunctions kWideWordFunctions;

// Word helpers usable without a holder.
PWord MakeWordW(std::u16string_view text);
PWord MakeWordA(std::string_view bytes);
void DisposeWord(PWord w);

class TVXBaseHolder {
 public:
  TVXBaseHolder() = default;
  virtual ~TVXBaseHolder() = default;
  TVXBaseHolder(const TVXBaseHolder&) = delete;
  TVXBaseHolder& operator=(const TVXBaseHolder&) = delete;

  // Slot 0: the relative-entropy basis of the holder's result (0 in the base).
  virtual std::int32_t GetRelativeEntropyBasis() { return 0; }
  // Slot 1: switches the word form between ANSI and UTF-16.
  virtual void SetUnicode(bool value);

  bool Unicode() const { return fUnicode; }
  // The second Unicode flag: a switch to Unicode also converts the entries of the holder's
  // lists. Off unless a tool asks for it.
  bool fConvertListsOnUnicode = false;

  void SetLCID(TLCID lcid) { fLCID = lcid; }
  TLCID LCID() const { return fLCID; }
  void SetCodePage(std::uint16_t cp) { fCodePage = cp; }
  // The ANSI code page of words; 0 means the code page of the locale.
  std::uint16_t CodePage() const { return fCodePage ? fCodePage : CodePageOfLCID(fLCID); }

  // The flag that the settings refresh for the tags-changed command clears: set while the tag
  // lists are known to match the shared settings.
  bool fTagsCurrent = false;

  // ---- word functions for the current Unicode flag ----
  const TWordFunctions& Words() const { return *fWords; }
  PWord MakeWord(std::u16string_view text) const { return fWords->make(text, CodePage()); }
  void DisposeWord(PWord w) const { fWords->dispose(w); }
  // Compares two words of the current form under a locale.
  int CompareWords(TLCID lcid, PConstWord a, PConstWord b) const { return fWords->compare(lcid, CodePage(), a, b); }
  // Compares under the holder's own locale.
  int CompareWords(PConstWord a, PConstWord b) const { return fWords->compare(fLCID, CodePage(), a, b); }
  PWord ReadWord(TStream& s) const { return fWords->read(s); }
  void WriteWord(TStream& s, PConstWord w) const { fWords->write(s, w); }
  std::u16string WordText(PConstWord w) const { return fWords->text(w, CodePage()); }
  std::size_t WordLength(PConstWord w) const { return fWords->length(w); }

 private:
  TLCID fLCID = kLCID_EnglishUS;
  std::uint16_t fCodePage = 0;
  bool fUnicode = false;
  const TWordFunctions* fWords = &kAnsiWordFunctions;
};

}  // namespace vx

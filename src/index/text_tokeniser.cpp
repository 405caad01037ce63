#include "index/text_tokeniser.h"

#include <algorithm>

#include <unicode/uchar.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include "platform/vx_defs.h"

namespace vx {

namespace {

bool is_letter(UChar32 c) {
  return u_hasBinaryProperty(c, UCHAR_ALPHABETIC) || (U_GET_GC_MASK(c) & U_GC_M_MASK) != 0;
}
bool is_digit(UChar32 c) { return u_isdigit(c); }
bool is_inner_joiner(UChar32 c) {
  return c == '\'' || c == 0x2019 || c == '-' || c == 0x2010 || c == 0x2011;
}
bool is_sentence_end(UChar32 c) { return u_hasBinaryProperty(c, UCHAR_S_TERM); }

struct Cursor {
  std::string_view s;
  std::int32_t i = 0;
  UChar32 peek(std::int32_t at) const {
    if (at >= std::int32_t(s.size())) return U_SENTINEL;
    UChar32 c;
    std::int32_t j = at;
    U8_NEXT(reinterpret_cast<const std::uint8_t*>(s.data()), j, std::int32_t(s.size()), c);
    return c < 0 ? 0xFFFD : c;
  }
  std::int32_t next_at(std::int32_t at) const {
    UChar32 c;
    U8_NEXT(reinterpret_cast<const std::uint8_t*>(s.data()), at, std::int32_t(s.size()), c);
    (void)c;
    return at;
  }
};

}  // namespace

TTokenisedText TokeniseText(std::string_view utf8, const TTokeniserOptions& options) {
  TTokenisedText out;
  Cursor cur{utf8};
  const std::int32_t n = std::int32_t(utf8.size());
  std::int32_t i = 0;
  if (n >= 3 && static_cast<unsigned char>(utf8[0]) == 0xEF && static_cast<unsigned char>(utf8[1]) == 0xBB &&
      static_cast<unsigned char>(utf8[2]) == 0xBF)
    i = 3;  // byte order mark
  bool new_paragraph = true;
  int newlines = 0;
  bool sentence_open = false;
  icu::UnicodeString u;
  auto mark_last = [&](std::uint8_t bits) {
    if (!out.tokens.empty()) out.tokens.back().flags |= bits;
  };
  while (i < n) {
    UChar32 c = cur.peek(i);
    std::int32_t next = cur.next_at(i);
    if (c == '\n') {
      if (++newlines == 2) {
        mark_last(kFeatureParaHeadEnd | kFeatureSentEnd);
        if (sentence_open) ++out.sentences;
        sentence_open = false;
        new_paragraph = true;
      }
      i = next;
      continue;
    }
    if (c == '\r' || u_isUWhiteSpace(c)) {
      i = next;
      continue;
    }
    newlines = 0;
    const bool letter = is_letter(c), digit = is_digit(c);
    if (letter || digit) {
      const std::int32_t start = i;
      bool number = digit;
      std::int32_t j = i;
      int length = 0;
      u.remove();
      while (j < n) {
        UChar32 d = cur.peek(j);
        std::int32_t after = cur.next_at(j);
        if (is_letter(d) || is_digit(d)) {
          u.append(d);
          if (!(U_GET_GC_MASK(d) & U_GC_M_MASK)) ++length;
          j = after;
          continue;
        }
        // A joiner between two word characters stays inside the word: an apostrophe or a
        // hyphen between letters, a decimal point or comma between digits.
        UChar32 e = cur.peek(after);
        UChar32 prev = u.length() ? u.char32At(u.length() - 1) : 0;
        bool inner = false;
        if (is_inner_joiner(d) && is_letter(prev) && is_letter(e)) inner = true;
        if ((d == '.' || d == ',') && is_digit(prev) && is_digit(e)) inner = true;
        if (!inner) break;
        u.append(d == 0x2019 ? UChar32('\'') : (d == 0x2010 || d == 0x2011 ? UChar32('-') : d));
        ++length;
        j = after;
      }
      TTextToken t;
      t.byte_position = start;
      t.length = std::uint8_t(std::min(length, 50));
      if (number) {
        t.word = kNumberTypeWord;
        ++out.numbers;
      } else {
        if (options.fold_case) u.toLower(icu::Locale::getRoot());
        t.word.assign(reinterpret_cast<const char16_t*>(u.getBuffer()), std::size_t(u.length()));
      }
      if (new_paragraph) {
        out.paragraph_starts.push_back(start);
        out.paragraph_first_token.push_back(std::int32_t(out.tokens.size()));
        new_paragraph = false;
      }
      out.tokens.push_back(std::move(t));
      sentence_open = true;
      i = j;
      continue;
    }
    // Punctuation or a symbol.
    if (is_sentence_end(c)) {
      if (sentence_open) ++out.sentences;
      sentence_open = false;
      mark_last(kFeaturePunctEnd | kFeatureSentEnd);
    } else if (u_ispunct(c)) {
      mark_last(kFeaturePunctEnd);
    }
    i = next;
  }
  if (sentence_open) ++out.sentences;
  mark_last(kFeatureParaHeadEnd | kFeatureSentEnd);
  return out;
}

}  // namespace vx

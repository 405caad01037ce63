#include "index/text_tokeniser.h"

#include <algorithm>

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include "platform/vx_defs.h"

namespace vx {

namespace {

// What a character is to the tokeniser.
enum : std::uint8_t { kLetter = 1, kDigit = 2, kWhite = 4, kSentenceEnd = 8, kPunct = 16 };

std::uint8_t class_by_icu(UChar32 c) {
  std::uint8_t k = 0;
  if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC) || (U_GET_GC_MASK(c) & U_GC_M_MASK) != 0) k |= kLetter;
  if (u_isdigit(c)) k |= kDigit;
  if (u_isUWhiteSpace(c)) k |= kWhite;
  if (u_hasBinaryProperty(c, UCHAR_S_TERM)) k |= kSentenceEnd;
  if (u_ispunct(c)) k |= kPunct;
  return k;
}

// The classes of the ASCII characters, from the same properties, made once.
struct TAsciiClasses {
  std::uint8_t of[128];
  TAsciiClasses() {
    for (int c = 0; c < 128; ++c) of[c] = class_by_icu(c);
  }
};
const TAsciiClasses& ascii_classes() {
  static const TAsciiClasses table;
  return table;
}

bool is_inner_joiner(UChar32 c) { return c == '\'' || c == 0x2019 || c == '-' || c == 0x2010 || c == 0x2011; }

struct Cursor {
  std::string_view s;
  const std::uint8_t* ascii;  // the ASCII classes
  // The character at `at` (U+FFFD for a malformed one, U_SENTINEL past the end); `after`
  // receives the position after it.
  UChar32 peek(std::int32_t at, std::int32_t& after) const {
    if (at >= std::int32_t(s.size())) {
      after = at;
      return U_SENTINEL;
    }
    const auto b = static_cast<std::uint8_t>(s[std::size_t(at)]);
    if (b < 0x80) {
      after = at + 1;
      return b;
    }
    UChar32 c;
    U8_NEXT(reinterpret_cast<const std::uint8_t*>(s.data()), at, std::int32_t(s.size()), c);
    after = at;
    return c < 0 ? 0xFFFD : c;
  }
  UChar32 peek(std::int32_t at) const {
    std::int32_t after;
    return peek(at, after);
  }
  std::uint8_t class_of(UChar32 c) const {
    if (c < 0) return 0;
    return c < 0x80 ? ascii[c] : class_by_icu(c);
  }
};

// Appends a code point to a UTF-16 word.
void append(std::u16string& w, UChar32 c) {
  if (c <= 0xFFFF) {
    w.push_back(char16_t(c));
  } else {
    w.push_back(char16_t(U16_LEAD(c)));
    w.push_back(char16_t(U16_TRAIL(c)));
  }
}

// The word folded to lower case: ASCII letters directly, anything else through ICU (whose
// root rules lower ASCII letters the same way).
void fold_case(std::u16string& w, bool ascii_only) {
  if (ascii_only) {
    for (char16_t& c : w)
      if (c >= 'A' && c <= 'Z') c = char16_t(c + ('a' - 'A'));
    return;
  }
  icu::UnicodeString u(reinterpret_cast<const UChar*>(w.data()), std::int32_t(w.size()));
  u.toLower(icu::Locale::getRoot());
  w.assign(reinterpret_cast<const char16_t*>(u.getBuffer()), std::size_t(u.length()));
}

}  // namespace

TTokenisedText TokeniseText(std::string_view utf8, const TTokeniserOptions& options) {
  TTokenisedText out;
  out.tokens.reserve(utf8.size() / 6);
  Cursor cur{utf8, ascii_classes().of};
  const std::int32_t n = std::int32_t(utf8.size());
  std::int32_t i = 0;
  if (n >= 3 && static_cast<unsigned char>(utf8[0]) == 0xEF && static_cast<unsigned char>(utf8[1]) == 0xBB &&
      static_cast<unsigned char>(utf8[2]) == 0xBF)
    i = 3;  // byte order mark
  bool new_paragraph = true;
  int newlines = 0;
  bool sentence_open = false;
  std::u16string u;
  auto mark_last = [&](std::uint8_t bits) {
    if (!out.tokens.empty()) out.tokens.back().flags |= bits;
  };
  while (i < n) {
    std::int32_t next;
    UChar32 c = cur.peek(i, next);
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
    const std::uint8_t k = cur.class_of(c);
    if (c == '\r' || (k & kWhite)) {
      i = next;
      continue;
    }
    newlines = 0;
    if (k & (kLetter | kDigit)) {
      const std::int32_t start = i;
      bool number = (k & kDigit) != 0;
      std::int32_t j = i;
      int length = 0;
      bool ascii_only = true;
      UChar32 prev = 0;  // the last character of the word so far
      u.clear();
      while (j < n) {
        std::int32_t after;
        UChar32 d = cur.peek(j, after);
        const std::uint8_t kd = cur.class_of(d);
        if (kd & (kLetter | kDigit)) {
          append(u, d);
          ascii_only = ascii_only && d < 0x80;
          if (!(U_GET_GC_MASK(d) & U_GC_M_MASK)) ++length;
          prev = d;
          j = after;
          continue;
        }
        // A joiner between two word characters stays inside the word: an apostrophe or a
        // hyphen between letters, a decimal point or comma between digits.
        const std::uint8_t ke = cur.class_of(cur.peek(after));
        const std::uint8_t kp = cur.class_of(prev);
        bool inner = false;
        if (is_inner_joiner(d) && (kp & kLetter) && (ke & kLetter)) inner = true;
        if ((d == '.' || d == ',') && (kp & kDigit) && (ke & kDigit)) inner = true;
        if (!inner) break;
        const UChar32 joiner = d == 0x2019 ? UChar32('\'') : (d == 0x2010 || d == 0x2011 ? UChar32('-') : d);
        append(u, joiner);
        prev = joiner;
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
        if (options.fold_case) fold_case(u, ascii_only);
        t.word = u;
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
    if (k & kSentenceEnd) {
      if (sentence_open) ++out.sentences;
      sentence_open = false;
      mark_last(kFeaturePunctEnd | kFeatureSentEnd);
    } else if (k & kPunct) {
      mark_last(kFeaturePunctEnd);
    }
    i = next;
  }
  if (sentence_open) ++out.sentences;
  mark_last(kFeatureParaHeadEnd | kFeatureSentEnd);
  return out;
}

}  // namespace vx

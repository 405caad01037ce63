// The text tag handler's operations on a text buffer and its type array: text markers and
// sentence ends, keep tags and exclude sections, entities, select-within, unwanted tags,
// numbers, punctuation and unwanted characters; and its display helpers.
#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <type_traits>
#include <unicode/uchar.h>

#include "framework/TagHandlingGeneral.h"
#include "framework/framework_settings.h"
#include "platform/vx_locale_compare.h"
#include "platform/vx_log.h"
#include "platform/vx_strings.h"

namespace vx {

namespace {

// These values match the Windows CT_CTYPE1 bits, so one type entry can hold several at once: a
// small letter has both the alpha and the lower bit. Test them with &, not with ==.
constexpr std::uint16_t C1_LOWER = 0x2, C1_DIGIT = 0x4, C1_ALPHA = 0x100;
// A word ends at a marker hit, a taken character, a blank, a control character or a space.
constexpr std::uint16_t kWordEndMask = 0x8868;

// A buffer character as a code (8-bit characters as their byte values).
template <typename C>
char16_t code(C c) {
  // Going through the unsigned type stops sign extension where char is signed: byte 0xE9 gives
  // 0x00E9, while a direct cast would give 0xFFE9 and match none of the codes compared here.
  return char16_t(static_cast<std::make_unsigned_t<C>>(c));
}

template <typename C>
std::int64_t find(const C* text, std::int64_t n, std::int64_t from, std::basic_string_view<C> what) {
  // An empty string would match at every position, and a caller that steps on by the length of its
  // tag would then not move. Refusing from >= n lets callers pass a position beyond the end and
  // simply get -1.
  if (what.empty() || from < 0 || from >= n) return -1;
  const std::size_t p = std::basic_string_view<C>(text, std::size_t(n)).find(what, std::size_t(from));
  return p == std::basic_string_view<C>::npos ? -1 : std::int64_t(p);
}

template <typename C>
std::int64_t find_char(const C* text, std::int64_t from, std::int64_t stop, C what) {
  // The position stop is not looked at and is not checked against the buffer, so the caller must
  // keep it within the text length.
  for (std::int64_t k = std::max<std::int64_t>(from, 0); k < stop; ++k)
    if (text[k] == what) return k;
  return -1;
}

template <typename C>
bool is_number_char(C c) {
  // Wide text accepts the decimal digits of any script, 8-bit text just 0 to 9, whatever the code
  // page.
  if constexpr (std::is_same_v<C, char16_t>) return u_isdigit(UChar32(c));
  else return c >= '0' && c <= '9';
}

// Kept apart from the other terminals because auto_sentence_ends rejects a full stop before a
// digit, a test that question and exclamation marks do not get. Codes above 0xFF can match in wide
// text only.
bool is_full_stop(char16_t c) {
  switch (c) {
    case u'.':
    case 0x0589:
    case 0x06D4:
    case 0x1362:
    case 0x1803:
    case 0x1809:
    case 0x3002:
    case 0xFE52:
    case 0xFF0E:
    case 0xFF61: return true;
    default: return false;
  }
}

bool is_terminal(char16_t c) {
  if (is_full_stop(c)) return true;
  switch (c) {
    case u'?':
    case 0x061F:
    case 0x1367:
    case 0x2048:
    case 0x2049:
    case 0x203D:
    case 0x2E2E:
    case 0x2047:
    case 0xFE56:
    case 0xFF1F:
    case u'!':
    case 0x203C:
    case 0xFE57:
    case 0xFF01: return true;
    default: return false;
  }
}

// Whether a tag that the walk is inside of ends at this character: at ">" or once `max`
// characters have passed since its "<".
struct TTagSkip {
  bool inside = false;
  std::int64_t since = 0;
  // True when the character is skipped as part of a tag.
  bool skips(char16_t c, std::int64_t max) {
    // A new "<" restarts the count even inside a tag, so a stray "<" does not shorten the
    // allowance of a real tag after it.
    if (c == u'<') {
      inside = true;
      since = 0;
      return true;
    }
    if (!inside) return false;
    // The character that ends the tag is still skipped. With max 3 and "<abcd", the "<", a, b and
    // c are skipped and d is read as text again; without the limit a lone "<" would hide the rest
    // of the text.
    if (c == u'>' || ++since >= max) inside = false;
    return true;
  }
};

// After a terminal character: is the next letter (tags and non-letters skipped) not lower case,
// or does the text end first?
template <typename C>
bool sentence_end_follows(const C* text, const std::uint16_t* types, std::int64_t n, std::int64_t from,
                          std::int64_t max) {
  TTagSkip tag;
  for (std::int64_t j = from;; ++j) {
    // A type of 0 counts as the end of the text, just like reaching n.
    if (j >= n || types[j] == 0) return true;
    // The tag test comes first because skips() must see each character to keep its state right; a
    // letter inside a tag must not decide the case.
    if (tag.skips(code(text[j]), max) || !(types[j] & C1_ALPHA)) continue;
    // The test is for "not lower", so letters of scripts without case also confirm a sentence end.
    // In "e.g. this" the t is lower case and the stop is passed over.
    return !(types[j] & C1_LOWER);
  }
}

template <typename C>
std::int32_t auto_sentence_ends(const C* text, std::uint16_t* types, std::int64_t n, std::int64_t max) {
  std::int32_t count = 0;
  TTagSkip tag;
  for (std::int64_t i = 0; i < n;) {
    const char16_t c = code(text[i]);
    if (tag.skips(c, max) || !is_terminal(c)) {
      ++i;
      continue;
    }
    // Keeps "3.14" from ending a sentence. A "!" or "?" before a digit is not held back by this.
    const bool before_digit = is_full_stop(c) && i + 1 < n && (types[i + 1] & C1_DIGIT);
    if (before_digit || !sentence_end_follows(text, types, n, i + 1, max)) {
      ++i;
      continue;
    }
    ++count;
    // The whole type value is replaced, so the character's own class bits are lost from here on.
    // Later steps recognise the place by this exact value.
    types[i] = kTypeAutoSentenceEnd;
    // Jumping past the next letter makes a cluster of terminals count once. In "Really?! Yes" the
    // "?" at 6 is marked, k stops at the Y at 9 and the walk resumes at 10, so the "!" at 7 is not
    // counted.
    std::int64_t k = i + 1;  // the walk goes on past the next letter
    while (k < n && !(types[k] & C1_ALPHA)) ++k;
    i = k + 1;
  }
  return count;
}

// Walks a marker's wildcard pattern over the text from pos: 27 a run of digits, 28 to 30 one
// character each, anything else itself. The position after the walk, or -1 when it fails.
template <typename C>
std::int64_t wildcard_walk(const C* text, std::int64_t n, std::int64_t pos, std::basic_string_view<C> pattern) {
  for (C pc : pattern) {
    const char16_t p = code(pc);
    if (p == 27) {
      // A run needs at least one digit and takes as many as there are, without backing off. Code
      // 27 followed by "a" on "12a" walks from 0 to 2 and then to 3; code 27 followed by "2" fails
      // on "12", because the run has already used the 2.
      if (pos >= n || !is_number_char(text[pos])) return -1;
      while (pos < n && is_number_char(text[pos])) ++pos;
    } else if (p == 28 || p == 29 || p == 30) {
      if (pos >= n) return -1;
      ++pos;
    } else {
      if (pos >= n || text[pos] != pc) return -1;
      ++pos;
    }
  }
  return pos;
}

// A select-within pattern over the type array: 27 a run of digits, 28 any character, 30 a
// letter; any other character passes over one character.
template <typename C>
bool pattern_fits(std::basic_string_view<C> pattern, const std::uint16_t* types, std::int64_t n, std::int64_t pos) {
  for (C pc : pattern) {
    const char16_t p = code(pc);
    if (p == 27) {
      if (pos >= n || !(types[pos] & C1_DIGIT)) return false;
      while (pos < n && (types[pos] & C1_DIGIT)) ++pos;
      continue;
    }
    if ((p == 28 && pos >= n) || (p == 30 && (pos >= n || !(types[pos] & C1_ALPHA)))) return false;
    // pos may pass n here, since an ordinary character needs no text to stand on. That does no
    // harm because each read of types above is guarded by its own bound test.
    ++pos;
  }
  return true;
}

template <typename C>
void blank(C* text, std::uint16_t* types, std::int64_t from, std::int64_t to) {
  // Text and types change together and the length stays the same, so positions found earlier
  // remain valid. A null types blanks the text alone; to must not exceed the buffer length, as it
  // is not clipped here.
  for (std::int64_t k = std::max<std::int64_t>(from, 0); k < to; ++k) {
    text[k] = C(' ');
    if (types) types[k] = kTypeTaken;
  }
}

// strnlen bounds the read at 81 bytes, so a field filled to its last byte without a closing zero
// is still read correctly.
std::string ansi_field(const char (&field)[81]) { return std::string(field, ::strnlen(field, sizeof field)); }

}  // namespace

void TBufSectionStartsList::SortSectionTags() {
  // Section starts are collected tag by tag, not in text order, so they need sorting by position.
  // The stable sort leaves entries with equal positions in the order they were found.
  std::stable_sort(items.begin(), items.end(), [](const TSectionStartHolder& a, const TSectionStartHolder& b) {
    return a.byte_position < b.byte_position;
  });
}

// Tags are held as UTF-16; this gives them the buffer's own form so that searches compare like
// with like. For 8-bit buffers the handler's code page decides the bytes, so it has to be the code
// page of the text.
template <typename C>
std::basic_string<C> TTextTagHandler::in_form(const std::u16string& s) const {
  if constexpr (std::is_same_v<C, char16_t>) return s;
  else return Utf16ToAnsi(s, fCodepage);
}

// ---- text markers --------------------------------------------------------------------------------

template <typename C>
void TTextTagHandler::text_markers(C* text, std::uint16_t* types, std::int64_t n, std::int64_t tag_clearing_max) {
  // Stands in when no counter array has been attached, so the loop can count without testing the
  // pointer. The counters are cleared on each call and therefore hold the figures of this buffer
  // alone.
  std::array<std::int32_t, 8> scratch{};
  std::array<std::int32_t, 8>& counters = ArrayOfTextMarkersFoundPtr ? *ArrayOfTextMarkersFoundPtr : scratch;
  counters.fill(0);
  constexpr bool wide = std::is_same_v<C, char16_t>;
  for (int m = tmSentenceStart; m <= tmSectionEnd; ++m) {
    MyYieldProcess();
    const TextMarkerTagrec& mk = ArrayOfTextMarkers[std::size_t(m - tmSentenceStart)];
    std::int32_t& count = counters[std::size_t(m - tmSentenceStart)];
    // An automatic marker is not searched for by its tag. Sentence ends are worked out from
    // punctuation; the other automatic markers keep a count of 0.
    if (mk.auto_process) {
      if (m == tmSentenceEnd) count = auto_sentence_ends(text, types, n, tag_clearing_max);
      continue;
    }
    if (mk.tag_comparison_length < 1) continue;
    if (global_keeping_log) AddToLogFile((wide ? "Unicode: " : "") + Utf16ToUtf8(mk.tag));
    auto hit = [&](std::int64_t x, std::int64_t l) {
      ++count;
      // The first character's type carries the marker number and the rest carry the plain hit
      // value, so a marker of several characters can be told as one hit. The tail is clipped at n.
      types[x] = std::uint16_t(kTypeMarkerHit + m);
      for (std::int64_t k = 1; k < l && x + k < n; ++k) types[x + k] = kTypeMarkerHit;
    };
    // Without wildcards the tag is searched for literally and the search resumes behind the whole
    // tag, so hits of one marker do not overlap.
    if (mk.tag_wildcard_pos == 0) {
      const std::basic_string<C> tag = in_form<C>(mk.tag);
      for (std::int64_t x = find<C>(text, n, 0, tag); x >= 0; x = find<C>(text, n, x + std::int64_t(tag.size()), tag))
        hit(x, std::int64_t(tag.size()));
      continue;
    }
    const std::basic_string<C> head = in_form<C>(mk.tag.substr(0, std::size_t(mk.tag_comparison_length)));
    const std::basic_string<C> end = in_form<C>(mk.tag_end), pattern = in_form<C>(mk.tag_wildcards);
    const std::int64_t h = std::int64_t(head.size());
    for (std::int64_t x = find<C>(text, n, 0, head); x >= 0;) {
      // The walk checks what follows the head. For head "<p", a digit run and end ">", the text
      // "<p12>" walks from 2 to 4, the end is found at 4 and hit(0, 5) marks all five characters.
      // With no end set, the hit stops at the last walked character, 3.
      const std::int64_t walked = wildcard_walk<C>(text, n, x + h, pattern);
      const std::int64_t e = end.empty() ? walked - 1 : find<C>(text, n, x + h, end);
      if (!end.empty() && e < 0) break;  // no later candidate has the marker's end either
      if (walked < 0) {                  // this candidate fails; later ones are looked at
        x = find<C>(text, n, x + 1, head);
        continue;
      }
      hit(x, e - x + 1);  // to the first character of the marker's end
      x = find<C>(text, n, e + 1, head);
    }
  }
}

void TTextTagHandler::CheckBufferForTextMarkerTags(void* text, std::uint16_t* types, std::int64_t n,
                                                   std::int64_t tag_clearing_max) {
  if (fUse_Unicode) text_markers(static_cast<char16_t*>(text), types, n, tag_clearing_max);
  else text_markers(static_cast<char*>(text), types, n, tag_clearing_max);
}

// Unlike CheckBufferForTextMarkerTags, the buffer form comes from the caller and not from
// fUse_Unicode, and the marker counters are left alone; the count is only returned.
std::int32_t TTextTagHandler::AutoMarkSentenceEnds(const void* text, std::uint16_t* types, std::int64_t n,
                                                   std::int64_t tag_clearing_max, bool in_Unicode) {
  return in_Unicode ? auto_sentence_ends(static_cast<const char16_t*>(text), types, n, tag_clearing_max)
                    : auto_sentence_ends(static_cast<const char*>(text), types, n, tag_clearing_max);
}

// ---- keep tags and exclude sections -----------------------------------------------------------------

template <typename C>
void TTextTagHandler::tag_file_markup(TTagHandleOperation op, bool storing, C* text, std::uint16_t* types,
                                      std::int64_t limit, std::int64_t first_valid, std::int64_t n, int& blanked) {
  constexpr bool wide = std::is_same_v<C, char16_t>;
  std::vector<TextTagRec>& recs = op == ttho_keep ? ArrayOfTagfileTags : ArrayOfTagFileExcludeTags;
  for (std::int32_t i : FirstArrayOfTags[op]) {
    MyYieldProcess();
    // The index list and the tag array are separate, so an index that no longer fits its array is
    // passed over.
    if (i < 0 || std::size_t(i) >= recs.size()) continue;
    const TextTagRec& rec = recs[std::size_t(i)];
    const bool section = rec.is_section_tag || rec.FromSwapFile.isMediaTag;
    // When section positions are being stored, a keep pass looks at section and media tags alone;
    // ordinary keep tags are left unmarked in that pass.
    if (op == ttho_keep && storing && !section) continue;
    const std::basic_string<C> tag = in_form<C>(rec.compare_stringW);
    if (tag.empty()) continue;
    const std::basic_string<C> rest = in_form<C>(rec.compare_string_restW);
    const C off = in_form<C>(std::u16string(1, rec.switch_off_wchar)).front();
    for (std::int64_t x = find<C>(text, n, 0, tag); x >= 0;) {
      if (op == ttho_exclude) {
        // An exclude section runs from its opening tag through the end of its closing part.
        // Without a closing part in the text nothing is blanked, so an unclosed section does not
        // swallow the remainder.
        const std::int64_t e = rest.empty() ? -1 : find<C>(text, n, x + std::int64_t(tag.size()), rest);
        if (e < 0) {
          x = find<C>(text, n, x + 1, tag);
          continue;
        }
        const std::int64_t stop = e + std::int64_t(rest.size());
        blank(text, types, x, stop);
        ++blanked;
        x = find<C>(text, n, stop, tag);
        continue;
      }
      // The closing character must lie within limit characters after the first one. In "<head>" it
      // stands at offset 5: limit 5 finds it and gives length 6, limit 4 gives length 0 and the
      // tag stays unmarked.
      const std::int64_t e = find_char(text, x + 1, std::min(n, x + 1 + limit), off);
      std::int64_t len = e < 0 ? 0 : e - x + 1;
      // The handler sees the tag before its types are overwritten and its result replaces the
      // length; a result below 1 leaves the tag unmarked. The cap at n - x keeps a larger result
      // inside the buffer.
      if (len > 0 && fTagFoundHandler) len = fTagFoundHandler(types, text + x, rec, wide, len, x);
      if (len >= 1) {
        len = std::min(len, n - x);
        // The tag's index is stored in the type itself: tag 4 gives kTypeTaken + 5, and taking off
        // kTypeTaken + 1 gives 4 back. That is why the number of keep tags is limited before this
        // pass.
        std::fill(types + x, types + x + len, std::uint16_t(kTypeTaken + 1 + i));
        if (section && storing && BufsSectionStarts) {
          TSectionStartHolder h;
          h.text = Above32PointerToWide(text + x, len);
          // Turns a buffer index into a byte position in the file. With FileBytePos 1000,
          // first_valid 5 and x 20, the result is 1050 for wide text (two bytes a character) and
          // 1025 for 8-bit text.
          h.byte_position = FileBytePos + (wide ? 2 * (x + first_valid) : x + first_valid);
          if (global_keeping_log) AddToLogFile(std::to_string(h.byte_position) + " at " + Utf16ToUtf8(h.text));
          BufsSectionStarts->items.push_back(std::move(h));
        }
      }
      // At least one character is stepped over, so a comparison length of 0 cannot stall the loop.
      // The step is the compared length, not the marked one, so the search also looks inside the
      // span just marked.
      x = find<C>(text, n, x + std::max<std::int64_t>(1, rec.tag_comparison_length), tag);
    }
  }
}

std::int32_t TTextTagHandler::CheckBufferForTagFileMarkup(TTagHandleOperation operation, bool Storing_Section_Positions,
                                                          void* text, std::uint16_t* types,
                                                          std::int64_t aTag_clearingLimit,
                                                          std::int64_t first_valid_character, std::int64_t n) {
  if (global_keeping_log) AddToLogFile("tag starter : \"" + Utf16ToUtf8(ftag_starter_chars[operation]) + "\"");
  if (ftag_starter_chars[operation].empty()) return 0;
  // Checked before the buffer is touched, so the exception leaves text and types unchanged. More
  // tags would push kTypeTaken + 1 + i beyond the range set aside for keep tags.
  if (operation == ttho_keep && ArrayOfTagfileTags.size() > std::size_t(kMaxKeepTagMarks))
    throw ETagHandlingError(Format("%d keep tags are more than the %d a text can be marked with",
                                   {int(ArrayOfTagfileTags.size()), kMaxKeepTagMarks}));
  int blanked = 0;
  if (fUse_Unicode)
    tag_file_markup(operation, Storing_Section_Positions, static_cast<char16_t*>(text), types, aTag_clearingLimit,
                    first_valid_character, n, blanked);
  else
    tag_file_markup(operation, Storing_Section_Positions, static_cast<char*>(text), types, aTag_clearingLimit,
                    first_valid_character, n, blanked);
  if (global_keeping_log) AddToLogFile(std::to_string(blanked) + " blanked");
  if (operation == ttho_keep && Storing_Section_Positions && BufsSectionStarts) BufsSectionStarts->SortSectionTags();
  return 0;
}

// ---- entities ----------------------------------------------------------------------------------------

template <typename C>
std::int32_t TTextTagHandler::entities(C* text, std::uint16_t* types, std::int64_t n) {
  std::int32_t count = 0;
  for (const TTranslateTagRec& e : ArrayOfTranslationTagfileTags) {
    MyYieldProcess();
    std::basic_string<C> long_form = in_form<C>(e.long_form);
    if constexpr (!std::is_same_v<C, char16_t>)
      if (long_form.size() > 255) long_form.resize(255);
    const std::int64_t len = std::int64_t(long_form.size());
    // The short form in the buffer's form (an 8-bit buffer: in the handler's code page).
    const std::basic_string<C> short_form = in_form<C>(std::u16string(1, e.short_form));
    for (std::int64_t x = find<C>(text, n, 0, long_form); x >= 0; x = find<C>(text, n, x + 1, long_form)) {
      // An entity that overlaps a taken character is left as it stands, so tags and sections
      // handled by earlier steps are not altered.
      if (std::any_of(types + x, types + x + len, [](std::uint16_t t) { return (t & kTypeTaken) != 0; })) continue;
      ++count;
      types[x] = e.short_C1;
      // The short character takes the first place and the rest is blanked, which keeps the length:
      // "&eacute;" becomes one letter and seven taken blanks. The blanks also prevent a second
      // translation, as "&amp;lt;" turns into "&", four blanks and "lt;".
      blank(text, types, x + 1, x + len);
      // A short form that the code page does not give as exactly one byte becomes "?", because a
      // single place is reserved for it.
      text[x] = short_form.size() == 1 ? short_form[0] : C('?');
    }
  }
  return count;
}

std::int32_t TTextTagHandler::CheckBufferForTranslationTags(void* text, std::uint16_t* types, std::int64_t n) {
  return fUse_Unicode ? entities(static_cast<char16_t*>(text), types, n) : entities(static_cast<char*>(text), types, n);
}

// ---- select-within -----------------------------------------------------------------------------------

template <typename C>
std::int64_t TTextTagHandler::find_context(int c, const C* text, const std::uint16_t* types, std::int64_t n,
                                           std::int64_t from) const {
  // Context numbers start at 1 and the arrays at 0. The wide and the 8-bit arrays run in parallel,
  // but the pattern flag is read from the wide one for both buffer forms.
  const TSelectWithinContextW& w = ftext_select_within_contextsW[std::size_t(c - 1)];
  std::basic_string<C> t1, t2, t3;
  if constexpr (std::is_same_v<C, char16_t>) {
    t1 = FixedText16(w.text1, 81), t2 = FixedText16(w.text2, 81), t3 = FixedText16(w.text3, 81);
  } else {
    const TSelectWithinContextA& a = ftext_select_within_contextsA[std::size_t(c - 1)];
    t1 = ansi_field(a.text1), t2 = ansi_field(a.text2), t3 = ansi_field(a.text3);
  }
  for (std::int64_t p = find<C>(text, n, from, t1); p >= 0; p = find<C>(text, n, p + 1, t1)) {
    const std::int64_t after = p + std::int64_t(t1.size());
    if (!t3.empty() && find<C>(text, n, after, t3) < 0) return -1;  // no later find has it either
    // text2 counts only when it is flagged as a pattern, and it is matched against character types
    // directly after text1. A misfit moves on to the next text1.
    if (w.second_is_pattern && !pattern_fits<C>(t2, types, n, after)) continue;
    return p;
  }
  return -1;
}

template <typename C>
bool TTextTagHandler::parts_of_text(C* text, std::uint16_t* types, std::int64_t n) {
  // All spans are collected before anything is blanked, so one selection cannot destroy the
  // contexts that another one searches for.
  std::vector<std::int64_t> keep_starts, keep_ends, cut_starts, cut_ends;
  std::int64_t furthest_keep_end = 0;
  // A positive value cuts that many characters from each line start, -1 cuts up to the first
  // letter, -2 up to and including the first tab, and 0 cuts nothing. With 5, a line starting at
  // 20 gives the span 20 to 25, end excluded.
  const std::int32_t cut = GetCutStartOfTextLine();
  for (std::int64_t line = 0; cut != 0 && line < n;) {
    std::int64_t end;
    if (cut == -1) {
      end = line;
      while (end < n && !(types[end] & C1_ALPHA)) ++end;
      if (end >= n) break;
    } else if (cut == -2) {
      end = find_char(text, line, n, C('\t'));
      if (end < 0) break;  // the text's end stops all cutting
      ++end;
    } else {
      end = line + cut;
      if (end > n) break;
    }
    // Spans longer than 100 characters are dropped, not shortened.
    if (end - line >= 1 && end - line <= 100) cut_starts.push_back(line), cut_ends.push_back(end);
    const std::int64_t lf = find_char(text, line, n, C('\n'));
    if (lf < 0) break;
    line = lf + 1;
  }
  bool cutting_pair = false;
  // Contexts work in pairs: odd numbers open a span and the next even number closes it, 14 pairs
  // in all. A pair is used only when both of its values are above 0.
  for (int c = 1; c <= 27; c += 2) {
    MyYieldProcess();
    const TSelectWithinContextW& a = ftext_select_within_contextsW[std::size_t(c - 1)];
    if (a.value <= 0 || ftext_select_within_contextsW[std::size_t(c)].value <= 0) continue;
    const int kind = SelectWithinTypeFromNumber(c);
    if (kind == 2 || kind == 3) cutting_pair = true;
    for (std::int64_t from = 0; from < n;) {
      const std::int64_t s = find_context(c, text, types, n, from);
      const std::int64_t e = s < 0 ? -1 : find_context(c + 1, text, types, n, s + a.value);
      if (e < 0) break;
      if (e > s) {
        // The kind is taken from the opening context. Kind 2 cuts the span, any other kind keeps
        // it. The span includes the opening context and stops before the closing one.
        if (kind == 2) {
          cut_starts.push_back(s), cut_ends.push_back(e);
        } else {
          keep_starts.push_back(s), keep_ends.push_back(e);
          furthest_keep_end = std::max(furthest_keep_end, e);
        }
      }
      // The next search starts at the closing context, so that text may open the next span too.
      // The from + 1 guarantees progress.
      from = std::max(e, from + 1);
    }
  }
  // If no cutting pair is in use and nothing was found, the whole text is blanked: a text without
  // the wanted part contributes nothing. This also holds when no selection is set at all, so call
  // this with a selection in place.
  if (!cutting_pair && keep_starts.empty() && keep_ends.empty() && cut_starts.empty() && cut_ends.empty())
    cut_starts = {0}, cut_ends = {n};
  // Starts and ends are sorted separately so that nested keeps work. Keeps 10-50, 20-30 and 60-70
  // give starts 10, 20, 60 and ends 30, 50, 70; the gaps are 30 to 20, which is ignored, and 50 to
  // 60. Sorted as pairs, 30 to 60 would be blanked, losing kept text.
  std::sort(keep_starts.begin(), keep_starts.end());
  std::sort(keep_ends.begin(), keep_ends.end());
  bool blanked = false;
  auto blank_span = [&](std::int64_t from, std::int64_t to) {
    to = std::min(to, n);
    if (to <= from) return;
    blank(text, types, from, to);
    blanked = true;
  };
  if (cut_starts.size() == cut_ends.size()) {
    // Cuts apply even inside a kept span, since the keep step below blanks further text but
    // restores none.
    for (std::size_t k = 0; k < cut_starts.size(); ++k) blank_span(cut_starts[k], cut_ends[k]);
    fparts_of_text_counts.cut_count += std::int32_t(cut_starts.size());
  }
  if (!keep_starts.empty() && keep_starts.size() == keep_ends.size()) {
    blank_span(0, keep_starts[0]);
    for (std::size_t k = 0; k + 1 < keep_starts.size(); ++k) blank_span(keep_ends[k], keep_starts[k + 1]);
    blank_span(furthest_keep_end, n);
    fparts_of_text_counts.keep_count += std::int32_t(keep_starts.size());
  }
  return blanked;
}

int TTextTagHandler::SelectWithinTypeFromNumber(int c) const {
  return c >= 1 && c <= 28 ? ftext_select_within_contextsW[std::size_t(c - 1)].flag492 : 0;
}

bool TTextTagHandler::HandleOnlyPartsOfText(void* text, std::uint16_t* types, std::int64_t n) {
  return fUse_Unicode ? parts_of_text(static_cast<char16_t*>(text), types, n)
                      : parts_of_text(static_cast<char*>(text), types, n);
}

// ---- unwanted tags, numbers, punctuation, unwanted characters ---------------------------------------

namespace {

template <typename C>
void unwanted_tags(bool mark, C on, C off, C* text, std::uint16_t* types, std::int64_t n, std::int64_t limit) {
  // A taken character ends the search for the closing character, so a tag cannot run across spans
  // already dealt with. When marking, an automatic sentence end is let through, as a full stop may
  // stand inside a tag.
  auto stops = [mark](std::uint16_t t) { return (t & kTypeTaken) && !(mark && t == kTypeAutoSentenceEnd); };
  for (std::int64_t i = 0; i < n; ++i) {
    if (text[i] != on) continue;
    std::int64_t e = -1;
    for (std::int64_t k = i + 1; k < std::min(n, i + 1 + limit); ++k) {
      if (text[k] == off) {
        e = k;
        break;
      }
      // A second opening character gives up the first one. In "a < b <i>" the lone "<" stays as
      // text and "<i>" is handled when the outer loop reaches it.
      if (text[k] == on || stops(types[k])) break;
    }
    if (e < 0) continue;
    if (mark) {
      // Marking keeps the tag's text and swaps its two end characters for internal ones, which
      // Above32PointerToWide turns back into "<" and ">" for display.
      text[i] = C(kInternalTagOpen);
      text[e] = C(kInternalTagClose);
    } else {
      std::fill(text + i, text + e + 1, C(' '));
    }
    std::fill(types + i, types + e + 1, kTypeTaken);
  }
}

template <typename F>
void on_buffer(void* text, bool in_Unicode, F&& f) {
  if (in_Unicode) f(static_cast<char16_t*>(text));
  else f(static_cast<char*>(text));
}

}  // namespace

void TTextTagHandler::unwanted(bool mark, char16_t switch_on, char16_t switch_off, void* text, std::uint16_t* types,
                               std::int64_t n, bool in_Unicode, std::int64_t limit) {
  on_buffer(text, in_Unicode, [&](auto* t) {
    using C = std::remove_pointer_t<decltype(t)>;
    const C on = in_form<C>(std::u16string(1, switch_on)).front(),
            off = in_form<C>(std::u16string(1, switch_off)).front();
    unwanted_tags<C>(mark, on, off, t, types, n, limit);
  });
}

void TTextTagHandler::MarkUnwantedTags(char16_t switch_on, char16_t switch_off, void* text, std::uint16_t* types,
                                       std::int64_t n, bool in_Unicode, std::int64_t aTag_clearingLimit) {
  unwanted(true, switch_on, switch_off, text, types, n, in_Unicode, aTag_clearingLimit);
}

void TTextTagHandler::BlankUnwantedTags(char16_t switch_on, char16_t switch_off, void* text, std::uint16_t* types,
                                        std::int64_t n, bool in_Unicode, std::int64_t aTag_clearingLimit) {
  unwanted(false, switch_on, switch_off, text, types, n, in_Unicode, aTag_clearingLimit);
}

// Counts words containing a digit, not digits, and clears the types of the whole word while the
// text stays as it is. In "mp3s" the digit at 2 widens to 0 through 3, one removal.
// sentence_end_follows reads a type of 0 as the end of the text, so the order of the two steps
// matters.
std::int32_t TTextTagHandler::RemoveNumbers(std::uint16_t* types, std::int64_t n) {
  std::int32_t count = 0;
  for (std::int64_t i = 0; i < n; ++i) {
    if (!(types[i] & C1_DIGIT) || (types[i] & kTypeTaken)) continue;
    ++count;
    std::int64_t s = i, e = i;
    while (s > 0 && !(types[s - 1] & kWordEndMask)) --s;
    while (e + 1 < n && !(types[e + 1] & kWordEndMask)) ++e;
    std::fill(types + s, types + e + 1, std::uint16_t(0));
    i = e;
  }
  return count;
}

void TTextTagHandler::BlankOutMidWordPunctuation(void* text, const std::uint16_t* types, std::uint16_t unwanted,
                                                 std::uint16_t surrounded, std::int64_t n, bool in_Unicode) {
  on_buffer(text, in_Unicode, [&](auto* t) {
    // The first and last characters lack a neighbour and are left out. With punctuation unwanted
    // between letters, "it's" becomes "it s", while "well--known" stays, as neither dash has a
    // letter on both sides. The types are not changed.
    for (std::int64_t i = 1; i + 1 < n; ++i)
      if ((types[i] & unwanted) && !(types[i] & kTypeTaken) && (types[i - 1] & surrounded) &&
          (types[i + 1] & surrounded))
        t[i] = ' ';
  });
}

void TTextTagHandler::BlankOutUnwantedsTest(void* text, const std::uint16_t* types, std::uint16_t unwanted,
                                            std::int64_t n, bool in_Unicode) {
  on_buffer(text, in_Unicode, [&](auto* t) {
    for (std::int64_t i = 0; i < n; ++i)
      if ((types[i] & unwanted) && !(types[i] & kTypeTaken)) t[i] = ' ';
  });
}

void TTextTagHandler::BlankOutUnwanteds(std::int64_t hit_place, void* text, const std::uint16_t* types,
                                        std::uint16_t unwanted, char16_t replacement, std::int64_t hit_characters,
                                        std::int64_t n, bool in_Unicode) {
  on_buffer(text, in_Unicode, [&](auto* t) {
    using C = std::remove_pointer_t<decltype(t)>;
    for (std::int64_t i = 0; i < n; ++i) {
      if (i >= hit_place && i < hit_place + hit_characters) continue;  // the protected span
      // This is an exact comparison, not a bit test as in BlankOutUnwantedsTest: a type with
      // further bits set does not match. The replacement is cast, not converted through the code
      // page.
      if (types[i] == unwanted) t[i] = C(replacement);
    }
  });
}

std::int64_t TTextTagHandler::ShrinkOutUnwanteds(void* text, const std::uint16_t* types, std::uint16_t unwanted,
                                                 std::int64_t n, bool in_Unicode) {
  std::int64_t kept = 0;
  on_buffer(text, in_Unicode, [&](auto* t) {
    // Compacting in place works because kept cannot overtake i. The types are not moved along, so
    // they no longer line up with the text afterwards.
    for (std::int64_t i = 0; i < n; ++i)
      if (types[i] != unwanted) t[kept++] = t[i];
    // The closing zero is written only when something was dropped; otherwise it would land at n,
    // outside the counted buffer. Callers should rely on the returned length.
    if (kept < n) t[kept] = 0;
  });
  return kept;
}

// ---- display helpers ---------------------------------------------------------------------------------

TTagDisplayRec TTextTagHandler::TagToDisplay(int array_number_0Based, bool replace_tag_with_Description) const {
  TTagDisplayRec r;
  if (array_number_0Based < 0 || std::size_t(array_number_0Based) >= ArrayOfTagfileTags.size()) return r;
  const TStoredTagRec& t = ArrayOfTagfileTags[std::size_t(array_number_0Based)].FromSwapFile;
  if (replace_tag_with_Description && !t.description.empty()) {
    r.text = u"<" + t.description + u">";
  } else {
    std::vector<std::u16string> words;
    // Splits the tag at blanks, ignoring repeated ones, to show its second word: "<w NN1 >" is
    // shown as "NN1". A tag of a single word is shown whole.
    std::size_t start = 0;
    while (start < t.tag.size()) {
      std::size_t blank_at = t.tag.find(u' ', start);
      if (blank_at == std::u16string::npos) blank_at = t.tag.size();
      if (blank_at > start) words.push_back(t.tag.substr(start, blank_at - start));
      start = blank_at + 1;
    }
    r.text = words.size() > 1 ? words[1] : t.tag;
  }
  r.length = std::int32_t(r.text.size());
  r.background = t.background_colour;
  r.foreground = t.foreground_colour;
  return r;
}

std::vector<TStoredTagRec> TTextTagHandler::TagfileTagsAsStoredArray() const {
  std::vector<TStoredTagRec> out;
  // The order is kept, so an index here is the same one that TagToDisplay takes and that the keep
  // marks in the types carry.
  for (const TextTagRec& r : ArrayOfTagfileTags) out.push_back(r.FromSwapFile);
  return out;
}

std::u16string TTextTagHandler::Above32PointerToWide(const char16_t* p, std::int64_t length) {
  std::u16string out;
  for (std::int64_t k = 0; p && k < length; ++k) {
    const char16_t c = p[k];
    // The internal tag characters are tested before the limit of 32, so they come out as brackets
    // whatever their codes are. Other control characters, line ends among them, are dropped, and a
    // null pointer gives an empty string.
    if (c == kInternalTagClose) out.push_back(u'>');
    else if (c == kInternalTagOpen) out.push_back(u'<');
    else if (c >= 32) out.push_back(c);
  }
  return out;
}

std::u16string TTextTagHandler::Above32PointerToWide(const char* p, std::int64_t length) const {
  if (!p || length <= 0) return {};
  // Conversion comes before filtering, so the limit of 32 applies to characters and not to single
  // bytes of a multi-byte code page.
  const std::u16string wide = AnsiToUtf16(std::string_view(p, std::size_t(length)), fCodepage);
  return Above32PointerToWide(wide.data(), std::int64_t(wide.size()));
}

void TTextTagHandler::ClearArrayOfTagsPresent() {
  if (ArrayOfTextMarkersFoundPtr) ArrayOfTextMarkersFoundPtr->fill(0);
}

}  // namespace vx

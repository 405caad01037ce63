/*
 * Finds the words of a text that match a search word with wildcards and hands the hits to a
 * callback. Prepare folds the text and records its words as spans; SearchAndDo then folds one
 * search word and tests it against those spans, so one Prepare serves many search words. A new
 * Prepare replaces text, spans and callback together.
 */
#include "platform/vx_search_engine.h"

#include <unicode/uchar.h>

#include "platform/vx_strings.h"

namespace vx {

namespace {
bool is_word_char(char16_t c) { return u_isalnum(c) || c == u'\'' || c == u'-' || c == 0x2019; }
bool is_separator(char16_t c) { return c == u' ' || c == u',' || c == u';' || c == u'\t' || c == u'\r' || c == u'\n'; }
}  // namespace

// Folds one UTF-16 unit to one unit and leaves surrogates alone, so the length stays the same and
// offsets into the folded text hold for the original too.
std::u16string TSearchAndDoEngine::Fold(std::u16string_view s) {
  std::u16string out(s);
  for (char16_t& c : out)
    if (!(c >= 0xD800 && c <= 0xDFFF)) c = char16_t(u_foldCase(c, U_FOLD_CASE_DEFAULT));
  return out;
}

bool TSearchWordItems::AddedSearchWords(std::string_view text_utf8) {
  std::u16string t = TSearchAndDoEngine::Fold(Utf8ToUtf16(text_utf8));
  bool added = false;
  std::size_t i = 0;
  while (i < t.size()) {
    while (i < t.size() && is_separator(t[i])) ++i;
    std::size_t j = i;
    while (j < t.size() && !is_separator(t[j])) ++j;
    if (j > i) {
      items_.push_back(t.substr(i, j - i));
      added = true;
    }
    i = j;
  }
  return added;
}

bool TSearchAndDoEngine::WildMatch(std::u16string_view p, std::u16string_view w) { return WildcardMatch(p, w); }

void TSearchAndDoEngine::Prepare(std::u16string_view text, THitCallback on_hit) {
  folded_ = Fold(text);
  on_hit_ = std::move(on_hit);
  words_.clear();
  std::size_t i = 0;
  while (i < folded_.size()) {
    while (i < folded_.size() && !is_word_char(folded_[i])) ++i;
    std::size_t j = i;
    while (j < folded_.size() && is_word_char(folded_[j])) ++j;
    if (j > i) words_.push_back({int(i), int(j - i)});
    i = j;
  }
}

void TSearchAndDoEngine::Prepare(std::string_view text_utf8, THitCallback on_hit) {
  Prepare(std::u16string_view(Utf8ToUtf16(text_utf8)), std::move(on_hit));
}

int TSearchAndDoEngine::SearchAndDo(const std::u16string& search_word) {
  std::u16string p = Fold(search_word);
  if (p.empty()) return 0;
  int hits = 0;
  for (const Span& s : words_) {
    if (!WildMatch(p, std::u16string_view(folded_).substr(std::size_t(s.start), std::size_t(s.length)))) continue;
    ++hits;
    // The hit at which the callback answers True is already counted; without a callback the loop
    // counts all matches.
    if (on_hit_ && on_hit_(s.start, s.length)) break;
  }
  return hits;
}

}  // namespace vx

/*
 * Keeps word lists in memory for each tool, one per list slot, and answers whether a word is in
 * them. Loading decodes a file or text to UTF-16, parses it line by line into a fresh TWordList
 * and puts that in the slot only when the whole text was good. Look-ups turn the word into the
 * same kind of key that parsing stored, then try the key set and after it the wildcards.
 * Traversals hand the stored words to a visitor or copy them for fetching by index. Failed loads
 * leave their message in g_last_error.
 */
#include "platform/vx_lemmatiser.h"

#include <unicode/ucasemap.h>
#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/vx_strings.h"

namespace vx {

namespace {

// Together with std::equal_to<> this lets the sets and maps be searched with a view, without
// building a string for each look-up. It works because a string and a view of the same text have
// equal hashes.
struct ViewHash {
  using is_transparent = void;
  std::size_t operator()(std::u16string_view s) const noexcept { return std::hash<std::u16string_view>{}(s); }
};
using TKeySet = std::unordered_set<std::u16string, ViewHash, std::equal_to<>>;

// One loaded list. Never changed once published: a reload or clear replaces the whole object,
// so a traversal that holds it is not disturbed by what its visitor does.
struct TWordList {
  bool case_sensitive = false;
  std::uint32_t lcid = 0;
  // Spelled as in the file, for showing and traversing; the folded spellings used for matching are
  // in keys and patterns.
  std::vector<std::u16string> words;               // entries in file order (lemma list: head words)
  // Runs parallel to words: forms[i] belongs to words[i], so both must grow together.
  std::vector<std::vector<std::u16string>> forms;  // lemma list: the forms of each head word
  // Gives the index into words and forms, so that a head word repeated on a later line adds to its
  // first entry.
  std::unordered_map<std::u16string, std::size_t, ViewHash, std::equal_to<>> head_of_key;  // lemma list
  TKeySet keys;                          // every plain word (and form) as looked up
  std::vector<std::u16string> patterns;  // wildcard entries as looked up
  // The number of forms over all head words, which the lemma traversal reports as its total.
  int pairs = 0;
};
using TListPtr = std::shared_ptr<const TWordList>;

std::array<std::array<TListPtr, kLemmatiserListCount>, kToolCount> g_lists;
// One flag for each tool, shared by all its lists. It is looked at only between steps of a load,
// after a callback has run.
std::array<bool, kToolCount> g_cancel{};
std::string g_last_error;
// One copy for all tools and lists: each TraversedOne replaces what GetAString can return.
std::vector<std::u16string> g_traversed;
TLemmatiserAnsiDecoder g_decoder;

// Word lists are read whole; the ICU calls take 32-bit lengths.
constexpr std::size_t kLargestListFile = std::size_t(256) << 20;

bool valid_slot(TToolNumber tool, int n) { return tool < kToolCount && n >= 0 && n < kLemmatiserListCount; }

// The pointer is borrowed from the slot and is good only until that list is cleared or reloaded.
// Code that calls out to a visitor holds a TListPtr instead.
const TWordList* list_of(TToolNumber tool, int n) { return valid_slot(tool, n) ? g_lists[tool][n].get() : nullptr; }

std::u16string decode_1252(std::string_view s) {
  std::u16string out;
  UErrorCode err = U_ZERO_ERROR;
  UConverter* c = ucnv_open("windows-1252", &err);
  if (U_SUCCESS(err) && c) {
    // This code page gives one UTF-16 unit for a byte, so the room is ample and the conversion is
    // not cut short.
    out.resize(s.size() * 2 + 1);
    int32_t n =
        ucnv_toUChars(c, reinterpret_cast<UChar*>(out.data()), int32_t(out.size()), s.data(), int32_t(s.size()), &err);
    ucnv_close(c);
    if (U_SUCCESS(err) || err == U_STRING_NOT_TERMINATED_WARNING) {
      out.resize(std::size_t(n));
      return out;
    }
  } else if (c) {
    ucnv_close(c);
  }
  out.clear();
  // Without a usable converter each byte becomes the character of the same number, so the text is
  // still usable for ASCII.
  for (unsigned char ch : s) out.push_back(char16_t(ch));
  return out;
}

// Serves both list files and looked-up words. The decoder should therefore be the same at both
// times, or words beyond ASCII get keys that do not meet.
std::u16string decode_ansi(std::string_view s, std::uint32_t lcid) {
  return g_decoder ? g_decoder(s, lcid) : decode_1252(s);
}

// Folds into out (reusing its storage).
void fold_into(std::u16string_view w, std::u16string& out) {
  bool ascii = true;
  for (char16_t c : w)
    if (c >= 0x80) {
      ascii = false;
      break;
    }
  // Most words end here, without a call into ICU. Adding 32 turns "A" (65) into "a" (97).
  if (ascii) {
    out.assign(w.begin(), w.end());
    for (char16_t& c : out)
      if (c >= u'A' && c <= u'Z') c = char16_t(c + 32);
    return;
  }
  // Full case folding can lengthen a word: one unit may become up to three, as "ß" becomes "ss".
  out.resize(w.size() * 3 + 4);
  UErrorCode err = U_ZERO_ERROR;
  int32_t n = u_strFoldCase(reinterpret_cast<UChar*>(out.data()), int32_t(out.size()),
                            reinterpret_cast<const UChar*>(w.data()), int32_t(w.size()), U_FOLD_CASE_DEFAULT, &err);
  if (U_FAILURE(err) && err != U_STRING_NOT_TERMINATED_WARNING) {
    // A word that cannot be folded is kept as it stands, so it matches only the same spelling.
    out.assign(w.begin(), w.end());
    return;
  }
  out.resize(std::size_t(n));
}

// Stored words and looked-up words must both pass through this rule with the list's own case
// setting; otherwise they would not meet in the key set.
std::u16string key_of(std::u16string_view w, bool case_sensitive) {
  if (case_sensitive) return std::u16string(w);
  std::u16string k;
  fold_into(w, k);
  return k;
}

bool is_pattern(std::u16string_view w) { return w.find_first_of(u"*?") != std::u16string_view::npos; }

bool found_in(const TWordList& l, std::u16string_view word) {
  std::u16string_view key = word;
  // Kept for each thread to save an allocation per look-up. The key may be a view into it, so it
  // must not be refolded before the search is over.
  thread_local std::u16string folded;
  if (!l.case_sensitive) {
    fold_into(word, folded);
    key = folded;
  }
  // The set answers at once whatever the list's size; the patterns are tried one by one, so a miss
  // costs more the more wildcards there are.
  if (l.keys.find(key) != l.keys.end()) return true;
  for (const auto& p : l.patterns)
    if (LemmatiserWildcardMatch(p, key)) return true;
  return false;
}

// Includes the carriage return, which strips the rest of a CR LF line end, and the byte-order
// mark, in case one is left in the text.
bool is_blank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == 0xFEFF || c == 0x00A0 || c == 0x3000; }

std::u16string_view trim(std::u16string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

// The file's text as UTF-16: a UTF-16LE byte-order mark, else UTF-8 (an optional mark
// skipped), else (not valid UTF-8) ANSI in the loading's locale.
std::u16string decode_text(std::string_view text, std::uint32_t lcid) {
  if (text.size() >= 2 && std::uint8_t(text[0]) == 0xFF && std::uint8_t(text[1]) == 0xFE) {
    std::u16string out;
    out.reserve(text.size() / 2);
    // Reads the low byte first and starts after the mark; an odd last byte is dropped.
    for (std::size_t i = 2; i + 1 < text.size(); i += 2)
      out.push_back(char16_t(std::uint8_t(text[i]) | (std::uint16_t(std::uint8_t(text[i + 1])) << 8)));
    return out;
  }
  if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  // UTF-8 never needs more UTF-16 units than it has bytes, so one unit for each byte plus the
  // terminator is enough.
  std::u16string out(text.size() + 1, u'\0');
  int32_t n = 0;
  UErrorCode err = U_ZERO_ERROR;
  u_strFromUTF8(reinterpret_cast<UChar*>(out.data()), int32_t(out.size()), &n, text.data(), int32_t(text.size()), &err);
  if (U_SUCCESS(err) || err == U_STRING_NOT_TERMINATED_WARNING) {
    out.resize(std::size_t(n));
    return out;
  }
  return decode_ansi(text, lcid);
}

// The names stand in the order of the list numbers. The number is not checked here, so callers
// test the slot first.
std::string list_name(int n) {
  static const char* const names[] = {"lemma list", "match list", "stop list", "relation-match list"};
  return names[n];
}

bool fail(std::string message) {
  g_last_error = std::move(message);
  return false;
}

// Records the message and gives the 0 that the loading functions return for failure.
std::int32_t not_loaded(std::string message) {
  fail(std::move(message));
  return 0;
}

// Parses the text into a new list; false (with g_last_error) on a bad line or cancel.
bool parse_list(TToolNumber tool, const std::u16string& text, const std::string& name, int n,
                const TLemmatiserCountEvent& on_count, const TLemmatiserProgressEvent& on_progress, TWordList& l) {
  std::vector<std::u16string_view> lines;
  for (std::size_t start = 0; start <= text.size();) {
    std::size_t end = text.find(u'\n', start);
    // The last line may lack a line feed; it then ends with the text, and the next start lies past
    // the end and stops the loop.
    if (end == std::u16string::npos) end = text.size();
    lines.push_back(std::u16string_view(text).substr(start, end - start));
    start = end + 1;
  }
  // "a\nb\n" splits into "a", "b" and an empty piece; dropping that piece gives a count of 2
  // lines.
  if (!text.empty() && text.back() == u'\n') lines.pop_back();
  const int n_lines = int(std::min<std::size_t>(lines.size(), 2147483647));
  // Cleared before the first callback, so a cancel asked for before the load began has no effect,
  // while one made inside on_count does.
  g_cancel[tool] = false;
  if (on_count) on_count(n_lines, Utf8ToUtf16(name).substr(0, 100));
  if (g_cancel[tool]) return fail("Loading " + name + " was cancelled");

  for (int i = 0; i < n_lines; ++i) {
    if (i > 0 && i % 256 == 0 && on_progress) {
      on_progress(i);
      if (g_cancel[tool]) return fail("Loading " + name + " was cancelled");
    }
    std::u16string_view line = trim(lines[std::size_t(i)]);
    // Blank lines and comments are skipped but still counted, so line numbers in messages agree
    // with the file.
    if (line.empty() || line.substr(0, 2) == u"//") continue;
    if (n != kLemmaList) {
      std::u16string key = key_of(line, l.case_sensitive);
      // A stop list takes "*" and "?" literally. In the other plain lists they make the entry a
      // pattern, kept out of the key set.
      if (n != kStopList && is_pattern(line)) {
        if (std::find(l.patterns.begin(), l.patterns.end(), key) != l.patterns.end()) continue;
        l.patterns.push_back(std::move(key));
      } else if (!l.keys.insert(std::move(key)).second) {
        continue;
      }
      l.words.emplace_back(line);
      continue;
    }
    std::size_t arrow = line.find(u"->");
    if (arrow == std::u16string_view::npos)
      return fail(
          Format("%s, line %d: a lemma line is a head word, \"->\" and its forms separated by commas", {name, i + 1}));
    std::u16string_view head = trim(line.substr(0, arrow));
    if (head.empty()) return fail(Format("%s, line %d: the head word is missing before \"->\"", {name, i + 1}));
    std::u16string head_key = key_of(head, l.case_sensitive);
    // The index is the place the new head word is about to take, so words and forms must be
    // extended right after, and only when the key was new.
    auto [it, added] = l.head_of_key.emplace(head_key, l.words.size());
    if (added) {
      l.words.emplace_back(head);
      l.forms.emplace_back();
      l.keys.insert(head_key);
    }
    std::vector<std::u16string>& forms = l.forms[it->second];
    std::u16string_view rest = line.substr(arrow + 2);
    // With case ignored, "be -> is, Was, is, be" keeps "is" and "Was" and adds 2 pairs; a later
    // "BE -> been" adds a third form to the same head word. A head word with no forms at all is
    // kept too.
    while (true) {
      std::size_t comma = rest.find(u',');
      std::u16string_view form = trim(rest.substr(0, comma));
      if (!form.empty()) {
        std::u16string form_key = key_of(form, l.case_sensitive);
        // A form equal to its own head word is no pair, and the head word is already among the
        // keys.
        bool duplicate = form_key == head_key;
        for (const auto& f : forms)
          if (duplicate || key_of(f, l.case_sensitive) == form_key) {
            duplicate = true;
            break;
          }
        if (!duplicate) {
          forms.emplace_back(form);
          l.keys.insert(std::move(form_key));
          ++l.pairs;
        }
      }
      if (comma == std::u16string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  }
  if (on_progress) on_progress(n_lines);
  // A cancel made in the last progress call still counts, since nothing has been published yet.
  if (g_cancel[tool]) return fail("Loading " + name + " was cancelled");
  if (l.words.empty()) return fail(Format("%s holds no words for the %s", {name, list_name(n)}));
  return true;
}

template <typename Visit>
void traverse_words(TToolNumber tool, int n, const Visit& visit) {
  if (!valid_slot(tool, n) || !visit) return;
  TListPtr l = g_lists[tool][n];  // held: the visitor may clear or reload the list
  if (!l) return;
  const int total = int(l->words.size());
  const int cs = l->case_sensitive ? 1 : 0;
  // Positions start at 1, and the total is that of the held list even if the visitor loads
  // another.
  for (int i = 0; i < total; ++i) visit(l->words[std::size_t(i)].c_str(), cs, true, false, i + 1, total);
}

}  // namespace

std::u16string LemmatiserFold(std::u16string_view word) { return key_of(word, false); }

bool LemmatiserWildcardMatch(std::u16string_view p, std::u16string_view w) { return WildcardMatch(p, w); }

std::int32_t LoadedOneFromText(TToolNumber tool, std::string_view text, const std::string& name, int n,
                               const TLemmatiserCountEvent& on_count, const TLemmatiserProgressEvent& on_progress,
                               std::uint32_t lcid, bool case_sensitive) {
  if (!valid_slot(tool, n)) return not_loaded(Format("There is no word list %d of tool %d", {n, int(tool)}));
  // Checked before decoding, so that the buffers, up to three units for each character, keep
  // lengths that fit in 32 bits.
  if (text.size() > kLargestListFile)
    return not_loaded(Format("%s is too large for a word list (more than %d MB)", {name, int(kLargestListFile >> 20)}));
  auto l = std::make_shared<TWordList>();
  l->case_sensitive = case_sensitive;
  l->lcid = lcid;
  const bool ok = parse_list(tool, decode_text(text, lcid), name, n, on_count, on_progress, *l);
  // Cleared on success and failure alike, so a used request is not left standing.
  g_cancel[tool] = false;
  if (!ok) return 0;
  // The old list is let go only here; a load that fails or is cancelled leaves it in use.
  g_lists[tool][n] = std::move(l);
  g_last_error.clear();
  return 1;
}

std::int32_t LoadedOne(TToolNumber tool, const std::string& filename, int n, const TLemmatiserCountEvent& on_count,
                       const TLemmatiserProgressEvent& on_progress, std::uint32_t lcid, bool case_sensitive,
                       std::int32_t /*flags*/) {
  // Tested before the other messages are built, because list_name uses n as an index.
  if (!valid_slot(tool, n)) return not_loaded(Format("There is no word list %d of tool %d", {n, int(tool)}));
  if (filename.empty()) return not_loaded("No file is named for the " + list_name(n));
  std::error_code ec;
  if (!std::filesystem::is_regular_file(filename, ec))
    return not_loaded(Format("Cannot read the %s: %s is not an existing file", {list_name(n), filename}));
  if (std::filesystem::file_size(filename, ec) > kLargestListFile)
    return not_loaded(
        Format("%s is too large for a word list (more than %d MB)", {filename, int(kLargestListFile >> 20)}));
  std::ifstream in(filename, std::ios::binary);
  if (!in) return not_loaded(Format("Cannot open %s: %s", {filename, std::strerror(errno)}));
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return not_loaded(Format("Cannot read %s", {filename}));
  return LoadedOneFromText(tool, text, filename, n, on_count, on_progress, lcid, case_sensitive);
}

void CancelOne(TToolNumber tool, std::uint8_t /*options*/) {
  // Only raises the flag; the load itself notices it after its next callback and returns 0.
  if (tool < kToolCount) g_cancel[tool] = true;
}

void ClearOne(TToolNumber tool, int n) {
  if (valid_slot(tool, n)) g_lists[tool][n].reset();
}

void ClearAllLemmatiserLists() {
  for (auto& tool : g_lists)
    for (auto& l : tool) l.reset();
  // The copy for GetAString is dropped here as well, whereas ClearOne leaves it in place.
  g_traversed.clear();
}

std::string LemmatiserLastError() { return g_last_error; }

void SetLemmatiserAnsiDecoder(TLemmatiserAnsiDecoder decoder) { g_decoder = std::move(decoder); }

int FoundInTheList(TToolNumber tool, const void* word, bool unicode, int n) {
  const TWordList* l = list_of(tool, n);
  if (!l || !word) return 0;
  if (unicode) {
    const auto* w = static_cast<const char16_t*>(word);
    return found_in(*l, std::u16string_view(w, std::char_traits<char16_t>::length(w))) ? 1 : 0;
  }
  const auto* a = static_cast<const char*>(word);
  const std::size_t len = std::strlen(a);
  thread_local std::u16string wide;
  bool ascii = true;
  for (std::size_t i = 0; i < len; ++i)
    if (static_cast<unsigned char>(a[i]) >= 0x80) {
      ascii = false;
      break;
    }
  // ASCII bytes are widened directly, which spares a converter call for common words.
  if (ascii) wide.assign(a, a + len);
  else wide = decode_ansi(std::string_view(a, len), l->lcid);
  return found_in(*l, wide) ? 1 : 0;
}

int FoundInTheList(TToolNumber tool, std::u16string_view word, int n) {
  const TWordList* l = list_of(tool, n);
  return l && found_in(*l, word) ? 1 : 0;
}

int ListEntries(TToolNumber tool, int n) {
  const TWordList* l = list_of(tool, n);
  return l ? int(l->words.size()) : 0;
}

bool ListIsCaseSensitive(TToolNumber tool, int n) {
  const TWordList* l = list_of(tool, n);
  return l && l->case_sensitive;
}

int LemmaPairEntriesAltogether(TToolNumber tool) { return ListEntries(tool, kLemmaList); }

std::u16string LemmaHeadWords(TToolNumber tool, int i) {
  const TWordList* l = list_of(tool, kLemmaList);
  if (!l || i < 0 || std::size_t(i) >= l->words.size()) return {};
  return l->words[std::size_t(i)];
}

std::u16string LemmaVariantsOf(TToolNumber tool, const std::u16string& head, const std::u16string& sep) {
  const TWordList* l = list_of(tool, kLemmaList);
  if (!l) return {};
  // The head word is looked up by its key, so "BE" finds "be" unless the list is case-sensitive.
  auto it = l->head_of_key.find(key_of(head, l->case_sensitive));
  if (it == l->head_of_key.end()) return {};
  std::u16string out;
  for (const auto& f : l->forms[it->second]) {
    if (!out.empty()) out += sep;
    out += f;
  }
  return out;
}

int TraversedOne(TToolNumber tool, int max_entries, int n) {
  g_traversed.clear();
  const TWordList* l = list_of(tool, n);
  if (!l) return 0;
  // A negative limit copies nothing. The return value is still the full count: with 5000 entries
  // and a limit of 100, 100 are copied and 5000 is returned.
  const std::size_t take = std::min<std::size_t>(l->words.size(), std::size_t(std::max(max_entries, 0)));
  g_traversed.assign(l->words.begin(), l->words.begin() + std::ptrdiff_t(take));
  return int(l->words.size());
}

std::u16string GetAString(int i, bool /*wide*/, std::uint32_t /*lcid*/) {
  if (i < 0 || std::size_t(i) >= g_traversed.size()) return {};
  return g_traversed[std::size_t(i)];
}

void TraverseLemmasDoing(TToolNumber tool, const TLemmatiserPairVisit& visit) {
  if (!valid_slot(tool, kLemmaList) || !visit) return;
  // Held for the whole loop, so the strings handed to the visitor stay valid even if it clears the
  // list.
  TListPtr l = g_lists[tool][kLemmaList];
  if (!l) return;
  const int cs = l->case_sensitive ? 1 : 0;
  int current = 0;
  for (std::size_t h = 0; h < l->words.size(); ++h)
    for (const auto& f : l->forms[h]) visit(f.c_str(), l->words[h].c_str(), cs, true, false, ++current, l->pairs);
}

void TraverseMatchesDoing(TToolNumber tool, const TLemmatiserWordVisit& visit) {
  traverse_words(tool, kMatchList, visit);
}
void TraverseStopsDoing(TToolNumber tool, const TLemmatiserWordVisit& visit) { traverse_words(tool, kStopList, visit); }
void TraverseRelationMatchesDoing(TToolNumber tool, const TLemmatiserWordVisit& visit) {
  traverse_words(tool, kRelationMatchList, visit);
}

}  // namespace vx

// The suite's lemmatiser: for each tool, four word lists held in memory:
//   0 the lemma list (head words, each with its forms),
//   1 the match list, 2 the stop list, 3 the relation-match list (plain words; match and
//   relation-match words may hold * and ? wildcards).
// Lists are loaded from plain-text files (formats in docs/formats.md, "Word lists"), looked
// up by word (ANSI or UTF-16), traversed in file order, and cleared.
//
// Words are compared case-insensitively (full Unicode case folding) unless the list was
// loaded case-sensitively. Everything here runs on the GUI thread: loading calls the given
// callbacks, which may yield and ask to cancel (CancelOne).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/vx_defs.h"

namespace vx {

inline constexpr int kLemmaList = 0;
inline constexpr int kMatchList = 1;
inline constexpr int kStopList = 2;
inline constexpr int kRelationMatchList = 3;
inline constexpr int kLemmatiserListCount = 4;

// Told once per load, before any entry is read: the number of lines in the file and the
// file's name (at most 100 characters).
using TLemmatiserCountEvent = std::function<void(int n_lines, const std::u16string& name)>;
// Told every few hundred lines with the number of lines read so far, and once at the end.
using TLemmatiserProgressEvent = std::function<void(int lines_done)>;

// A (form, head word) pair of a lemma list: the form as a word of the given kind (always
// UTF-16 here: wide True), the head word in UTF-16; case_sensitivity 0 ignores case;
// current counts from 1 to total.
using TLemmatiserPairVisit = std::function<void(const void* variant, const char16_t* head_word, int case_sensitivity,
                                                bool wide, bool palavra, int current, int total)>;
using TLemmatiserWordVisit =
    std::function<void(const void* word, int case_sensitivity, bool wide, bool palavra, int current, int total)>;

// Loads list n (0..3) of the tool from the file. case_sensitive is the list's loading option;
// lcid is the locale of the loading (kept with the list, handed to the ANSI decoder); flags is
// reserved (0). Answers 1 when the list was loaded and 0 when not: then the previous list is
// kept and LemmatiserLastError() says why (missing or unreadable file, a bad line, a file
// without words, cancelled).
std::int32_t LoadedOne(TToolNumber tool, const std::string& filename, int n, const TLemmatiserCountEvent& on_count,
                       const TLemmatiserProgressEvent& on_progress, std::uint32_t lcid, bool case_sensitive,
                       std::int32_t flags);
// The same from text already in memory (UTF-8, or UTF-16LE with its byte-order mark); name is
// used in messages only.
std::int32_t LoadedOneFromText(TToolNumber tool, std::string_view text, const std::string& name, int n,
                               const TLemmatiserCountEvent& on_count, const TLemmatiserProgressEvent& on_progress,
                               std::uint32_t lcid, bool case_sensitive);
// Asks the load running for the tool to stop at its next progress report; options is
// reserved. No effect when nothing is loading.
void CancelOne(TToolNumber tool, std::uint8_t options);
// Empties list n of the tool.
void ClearOne(TToolNumber tool, int n);
// Why the last load failed ("" after a successful one).
std::string LemmatiserLastError();

// Non-zero when the zero-terminated word (UTF-16 when unicode, else ANSI) is in list n of the
// tool: a head word or a form for the lemma list; a word, or a word matching a wildcard
// pattern, for the others.
int FoundInTheList(TToolNumber tool, const void* word, bool unicode, int n);
int FoundInTheList(TToolNumber tool, std::u16string_view word, int n);
// Entries of list n: head words for the lemma list, words and patterns for the others.
int ListEntries(TToolNumber tool, int n);
bool ListIsCaseSensitive(TToolNumber tool, int n);

// The lemma list: number of entries (head words), head word i in file order ("" when out of
// range), the forms of a head word joined by sep ("" when it is not a head word).
int LemmaPairEntriesAltogether(TToolNumber tool);
std::u16string LemmaHeadWords(TToolNumber tool, int i);
std::u16string LemmaVariantsOf(TToolNumber tool, const std::u16string& head, const std::u16string& sep);

// Takes up to max_entries entries of list n (lemma list: its head words) into the buffer that
// GetAString reads; answers the number of entries of the whole list.
int TraversedOne(TToolNumber tool, int max_entries, int n);
// Entry i of the list last traversed ("" out of range); wide and lcid are reserved.
std::u16string GetAString(int i, bool wide, std::uint32_t lcid);

// Visits in file order every (form, head word) pair of the lemma list, every word of the match
// list, of the stop list, of the relation-match list.
void TraverseLemmasDoing(TToolNumber tool, const TLemmatiserPairVisit& visit);
void TraverseMatchesDoing(TToolNumber tool, const TLemmatiserWordVisit& visit);
void TraverseStopsDoing(TToolNumber tool, const TLemmatiserWordVisit& visit);
void TraverseRelationMatchesDoing(TToolNumber tool, const TLemmatiserWordVisit& visit);

// Turns an ANSI word into UTF-16 (for ANSI look-ups and for list files that are not UTF-8);
// lcid is the locale the list was loaded with. The default decodes Windows-1252.
using TLemmatiserAnsiDecoder = std::function<std::u16string(std::string_view ansi, std::uint32_t lcid)>;
void SetLemmatiserAnsiDecoder(TLemmatiserAnsiDecoder decoder);

// The folded form under which a case-insensitive list keeps a word.
std::u16string LemmatiserFold(std::u16string_view word);
// Does the (already folded) word match the pattern (* any run, ? any one code unit)?
bool LemmatiserWildcardMatch(std::u16string_view pattern, std::u16string_view word);

// Empties every list of every tool (tests, program end).
void ClearAllLemmatiserLists();

}  // namespace vx

/*
 * Keeps the entries of a word list together with their frequency order, and moves both to and from
 * a stream. Each entry owns three words: the main one, a prefix and a suffix. The list holds
 * fFreqNums, entry indices from the highest total frequency down, through which a grid shown by
 * frequency turns rows into entries. Changing a word or affix zeroes the count of alphabetically
 * sorted entries. Saving writes the order ahead of the base class's part; reading takes them in
 * the same sequence and then rebuilds an order that does not fit the entries.
 */
#include "framework/vocabroll_base.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "framework/framework_settings.h"
#include "framework/progress_link.h"
#include "framework/stats_unit.h"
#include "framework/work_derived.h"
#include "platform/tarnbuf.h"
#include "platform/vx_stream.h"
#include "platform/vx_strings.h"

namespace vx {

int my_default_sort = 0;

const std::array<const char*, kVocabrollSortKinds> kVocabrollSortNames = {
    "_VXAlphabetical", "_VXCaseSensitive",   "_VXReverseAlphabetical", "_VXWordLength", "_VXPrefix",
    "_VXSuffix",       "_VXConsistency",     "_VXDispersion",          "_VXSet",        "_VXLemmas",
    "_VXComputed",     "_VXRelativeEntropy", "_VXNInCluster"};

const std::array<const char*, 16> kKeyWordsSortNames = {"_VXAlphabetical",
                                                        "_VXCaseSensitive",
                                                        "_VXReverseAlphabetical",
                                                        "_VXWordLength",
                                                        "_VXFrequencyInCurrentText",
                                                        "_VXFrequencyInReferenceCorpus",
                                                        "_VXLogLikelihood",
                                                        "_VXBIC_Score",
                                                        "_VXLogRatio",
                                                        "_VXPositiveKeyness",
                                                        "_VXPrefix",
                                                        "_VXSuffix",
                                                        "_VXTexts",
                                                        "_VXCategory",
                                                        "_VXLemmas",
                                                        "_VXRelativeEntropy"};

std::unique_ptr<TVXBaseListObject> MakeBlankVocabrollEntry(TVXBaseDataClass* list, TVXBaseHolder* holder) {
  return std::make_unique<TVocabrollEntry>(list, holder);
}

namespace {

// Without a holder the word is made as UTF-16, which is also how Text reads a word when there is
// no holder; the two must agree.
PWord make_word(const TVXBaseHolder* h, std::u16string_view text) { return h ? h->MakeWord(text) : MakeWordW(text); }

// The pointer is cleared after disposal, so a second call on the same word does nothing.
void free_word(PWord& w) {
  if (w) DisposeWord(w);
  w = nullptr;
}

// A whole decimal integer (blanks around it allowed) that fits 32 bits.
bool parse_int32(const std::u16string& text, std::int32_t& out) {
  const std::string s = TrimBlanks(Utf16ToUtf8(text));
  if (s.empty()) return false;
  const char* b = s.data();
  const char* e = s.data() + s.size();
  // from_chars does not accept a leading plus, so it is stepped over: " +12 " gives 12. The final
  // check on r.ptr refuses text such as "12a", and a number too big for 32 bits also returns
  // false.
  if (*b == '+') ++b;
  auto r = std::from_chars(b, e, out);
  return r.ec == std::errc() && r.ptr == e;
}

}  // namespace

// ---- entries ------------------------------------------------------------------------------------

TVocabrollEntry::TVocabrollEntry(TVXBaseDataClass* list, TVXBaseHolder* holder) : TVXBaseListObject(list, holder) {
  // The three words start as real empty words, not null pointers, so later code can replace or
  // write them without a special case.
  data.word = make_word(holder, u"");
  data.prefix = make_word(holder, u"");
  data.suffix = make_word(holder, u"");
}

// Copies the word pointers of d, not their text, and the destructor disposes of them. The caller
// therefore hands the words over and must not free them or give the same record to a second entry.
// Null words are filled in with empty ones.
TVocabrollEntry::TVocabrollEntry(TVXVocabroll* AParent, const TVocabroll_entry_rec& d)
    : TVXBaseListObject(AParent, AParent->Holder()), data(d) {
  for (PWord* w : {&data.word, &data.prefix, &data.suffix})
    if (!*w) *w = make_word(Holder(), u"");
}

TVocabrollEntry::~TVocabrollEntry() {
  free_word(data.prefix);
  free_word(data.suffix);
  free_word(data.word);
}

// The words become empty words, never null.
void TVocabrollEntry::ZeroTheDataRec() {
  for (PWord* w : {&data.word, &data.prefix, &data.suffix}) ReplaceWord(*w, u"");
  data.texts = 0;
  data.freq = 0;
  data.dispersion = 0;
}

// Takes the present words as zero-terminated text in the given codepage, so it may run only once
// on an entry: a second run would read UTF-16 as single bytes.
void TVocabrollEntry::ConvertEntryToUnicode(std::uint16_t codepage) {
  for (PWord* w : {&data.word, &data.prefix, &data.suffix}) {
    // The new word is made from the old one, which therefore has to live until the conversion is
    // done.
    PWord wide = MakeWordW(AnsiToUtf16(*w ? static_cast<const char*>(*w) : "", codepage));
    free_word(*w);
    *w = wide;
  }
}

// The cast is unchecked: a parent, when there is one, must be a TVXVocabroll.
TVXVocabroll* TVocabrollEntry::List() const { return static_cast<TVXVocabroll*>(Parent()); }

std::u16string TVocabrollEntry::Text(PConstWord w) const {
  return Holder() ? Holder()->WordText(w) : (w ? std::u16string(static_cast<const char16_t*>(w)) : u"");
}

// The new word is made before the old one is freed, so if making it throws, the entry keeps its
// old word.
void TVocabrollEntry::ReplaceWord(PWord& w, const std::u16string& text) {
  PWord fresh = make_word(Holder(), text);
  free_word(w);
  w = fresh;
}

// NumericalData works by index, so the entry first looks for itself in the list. Each call can
// walk the whole list, which makes calling this for every entry quadratic.
float TVocabrollEntry::GetAValueAsSingle(int column) const {
  const TVXVocabroll* l = List();
  if (!l) return kNothingToShow;
  for (int i = 0; i < l->Count(); ++i)
    if (l->At(i) == this) return l->NumericalData(column, i).value;
  return kNothingToShow;
}

std::u16string TVocabrollEntry::MainWordOnly() const { return Text(data.word); }
std::u16string TVocabrollEntry::MainWordPrefix() const { return Text(data.prefix); }
std::u16string TVocabrollEntry::MainWordSuffix() const { return Text(data.suffix); }

// Counts UTF-16 units over all three parts: "un" + "happy" + "" gives 7.
int TVocabrollEntry::MainWordLength() const {
  return int(Text(data.prefix).size() + Text(data.word).size() + Text(data.suffix).size());
}

std::u16string TVocabrollEntry::GetAWordAsString(int column) const {
  switch (column) {
    case vc_word: return Text(data.word);
    case vc_freq: return Utf8ToUtf16(std::to_string(data.freq));
    case vc_texts: return Utf8ToUtf16(std::to_string(data.texts));
    case vc_set: return Category();
    default: return {};
  }
}

// Outside the frequency grid the row is ignored and this entry answers for itself. In that grid
// the row picks the entry, which may be another one: with fFreqNums {4, 0, 2} and the order
// followed, row 1 leads to entry 0. Rows outside the order give nullptr, which callers must
// handle.
TVocabrollEntry* TVocabrollEntry::EntryForRow(int row) const {
  TVXVocabroll* l = List();
  if (!l || l->GridKind() != kGridVocabrollByFreq) return const_cast<TVocabrollEntry*>(this);
  if (row < 0 || std::size_t(row) >= l->fFreqNums.size()) return nullptr;
  return l->Entry(l->fFollowFreqOrder ? l->fFreqNums[std::size_t(row)] : row);
}

std::u16string TVocabrollEntry::GetAWordAsString(int row, int column) const {
  const TVocabrollEntry* e = EntryForRow(row);
  return e ? e->GetAWordAsString(column) : std::u16string();
}

// Affixes are joined on only in the word column; other columns give the same text as
// GetAWordAsString.
std::u16string TVocabrollEntry::GetAWordPlusAffixesAsString(int row, int column) const {
  if (column != vc_word) return GetAWordAsString(row, column);
  const TVocabrollEntry* e = EntryForRow(row);
  return e ? e->Text(e->data.prefix) + e->Text(e->data.word) + e->Text(e->data.suffix) : std::u16string();
}

void TVocabrollEntry::SetAWordAsString(int row, int column, const std::u16string& text) {
  if (TVXVocabroll* l = List()) {
    // The list is marked as edited before the row is resolved, so the mark is set even when the
    // row leads to no entry.
    l->fStateWord |= kStateEdited;
    // New word text may belong elsewhere in the alphabet, so no entry counts as sorted any longer.
    if (column == vc_word) l->fAlphaSortedCount = 0;
  }
  TVocabrollEntry* e = EntryForRow(row);
  if (!e) return;
  switch (column) {
    case vc_word: e->ReplaceWord(e->data.word, text); break;
    case vc_freq: parse_int32(text, e->data.freq); break;
    case vc_texts: parse_int32(text, e->data.texts); break;
    case vc_set: e->SetCategoryString(text); break;
    default: break;
  }
}

std::u16string TVocabrollEntry::GetAPrefixAsString(int column) const {
  return column == vc_word ? Text(data.prefix) : std::u16string();
}

std::u16string TVocabrollEntry::GetASuffixAsString(int column) const {
  return column == vc_word ? Text(data.suffix) : std::u16string();
}

// The column is ignored, since only the main word has affixes.
void TVocabrollEntry::SetAPrefixAsString(int row, int, const std::u16string& text) {
  if (TVocabrollEntry* e = EntryForRow(row)) e->ReplaceWord(e->data.prefix, text);
  if (TVXVocabroll* l = List()) l->fAlphaSortedCount = 0;
}

void TVocabrollEntry::SetASuffixAsString(int row, int, const std::u16string& text) {
  if (TVocabrollEntry* e = EntryForRow(row)) e->ReplaceWord(e->data.suffix, text);
  if (TVXVocabroll* l = List()) l->fAlphaSortedCount = 0;
}

// Reads the fixed numbers and then the words, in the layout of the list's version. A short number
// block returns false, while a stream that ends inside a word raises an exception.
bool TVocabrollEntry::ReadFromStream(TStream& s) {
  ZeroTheDataRec();
  TVXVocabroll* l = List();
  // An entry without a list is read in the current layout.
  const std::int32_t version = l ? l->fVersion : kVocabrollListVersion;
  // Before version 22 the block held texts and freq only. The buffer starts zeroed, so dispersion
  // comes out as 0 for those.
  const std::size_t fixed = version >= 22 ? 12 : 8;
  std::uint8_t b[12]{};
  if (s.Read(b, fixed) != fixed) return false;  // a short entry fails the read
  std::memcpy(&data.texts, b, 4);
  std::memcpy(&data.freq, b + 4, 4);
  std::memcpy(&data.dispersion, b + 8, 4);
  if (l) {
    // The list clears this flag before reading, so for list kind 0 it ends up set only if some
    // entry brought a dispersion other than 0.
    if (data.dispersion != 0) l->fStored.Set(kStoredDispersion, l->ListKind() == 0);
    // Widens the list's frequency range as entries arrive; nothing is reset here.
    l->fLowestFreq = std::min(l->fLowestFreq, data.freq);
    l->fHighestFreq = std::max(l->fHighestFreq, data.freq);
  }
  auto read_word = [&](PWord& w) {
    // The old word is freed only after the read, so an exception leaves w pointing at a valid
    // word.
    PWord r = Holder()->ReadWord(s);  // raises EStreamError when the stream is short
    free_word(w);
    w = r ? r : make_word(Holder(), u"");
  };
  read_word(data.word);
  // Versions before 11 stored no affixes; the empty ones from ZeroTheDataRec remain.
  if (version >= 11) {
    read_word(data.prefix);
    read_word(data.suffix);
  }
  return true;
}

// Writes the newest layout whatever version the list was read from: 12 bytes in the order texts,
// freq, dispersion, then three words. ReadFromStream depends on that order, and the list raises
// fVersion before its entries are saved.
bool TVocabrollEntry::SaveToStream(TStream& s) {
  std::uint8_t b[12];
  std::memcpy(b, &data.texts, 4);
  std::memcpy(b + 4, &data.freq, 4);
  std::memcpy(b + 8, &data.dispersion, 4);
  if (s.Write(b, 12) != 12) return false;
  for (PConstWord w : {data.word, data.prefix, data.suffix}) Holder()->WriteWord(s, w);
  return true;
}

// ---- the list -----------------------------------------------------------------------------------

TVXVocabroll::TVXVocabroll(TVendraxilholder* APatrao, TEntriesClass TheEntriesClass, std::uint32_t signature,
                           TVendraxilList ListType)
    : TVXBaseLemmaMatchCapableList(APatrao, TheEntriesClass, signature, ListType, kGridVocabroll), fDocument(APatrao) {
  fStored.Set(kStoredDispersion, ListType == 0);
  subtract_stoplist_wordlengths = GetStopListSubtracts();
  ResetGridHeadings();
  SetSortSettingsToDefault(true);
}

TVXVocabroll::~TVXVocabroll() = default;

std::u16string TVXVocabroll::PointerToString(PConstWord w) const { return Holder()->WordText(w); }

// The caller owns the new word and has to dispose of it, as ScanForWordsAndAffixes does.
PWord TVXVocabroll::NewWord(const std::u16string& text) const { return Holder()->MakeWord(text); }

// ARow is changed to the entry index when the row is translated through the frequency order. The
// record returned holds the entry's own word pointers: they must not be freed and are good only
// while the entry keeps those words. A row without an entry gives a default record.
TVocabroll_entry_rec TVXVocabroll::VocabrollData(bool ByFrequency, int& ARow) const {
  if (ByFrequency && fFollowFreqOrder && ARow >= 0 && std::size_t(ARow) < fFreqNums.size())
    ARow = fFreqNums[std::size_t(ARow)];
  const TVocabrollEntry* e = Entry(ARow);
  return e ? e->data : TVocabroll_entry_rec{};
}

bool TVXVocabroll::DataHasAssociatedIndexData() const { return fDocument && fDocument->WordIndex; }

bool TVXVocabroll::BasedOnOneTextFile() const {
  return fDocument && fDocument->StatsList && fDocument->StatsList->Count() == 1;
}

void TVXVocabroll::AdjustStopListWordLengths(const TVXBaseListObject& e) {
  if (!subtract_stoplist_wordlengths) return;
  // Counts running words, not entries: a word of 5 letters with frequency 12 adds 12 to counter 5.
  // The cast requires e to be a TVocabrollEntry.
  const auto& v = static_cast<const TVocabrollEntry&>(e);
  // Lengths above the last counter count there.
  stoplist_wordlengths[std::size_t(std::clamp(v.MainWordLength(), 0, 50))] += v.data.freq;
}

// Brings the order back to the length of the list. Only the last slot receives its own index, so
// this has to follow each single addition: when a third entry arrives, slot 2 gets 2. Slots added
// several at a time would hold 0 in between and fail FreqOrderIsPermutation.
void TVXVocabroll::AdjustEntryCount() {
  if (std::size_t(Count()) < fFreqNums.size()) fAlphaSortedCount = 0;  // entries went
  fAlphaSortedCount = std::min(fAlphaSortedCount, Count());
  fFreqNums.resize(std::size_t(Count()));
  if (Count() > 0) fFreqNums.back() = Count() - 1;
}

// A row outside the order, or any row of another grid, comes back unchanged.
int TVXVocabroll::ConvertedForFrequency(int row, grid_alternatives aGridKind) const {
  if (aGridKind == kGridVocabrollByFreq && fFollowFreqOrder && row >= 0 && std::size_t(row) < fFreqNums.size())
    return fFreqNums[std::size_t(row)];
  return row;
}

void TVXVocabroll::DoAnyFreqSorting() {
  TVXBaseLemmaMatchCapableList::DoAnyFreqSorting();
  const int count = Count();
  if (count == 0) return;
  // The busy state set here is taken back at the end; an empty list has already returned.
  SetListBusy(3);
  const bool big = count > 2048;
  std::vector<std::pair<std::int64_t, std::int32_t>> pairs;  // (total frequency, index)
  pairs.reserve(std::size_t(count));
  if (big && !FwProgressHidden()) {
    ReportPercent(0);
    ReportMessage(ResStr("_VXFrequencyInput"));
  }
  for (int i = 0; i < count; ++i) {
    MyYieldProcess();
    if (i % 4096 == 0 && !FwProgressHidden()) ReportPercent(int(std::int64_t(i) * 100 / count));
    const TVXBaseListObject* e = At(i);
    // An entry ranks by its own frequency plus that of the entries joined to it. A missing entry
    // counts 0 but keeps its index, so the order still covers the whole list.
    pairs.emplace_back(e ? e->MainWordFrequency() + e->TotalJoinedFreq() : 0, i);
  }
  if (big) ReportMessage(ResStr("_VXFrequencySort"));
  // Ascending on frequency then index, reversed: highest first, the later index first.
  std::sort(pairs.begin(), pairs.end());
  // Frequencies 5, 9, 5 become (9,1), (5,2), (5,0) after the reversal, so fFreqNums is {1, 2, 0}.
  // Pairing with the index leaves no ties, which makes the result the same on every run.
  std::reverse(pairs.begin(), pairs.end());
  if (big && !FwProgressHidden()) ReportMessage(ResStr("_VXFrequencyOutput"));
  fFreqNums.assign(std::size_t(count), 0);
  for (int k = 0; k < count; ++k) {
    MyYieldProcess();
    // This pass counts down: of 8192 entries, k = 0 reports 100 and k = 4096 reports 50.
    if (k % 4096 == 0 && !FwProgressHidden()) ReportPercent(int(std::int64_t(count - k) * 100 / count));
    fFreqNums[std::size_t(k)] = pairs[std::size_t(k)].second;
  }
  SetListBusy(0);
}

// The length equals the count, each index is in range and none repeats, so every entry must appear
// exactly once. WriteFreqOrder uses the indices unchecked on the strength of this.
bool TVXVocabroll::FreqOrderIsPermutation() const {
  if (fFreqNums.size() != std::size_t(Count())) return false;
  std::vector<bool> seen(fFreqNums.size(), false);
  for (std::int32_t k : fFreqNums) {
    if (k < 0 || std::size_t(k) >= seen.size() || seen[std::size_t(k)]) return false;
    seen[std::size_t(k)] = true;
  }
  return true;
}

// ---- the list's part of the stream ----------------------------------------------------------

void TVXVocabroll::LeaveOutClustersNotForSaving() {
  // The first flag leaves out clusters without an asterisk, the second those with one; with
  // neither set, no entry is touched.
  const TWordClusterSettingsRec cs = GetVocabrollIndexSettings().cluster;
  const bool without_star = cs.flags26[0] != 0, with_star = cs.flags26[1] != 0;
  if (!without_star && !with_star) return;
  for (int i = Count() - 1; i >= 0; --i) {
    MyYieldProcess();
    TVocabrollEntry* e = Entry(i);
    if (!e) continue;
    const std::u16string w = e->GetAWordPlusAffixesAsString(i, vc_word);
    // Text without a blank is no cluster and is not marked here.
    if (w.find(u' ') == std::u16string::npos) continue;
    const bool star = w.find(u'*') != std::u16string::npos;
    if ((!star && without_star) || (star && with_star)) {
      // Counted only when the mark is new, so saving the list again does not count an entry twice.
      if (!e->not_for_saving) ++fStored.left_out;
      e->not_for_saving = true;
    }
  }
}

void TVXVocabroll::WriteFreqOrder(TStream& s, bool& ok) {
  // The order names the entries as they are written: those left out are left out of it too,
  // and the others numbered as they will be read back.
  if (!FreqOrderIsPermutation()) DoAnyFreqSorting();
  // Maps each entry to its index in the saved stream, or -1 when left out. With entry 1 of four
  // left out it is {0, -1, 1, 2}, and fFreqNums {2, 1, 0, 3} is written as {1, 0, 2}.
  std::vector<std::int32_t> saved_index(std::size_t(Count()), -1);
  std::int32_t n = 0;
  for (int i = 0; i < Count(); ++i)
    if (!GetNotForSaving(i)) saved_index[std::size_t(i)] = n++;
  std::vector<std::int32_t> order;
  order.reserve(std::size_t(n));
  for (std::int32_t k : fFreqNums)
    if (saved_index[std::size_t(k)] >= 0) order.push_back(saved_index[std::size_t(k)]);
  // The count goes first because ReadFromStream needs it to size the order.
  if (s.Write(&n, 4) != 4) ok = false;
  if (n > 0 && s.Write(order.data(), order.size() * 4) != order.size() * 4) ok = false;
}

bool TVXVocabroll::SaveToStream(TStream& s) {
  bool ok = true;
  try {
    // Has to come before WriteFreqOrder, which numbers the entries according to these marks.
    LeaveOutClustersNotForSaving();
    const std::uint8_t reserved = 0;
    if (s.Write(&reserved, 1) != 1) ok = false;
    // Raised but never lowered, and done before the base class saves.
    fVersion = std::max(fVersion, kVocabrollListVersion);
    WriteFreqOrder(s, ok);
  } catch (const std::exception& e) {
    fLastStreamError = e.what();
    return false;
  }
  // Still called after a short write above, but not after an exception; ok carries the earlier
  // failure into the result.
  const bool base = TVXBaseLemmaMatchCapableList::SaveToStream(s);
  return ok && base;
}

// Finds out from the entries themselves what the list contains. Flags are only ever switched on,
// and the walk stops early once words and affixes have both been seen.
void TVXVocabroll::ScanForWordsAndAffixes() {
  PWord empty = NewWord(u"");
  for (int i = 0; i < Count(); ++i) {
    const TVocabrollEntry* e = Entry(i);
    if (!e) continue;
    if (!fStored.Has(kStoredClusters) && WordsInCluster(e->MainWordOnly()) > 1) fStored.Set(kStoredClusters, true);
    // The comparison uses an empty word from the same holder, so both sides have the same form;
    // any difference means there is text.
    if (Holder()->CompareWords(TLCID(0), e->data.word, empty) != 0) fStored.Set(kStoredHasWords, true);
    if (fStored.Has(kStoredHasWords) && fStored.Has(kStoredAffixes)) break;
    if (!e->MainWordPrefix().empty() || !e->MainWordSuffix().empty()) {
      fStored.Set(kStoredAffixes, true);
      break;
    }
  }
  DisposeWord(empty);
}

bool TVXVocabroll::ReadFromStream(TStream& s) {
  // Cleared so that the entries' own reading can show whether any dispersion was stored.
  fStored.Set(kStoredDispersion, false);
  fLastStreamError.clear();
  std::int32_t n = 0;
  try {
    std::uint8_t reserved = 0;
    if (s.Read(&reserved, 1) != 1 || s.Read(&n, 4) != 4)
      throw EStreamError("Stream read error: " + StreamLabel(s) + ": the word list is cut short");
    // Checked against what the stream holds before anything is allocated.
    if (n < 0 || std::int64_t(n) * 4 > s.Size() - s.Position())
      throw EStreamError("Stream read error: " + StreamLabel(s) + ": the word list's frequency order of " +
                         std::to_string(n) + " entries does not fit the stream");
    // Held unchecked for now, because the order precedes the entries in the stream and can be
    // verified only when their number is known.
    fFreqNums.assign(std::size_t(n), 0);
    if (n > 0) s.ReadBuffer(fFreqNums.data(), std::size_t(n) * 4);
  } catch (const std::exception& e) {
    fLastStreamError = e.what();
    // A half-read order is dropped, and the base part is not attempted since the stream position
    // can no longer be relied on.
    fFreqNums.clear();
    fStateWord = 0;
    return false;
  }
  const bool result = TVXBaseLemmaMatchCapableList::ReadFromStream(s);
  if (result) {
    // An order that does not name every entry once is made afresh (after the alphabetical
    // re-sort that a count differing from the entries asks for).
    if (n != Count()) DoAlphabeticalAscendingSort();
    if (!FreqOrderIsPermutation()) DoAnyFreqSorting();
    // No dispersion turned up, so the list is marked as lacking fields.
    if (!fStored.Has(kStoredDispersion)) fStored.Set(kStoredFieldsMissing, true);
    // An older version, or a list with neither flag set, has its contents worked out from the
    // entries.
    if (fVersion < kVocabrollListVersion || (!fStored.Has(kStoredAffixes) && !fStored.Has(kStoredHasWords)))
      ScanForWordsAndAffixes();
    // Affixes in the list switch their display on for the document; a list without them does not
    // switch it off.
    if (fStored.Has(kStoredAffixes) && fDocument && !fDocument->ShowAffixes) fDocument->ShowAffixes = true;
  }
  // A list just read counts as unedited, whether or not the base part succeeded.
  fStateWord = 0;
  return result;
}

// Counts the starts of runs of non-blanks, so leading, trailing and doubled blanks add nothing: "
// in the  end" gives 3 and an empty string 0. Only the space character separates words; a TAB does
// not.
int TVXVocabroll::WordsInCluster(const std::u16string& w) {
  int n = 0;
  bool in_word = false;
  for (char16_t c : w) {
    const bool blank = c == u' ';
    if (!blank && !in_word) ++n;
    in_word = !blank;
  }
  return n;
}

}  // namespace vx

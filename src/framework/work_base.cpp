/*
 * Stores, sorts, searches and prunes a list of owned entries and turns its rows into grid cells.
 * Reading and writing walk the same layout, so the order of steps in one must mirror the other.
 * The 104-byte sort block is both part of the stream and the live sort state, which the sorting
 * code reads back through memcpy. Lemma, match and stop passes first sort the list, then index its
 * words by row, so rows must hold still until the pass has finished looking words up. Removal
 * usually has two stages: entries are marked deleted or leave an empty place, and the list is
 * compacted afterwards.
 */
#include "framework/work_base.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <unordered_map>
#include <unordered_set>

#include "framework/framework_settings.h"
#include "framework/progress_link.h"
#include "framework/work_derived.h"
#include "platform/tarnbuf.h"
#include "platform/vx_stream.h"
#include "platform/vx_strings.h"

namespace vx {

const char* ModifySourceTextsName(TModifySourceTexts how) {
  // The order follows the enum's values, and the mask with 3 keeps a value outside the enum within
  // the four names.
  static const char* const kNames[] = {"", "SET", "SEARCHWORD", "UNDO"};
  return kNames[static_cast<int>(how) & 3];
}

std::string StreamLabel(const TStream& s) {
  std::string n = s.Name();
  return n.empty() ? std::string("stream") : n;
}

int progress_show_in_Shell_threshold(TVendraxilList kind) {
  // Statistics lists are small; word-sized lists move to the controller's window sooner.
  return kind == kListStats ? 20000 : 50000;
}

TVXBaseLemmaMatchCapableList::TVXBaseLemmaMatchCapableList(TVXBaseHolder* APatrao, TEntriesClass TheEntriesClass,
                                                           std::uint32_t ASignature, TVendraxilList AlistType,
                                                           grid_alternatives AbaseGridKind)
    : TVXBaseDataClass(APatrao, TheEntriesClass, AbaseGridKind, AlistType, ASignature) {
  SetListKind(AlistType);
}

// The qualified call names the base class's Clear directly and does not go through virtual
// dispatch.
TVXBaseLemmaMatchCapableList::~TVXBaseLemmaMatchCapableList() { TVXBaseDataClass::Clear(); }

bool TVXBaseLemmaMatchCapableList::ReportPercent(int percent) {
  FwThisPercent(percent);
  return true;
}

void TVXBaseLemmaMatchCapableList::ReportMessage(const std::string& text) { FwProgressShortMessage(text); }

// Writes the base part, the sort block, two flag bytes and then the entries. A failed write clears
// result, which ends the entry loop, and an exception becomes the error text and a false return.
bool TVXBaseLemmaMatchCapableList::SaveToStream(TStream& s) {
  fLastStreamError.clear();
  bool result = TVXBaseDataClass::SaveToStream(s);
  try {
    // The flag is set in the live block before it is written, so a list read back from this stream
    // skips the re-sort at the end of ReadFromStream.
    fSortBlock[kSortSortedFlag] = 1;
    std::int32_t levels;
    std::memcpy(&levels, fSortBlock.data() + kSortLevels, 4);
    // At least one level is stored, because the reader takes 0 levels as a sign to fall back to
    // the default sort settings.
    if (levels < 1) levels = 1;
    std::memcpy(fSortBlock.data() + kSortLevels, &levels, 4);
    if (s.Write(fSortBlock.data(), kSortBlockSize) != kSortBlockSize) result = false;
    std::uint8_t two[2] = {std::uint8_t(Holder() && Holder()->Unicode() ? 1 : 0), 0};
    if (s.Write(two, 2) != 2) result = false;

    const int count = Count();
    std::int32_t written = 0;
    for (int i = 0; i < count && result; ++i) {
      MyYieldProcess();
      current_entry_saving = i;
      // Entries skipped here are not counted in written, which is what the stored count is checked
      // against below.
      if (GetNotForSaving(i)) continue;
      if (i % 1024 == 0) ReportPercent(int(std::int64_t(i) * 100 / count));
      MyYieldProcess();
      TVXBaseListObject* e = At(i);
      if (!e->SaveToStream(s)) result = false;
      ++written;
      // Each flag byte tells the reader whether a block follows. Both are written for every saved
      // entry, even when they are 0, or the reader would lose its place in the stream.
      std::uint8_t has_private = e->PrivateObjExists() ? 1 : 0;
      if (s.Write(&has_private, 1) != 1) result = false;
      if (has_private && !e->SavePrivateToStream(s)) result = false;
      std::uint8_t has_joined = e->GetHasJoined() ? 1 : 0;
      if (s.Write(&has_joined, 1) != 1) result = false;
      if (has_joined) {
        const auto& joined = e->Private()->joined;
        std::int32_t n = std::int32_t(joined.size());
        if (s.Write(&n, 4) != 4) result = false;
        // A joined entry is stored with its own data only: no flag bytes and no private data of
        // its own follow it, and the reader expects none.
        for (const auto& j : joined)
          if (!j->SaveToStream(s)) result = false;
      }
    }
    // The base part went out before the entries were counted. With 10 entries announced, 1 left
    // out and 8 written, 9 differs from 8, so the header is stored again as 8 with none left out.
    if (fStored.entry_count - fStored.left_out != written) {
      // The count as stored must be the count that follows, so the reader finds every entry
      // and reads nothing beyond them.
      fStored.entry_count = written;
      fStored.left_out = 0;
      if (!ResaveEntries(s)) result = false;
    }
  } catch (const std::exception& e) {
    fLastStreamError = e.what();
    result = false;
  }
  ReportPercent(0);
  // The state word is cleared only after a complete save; a failed one leaves it as it was.
  if (result) fStateWord = 0;
  return result;
}

// Reads what SaveToStream wrote, in the same order. On failure it returns false but keeps the
// entries added so far, and the state word is cleared whether or not the read succeeded.
bool TVXBaseLemmaMatchCapableList::ReadFromStream(TStream& s) {
  bool result = false;
  fLastStreamError.clear();
  try {
    result = TVXBaseDataClass::ReadFromStream(s);
    if (!result)
      fLastStreamError = "Stream read error: " + StreamLabel(s) + ": the list's header is cut short or damaged";
    if (result) {
      if (s.Read(fSortBlock.data(), kSortBlockSize) != kSortBlockSize) {
        result = false;
        fLastStreamError = "Stream read error: " + StreamLabel(s) + ": the list's sort block is cut short";
      }
      std::int32_t levels;
      std::memcpy(&levels, fSortBlock.data() + kSortLevels, 4);
      // Zero levels means the block carries no usable sort, so the defaults replace it before
      // anything sorts by it.
      if (result && levels == 0) SetSortSettingsToDefault(false);
    }
    std::uint8_t two[2] = {0, 0};
    if (result && s.Read(two, 2) != 2) result = false;
    if (result) {
      // The holder's flag has to be set before the first entry is created, since entries are made
      // with that holder and read their data after this point.
      if (Holder()) Holder()->SetUnicode(two[0] != 0);
      const std::int32_t stored = fStored.entry_count;
      // The display moves only when progress is visible, is still at the tool and a callback can
      // give the position. The threshold is compared with the stored count, left-out entries
      // included.
      if (!FwProgressHidden() && FwProgressAtTool() && fOnGetCentreOfMainForm &&
          stored >= progress_show_in_Shell_threshold(ListKind()))
        FwMoveProgressToController(fOnGetCentreOfMainForm());
      // Only this many entries follow in the stream; reading entry_count of them would run past
      // the end when some were left out.
      const std::int32_t n = fStored.entry_count - fStored.left_out;
      fReadingEntries = true;
      for (std::int32_t i = 0; i < n && result; ++i) {
        // At stop level 2 or above the read is abandoned at once. This early return has to reset
        // the reading flag and state word itself, because it bypasses the lines at the end.
        if (global_panic_state >= 2) {
          fReadingEntries = false;
          fStateWord = 0;
          return false;
        }
        // The test on stored keeps short lists from reporting and also rules out a division by
        // zero.
        if (i % 1024 == 0 && stored > 1023 && !FwProgressHidden()) ReportPercent(int(std::int64_t(i) * 100 / stored));
        MyYieldProcess();
        current_entry_loading = i;
        std::unique_ptr<TVXBaseListObject> e = EntriesClass()(this, Holder());
        bool ok = e->ReadFromStream(s);
        std::uint8_t flag = 0;
        if (ok && s.Read(&flag, 1) != 1) ok = false;
        if (ok && flag) {
          // The private record must exist before its data can be read into it.
          e->EnsurePrivate();
          ok = e->ReadPrivateFromStream(s);
        }
        if (ok && s.Read(&flag, 1) != 1) ok = false;
        if (ok && flag) {
          e->EnsurePrivate();
          std::int32_t nj = 0;
          // A negative count is refused. A count that is too large does no harm to memory, as
          // nothing is reserved from it and the loop ends at the first joined entry that fails to
          // read.
          if (s.Read(&nj, 4) != 4 || nj < 0) ok = false;
          for (std::int32_t j = 0; ok && j < nj; ++j) {
            std::unique_ptr<TVXBaseListObject> je = EntriesClass()(this, Holder());
            ok = je->ReadFromStream(s);
            e->AddPrivateJoinInstance(std::move(je));
          }
        }
        // The entry is added before ok is tested, so the entry at which reading stopped also ends
        // up in the list.
        Add(std::move(e));
        if (!ok) {
          result = false;
          fLastStreamError = "Stream read error: " + StreamLabel(s) + ": entry " + std::to_string(i + 1) + " of " +
                             std::to_string(n) + " is cut short or damaged";
        }
      }
      fReadingEntries = false;
      // The sort runs only for a complete read with no stop requested and a block not marked as
      // sorted. Lists of kind 2 and statistics lists keep their stored order.
      if (result && global_panic_state == 0 && fSortBlock[kSortSortedFlag] == 0 && ListKind() != 2 &&
          ListKind() != kListStats)
        DoAlphabeticalAscendingSort();
    }
  } catch (const std::exception& e) {
    fLastStreamError = e.what();
    result = false;
  }
  fReadingEntries = false;
  fStateWord = 0;
  return result;
}

std::vector<std::string> TVXBaseLemmaMatchCapableList::DetailsOfCurrentSettings() {
  return {Format(ResStr("_VXCurrentXSettings"), {list_type_as_string(ListKind())})};
}

int TVXBaseLemmaMatchCapableList::FilesStillExisting(bool) { return 0; }

int TVXBaseLemmaMatchCapableList::ModifySourceTexts(TModifySourceTexts, char16_t, const std::u16string&, bool) {
  return -1;
}

bool TVXBaseLemmaMatchCapableList::DonePreMergeChecks(TVXBaseLemmaMatchCapableList& another) {
  return another.ListKind() == ListKind();
}

bool TVXBaseLemmaMatchCapableList::MergeWith(TVXBaseLemmaMatchCapableList& another) {
  bool result = DonePreMergeChecks(another);
  for (int i = 0; i < another.Count(); ++i) {
    MyYieldProcess();
    // Extract hands over ownership and leaves an empty place, so the index stays valid while the
    // loop runs; places that were already empty are skipped.
    std::unique_ptr<TVXBaseListObject> e = another.Extract(i);
    if (!e) continue;
    // The entry must point to its new list before it is added, or it would go on referring to the
    // one it came from.
    e->SetParentAs(this);
    Add(std::move(e));
  }
  another.Clear();
  return result;
}

namespace {

// Does the upper-cased text hold the upper-cased search word? A leading "*" lets the match
// start anywhere, a trailing one lets it end anywhere, a leading "#" (after the "*") asks for
// a number there; otherwise the whole text must match.
bool word_matches(const std::u16string& text, std::u16string_view word) {
  bool any_start = !word.empty() && word.front() == u'*';
  if (any_start) word.remove_prefix(1);
  bool any_end = !word.empty() && word.back() == u'*';
  if (any_end) word.remove_suffix(1);
  bool number = !word.empty() && word.front() == u'#';
  if (number) word.remove_prefix(1);
  return DoAComparePosOfWord(text, word, !any_start, !any_end, number);
}

bool is_digit(char16_t c) { return c >= u'0' && c <= u'9'; }

// The ends of the numbers that begin at `from`: after each digit of the run of digits (with
// single "." or "," between digits) that starts there.
std::vector<std::size_t> number_ends(std::u16string_view text, std::size_t from) {
  // For "12.5KG" from 0 the result is 1, 2 and 4: the point is passed over because digits stand on
  // both sides, and "K" ends the run. Every digit's end is kept, not just the last, so that "#5"
  // can match "125" with 12 as the number and 5 as the pattern.
  std::vector<std::size_t> ends;
  std::size_t j = from;
  while (j < text.size()) {
    if (is_digit(text[j])) {
      ends.push_back(++j);
    } else if ((text[j] == u'.' || text[j] == u',') && j > from && is_digit(text[j - 1]) && j + 1 < text.size() &&
               is_digit(text[j + 1])) {
      ++j;
    } else {
      break;
    }
  }
  return ends;
}

}  // namespace

bool DoAComparePosOfWord(std::u16string_view text, std::u16string_view pattern, bool at_start, bool at_end,
                         bool number) {
  // With a free start the position after the last character is tried too, which lets an empty
  // pattern match at the end and makes an empty text searchable.
  const std::size_t last_start = at_start ? 0 : text.size();
  for (std::size_t s = 0; s <= last_start; ++s) {
    std::vector<std::size_t> ends = number ? number_ends(text, s) : std::vector<std::size_t>{s};
    for (std::size_t e : ends) {
      // No end lies beyond the text, so the unsigned subtraction cannot wrap. Without a number the
      // only candidate is the start position itself.
      if (text.size() - e < pattern.size() || text.substr(e, pattern.size()) != pattern) continue;
      if (!at_end || e + pattern.size() == text.size()) return true;
    }
  }
  return false;
}

TNumberDisplayKind SharePerMillionOrPercent() { return GetDisplayWordsPerMillion() ? nd_per_million : nd_percent; }

float AsPercentOrPPMOfTotal(double value, double total, TNumberDisplayKind kind) {
  // Guards the division: an empty or negative total gives the no-value mark, which FillNumberCell
  // turns into a cell that shows nothing.
  if (total <= 0) return kNothingToShow;
  // The sum is done in double and narrowed last. A value of 5 in a total of 2000 gives 0.25 as a
  // percentage and 2500 per million.
  return float(value * (kind == nd_per_million ? 1e6 : 100.0) / total);
}

int HeadingKindOfDisplay(TNumberDisplayKind kind) {
  switch (kind) {
    case nd_percent: return 1;
    case nd_per_million: return 3;
    default: return 0;
  }
}

int OfficialStandardNOfHeaders(TVendraxilList kind) {
  // The word list: row number, word, frequency, its share, texts, their share, dispersion,
  // lemmas, set.
  return kind == kListNone ? 9 : 0;
}

TLemmatiserLink& Lemmatiser() {
  static TLemmatiserLink link;
  return link;
}

namespace {

// A null word gives an empty string. Narrow text is converted by the holder's code page, or by
// 1252 when there is no holder.
std::u16string visited_text(const void* w, bool wide, const TVXBaseHolder* h) {
  if (!w) return {};
  if (wide) return std::u16string(static_cast<const char16_t*>(w));
  return AnsiToUtf16(static_cast<const char*>(w), h ? h->CodePage() : 1252);
}

// The list's words looked up in constant time while a word list is applied (the entries do
// not move meanwhile).
class TWordFinder {
 public:
  // Every place in the list must hold an entry, since each one is dereferenced. The locale is kept
  // so that Find folds case the same way as the stored keys.
  TWordFinder(const TVXBaseDataClass& l, TLCID lcid) : lcid_(lcid) {
    for (int i = 0; i < l.Count(); ++i) {
      std::u16string w = l.At(i)->GetAWordAsString(l.MainWordColumn());
      // emplace does not replace an existing key, so among equal words the first row wins, as in
      // Find_WordStr's scan. The upper-cased key has to be made first, because the next line moves
      // the word away.
      upper_.emplace(UpperCaseW(w, lcid), i);
      exact_.emplace(std::move(w), i);
    }
  }
  int Find(const std::u16string& w, int case_sensitivity) const {
    if (case_sensitivity == 0) {
      auto it = upper_.find(UpperCaseW(w, lcid_));
      return it == upper_.end() ? -1 : it->second;
    }
    auto it = exact_.find(w);
    return it == exact_.end() ? -1 : it->second;
  }

 private:
  TLCID lcid_;
  std::unordered_map<std::u16string, int> exact_, upper_;
};

}  // namespace

int TVXBaseLemmaMatchCapableList::Find_WordStr(const std::u16string& word, int case_sensitivity) {
  const TLCID lcid = Holder() ? Holder()->LCID() : kLCID_EnglishUS;
  const int col = MainWordColumn();
  // One look-up: a plain scan.
  const std::u16string key = case_sensitivity == 0 ? UpperCaseW(word, lcid) : word;
  // Returns the first row with an equal word. Any case_sensitivity other than 0 compares exactly.
  for (int i = 0; i < Count(); ++i) {
    std::u16string w = At(i)->GetAWordAsString(col);
    if ((case_sensitivity == 0 ? UpperCaseW(w, lcid) : w) == key) return i;
  }
  return -1;
}

std::u16string TVXBaseLemmaMatchCapableList::PosWordText(int i) const {
  return At(i) ? At(i)->GetAWordAsString(MainWordColumn()) : std::u16string();
}

int TVXBaseLemmaMatchCapableList::Find_PosWord(const std::u16string& pattern, int case_sensitivity, bool at_start,
                                               bool at_end, bool is_number, int from_row) {
  const TLCID lcid = Holder() ? Holder()->LCID() : kLCID_EnglishUS;
  const std::u16string p = case_sensitivity == 0 ? UpperCaseW(pattern, lcid) : pattern;
  // A negative from_row starts at the top, and one past the end finds nothing. To continue after a
  // hit, a caller has to pass the hit's row plus 1.
  for (int i = std::max(from_row, 0); i < Count(); ++i) {
    std::u16string t = PosWordText(i);
    if (case_sensitivity == 0) t = UpperCaseW(t, lcid);
    if (DoAComparePosOfWord(t, p, at_start, at_end, is_number)) return i;
  }
  return -1;
}

// Empty places are dropped along with the deleted entries. Row numbers taken earlier are no longer
// valid afterwards, and the count of sorted leading rows is reset so that searches do not rely on
// it.
void TVXBaseLemmaMatchCapableList::Zap() {
  std::vector<std::unique_ptr<TVXBaseListObject>> kept;
  kept.reserve(fEntries.size());
  for (auto& e : fEntries)
    if (e && !e->deleted) kept.push_back(std::move(e));
  fEntries.swap(kept);
  fAlphaSortedCount = 0;
  AdjustEntryCount();
}

bool TVXBaseLemmaMatchCapableList::Join(int head, int joined) {
  if (head == joined || !At(head) || !At(joined)) return false;
  std::unique_ptr<TVXBaseListObject> j = Extract(joined);
  TPrivateListData& hp = At(head)->EnsurePrivate();
  // Entries already joined under the moved one go to the new head directly, so this join stays one
  // level deep. The stream format depends on that, as it stores no joined entries of a joined
  // entry.
  if (TPrivateListData* jp = j->Private())
    for (auto& jj : jp->joined)
      if (jj) hp.joined.push_back(std::move(jj));
  if (j->Private()) j->Private()->joined.clear();
  j->SetParentAs(this);
  hp.joined.push_back(std::move(j));
  ++fJoinsMade;
  return true;
}

int TVXBaseLemmaMatchCapableList::GetJoinCount(int row) const {
  const TVXBaseListObject* e = At(row);
  return e && e->Private() ? int(e->Private()->joined.size()) : 0;
}

std::int64_t TVXBaseLemmaMatchCapableList::GetTotalJoinedFreq(int row) const {
  return At(row) ? At(row)->TotalJoinedFreq() : 0;
}

// ---- sorting ------------------------------------------------------------------------------------

std::uint16_t TVXBaseLemmaMatchCapableList::SortOfLevel(int level) const {
  if (level < 0 || level > 2) return 0;
  std::uint16_t v;
  // The block is a byte array, so its numbers are copied in and out with memcpy, not read through
  // a cast pointer.
  std::memcpy(&v, fSortBlock.data() + 4 * level, 2);
  return v;
}

int TVXBaseLemmaMatchCapableList::SortLevelsInUse() const {
  std::int32_t levels;
  std::memcpy(&levels, fSortBlock.data() + kSortLevels, 4);
  // The stored number may come from a stream, so it is held to 1..3, the range of levels that have
  // a comparison slot.
  return std::clamp(levels, 1, 3);
}

void TVXBaseLemmaMatchCapableList::Set1Sort(int level, std::uint16_t value) {
  if (level < 0 || level > 2) return;
  std::memcpy(fSortBlock.data() + 4 * level, &value, 2);
  std::int32_t levels;
  std::memcpy(&levels, fSortBlock.data() + kSortLevels, 4);
  // The number of levels only grows here: setting level 2 when one level is in use makes it 3,
  // while setting level 0 afterwards leaves it at 3.
  if (levels < level + 1) {
    levels = level + 1;
    std::memcpy(fSortBlock.data() + kSortLevels, &levels, 4);
  }
}

void TVXBaseLemmaMatchCapableList::SetMainSortAscending(bool ascending) {
  std::uint16_t v = SortOfLevel(0);
  // Only bit 15 changes, so the sort kind survives: kind 3 is 0x0003 ascending and 0x8003
  // descending.
  v = ascending ? std::uint16_t(v & 0x7FFF) : std::uint16_t(v | 0x8000);
  std::memcpy(fSortBlock.data(), &v, 2);
}

// Limits outside the list are pulled in, and a range of fewer than two rows is left alone.
void TVXBaseLemmaMatchCapableList::SortRows(int start, int finish, const std::function<int(int, int)>& cmp) {
  start = std::max(start, 0);
  finish = std::min(finish, Count() - 1);
  if (finish <= start) return;
  std::vector<int> rows;
  rows.reserve(std::size_t(finish - start + 1));
  for (int i = start; i <= finish; ++i) rows.push_back(i);
  // Row numbers are sorted, not the entries, so each row still holds its entry while cmp looks it
  // up.
  std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) { return cmp(a, b) < 0; });
  std::vector<std::unique_ptr<TVXBaseListObject>> moved;
  moved.reserve(rows.size());
  // All entries are lifted out before any is put back, as writing straight into place would
  // overwrite entries not yet moved. With start 5 and sorted rows 7, 5, 6, the entry of row 7
  // lands in row 5.
  for (int r : rows) moved.push_back(std::move(fEntries[std::size_t(r)]));
  for (std::size_t k = 0; k < moved.size(); ++k) fEntries[std::size_t(start) + k] = std::move(moved[k]);
}

// The first level that tells the rows apart decides. A level without a comparison counts as a tie,
// and so does a pair with an empty place. The reference values live in the list's own fields, so
// comparisons cannot be nested or run in parallel on one list.
int TVXBaseLemmaMatchCapableList::CompareByLevels(int a, int b) {
  const int levels = SortLevelsInUse();
  for (int level = 0; level < levels; ++level) {
    if (!fLevelCompare[std::size_t(level)] || !At(a) || !At(b)) continue;
    fBaseRow = b;
    SetBase(At(b), level);
    fCompareRow = a;
    int c = fLevelCompare[std::size_t(level)](*At(a), a);
    // Turning the sign per level lets one level run descending while the others ascend; ties keep
    // their original order in both directions because the sort is stable.
    if (SortOfLevel(level) & 0x8000) c = -c;
    if (c != 0) return c;
  }
  return 0;
}

void TVXBaseLemmaMatchCapableList::DoASort(int ATrueCol, int start, int finish) {
  ReportPercent(0);
  if (ATrueCol >= 0) {
    // A header click changes the kind but keeps the present direction, so bit 15 is saved and
    // merged with the new kind.
    const std::uint16_t direction = SortOfLevel(0) & 0x8000;
    Set1Sort(0, std::uint16_t(HeaderColumnToSortNeeded(0, ATrueCol) | direction));
  }
  SortRows(start, finish, [this](int a, int b) { return CompareByLevels(a, b); });
  fSortBlock[kSortSortedFlag] = 1;
  const bool alphabetical = SortKindOfLevel(0) == 0 && MainSortAscending() && fAlphabeticalFirstLevel;
  // Only an ascending alphabetical sort that covered every row allows later searches to bisect;
  // sorting part of the list sets the count back to 0.
  fAlphaSortedCount = alphabetical && start <= 0 && finish >= Count() - 1 ? Count() : 0;
  DoAnyFreqSorting();
}

// ---- grid ---------------------------------------------------------------------------------------

TGridHead TVXBaseLemmaMatchCapableList::GridHeading(int column) const {
  if (column >= 0 && column < int(fGridHeadings.size())) return fGridHeadings[std::size_t(column)];
  return TGridHead{};
}

bool TVXBaseLemmaMatchCapableList::IsASetColumnColumn(int column) const {
  return column == PredefinedSetColumnNumber() || GridHeading(column).set_column;
}

float TVXBaseLemmaMatchCapableList::GetParsedValue(int extra_column, int row) const {
  return fOnParsedValue ? fOnParsedValue(extra_column, row) : kNothingToShow;
}

TDrawgridDataRec TVXBaseLemmaMatchCapableList::DrawgridDataRec(int ACurrentCol, int& ARow, grid_alternatives) {
  TDrawgridDataRec cell;
  const TGridHead h = GridHeading(ACurrentCol);
  cell.true_column = ACurrentCol;
  cell.column_title = h.title;
  cell.shown = h.shown;
  cell.numeric = IsNumericHeading(h);
  cell.coloured_percentages = h.percentage;
  cell.number.decimals = h.decimals;
  cell.to_fill = At(ARow) != nullptr;
  if (cell.to_fill) {
    cell.lemma = GetJoinCount(ARow) > 0;
    cell.no_entropy = At(ARow)->MainWordFrequency() + GetTotalJoinedFreq(ARow) <= 0;
  }
  return cell;
}

void TVXBaseLemmaMatchCapableList::FillNumberCell(TDrawgridDataRec& cell, const TNumericalDataRec& n) {
  cell.numerical = n;
  cell.pending = pf_number;
  cell.number.display_kind = n.display_kind;
  cell.number.value = n.value;
  // NaN never equals anything, so it needs its own test. Marking the cell here also keeps such
  // values away from the lround call below.
  if (n.value == kNothingToShow || std::isnan(n.value)) cell.not_applicable = true;
  // Decimals given by the heading win; 2 is used only for a figure that is not whole and whose
  // heading gives 0.
  if (n.display_kind != nd_whole && cell.number.decimals == 0) cell.number.decimals = 2;
  if (cell.coloured_percentages && !cell.not_applicable && GetShouldColourPercentages())
    cell.colour = GetAPercentageColour(int(std::lround(n.value)));
}

std::vector<TGrid_data_rec> TVXBaseLemmaMatchCapableList::EntryDetailsAsGridDataRecs(int row) {
  std::vector<TGrid_data_rec> cells;
  // The upper limit is inclusive because row 0 is the heading row: with three grid rows, 0 to 3
  // are valid.
  if (row < 0 || row > TotalRowCount()) return cells;
  const int n = HeadingCount();
  cells.reserve(std::size_t(n));
  for (int c = 0; c < n; ++c) {
    if (row == 0) {
      const TGridHead h = GridHeading(c);
      TGrid_data_rec& cell = cells.emplace_back();
      cell.text = cell.column_title = h.title;
      cell.true_column = c;
      cell.shown = h.shown;
      continue;
    }
    // The variable is set again for every column, so a row moved while making one cell does not
    // affect the next.
    int grid_row = row - 1;  // DrawgridDataRec may move it to the entry it shows
    TDrawgridDataRec d = DrawgridDataRec(c, grid_row, GridKind());
    if (d.not_applicable) {
      d.pending = pf_none;
      d.text.clear();
      d.prefix.clear();
      d.suffix.clear();
    } else if (d.pending != pf_none && !d.text_final) {
      // The display text of a number or date, for the forms that take the text as it stands;
      // the pending value stays for the spreadsheet's number cells.
      TGrid_data_rec shown = d;
      // Formatting works on a copy and only its text is taken over, leaving the pending number or
      // date in the cell as it was.
      FormatCellValueAsText(shown, false);
      d.text = shown.text;
    }
    // Only the export part of the cell is moved into the result; the drawing facts are dropped.
    cells.push_back(std::move(static_cast<TGrid_data_rec&>(d)));
  }
  return cells;
}

std::u16string TVXBaseLemmaMatchCapableList::KindDisplayName() const {
  return Utf8ToUtf16(list_type_as_string(ListKind()));
}

std::string TVXBaseLemmaMatchCapableList::OpenedFilename() const {
  // The cast gives null when the holder is absent or of another type, and the name is then empty.
  const auto* doc = dynamic_cast<const TVendraxilholder*>(Holder());
  return doc ? doc->OpenedFilename : std::string();
}

int TVXBaseLemmaMatchCapableList::ConcCharactersForText() const { return GetConcCharactersForTextOnly(); }

// Works in three stages: collect pairs of head and variant, add the heads that are missing, then
// move the variants. The base ignores its flag argument.
void TVXBaseLemmaMatchCapableList::CheckLemmas(bool) {
  ReportPercent(0);
  DoAlphabeticalAscendingSort();
  fJoinsMade = 0;
  const TWordFinder finder(*this, Holder() ? Holder()->LCID() : kLCID_EnglishUS);
  // Variants found, with the entry of their head word; heads not in the list by name.
  std::vector<std::pair<TVXBaseListObject*, TVXBaseListObject*>> joins;
  std::vector<std::pair<std::u16string, std::vector<TVXBaseListObject*>>> missing_heads;
  if (Lemmatiser().TraverseLemmasDoing)
    Lemmatiser().TraverseLemmasDoing(current_tool_var, [&](const void* variant, const char16_t* head, int cs, bool wide,
                                                           bool, int current, int total) {
      if (total > 0) ReportPercent(int(std::int64_t(current) * 100 / total));
      int v = finder.Find(visited_text(variant, wide, Holder()), cs);
      if (v < 0) return;
      std::u16string head_word = head ? std::u16string(head) : std::u16string();
      int h = finder.Find(head_word, cs);
      if (h == v) return;
      if (h >= 0) {
        joins.emplace_back(At(h), At(v));
        return;
      }
      for (auto& m : missing_heads)
        if (m.first == head_word) {
          m.second.push_back(At(v));
          return;
        }
      // Variants of an absent head are gathered under one record, so the head gets a single new
      // entry. Adding it during the traversal would upset the finder's rows.
      missing_heads.push_back({head_word, {At(v)}});
    });
  for (auto& m : missing_heads) {
    int h = AddABlankEntryWithMainWord(m.first);
    if (h < 0) continue;
    for (auto* v : m.second) joins.emplace_back(At(h), v);
  }
  // Each variant moves under its head word (once, and never under itself or a variant).
  std::unordered_set<TVXBaseListObject*> heads, moved;
  for (auto& j : joins) heads.insert(j.first);
  std::unordered_map<TVXBaseListObject*, TVXBaseListObject*> head_of;
  for (auto& [head, variant] : joins) {
    // An entry that heads anything is never moved, which rules out chains and circles: with "went"
    // under "go" and "go" under "be", only "went" moves. When a variant has several heads, the
    // first pair found is used.
    if (heads.count(variant) || head == variant || head_of.count(variant)) continue;
    head_of.emplace(variant, head);
  }
  std::vector<std::pair<TVXBaseListObject*, TVXBaseListObject*>> done(head_of.begin(), head_of.end());
  for (auto& e : fEntries) {
    auto it = head_of.find(e.get());
    if (it == head_of.end()) continue;
    // Ownership passes to the head and leaves an empty place in the list, which the loop below
    // removes. Heads are never moved, so the raw head pointers stay valid throughout.
    it->second->AddPrivateJoinInstance(std::move(e));
    ++fJoinsMade;
  }
  if (!done.empty()) {
    std::vector<std::unique_ptr<TVXBaseListObject>> kept;
    for (auto& e : fEntries)
      if (e) kept.push_back(std::move(e));
    fEntries.swap(kept);
  }
  if (fJoinsMade > 0) {
    ReportPercent(0);
    DoAlphabeticalAscendingSort();
  }
}

int TVXBaseLemmaMatchCapableList::CheckMatches(TMatchAction action, int source,
                                               const std::vector<std::u16string>& search_words) {
  ReportPercent(0);
  DoAlphabeticalAscendingSort();
  fmatch_words_found = 0;
  match_action = action;
  if (action == ma_unmark_all) {
    for (auto& e : fEntries) e->matched = false;
    return 0;
  }
  // Everything is marked deleted first, and each match then clears its own mark, so what is left
  // marked is what did not match.
  if (action == ma_keep_only)
    for (int i = 0; i < Count(); ++i) {
      SetDeleted(i, true);
      MyYieldProcess();
    }
  auto mark = [this, action](int i) {
    // The finder returns -1 for a word that is not in the list, and such words are dropped here.
    if (i < 0 || i >= Count()) return;
    items_matched.push_back(i);
    ++fmatch_words_found;
    switch (action) {
      case ma_mark: At(i)->matched = true; break;
      case ma_delete: SetDeleted(i, true); break;
      case ma_keep_only: SetDeleted(i, false); break;
      default: At(i)->matched = false; break;
    }
  };
  const TWordFinder finder(*this, Holder() ? Holder()->LCID() : kLCID_EnglishUS);
  if (source == 0) {
    items_matched.clear();
    if (Lemmatiser().TraverseMatchesDoing)
      Lemmatiser().TraverseMatchesDoing(
          current_tool_var, [&](const void* word, int cs, bool wide, bool, int current, int total) {
            if (total > 0) ReportPercent(int(std::int64_t(current) * 100 / total));
            std::u16string w = visited_text(word, wide, Holder());
            if (w.empty()) return;
            // Only words with a marker need the scan of the whole list; plain words use the index.
            // The scan ignores case whatever cs says, so cs matters for plain words alone.
            bool pattern = w.front() == u'*' || w.back() == u'*' || w.front() == u'#';
            if (!pattern) {
              mark(finder.Find(w, cs));
              return;
            }
            // Deleted entries must be searched as well, since for keep-only every entry carries
            // the mark at the start.
            for (std::int32_t i :
                 ItemsWhichMatch({w}, Holder() ? Holder()->LCID() : kLCID_EnglishUS, MainWordColumn(), true)) {
              mark(i);
              MyYieldProcess();
            }
          });
  } else if (source == 1) {
    std::vector<std::int32_t> hits =
        ItemsWhichMatch(search_words, Holder() ? Holder()->LCID() : kLCID_EnglishUS, MainWordColumn(), true);
    for (std::int32_t i : hits) mark(i);
  }
  return fmatch_words_found;
}

void TVXBaseLemmaMatchCapableList::CheckStops() {
  ReportPercent(0);
  DoAlphabeticalAscendingSort();
  stoplist_types = 0;
  stoplist_tokens = 0;
  stoplist_wordlengths.fill(0);
  const TWordFinder finder(*this, Holder() ? Holder()->LCID() : kLCID_EnglishUS);
  if (Lemmatiser().TraverseStopsDoing)
    Lemmatiser().TraverseStopsDoing(current_tool_var,
                                    [&](const void* word, int cs, bool wide, bool, int current, int total) {
                                      if (total > 0) ReportPercent(int(std::int64_t(current) * 100 / total));
                                      std::u16string w = visited_text(word, wide, Holder());
                                      int i = finder.Find(w, cs);
                                      // A word already marked is skipped, so one that occurs twice
                                      // in the stop list adds to the totals only once.
                                      if (i < 0 || GetDeleted(i)) return;
                                      ++stoplist_types;
                                      AdjustStopListWordLengths(*At(i));
                                      stoplist_tokens += std::int32_t(At(i)->MainWordFrequency());
                                      SetDeleted(i, true);
                                    });
  // Compaction waits until the traversal is over, because the finder's rows would shift with each
  // removal. Entries marked deleted before this call go as well.
  Zap();
}

void TVXBaseLemmaMatchCapableList::AdjustStopListWordLengths(const TVXBaseListObject& e) {
  // Length is counted in UTF-16 units. The cap of 50 is the last index of the 51-slot array, so a
  // word of 63 units is counted in slot 50.
  std::size_t len = std::min<std::size_t>(e.GetAWordAsString(MainWordColumn()).size(), 50);
  ++stoplist_wordlengths[len];
}

std::vector<std::int32_t> TVXBaseLemmaMatchCapableList::ItemsMatching(const std::vector<std::u16string>& search_words,
                                                                      TLCID lcid, int column,
                                                                      const std::function<bool(int)>& searched) {
  std::vector<std::int32_t> result;
  std::vector<std::u16string> words;
  for (const auto& w : search_words)
    if (!w.empty()) words.push_back(UpperCaseW(w, lcid));
  const int count = Count();
  for (int i = 0; i < count; ++i) {
    MyYieldProcess();
    if (!At(i) || !searched(i)) continue;
    std::u16string text = UpperCaseW(At(i)->GetAWordAsString(column), lcid);
    if (i % 1024 == 0) ReportPercent(int(std::int64_t(i) * 100 / count));
    for (const auto& w : words)
      if (word_matches(text, w)) {
        result.push_back(i);
        // One matching word is enough, so an entry appears once at most, and the rows come out in
        // ascending order.
        break;
      }
  }
  return result;
}

std::vector<std::int32_t> TVXBaseLemmaMatchCapableList::ItemsWhichMatch(const std::vector<std::u16string>& search_words,
                                                                        TLCID lcid, int column,
                                                                        bool including_deleted) {
  return ItemsMatching(search_words, lcid, column, [&](int i) { return including_deleted || !GetDeleted(i); });
}

std::vector<std::int32_t> TVXBaseLemmaMatchCapableList::ItemsWhichMatchBreakdown(
    const std::vector<std::u16string>& search_words, TLCID lcid, int MainColumn, int BreakdownColumn,
    const std::u16string& BreakdownMustMatch) {
  return ItemsMatching(search_words, lcid, MainColumn,
                       [&](int i) { return At(i)->GetAWordAsString(BreakdownColumn) == BreakdownMustMatch; });
}

std::pair<int, int> TVXBaseLemmaMatchCapableList::RemoveDuplicates(const std::function<void(int, bool)>& progress) {
  int number = -1, total = 0;
  // The scan below compares neighbours only, so the sort must first bring equal entries together.
  DoAlphabeticalAscendingSort();
  const int n = Count();
  const int step = n / 100;
  int i = 0;
  while (i < n - 1) {
    MyYieldProcess();
    // Once a stop is requested the loop merely steps through the remaining rows, and the totals
    // reached so far are returned.
    if (GetDeleted(i) || global_panic_state != 0) {
      ++i;
      continue;
    }
    // Lists of fewer than 100 entries have a step of 0, and testing it first avoids a modulo by
    // zero.
    if (step > 0 && progress && i % step == 0) progress(int(std::int64_t(i) * 100 / n), true);
    int j = i + 1;
    int last_dup = -1;
    while (j < n && At(j)->IsDuplicateOf(*At(i))) {
      SetDeleted(j, true);
      ++total;
      if (number < 0) number = i;
      last_dup = j;
      ++j;
    }
    // Continuing at the last duplicate is enough, as it is now marked deleted and gets skipped.
    // For A A A B, rows 1 and 2 are marked, the scan resumes at 2, moves to 3 and stops, giving
    // {0, 2}. Nothing is removed until Zap.
    i = last_dup >= 0 ? last_dup : i + 1;
  }
  return {number, total};
}

}  // namespace vx

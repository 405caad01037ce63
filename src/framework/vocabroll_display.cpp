// The word list's sorting, searching and display data.
#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>

#include "framework/framework_settings.h"
#include "framework/progress_link.h"
#include "framework/stats_unit.h"
#include "framework/vocabroll_base.h"
#include "framework/work_derived.h"
#include "platform/tarnbuf.h"
#include "platform/vx_strings.h"

namespace vx {

namespace {

// Three-way comparison without subtraction, so values at opposite ends of the range cannot
// overflow into the wrong sign.
int IntegerComparison(std::int64_t a, std::int64_t b) { return a < b ? -1 : (a > b ? 1 : 0); }
// A NaN on either side makes both tests fail and so counts as equal.
int FloatComparison(double a, double b) { return a < b ? -1 : (a > b ? 1 : 0); }

// 1 when the word begins with a capital letter.
int FirstLetterIsCaps(const std::u16string& w) {
  if (w.empty()) return 0;
  UChar32 c = w[0];
  // Joins a surrogate pair into its code point first, so a capital outside the basic plane is
  // recognised; half a pair would not be taken for a letter.
  if (U16_IS_LEAD(w[0]) && w.size() > 1 && U16_IS_TRAIL(w[1])) c = U16_GET_SUPPLEMENTARY(w[0], w[1]);
  return u_isupper(c) ? 1 : 0;
}

// Comparing words back to front groups them by ending: "walking" and "talking" become "gniklaw"
// and "gniklat". The parameter is a copy, so the caller's text stays as it was.
std::u16string reversed(std::u16string w) {
  std::reverse(w.begin(), w.end());
  return w;
}

}  // namespace

// ---- comparisons ------------------------------------------------------------------------------

int TVXVocabroll::CompareWordPtrs(PConstWord a, PConstWord b) const {
  // Nil words have a defined place, before any real word and equal to each other, which keeps the
  // order consistent.
  if (!a || !b) return a == b ? 0 : (a ? 1 : -1);
  // Ignoring case means upper-casing both words under the holder's locale before comparing, so
  // "The" and "the" give 0 here whatever the holder's own comparison would say.
  if (my_default_sort == 1) {
    const TLCID lcid = Holder()->LCID();
    return CompareWordsW(lcid, UpperCaseW(PointerToString(a), lcid), UpperCaseW(PointerToString(b), lcid));
  }
  return Holder()->CompareWords(a, b);
}

// The result is negative when e belongs before the reference. The reference lives in fBaseWord,
// fBasePrefix and fBaseSuffix, which SetBase or Find_Word must have filled beforehand.
int TVXVocabroll::CompareWithBaseWord(const TVocabrollEntry& e) const {
  int c = CompareWordPtrs(e.data.word, fBaseWord);
  if (c == 0) {
    // An affix takes part when the reference has one (a search by word alone has none).
    if (fBasePrefix) c = CompareWordPtrs(e.data.prefix, fBasePrefix);
    if (c == 0 && fBaseSuffix) c = CompareWordPtrs(e.data.suffix, fBaseSuffix);
  } else if (typed_search && !MainSortAscending()) {
    c = -c;
  }
  return c;
}

// Compares the entry's key with the reference key that SetBase stored for the same kind. The two
// switches belong together: a kind that needs a stored key must get a case in both, because
// fBaseInteger, fBaseFloat and fBaseString are shared and would otherwise hold another kind's
// value.
int TVXVocabroll::LevelComparison(int kind, const TVocabrollEntry& e, int row) const {
  const TLCID lcid = Holder()->LCID();
  switch (kind) {
    case vs_alphabetical: return CompareWithBaseWord(e);
    // Sorts on 0 or 1 alone, so in ascending order "the" (0) comes before "The" (1); words with
    // the same kind of initial are equal at this level.
    case vs_case_sensitive: return IntegerComparison(FirstLetterIsCaps(e.MainWordOnly()), fBaseInteger);
    case vs_reverse_alphabetical: return CompareWordsW(lcid, reversed(e.MainWordOnly()), fBaseReversedWord);
    case vs_word_length: return IntegerComparison(e.MainWordLength(), fBaseInteger);
    case vs_prefix: return CompareWordPtrs(e.data.prefix, fBasePrefix);
    case vs_suffix: return CompareWordPtrs(e.data.suffix, fBaseSuffix);
    case vs_consistency: return IntegerComparison(e.data.texts, fBaseInteger);
    case vs_dispersion: return FloatComparison(e.data.dispersion, fBaseFloat);
    case vs_set: return CompareWordsW(lcid, e.Category(), fBaseString);
    case vs_lemmas: return IntegerComparison(GetJoinCount(row), fBaseInteger);
    // Depends on parse_compute_sort_column, which HeaderColumnToSortNeeded sets when a computed
    // column is chosen; SetBase reads the same column for the reference.
    case vs_computed: return FloatComparison(NumericalData(parse_compute_sort_column, fCompareRow).value, fBaseFloat);
    case vs_relative_entropy: return FloatComparison(LemmasRelativeEntropy(row), fBaseFloat);
    case vs_n_in_cluster: return IntegerComparison(WordsInCluster(e.MainWordOnly()), fBaseInteger);
    default: return 0;
  }
}

// The low seven bits of value are the sort kind: 0x83 gives 3, vs_word_length. For levels 0 to 2 a
// known kind replaces the comparison with one of this list's own; other levels are left to the
// base.
void TVXVocabroll::Set1Sort(int level, std::uint16_t value) {
  TVXBaseLemmaMatchCapableList::Set1Sort(level, value);
  if (level < 0 || level > 2) return;
  const int kind = value & 0x7F;
  if (kind >= kVocabrollSortKinds) return;  // the base's choice stands
  // The stored function captures this list's address, so it must not be called after the list is
  // gone. The cast holds as long as the entries are TVocabrollEntry objects.
  fLevelCompare[std::size_t(level)] = [this, kind](const TVXBaseListObject& e, int row) {
    return LevelComparison(kind, static_cast<const TVocabrollEntry&>(e), row);
  };
  if (level == 0) fAlphabeticalFirstLevel = kind == vs_alphabetical;
}

// Makes P the reference for LevelComparison. A null P leaves the previous reference in place.
void TVXVocabroll::SetBase(TVXBaseListObject* P, int SortStage) {
  const auto* e = static_cast<const TVocabrollEntry*>(P);
  if (!e) return;
  // The three words are set whatever the kind, which is why the alphabetical, prefix and suffix
  // kinds need no case below. They are borrowed pointers: the entry must keep its words until the
  // comparisons are done.
  fBaseWord = e->data.word;
  fBasePrefix = e->data.prefix;
  fBaseSuffix = e->data.suffix;
  switch (SortKindOfLevel(SortStage)) {
    case vs_case_sensitive: fBaseInteger = FirstLetterIsCaps(e->MainWordOnly()) & 0x7F; break;
    case vs_reverse_alphabetical: fBaseReversedWord = reversed(e->MainWordOnly()); break;
    case vs_word_length: fBaseInteger = e->MainWordLength(); break;
    case vs_consistency: fBaseInteger = e->data.texts; break;
    case vs_dispersion: fBaseFloat = e->data.dispersion; break;
    case vs_set: fBaseString = e->Category(); break;
    case vs_lemmas: fBaseInteger = GetJoinCount(fBaseRow); break;
    case vs_computed: fBaseFloat = NumericalData(parse_compute_sort_column, fBaseRow).value; break;
    case vs_relative_entropy: fBaseFloat = LemmasRelativeEntropy(fBaseRow); break;
    case vs_n_in_cluster: fBaseInteger = WordsInCluster(e->MainWordOnly()); break;
    default: break;
  }
}

// Turns a grid column into a sort kind. The first level offers the full choice; deeper levels get
// the set, the lemmas or, failing those, the alphabet. Columns without a case here, such as the
// frequency, keep the base's answer.
int TVXVocabroll::HeaderColumnToSortNeeded(int level, int ATrueCol) {
  int kind = TVXBaseLemmaMatchCapableList::HeaderColumnToSortNeeded(level, ATrueCol);
  if (level != 0) {
    if (IsASetColumnColumn(ATrueCol)) return vs_set;
    return ATrueCol == vc_lemmas ? vs_lemmas : vs_alphabetical;
  }
  if (IsASetColumnColumn(ATrueCol)) return vs_set;
  switch (ATrueCol) {
    case vc_word:
      switch (fWordColumnStyle) {
        case 1: return vs_reverse_alphabetical;
        // For a list of clusters the length that counts is the number of words, otherwise the
        // number of characters.
        case 2: return fStored.Has(kStoredClusters) ? vs_n_in_cluster : vs_word_length;
        case 3: return vs_case_sensitive;
        case 4: return vs_prefix;
        case 5: return vs_suffix;
        default: return vs_alphabetical;
      }
    case vc_texts:
    case vc_texts_share: return vs_consistency;
    case vc_dispersion: return vs_dispersion;
    case vc_lemmas: return vs_lemmas;
    default: break;
  }
  switch (ExtraColumnType(ATrueCol)) {
    // Has a side effect: the column is remembered here because the sort kind alone does not tell
    // which computed column to read.
    case 0: parse_compute_sort_column = ATrueCol; return vs_computed;
    case 2: return vs_relative_entropy;
    default: return kind;
  }
}

void TVXVocabroll::SetSortSettingsToDefault(bool clearing) {
  TVXBaseLemmaMatchCapableList::SetSortSettingsToDefault(clearing);
  // Comes after the base's reset so that this list's comparison is the one installed for the first
  // level.
  Set1Sort(0, vs_alphabetical);
  SetMainSortAscending(true);
}

void TVXVocabroll::EnsureAlphabeticalAscendingSort() {
  SetSortSettingsToDefault(false);
  SetMainSortAscending(true);
}

void TVXVocabroll::DoASort(int ATrueCol, int, int) {
  // Shorter lists sort without a message. The remainder by 13 keeps the index inside the table of
  // sort names.
  if (Count() > 2048 && !FwProgressHidden()) {
    const TTextsett_rec32 ts = GetTextSettings();
    FwProgressLongMessage(ResStr("_VXSort") + ": " + ResStr(kVocabrollSortNames[std::size_t(SortKindOfLevel(0) % 13)]) +
                          " (" + FixedTextUtf8(ts.language_name, 51) + ")");
  }
  TVXBaseLemmaMatchCapableList::DoASort(ATrueCol, 0, Count() - 1);
}

// Compares pairs of entries directly, without the reference fields or the chosen sort levels.
// Missing entries go to the end, where Find_Word's binary search expects them.
void TVXVocabroll::DoAlphabeticalAscendingSort() {
  SortRows(0, Count() - 1, [this](int a, int b) {
    const TVocabrollEntry* x = Entry(a);
    const TVocabrollEntry* y = Entry(b);
    if (!x || !y) return x == y ? 0 : (x ? -1 : 1);
    int c = CompareWordPtrs(x->data.word, y->data.word);
    if (c == 0) c = CompareWordPtrs(x->data.prefix, y->data.prefix);
    if (c == 0) c = CompareWordPtrs(x->data.suffix, y->data.suffix);
    return c;
  });
  fSortBlock[kSortSortedFlag] = 1;
  // Records how many leading entries are in word order, which is what allows Find_Word to search
  // by halving.
  fAlphaSortedCount = Count();
  // The frequency order holds entry indices, and sorting has just moved the entries, so it must be
  // rebuilt after the sort.
  DoAnyFreqSorting();
}

// ---- searching --------------------------------------------------------------------------------

int TVXVocabroll::Find_Word(PConstWord w) { return Find_Word(w, nullptr, nullptr, -1); }

// Overwrites the same reference fields that SetBase fills, so it must not be called from within a
// sort's comparisons.
int TVXVocabroll::Find_Word(PConstWord w, PConstWord prefix, PConstWord suffix, int limit) {
  const int n = limit < 0 ? Count() : std::min(limit, Count());
  fBaseWord = w;
  fBasePrefix = prefix;
  fBaseSuffix = suffix;
  // Halving is used if the searched part lies within the alphabetical stretch. With 10 entries, 8
  // of them sorted, a search of the whole list walks it, while a limit of 8 allows halving. A
  // typed search in descending order also walks.
  if (n <= fAlphaSortedCount && !(typed_search && !MainSortAscending())) {
    int lo = 0, hi = n - 1;
    while (lo <= hi) {
      const int mid = lo + (hi - lo) / 2;
      const TVocabrollEntry* e = Entry(mid);
      // A missing entry counts as lying after the word, in line with the alphabetical sort. An
      // absent reference affix is ignored, so entries sharing a word but not its affixes all
      // match, and whichever the halving meets first is returned.
      const int c = e ? CompareWithBaseWord(*e) : 1;
      if (c == 0) return mid;
      if (c < 0) lo = mid + 1;
      else hi = mid - 1;
    }
    return -1;
  }
  // The walk tests just for equality, so it needs no order and returns the first match.
  for (int i = 0; i < n; ++i)
    if (const TVocabrollEntry* e = Entry(i); e && CompareWithBaseWord(*e) == 0) return i;
  return -1;
}

std::u16string TVXVocabroll::PosWordText(int i) const {
  const TVocabrollEntry* e = Entry(i);
  return e ? e->MainWordOnly() : std::u16string();
}

// ---- numbers and cells ----------------------------------------------------------------------

TNumericalDataRec TVXVocabroll::ShareOfTokens(double freq) const {
  TNumericalDataRec r;
  const TVXStatsList* stats = fDocument ? fDocument->StatsList : nullptr;
  // Without a token total there is nothing to divide by, and the plain frequency is returned.
  // Otherwise 50 in 10,000 tokens is 0.5 percent, or 5,000 per million.
  if (stats && stats->Overall_stats.tokens > 0) {
    r.display_kind = SharePerMillionOrPercent();
    r.heading = Utf8ToUtf16(ResStr("_VXTokens"));
    r.second = float(freq);
    r.total = float(stats->Overall_stats.tokens);
    r.value = AsPercentOrPPMOfTotal(freq, r.total, r.display_kind);
  } else {
    r.value = float(freq);
  }
  return r;
}

TNumericalDataRec TVXVocabroll::NumericalData(int ATrueCol, int ARow) const {
  TNumericalDataRec r;
  int row = ARow;
  // From here on row is the entry's index, while ARow remains the row of the grid. Callers must
  // therefore pass a grid row, not an index already converted.
  const TVocabroll_entry_rec d = VocabrollData(GridKind() == kGridVocabrollByFreq, row);
  const bool have = Entry(row) != nullptr;
  // Columns from 128 on stand for their low seven bits below 8, else for extra columns.
  const int col = ATrueCol >= 128 && (ATrueCol & 0x7F) < 8 ? (ATrueCol & 0x7F) : ATrueCol;
  // Column 131 was reduced to 3, the frequency share, but 136 stays as it is because its low bits
  // give 8. The row number is still answered where no entry exists, as it needs none.
  if (!have && col != vc_row) return r;
  switch (col) {
    case vc_row: r.value = float(ARow + 1); break;
    case vc_word: break;
    case vc_freq: r.value = float(d.freq); break;
    case vc_freq_share: r = ShareOfTokens(d.freq); break;
    case vc_texts: r.value = BasedOnOneTextFile() ? kNothingToShow : float(d.texts); break;
    case vc_texts_share: {
      r.display_kind = nd_percent;
      r.second = float(d.texts);
      r.value = BasedOnOneTextFile() ? kNothingToShow : float(d.texts);
      const TVXStatsList* stats = fDocument ? fDocument->StatsList : nullptr;
      // The marker for nothing to show must not be turned into a percentage. For real counts, 3 of
      // 12 texts gives 25.
      if (r.value != kNothingToShow && stats && stats->Count() >= 1) {
        r.second = r.value;
        r.total = float(stats->Count());
        r.heading = Utf8ToUtf16(ResStr("_VXTextFiles"));
        r.value = AsPercentOrPPMOfTotal(r.value, r.total, nd_percent);
      }
      break;
    }
    case vc_dispersion:
      if (ListKind() == 0 && (fStored.Has(kStoredDispersion) || fDisplayMode == 3)) {
        r.display_kind = nd_decimals;
        r.value = d.dispersion;
      }
      break;
    case vc_lemmas: {
      if (GetLemmaHeadWordFreqOnly()) {
        r.value = float(d.freq);
        break;
      }
      const std::u16string w = PointerToString(d.word);
      const bool star_cluster = w.find(u' ') != std::u16string::npos && w.find(u'*') != std::u16string::npos;
      // The lemma total is the joined frequencies plus the entry's own: 30 joined and 12 own give
      // 42. For a word holding both a blank and an asterisk the own 12 is left out, giving 30.
      r.value = float(GetTotalJoinedFreq(row) + (star_cluster ? 0 : d.freq));
      break;
    }
    case vc_set: break;
    default:
      // Computed columns are numbered from 0 after the standard ones: with nine standard columns,
      // column 10 is parsed value 1.
      if (ExtraColumnType(col) == 0) r.value = GetParsedValue(col - OfficialStandardNOfHeaders(ListKind()), row);
      break;
  }
  return r;
}

// Frequencies 6 and 2 are shares of 0.75 and 0.25 with an entropy of about 0.811 bits; two forms
// allow 1 bit at most, so the result is about 81.1. Equal frequencies give 100.
float TVXVocabroll::LemmasRelativeEntropy(int row) const {
  const TVocabrollEntry* e = Entry(row);
  if (!e || !e->GetHasJoined()) return 0;
  std::vector<double> f{double(std::max(0, e->data.freq))};
  for (const auto& j : e->Private()->joined)
    if (j) f.push_back(double(std::max<std::int64_t>(0, j->MainWordFrequency())));
  const double total = [&] {
    double t = 0;
    for (double x : f) t += x;
    return t;
  }();
  // Guards both divisions: a single form would make the largest entropy log2(1) = 0, and a zero
  // total has no shares.
  if (f.size() < 2 || total <= 0) return 0;
  double h = 0;
  // A form of frequency 0 is passed over, since its logarithm is not finite, yet it still counts
  // in f.size(): 4, 4 and 0 give 1 / log2(3), about 63.1.
  for (double x : f)
    if (x > 0) h -= (x / total) * std::log2(x / total);
  return float(100.0 * h / std::log2(double(f.size())));
}

// Takes both row numbers on purpose. NumericalData converts the grid row itself, so it gets
// asked_row; converting row again would pick another entry in a frequency grid.
// LemmasRelativeEntropy works on the entry index, so it gets row.
void TVXVocabroll::FillNumericCell(TDrawgridDataRec& cell, int col, int asked_row, int row) const {
  if (col > 8 && ExtraColumnType(col) == 2 && !cell.lemma) {
    cell.not_applicable = true;
    return;
  }
  if (cell.lemma && fDisplayMode != 3) {
    switch (col) {
      case vc_freq: cell.numerical = NumericalData(vc_lemmas, asked_row); break;
      case vc_freq_share: cell.numerical = ShareOfTokens(NumericalData(vc_lemmas, asked_row).value); break;
      case vc_texts:
      case vc_texts_share:
        // Joined forms can occur in the same texts, so the head's stored count does not speak for
        // the lemma until the texts have been recounted; until then the cell is marked as not
        // applicable.
        if (NotLemmatisedOrNTextsChecked()) cell.numerical = NumericalData(col, asked_row);
        else cell.not_applicable = true;
        break;
      case vc_dispersion: cell.not_applicable = true; break;
      default:
        if (col > 8 && ExtraColumnType(col) == 2) {
          cell.number_flag = true;
          if (cell.no_entropy) cell.not_applicable = true;
          else cell.numerical.value = LemmasRelativeEntropy(row);
        } else {
          cell.numerical = NumericalData(col, asked_row);
        }
    }
  } else {
    cell.numerical = NumericalData(col, asked_row);
  }
}

void TVXVocabroll::FillTextCell(TDrawgridDataRec& cell, int col, int row) {
  const TVocabrollEntry* e = Entry(row);
  if (!e) return;
  if (col == vc_word) {
    cell.text = e->MainWordOnly();
    if (fDocument && fDocument->ShowAffixes) {
      cell.prefix = e->MainWordPrefix();
      cell.suffix = e->MainWordSuffix();
    }
  } else if (col == vc_lemmas) {
    if (!cell.lemma) return;
    std::u16string joined;
    const bool with_head = !GetLemmaOmitHeadWordInVocabroll();
    int n = 0;
    // The head takes number 1 and the joined words follow from 2; when the head is omitted they
    // start at 1. The trailing blank is trimmed at the end.
    if (with_head) joined += u"[" + Utf8ToUtf16(std::to_string(++n)) + u"] " + e->MainWordOnly() + u" ";
    for (const auto& [line, freq] : AddJoinedWordDataToStringlist(row))
      joined += u"[" + Utf8ToUtf16(std::to_string(++n)) + u"] " + line + u" ";
    while (!joined.empty() && joined.back() == u' ') joined.pop_back();
    cell.text = joined;
  } else if (IsASetColumnColumn(col)) {
    cell.text = e->Category();
  }
}

// The grid kind set here stays set after the call, and NumericalData relies on it to convert rows.
// ARow goes in as a grid row and comes back as the entry's index, except on the early return,
// which leaves it alone.
TDrawgridDataRec TVXVocabroll::DrawgridDataRec(int ACurrentCol, int& ARow, grid_alternatives aGridKind) {
  SetGridKind(aGridKind);
  int row = ConvertedForFrequency(ARow, aGridKind);
  TDrawgridDataRec cell = TVXBaseLemmaMatchCapableList::DrawgridDataRec(ACurrentCol, row, aGridKind);
  if (!cell.to_fill || cell.filled) return cell;
  const int col = ACurrentCol;
  if (cell.numeric) {
    FillNumericCell(cell, col, ARow, row);
    FillNumberCell(cell, cell.numerical);
  } else {
    // row is already an entry index, so the alphabetical kind is set while the text is filled, to
    // keep it from being converted a second time. The grid's own kind must be put back, as later
    // calls depend on it.
    const grid_alternatives kept = GridKind();
    SetGridKind(kGridVocabroll);
    FillTextCell(cell, col, row);
    SetGridKind(kept);
  }
  ARow = row;
  return cell;
}

std::u16string TVXVocabroll::CheckedPPMFormatHeading(int column, const TDrawgridDataRec& cell) const {
  // The share of texts keeps its title because it is always a percentage; the share of tokens may
  // be per million instead.
  if (column != vc_freq_share) return cell.column_title;
  return HeadingForNumberDisplay(cell.column_title, HeadingKindOfDisplay(SharePerMillionOrPercent()));
}

// Without the recount flag this walks the entries up to the first one with joined words, so an
// unlemmatised list is read to its end on each call.
bool TVXVocabroll::NotLemmatisedOrNTextsChecked() const {
  if (fStored.Has(kStoredTextsChecked)) return true;
  for (int i = 0; i < Count(); ++i)
    if (GetJoinCount(i) > 0) return false;
  return true;
}

TWordCloudDatum TVXVocabroll::GetNextCloudDatum() {
  TWordCloudDatum d;
  if (fCloudCursor >= 0 && fCloudCursor < Count()) {
    int row = fCloudCursor;
    const TVocabroll_entry_rec r = VocabrollData(GridKind() == kGridVocabrollByFreq, row);
    d.word = PointerToString(r.word);
    d.freq = r.freq;
    // The source number is the 1-based place in the order shown, not the entry's index, which
    // VocabrollData may have changed in row.
    d.source = fCloudCursor + 1;
  }
  // The cursor advances even past the end, where each call gives a blank datum; it has to be set
  // back elsewhere before another pass.
  ++fCloudCursor;
  return d;
}

std::vector<std::string> TVXVocabroll::DetailsOfCurrentSettings() {
  std::vector<std::string> lines = TVXBaseLemmaMatchCapableList::DetailsOfCurrentSettings();
  // The limits come from the settings in force at the time of the call, not from values kept with
  // the list.
  const TVocabrollSettingsRec v = GetVocabrollSettings();
  auto line = [&](const char* which, const char* name, std::int64_t value) {
    lines.push_back(Format(ResStr(which), {ResStr(name), std::to_string(value)}));
  };
  line("_VXMinimumXIs", "_VXFrequency", v.min_freq);
  line("_VXMaximumXIs", "_VXFrequency", v.max_freq);
  line("_VXMinimumXIs", "_VXTexts", v.min_texts);
  line("_VXMaximumXIs", "_VXTexts", v.max_texts);
  line("_VXMinimumXIs", "_VXWordLength", v.min_word_length);
  line("_VXMaximumXIs", "_VXWordLength", v.max_word_length);
  lines.push_back(ResStr("_VXCaseSensitive") + Format(": %s", {BooleanToStr(v.case_sensitive != 0)}));
  return lines;
}

std::u16string TVXVocabroll::KindDisplayName() const { return Utf8ToUtf16(ResStr("_VXVocabroll")); }

std::vector<TGridHead> TVXVocabroll::BaseHeadings(TVendraxilList) const {
  struct Std {
    const char* title;
    std::uint8_t kind;  // 0 text, 1 number
    std::uint8_t decimals;
    bool percentage;
  };
  // The rows must stay in the order of TVocabrollColumn, because headings are found by column
  // number, as with vc_set below.
  static const Std kStd[] = {{"_VXN", 1, 0, false},
                             {"_VXWordHeading", 0, 0, false},
                             {"_VXFreqHeading", 1, 0, false},
                             {"_VXShareHeading", 1, 2, true},
                             {"_VXTextsHeading", 1, 0, false},
                             {"_VXShareHeading", 1, 2, true},
                             {"_VXDispersionHeading", 1, 2, false},
                             {"_VXLemmasHeading", 4, 0, false},
                             {"_VXSetHeading", 4, 0, false}};
  std::vector<TGridHead> heads;
  for (const Std& s : kStd) {
    TGridHead& h = heads.emplace_back();
    h.title = Utf8ToUtf16(ResStr(s.title));
    h.data_kind = s.kind;
    h.decimals = s.decimals;
    h.percentage = s.percentage;
  }
  heads[vc_set].set_column = true;
  return heads;
}

void TVXVocabroll::ResetGridHeadings() {
  std::vector<TGridHead> heads = BaseHeadings(ListKind());
  const std::ptrdiff_t standard = std::ssize(heads);
  // Keeps the headings beyond the standard ones: of 11 present, the last 2 are carried over. The
  // minimum stops the start from running past the end when fewer than the standard number exist.
  heads.insert(heads.end(), fGridHeadings.begin() + std::min(standard, std::ssize(fGridHeadings)), fGridHeadings.end());
  fGridHeadings = std::move(heads);
}

}  // namespace vx

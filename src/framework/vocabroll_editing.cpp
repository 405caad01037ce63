// The word list's filling, merging and editing operations.
#include <algorithm>
#include <cmath>
#include <set>

#include "framework/framework_settings.h"
#include "framework/progress_link.h"
#include "framework/stats_unit.h"
#include "framework/vocabroll_base.h"
#include "framework/work_derived.h"
#include "platform/vx_lemmatiser.h"
#include "platform/vx_strings.h"

namespace vx {

namespace {

constexpr int kLastWordLengthCounter = 50;  // the statistics record counts lengths 0..50

}  // namespace

// The new entry takes over the word that NewWord allocates; its counts keep the record's defaults.
// The result is whatever Add returns.
int TVXVocabroll::AddABlankEntryWithMainWord(const std::u16string& word) {
  TVocabroll_entry_rec d;
  d.word = NewWord(word);
  return Add(std::make_unique<TVocabrollEntry>(this, d));
}

// ---- building from an index ---------------------------------------------------------------

bool TVXVocabroll::LoadedIndexData(const TIndexTypeTraversal& DataSource,
                                   const TWordClusterSettingsRec& AClusterSettings) {
  fClusterSettings = AClusterSettings;
  fIndexLemmasToAdd = std::make_unique<TIndexLemmasToAdd>();
  // The extremes start reversed so that the first word kept sets both. If the source yields
  // nothing, or the stop list drops everything, they stay at 2147483647 and 0.
  fLowestFreq = 2147483647;
  fHighestFreq = 0;
  const bool stops = fDocument && fDocument->Using_Stoplist;
  if (DataSource)
    DataSource([&](const std::u16string& word, std::int32_t freq, std::int32_t n_texts) {
      // Stop words are dropped before a word is allocated, so they leave no entry and do not
      // affect the lowest and highest frequencies.
      if (stops && FoundInTheList(current_tool_var, word, kStopList)) return;
      TVocabroll_entry_rec d;
      d.word = NewWord(word);
      d.freq = freq;
      d.texts = n_texts;
      fLowestFreq = std::min(fLowestFreq, freq);
      fHighestFreq = std::max(fHighestFreq, freq);
      Add(std::make_unique<TVocabrollEntry>(this, d));
    });
  // Lemma groups the load recorded: the other members of a group go under its entry.
  TIndexLemmasToAdd& items = *fIndexLemmasToAdd;
  bool joined = false;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i].group < 0 || items[i].head) continue;
    for (std::size_t k = 0; k < items.size(); ++k)
      if (k != i && items[k].group == items[i].group) {
        // The |= runs Join for each pair even once joined is true; a short-circuiting || would
        // stop after the first success.
        joined |= Join(items[i].entry, items[k].entry);
        // A joined item leaves its group so that the outer loop does not handle it again. With
        // three items in group 4 and the first one chosen, the other two become -1 and are skipped
        // when i reaches them.
        items[k].group = -1;
      }
  }
  fIndexLemmasToAdd.reset();
  // Packing waits until all groups are joined, because the recorded items refer to entries by
  // index and closing gaps earlier would shift them.
  if (joined) Pack();
  return true;
}

// ---- importing ----------------------------------------------------------------------------------

void TVXVocabroll::AddWordLength(int length, std::int32_t freq, std::int64_t& length_sum) {
  TVXStatsList* stats = fDocument ? fDocument->StatsList : nullptr;
  // Widening before the multiplication keeps a long word with a high frequency from overflowing 32
  // bits. The sum grows even without a statistics list, and a word of 5 characters with frequency
  // 3 adds 15.
  length_sum += std::int64_t(length) * freq;
  if (!stats) return;
  TOne_text_stats_rec& o = stats->Overall_stats;
  // Longer words count with the last length the record holds.
  o.word_lengths[std::min(length, kLastWordLengthCounter)] += freq;
  o.tokens_used.count += 1;
}

// The mean is length_sum over freq_sum, not over total, because total may be a figure supplied by
// the caller. Words of 3 and 5 characters with frequencies 2 and 1 give 11 / 3, about 3.67.
void TVXVocabroll::FinishImport(std::int64_t total, std::int64_t length_sum, std::int64_t freq_sum) {
  if (TVXStatsList* stats = fDocument ? fDocument->StatsList : nullptr) {
    TOne_text_stats_rec& o = stats->Overall_stats;
    // The mean word length per token of the words counted.
    o.tokens_used.mean = freq_sum > 0 ? float(double(length_sum) / double(freq_sum)) : 0.0f;
    o.tokens_used.count = Count();
    // Types are counted here, before the stop list and lemma steps below get to work on the
    // entries.
    o.types = Count();
    o.tokens = std::int32_t(std::min<std::int64_t>(total, 2147483647));
    o.filename = ResStr("_VXimported");
    FinishTextStatsDeviations(o);
  }
  if (fDocument && fDocument->Using_Stoplist) CheckStops();
  if (fDocument && fDocument->StatsList)
    fDocument->StatsList->SetStopListInfo(stoplist_types, stoplist_tokens, stoplist_wordlengths);
  if (fDocument && fDocument->Using_Lemmalist) CheckLemmas(true);
  if (fDocument) {
    TMyStreamableStringlist& notes = fDocument->MainNotes();
    notes.Clear();
    notes.Add(Format(ResStr("_VXImportedByUser"), {ResStr("_VXVocabroll")}) + " " + NowText());
    notes.Add(Format(ResStr("_VXLanguageUsed"), {FixedTextUtf8(fDocument->TextSettings().language_name, 51)}));
  }
  // Sorting comes last so that its range, up to Count() - 1, covers the list as the stop and lemma
  // steps left it.
  SetSortSettingsToDefault(false);
  DoASort(-1, 0, Count() - 1);
}

// Replaces the whole list with the given words. Returns the token total, which is aTotal when that
// is positive and otherwise the sum of the frequencies of the words kept.
int TVXVocabroll::ImportDataFromStringList(const TWordAndFreqList& AVXList, std::uint32_t aTotal) {
  Clear();
  std::int64_t total = 0, length_sum = 0;
  const int count = int(AVXList.size());
  const int min_length = fDocument ? fDocument->MinWordLength : 1;
  const int max_length = fDocument && fDocument->TextSettings().max_word_length > 0
                             ? fDocument->TextSettings().max_word_length
                             : 2147483647;
  for (int i = 0; i < count; ++i) {
    // Progress is reported once in 256 words and counts down: of 512 words, the first reports 100
    // and the one at index 256 reports 50.
    if ((i & 0xFF) == 0) ReportPercent(int(std::int64_t(count - i) * 100 / count));
    MyYieldProcess();
    std::u16string w = AVXList[std::size_t(i)].first;
    // Words that are too short add nothing to the totals or the length statistics.
    if (int(w.size()) < min_length) continue;
    if (int(w.size()) > max_length) {
      // An overlong word is cut to the maximum and its last character becomes a plus sign: with a
      // maximum of 5, "abcdefgh" is stored as "abcd+" and counted with length 5.
      w.resize(std::size_t(max_length));
      if (!w.empty()) w.back() = u'+';
    }
    TVocabroll_entry_rec d;
    d.word = NewWord(w);
    d.freq = AVXList[std::size_t(i)].second;
    AddWordLength(int(w.size()), d.freq, length_sum);
    total += d.freq;
    Add(std::make_unique<TVocabrollEntry>(this, d));
  }
  // The real sum is kept before aTotal can replace it, since the mean word length has to be
  // divided by the tokens whose lengths were added.
  const std::int64_t freq_sum = total;
  if (aTotal > 0) total = aTotal;
  if (total != 0 && Count() != 0) FinishImport(total, length_sum, freq_sum);
  return int(std::clamp<std::int64_t>(total, -2147483647 - 1, 2147483647));
}

// ---- merging ------------------------------------------------------------------------------------

bool TVXVocabroll::DonePreMergeChecks(TVXBaseLemmaMatchCapableList& another) {
  return TVXBaseLemmaMatchCapableList::DonePreMergeChecks(another) && dynamic_cast<TVXVocabroll*>(&another);
}

// Hands on the entries joined under source. A member found among the first limit entries only adds
// its counts there; otherwise it goes under target, or becomes an entry of its own when target is
// null. The limit keeps the search to the part of the list that is in order.
void TVXVocabroll::MergeJoined(TVocabrollEntry& source, TVocabrollEntry* target, int limit) {
  TPrivateListData* S = source.Private();
  if (!S) return;
  for (auto& j : S->joined) {
    auto* jv = static_cast<TVocabrollEntry*>(j.get());
    if (!jv) continue;
    if (int k = Find_Word(jv->data.word, jv->data.prefix, jv->data.suffix, limit); k >= 0) {
      Entry(k)->data.freq += jv->data.freq;
      Entry(k)->data.texts += jv->data.texts;
      continue;
    }
    if (!target) {
      j->SetParentAs(this);
      Add(std::move(j));
      continue;
    }
    auto& T = target->EnsurePrivate().joined;
    // CompareWithBaseWord compares against these three fields, so they must hold the member's
    // word, prefix and suffix before the search. They borrow the member's pointers and own
    // nothing.
    fBaseWord = jv->data.word;
    fBasePrefix = jv->data.prefix;
    fBaseSuffix = jv->data.suffix;
    auto same = std::find_if(T.begin(), T.end(), [&](const auto& t) {
      return t && CompareWithBaseWord(static_cast<const TVocabrollEntry&>(*t)) == 0;
    });
    if (same != T.end()) {
      auto* t = static_cast<TVocabrollEntry*>(same->get());
      t->data.freq += jv->data.freq;
      t->data.texts += jv->data.texts;
    } else {
      j->SetParentAs(this);
      T.push_back(std::move(j));
    }
  }
  // Members that were moved out leave null pointers in the source's list, which are erased here.
  std::erase_if(S->joined, [](const auto& e) { return !e; });
}

bool TVXVocabroll::MergeWith(TVXBaseLemmaMatchCapableList& Another) {
  auto* other = dynamic_cast<TVXVocabroll*>(&Another);
  // Entries of another kind, or words of another form, cannot be compared with these.
  if (!other || other == this || !Holder() || !other->Holder() || Holder()->Unicode() != other->Holder()->Unicode())
    return false;
  const int kept_mode = my_default_sort;
  if (GetVocabrollSettings().case_sensitive == 0) my_default_sort = 1;
  // The destructor sorts first and restores the mode afterwards, so the final order follows the
  // same comparison as the merge. It runs on each way out from here on.
  struct TFinally {
    TVXVocabroll& list;
    int mode;
    ~TFinally() {
      list.DoAlphabeticalAscendingSort();
      my_default_sort = mode;
    }
  } finally{*this, kept_mode};
  SetGridKind(kGridVocabroll);
  other->SetGridKind(kGridVocabroll);
  const bool result = DonePreMergeChecks(Another);
  // The searches bisect the entries there were before the merge: they are put in order first.
  DoAlphabeticalAscendingSort();
  // The count is fixed before anything is appended. New entries land at index n and above, out of
  // order, and must stay outside the range that Find_Word bisects.
  const int n = Count();
  for (int i = 0; i < other->Count(); ++i) {
    MyYieldProcess();
    TVocabrollEntry* e = other->Entry(i);
    if (!e) continue;
    if (int k = Find_Word(e->data.word, e->data.prefix, e->data.suffix, n); k >= 0) {
      TVocabrollEntry* here = Entry(k);
      here->data.freq += e->data.freq;
      here->data.texts += e->data.texts;
      here->EnsurePrivate();
      MergeJoined(*e, here, n);
    } else {
      MergeJoined(*e, nullptr, n);
      // The entry changes owner instead of being copied, so its parent is reset before it is
      // added. The loop goes on with i + 1 and relies on the gaps being closed only by the Pack
      // after it.
      std::unique_ptr<TVXBaseListObject> moved = other->Extract(i);
      moved->SetParentAs(this);
      Add(std::move(moved));
    }
  }
  other->Pack();
  return result;
}

// ---- equal words --------------------------------------------------------------------------------

T2StringsAnd2IntegersList TVXVocabroll::CheckForEqualStrings() {
  T2StringsAnd2IntegersList result;
  PWord empty = NewWord(u"");
  for (int i = 1; i < Count(); ++i) {
    const TVocabrollEntry* prev = Entry(i - 1);
    const TVocabrollEntry* e = Entry(i);
    if (!prev || !e) continue;
    fBasePrefix = empty;
    fBaseSuffix = empty;
    fBaseWord = prev->data.word;
    MyYieldProcess();
    if (CompareWithBaseWord(*e) != 0) continue;
    const bool prev_lower = prev->data.freq <= e->data.freq;
    T2StringsAnd2IntegersRec m;
    m.int1 = prev_lower ? i - 1 : i;
    m.int2 = prev_lower ? i : i - 1;
    m.s1 = Entry(m.int1)->MainWordOnly();
    m.s2 = Entry(m.int2)->MainWordOnly();
    result.push_back(std::move(m));
  }
  // The base fields point at the temporary empty word and at a list entry's word, so they are
  // cleared before the temporary is freed.
  fBasePrefix = fBaseSuffix = fBaseWord = nullptr;
  DisposeWord(empty);
  return result;
}

// Works on a pair as CheckForEqualStrings builds it: row int1 is marked deleted and its frequency
// goes to row int2. The entry is not taken out here, so row numbers in other pairs still hold.
void TVXVocabroll::MergeEqualWords(const T2StringsAnd2IntegersRec& m) {
  fStateWord |= kStateEdited;
  TVocabrollEntry* gone = Entry(m.int1);
  TVocabrollEntry* kept = Entry(m.int2);
  if (!gone || !kept || gone == kept) return;
  SetDeleted(m.int1, true);
  kept->data.freq += gone->data.freq;
}

// ---- clusters -----------------------------------------------------------------------------------

void TVXVocabroll::JoinClusters(bool small_to_large) {
  FwClearBarsOnly();
  global_panic_state = 0;
  const int n = Count();
  for (int i = 0; i < n && global_panic_state == 0; ++i) {
    MyYieldProcess();
    if (!Entry(i)) continue;
    // The added space makes a match end at a word boundary: "in the " is not found in "in these ".
    const std::u16string A = Entry(i)->MainWordOnly() + u" ";
    // An empty entry would be a lone space, which is found in every other text.
    if (A.size() <= 1) continue;
    if (i % 64 == 0) {
      FwProgressLongMessage(Utf16ToUtf8(A));
      FwOverallPercent(int(std::int64_t(i) * 100 / n));
    }
    // Entry(i) is tested again on each pass because a join may have put it under another entry and
    // emptied its slot.
    for (int j = i + 1; j < n && Entry(i); ++j) {
      if (!Entry(j)) continue;
      const std::u16string B = Entry(j)->MainWordOnly() + u" ";
      if (j % 4096 == 0) ReportPercent(int(std::int64_t(j) * 100 / n));
      if (B.find(A) != std::u16string::npos) {
        if (small_to_large) Join(j, i);
        else Join(i, j);
      } else if (A.find(B) != std::u16string::npos) {
        if (small_to_large) Join(i, j);
        else Join(j, i);
      }
    }
  }
  // Packing only now keeps i and j valid throughout both loops.
  Pack();
}

// ---- lemmas -------------------------------------------------------------------------------------

void TVXVocabroll::CheckLemmas(bool adjusting_frequencies_and_zapping) {
  TVXBaseLemmaMatchCapableList::CheckLemmas(adjusting_frequencies_and_zapping);
  if (!adjusting_frequencies_and_zapping) return;
  // Each head entry's own frequency grows by the total of its joined entries: 10 with members of 4
  // and 3 becomes 17. The total is added on top, so the step must run once for a given set of
  // joins.
  for (int i = 0; i < Count(); ++i)
    if (TVocabrollEntry* e = Entry(i)) e->data.freq += std::int32_t(e->TotalJoinedFreq());
  Zap();
}

// Recounts the texts of each entry that has joined members as the number of distinct texts in
// which the entry or a member occurs. An entry in texts 1, 2 and 3 with a member in 2, 3 and 4
// gets 4, where adding the counts would give 6.
void TVXVocabroll::CheckLemmasForConsistency(
    const std::function<std::vector<std::int32_t>(const std::u16string&)>& text_numbers) {
  if (!text_numbers) return;
  std::set<std::int32_t> texts;
  for (int i = 0; i < Count(); ++i) {
    TVocabrollEntry* e = Entry(i);
    if (!e || !e->GetHasJoined()) continue;
    MyYieldProcess();
    texts.clear();
    for (std::int32_t t : text_numbers(e->MainWordOnly())) texts.insert(t);
    for (const auto& j : e->Private()->joined)
      if (j)
        for (std::int32_t t : text_numbers(static_cast<const TVocabrollEntry&>(*j).MainWordOnly())) texts.insert(t);
    e->data.dispersion = std::fabs(e->data.dispersion);
    e->data.texts = std::int32_t(texts.size());
    fStored.Set(kStoredDispersion, true);
    fStored.Set(kStoredTextsChecked, true);
  }
}

// Writes each lemma group as a head followed by its variants, tied together by the number the head
// call returns. The head carries the group's total and the variants carry negative frequencies: 10
// with members of 4 and 3 is written as 17, -4 and -3.
void TVXVocabroll::CopyLemmasToIndex(const TIndexExtrasLink& anIndex) {
  if (!anIndex.AddHeadWordToExtras || !anIndex.AddVariantToExtras) return;
  const bool unicode = Holder()->Unicode();
  for (int i = 0; i < Count(); ++i) {
    const TVocabrollEntry* e = Entry(i);
    if (!e || !e->GetHasJoined()) continue;
    const int h = anIndex.AddHeadWordToExtras(unicode, e->data.word, int(e->data.freq + e->TotalJoinedFreq()));
    for (const auto& j : e->Private()->joined)
      if (j) {
        const auto& v = static_cast<const TVocabrollEntry&>(*j);
        anIndex.AddVariantToExtras(unicode, v.data.word, h, -std::abs(v.data.freq));
      }
  }
}

// Appends to the base class's lines one line per entry with joined members, such as "go ->
// goes,went". The grid kind is switched while the texts are read and put back afterwards.
std::vector<std::u16string> TVXVocabroll::LemmaListFromThisList() {
  std::vector<std::u16string> lines = TVXBaseLemmaMatchCapableList::LemmaListFromThisList();
  const grid_alternatives kept = GridKind();
  SetGridKind(kGridVocabroll);
  for (int i = 0; i < Count(); ++i) {
    const TVocabrollEntry* e = Entry(i);
    if (!e || !e->GetHasJoined()) continue;
    MyYieldProcess();
    std::u16string line = e->MainWordPrefix() + e->MainWordOnly() + e->MainWordSuffix() + u" -> ";
    bool first = true;
    for (const auto& [text, freq] : AddJoinedWordDataToStringlist(i)) {
      if (!first) line += u",";
      line += text;
      first = false;
    }
    lines.push_back(line);
  }
  SetGridKind(kept);
  return lines;
}

std::vector<std::pair<std::u16string, std::int32_t>> TVXVocabroll::AddJoinedWordDataToStringlist(int ARow) const {
  std::vector<std::pair<std::u16string, std::int32_t>> lines;
  const TVocabrollEntry* e = Entry(ARow);
  if (!e || !e->Private()) return lines;
  for (const auto& j : e->Private()->joined)
    if (j) {
      const auto& v = static_cast<const TVocabrollEntry&>(*j);
      lines.emplace_back(v.MainWordPrefix() + v.MainWordOnly() + v.MainWordSuffix(), v.data.freq);
    }
  return lines;
}

// ---- small edits --------------------------------------------------------------------------------

void TVXVocabroll::DeleteAllTaggedWords(bool deleting_marked_words) {
  for (int i = 0; i < Count(); ++i) {
    MyYieldProcess();
    const TVocabrollEntry* e = Entry(i);
    if (!e) continue;
    const std::u16string t = e->MainWordPrefix() + e->MainWordOnly() + e->MainWordSuffix();
    const bool tag = t.find(u'<') != std::u16string::npos && t.find(u'>') != std::u16string::npos;
    SetDeleted(i, tag ? deleting_marked_words : !deleting_marked_words);
  }
}

// Appends a zero-width space, which looks the same on screen but makes the word a different
// string.
void TVXVocabroll::AddASpaceToWordNumber(int n) {
  TVocabrollEntry* e = Entry(n);
  if (!e) return;
  const grid_alternatives kept = GridKind();
  SetGridKind(kGridVocabroll);  // the entry itself, whatever the grid shows
  e->SetAWordAsString(n, vc_word, e->GetAWordAsString(vc_word) + u"\u200B");
  SetGridKind(kept);
}

// Keeps the count of alphabetically sorted leading entries right: with 100 sorted, removing index
// 40 leaves 99, while removing index 120 leaves 100. The count is saved because the base call may
// change it.
void TVXVocabroll::Remove(int index) {
  if (!At(index)) return;
  if (index < fAlphaSortedCount) --fAlphaSortedCount;
  const int sorted = fAlphaSortedCount;
  TVXBaseLemmaMatchCapableList::Remove(index);
  fAlphaSortedCount = std::min(sorted, Count());  // the order of the others stands
}

int TVXVocabroll::CorrectFreq(int ARow, bool Afull_lemma_processing) const {
  const TVocabrollEntry* e = Entry(ARow);
  if (!e) return 0;
  return int(e->data.freq + (Afull_lemma_processing ? e->TotalJoinedFreq() : 0));
}

// Sums the entries' own frequencies in 64 bits. Joined members are not added, and entries marked
// deleted still count.
std::int64_t TVXVocabroll::ComputedCurrentTokens() const {
  std::int64_t sum = 0;
  for (int i = 0; i < Count(); ++i)
    if (const TVocabrollEntry* e = Entry(i)) sum += e->data.freq;
  return sum;
}

void TVXVocabroll::RecomputeTokens() {
  if (fDocument && fDocument->StatsList)
    fDocument->StatsList->Overall_stats.running_words_in_list =
        std::int32_t(std::min<std::int64_t>(ComputedCurrentTokens(), 2147483647));
}

}  // namespace vx

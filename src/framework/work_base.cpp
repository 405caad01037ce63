#include "framework/work_base.h"

#include <cstring>
#include <exception>
#include <unordered_map>
#include <unordered_set>

#include "framework/progress_link.h"
#include "platform/vx_stream.h"
#include "platform/vx_strings.h"

namespace vx {

const char* ModifySourceTextsName(TModifySourceTexts how) {
  static const char* const kNames[] = {"", "SET", "SEARCHWORD", "UNDO"};
  return kNames[static_cast<int>(how) & 3];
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

TVXBaseLemmaMatchCapableList::~TVXBaseLemmaMatchCapableList() { TVXBaseDataClass::Clear(); }

bool TVXBaseLemmaMatchCapableList::ReportPercent(int percent) {
  FwThisPercent(percent);
  return true;
}

void TVXBaseLemmaMatchCapableList::ReportMessage(const std::string& text) { FwProgressShortMessage(text); }

bool TVXBaseLemmaMatchCapableList::SaveToStream(TStream& s) {
  bool result = TVXBaseDataClass::SaveToStream(s);
  try {
    fSortBlock[kSortSortedFlag] = 1;
    std::int32_t levels;
    std::memcpy(&levels, fSortBlock.data() + kSortLevels, 4);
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
      if (GetNotForSaving(i)) continue;
      if (i % 1024 == 0) ReportPercent(int(std::int64_t(i) * 100 / count));
      MyYieldProcess();
      TVXBaseListObject* e = At(i);
      if (!e->SaveToStream(s)) result = false;
      ++written;
      std::uint8_t has_private = e->PrivateObjExists() ? 1 : 0;
      if (s.Write(&has_private, 1) != 1) result = false;
      if (has_private && !e->SavePrivateToStream(s)) result = false;
      std::uint8_t has_joined = e->GetHasJoined() ? 1 : 0;
      if (s.Write(&has_joined, 1) != 1) result = false;
      if (has_joined) {
        const auto& joined = e->Private()->joined;
        std::int32_t n = std::int32_t(joined.size());
        if (s.Write(&n, 4) != 4) result = false;
        for (const auto& j : joined)
          if (!j->SaveToStream(s)) result = false;
      }
    }
    if (fStored.entry_count - fStored.left_out != written) {
      // The count as stored must be the count that follows, so the reader finds every entry
      // and reads nothing beyond them.
      fStored.entry_count = written;
      fStored.left_out = 0;
      if (!ResaveEntries(s)) result = false;
    }
  } catch (const std::exception&) {
    result = false;
  }
  ReportPercent(0);
  if (result) fStateWord = 0;
  return result;
}

bool TVXBaseLemmaMatchCapableList::ReadFromStream(TStream& s) {
  bool result = false;
  try {
    result = TVXBaseDataClass::ReadFromStream(s);
    if (result) {
      if (s.Read(fSortBlock.data(), kSortBlockSize) != kSortBlockSize) result = false;
      std::int32_t levels;
      std::memcpy(&levels, fSortBlock.data() + kSortLevels, 4);
      if (result && levels == 0) SetSortSettingsToDefault(false);
    }
    std::uint8_t two[2] = {0, 0};
    if (result && s.Read(two, 2) != 2) result = false;
    if (result) {
      if (Holder()) Holder()->SetUnicode(two[0] != 0);
      const std::int32_t stored = fStored.entry_count;
      if (!FwProgressHidden() && FwProgressAtTool() && fOnGetCentreOfMainForm &&
          stored >= progress_show_in_Shell_threshold(ListKind()))
        FwMoveProgressToController(fOnGetCentreOfMainForm());
      const std::int32_t n = fStored.entry_count - fStored.left_out;
      for (std::int32_t i = 0; i < n && result; ++i) {
        if (global_panic_state >= 2) {
          fStateWord = 0;
          return false;
        }
        if (i % 1024 == 0 && stored > 1023 && !FwProgressHidden())
          ReportPercent(int(std::int64_t(i) * 100 / stored));
        MyYieldProcess();
        current_entry_loading = i;
        std::unique_ptr<TVXBaseListObject> e = EntriesClass()(this, Holder());
        bool ok = e->ReadFromStream(s);
        std::uint8_t flag = 0;
        if (ok && s.Read(&flag, 1) != 1) ok = false;
        if (ok && flag) {
          e->EnsurePrivate();
          ok = e->ReadPrivateFromStream(s);
        }
        if (ok && s.Read(&flag, 1) != 1) ok = false;
        if (ok && flag) {
          e->EnsurePrivate();
          std::int32_t nj = 0;
          if (s.Read(&nj, 4) != 4 || nj < 0) ok = false;
          for (std::int32_t j = 0; ok && j < nj; ++j) {
            std::unique_ptr<TVXBaseListObject> je = EntriesClass()(this, Holder());
            ok = je->ReadFromStream(s);
            e->AddPrivateJoinInstance(std::move(je));
          }
        }
        Add(std::move(e));
        if (!ok) result = false;
      }
      if (result && global_panic_state == 0 && fSortBlock[kSortSortedFlag] == 0 && ListKind() != 2 &&
          ListKind() != kListStats)
        DoAlphabeticalAscendingSort();
    }
  } catch (const std::exception&) {
    result = false;
  }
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
    std::unique_ptr<TVXBaseListObject> e = another.Extract(i);
    if (!e) continue;
    e->SetParentAs(this);
    Add(std::move(e));
  }
  another.Clear();
  return result;
}

namespace {

// Does the upper-cased text hold the upper-cased search word? A leading "*" lets the match
// start anywhere, a trailing one lets it end anywhere; otherwise the whole text must match.
bool word_matches(const std::u16string& text, std::u16string word) {
  bool any_start = !word.empty() && word.front() == u'*';
  if (any_start) word.erase(0, 1);
  bool any_end = !word.empty() && word.back() == u'*';
  if (any_end) word.pop_back();
  if (word.empty()) return any_start || any_end || text.empty();
  if (any_start && any_end) return text.find(word) != std::u16string::npos;
  if (any_start) return text.size() >= word.size() && text.compare(text.size() - word.size(), word.size(), word) == 0;
  if (any_end) return text.compare(0, word.size(), word) == 0;
  return text == word;
}

}  // namespace

TLemmatiserLink& Lemmatiser() {
  static TLemmatiserLink link;
  return link;
}

namespace {

std::u16string visited_text(const void* w, bool wide, const TVXBaseHolder* h) {
  if (!w) return {};
  if (wide) return std::u16string(static_cast<const char16_t*>(w));
  return AnsiToUtf16(static_cast<const char*>(w), h ? h->CodePage() : 1252);
}

// The list's words looked up in constant time while a word list is applied (the entries do
// not move meanwhile).
class TWordFinder {
 public:
  TWordFinder(const TVXBaseDataClass& l, TLCID lcid) : lcid_(lcid) {
    for (int i = 0; i < l.Count(); ++i) {
      std::u16string w = l.At(i)->GetAWordAsString(l.MainWordColumn());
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
  for (int i = 0; i < Count(); ++i) {
    std::u16string w = At(i)->GetAWordAsString(col);
    if ((case_sensitivity == 0 ? UpperCaseW(w, lcid) : w) == key) return i;
  }
  return -1;
}

void TVXBaseLemmaMatchCapableList::Zap() {
  std::vector<std::unique_ptr<TVXBaseListObject>> kept;
  kept.reserve(fEntries.size());
  for (auto& e : fEntries)
    if (e && !e->deleted) kept.push_back(std::move(e));
  fEntries.swap(kept);
}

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
    if (heads.count(variant) || head == variant || head_of.count(variant)) continue;
    head_of.emplace(variant, head);
  }
  std::vector<std::pair<TVXBaseListObject*, TVXBaseListObject*>> done(head_of.begin(), head_of.end());
  for (auto& e : fEntries) {
    auto it = head_of.find(e.get());
    if (it == head_of.end()) continue;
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
  if (action == ma_keep_only)
    for (int i = 0; i < Count(); ++i) {
      SetDeleted(i, true);
      MyYieldProcess();
    }
  auto mark = [this, action](int i) {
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
      Lemmatiser().TraverseMatchesDoing(current_tool_var, [&](const void* word, int cs, bool wide, bool, int current,
                                                              int total) {
        if (total > 0) ReportPercent(int(std::int64_t(current) * 100 / total));
        std::u16string w = visited_text(word, wide, Holder());
        if (w.empty()) return;
        bool pattern = w.front() == u'*' || w.back() == u'*' || w.front() == u'#';
        if (!pattern) {
          mark(finder.Find(w, cs));
          return;
        }
        for (std::int32_t i : ItemsWhichMatch({w}, Holder() ? Holder()->LCID() : kLCID_EnglishUS, MainWordColumn(),
                                              true)) {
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
    Lemmatiser().TraverseStopsDoing(current_tool_var, [&](const void* word, int cs, bool wide, bool, int current,
                                                          int total) {
      if (total > 0) ReportPercent(int(std::int64_t(current) * 100 / total));
      std::u16string w = visited_text(word, wide, Holder());
      int i = finder.Find(w, cs);
      if (i < 0 || GetDeleted(i)) return;
      ++stoplist_types;
      std::size_t len = std::min<std::size_t>(At(i)->GetAWordAsString(MainWordColumn()).size(), 50);
      ++stoplist_wordlengths[len];
      stoplist_tokens += std::int32_t(At(i)->MainWordFrequency());
      SetDeleted(i, true);
    });
  Zap();
}

std::vector<std::int32_t> TVXBaseLemmaMatchCapableList::ItemsWhichMatch(const std::vector<std::u16string>& search_words,
                                                                        TLCID lcid, int column,
                                                                        bool including_deleted) {
  std::vector<std::int32_t> result;
  std::vector<std::u16string> words;
  for (const auto& w : search_words)
    if (!w.empty()) words.push_back(UpperCaseW(w, lcid));
  const int count = Count();
  for (int i = 0; i < count; ++i) {
    MyYieldProcess();
    if (GetDeleted(i) && !including_deleted) continue;
    std::u16string text = UpperCaseW(At(i)->GetAWordAsString(column), lcid);
    if (i % 1024 == 0) ReportPercent(int(std::int64_t(i) * 100 / count));
    for (const auto& w : words)
      if (word_matches(text, w)) {
        result.push_back(i);
        break;
      }
  }
  return result;
}

std::pair<int, int> TVXBaseLemmaMatchCapableList::RemoveDuplicates(const std::function<void(int, bool)>& progress) {
  int number = -1, total = 0;
  DoAlphabeticalAscendingSort();
  const int n = Count();
  const int step = n / 100;
  int i = 0;
  while (i < n - 1) {
    MyYieldProcess();
    if (GetDeleted(i) || global_panic_state != 0) {
      ++i;
      continue;
    }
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
    i = last_dup >= 0 ? last_dup : i + 1;
  }
  return {number, total};
}

}  // namespace vx

// The braidlet holder's life and its caches: opening the word index and the braidlet files (the
// complete set, the staged pairs or a phase's work files), the readers on them, the caches of
// type details and word texts by word number, the notes of the settings, and the comparison
// context of word texts that the engine's sorts use.
#include "engine/braidlet_base.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "engine/braidlet_checks.h"
#include "engine/braidlet_internal.h"
#include "platform/tarnbuf.h"
#include "platform/vx_log.h"
#include "platform/vx_strings.h"
#include "shell/multi_tool_base.h"
#include "shell/vendra_minimal.h"

namespace vx {

namespace {
// An empty name, a folder, a missing file and a failed query all answer false; the error code
// keeps the query from throwing.
bool file_exists(const std::string& name) {
  std::error_code ec;
  return !name.empty() && std::filesystem::is_regular_file(name, ec);
}

}  // namespace

// Not owned. A holder about to drop its index handler clears this first if it points there, so
// that no sort reads through a dead handler.
TIndexHandler* g_compare_handler = nullptr;
TLCID g_engine_lcid = 0;

// ---- comparison context ---------------------------------------------------------------------

void SetComparisonContext(TIndexHandler* handler, TLCID lcid) {
  // Handler and locale are set together because CompareWordNumbersByText uses both. There is one
  // context for the program, so a later call replaces the earlier one for all sorts.
  g_compare_handler = handler;
  g_engine_lcid = lcid;
}

TLCID EngineComparisonLCID() { return g_engine_lcid; }

int LCIDStringComparison(const std::string& a, const std::string& b, TLCID lcid) {
  // The UTF-16 temporaries live until the end of this statement, so the views on them hold during
  // the call.
  int c = CompareWordsW(lcid, std::u16string_view(Utf8ToUtf16(a)), std::u16string_view(Utf8ToUtf16(b)));
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Equal numbers need no text. Without a handler the order is that of the numbers. Two different
// numbers can still give 0 when their texts collate as equal, so a caller needing a strict order
// must break that tie itself.
int CompareWordNumbersByText(std::uint32_t a, std::uint32_t b) {
  if (a == b) return 0;
  if (!g_compare_handler) return a < b ? -1 : 1;
  std::string ta = g_compare_handler->WidestringFromPointer(g_compare_handler->WordFromWordType(a));
  std::string tb = g_compare_handler->WidestringFromPointer(g_compare_handler->WordFromWordType(b));
  return LCIDStringComparison(ta, tb, g_engine_lcid);
}

// ---- the holder -----------------------------------------------------------------------------

T_WholeBraidletHolder::T_WholeBraidletHolder(TOnCentre AOnCentreOfMainForm, TOnMainListEntriesKnown AOnMainEntriesKnown,
                                             TOnFileInformation AOnDudFile, const TTextsett_rec32& ATextSettings,
                                             bool AUsingStoplist, bool AUsingLemmaList,
                                             TTextTagHandler* ATextTagHandler,
                                             TTagsToTranslateList* aTextTranslateTagHandler)
    : TVendraxilholder(std::move(AOnCentreOfMainForm), std::move(AOnMainEntriesKnown), std::move(AOnDudFile),
                       ATextSettings, AUsingStoplist, AUsingLemmaList, ATextTagHandler, aTextTranslateTagHandler) {
  words_used_count = 0;
  braidlet_settings = GetBraidletSettings();
  DetailedClusterList = std::make_unique<TStrAndClusterDetailsList>(this, 0);
  fSearch_engine = std::make_unique<TSearchAndDoEngine>();
  fSearchWordItems = std::make_unique<TSearchWordItems>();
}

// A holder without callbacks, stoplist, lemma list or tag handlers, using the shared text
// settings.
T_WholeBraidletHolder::T_WholeBraidletHolder()
    : T_WholeBraidletHolder(nullptr, nullptr, nullptr, GetTextSettings(), false, false, nullptr, nullptr) {}

// The order follows who uses whom: the readers work on handles of base_pairs_index and so go
// before it, and the comparison pointer is tested while IndexHandler still holds its address.
// end_work comes last, when no file of the work is open through this holder.
T_WholeBraidletHolder::~T_WholeBraidletHolder() {
  fSearch_engine.reset();
  fSearchWordItems.reset();
  DetailedClusterList.reset();
  close_readers();
  if (g_compare_handler == IndexHandler.get()) g_compare_handler = nullptr;
  IndexHandler.reset();
  MainWords.reset();
  base_pairs_index.reset();
  end_work();
}

// Must run before base_pairs_index is reset or replaced, since the readers may be using its
// handles.
void T_WholeBraidletHolder::close_readers() {
  pairs_reader_.reset();
  bl_reader_.reset();
}

// The readers read the files base_pairs_index is open on, so that they read one set even when
// another run puts a new set in place meanwhile.
TBraidletFileReader& T_WholeBraidletHolder::pairs_reader() {
  // Made on first use and kept until close_readers, so a returned reference must not be held
  // across a change of set. If no index can be opened, the reader goes by file name instead.
  if (!pairs_reader_) {
    if (!base_pairs_index) open_base_pairs_index();
    if (base_pairs_index)
      pairs_reader_ = std::make_unique<TBraidletFileReader>(TBraidletFileReader::TOnHandle{base_pairs_index->Handle()},
                                                            base_pairs_index->Name());
    else pairs_reader_ = std::make_unique<TBraidletFileReader>(fBasePairsFilename);
  }
  return *pairs_reader_;
}

TBraidletFileReader& T_WholeBraidletHolder::bl_reader() {
  if (!bl_reader_) {
    if (!base_pairs_index) open_base_pairs_index();
    // An index can be open without this file: the staged pairs are opened with an empty name for
    // it. The reader then goes by the name derived from the pairs file.
    if (base_pairs_index && base_pairs_index->indexBLfile)
      bl_reader_ =
          std::make_unique<TBraidletFileReader>(TBraidletFileReader::TOnHandle{base_pairs_index->indexBLfile->Handle()},
                                                base_pairs_index->indexBLfile->Name());
    else bl_reader_ = std::make_unique<TBraidletFileReader>(BraidletIndexBLName(fBasePairsFilename));
  }
  return *bl_reader_;
}

bool T_WholeBraidletHolder::StartAnIndexHandler(const std::string& aFilename, TIndexFileOpeningMode AnIndexMode) {
  // The words and type details known are those of the index before.
  word_text_table_.clear();
  // The flags go together with their tables. Word numbers are reused from index to index, so a
  // flag left set would answer with a word of the old one.
  word_text_known_.clear();
  word_text_cache_.clear();
  type_table_.clear();
  type_known_.clear();
  type_cache_.clear();
  text_numbers_.reset();
  text_numbers_made_ = false;
  // Done before the assignment below destroys the old handler.
  if (g_compare_handler == IndexHandler.get()) g_compare_handler = nullptr;
  IndexHandler = std::make_unique<TIndexHandler>(this, BraidletStats, aFilename, AnIndexMode);
  // The holder opens the index as a step of a phase run: the settings the user chose stay the
  // shared ones, and the index's stored block is not handed on over them.
  IndexHandler->HandStoredSettingsOn = false;
  // Always true: whether the files loaded is to be asked of the handler itself.
  return true;
}

// Readers, index and work all belong to the old name, so they are dropped before the name changes.
// The extension is replaced, so corpus.tokens gives corpus.base_pairs. The name is remembered as
// the last one used only when complete or staged pairs exist for it.
void T_WholeBraidletHolder::SetBasePairsFilename(const std::string& name) {
  close_readers();
  base_pairs_index.reset();
  open_set_ = TOpenSet::none;
  end_work();
  fBasePairsFilename = ChangeFileExt(name, ".base_pairs");
  if (file_exists(fBasePairsFilename) || file_exists(BraidletNamesOf(fBasePairsFilename).staged_pairs))
    SetLastMainToolFileName(current_tool_var, name);
}

// ---- which braidlet files -------------------------------------------------------------------

void T_WholeBraidletHolder::SelectPairsFor(int phase) {
  // Phase 1 prefers the staged pairs, other phases the complete set. An open set is closed only
  // when the preference changes and no work is under way; the next use then opens the right one.
  const bool staged_first = phase == 1;
  if (staged_first != staged_first_ && !work_ && open_set_ != TOpenSet::none) {
    close_readers();
    base_pairs_index.reset();
    open_set_ = TOpenSet::none;
  }
  staged_first_ = staged_first;
}

bool T_WholeBraidletHolder::PairsExist() {
  // Work in progress counts as pairs without a look at the disk.
  if (work_) return true;
  return file_exists(fBasePairsFilename) || file_exists(BraidletNamesOf(fBasePairsFilename).staged_pairs);
}

bool T_WholeBraidletHolder::open_base_pairs_index() {
  close_readers();
  base_pairs_index.reset();
  open_set_ = TOpenSet::none;
  if (fBasePairsFilename.empty()) return false;
  const TBraidletNames n = BraidletNamesOf(fBasePairsFilename);
  const bool staged = file_exists(n.staged_pairs);
  // Work files come first. With both staged and complete pairs on disk, phase 1 takes the staged
  // ones and other phases the complete set; with staged pairs alone, any phase takes them. The
  // rest goes to open_complete_set, which also deals with there being no files.
  if (!work_ && !(staged && (staged_first_ || !file_exists(n.pairs)))) return open_complete_set();
  try {
    if (work_) base_pairs_index = std::make_unique<TBasePairsIndex>(this, work_->Paths(), kIndexModeReadWrite);
    else
      base_pairs_index =
          std::make_unique<TBasePairsIndex>(this, TBraidletPaths{n.staged_pairs, n.staged_index, ""}, kIndexModeRead);
  } catch (const EStreamError&) {
    base_pairs_index.reset();
    return false;
  }
  // Set only once the index is open, so after a failed open the state stays at none.
  open_set_ = work_ ? TOpenSet::work : TOpenSet::staged;
  return true;
}

bool T_WholeBraidletHolder::open_complete_set() {
  close_readers();
  base_pairs_index.reset();
  open_set_ = TOpenSet::none;
  const TBraidletNames n = BraidletNamesOf(fBasePairsFilename);
  // A put-in-place under way takes some milliseconds; one a killed run left is finished here.
  for (int attempt = 0; attempt < 100; ++attempt) {
    // The first try does not wait. A set that never settles costs 99 waits of 20 ms, about two
    // seconds, before the answer is false.
    if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const TBraidletSettling settling = SettleBraidletFiles(n);
    if (settling == TBraidletSettling::stuck) return false;
    if (settling == TBraidletSettling::under_way) continue;
    std::unique_ptr<TBasePairsIndex> bp;
    try {
      // Kept in a local until it is checked, so the member never holds a doubtful set. A retry
      // destroys it and closes its files before the next attempt.
      bp = std::make_unique<TBasePairsIndex>(this, TBraidletPaths{n.pairs, n.index, n.bl}, kIndexModeRead);
    } catch (const EStreamError&) {
      return false;  // a missing or unreadable file: no complete set
    }
    // The three files opened must be those the names name with no put-in-place begun: else
    // they may come from two sets.
    if (!HandlesNameTheirFiles(
            {{bp->Handle(), n.pairs}, {bp->indexfile->Handle(), n.index}, {bp->indexBLfile->Handle(), n.bl}}) ||
        SettleBraidletFiles(n) != TBraidletSettling::settled)
      continue;
    base_pairs_index = std::move(bp);
    open_set_ = TOpenSet::complete;
    return true;
  }
  return false;
}

// Starts a phase's work files under the write lock, for pairs in phase 0 and for groups otherwise;
// pairs_only matters only for groups. The old index and work are let go first.
void T_WholeBraidletHolder::begin_work(bool phase0, bool pairs_only) {
  close_readers();
  base_pairs_index.reset();
  open_set_ = TOpenSet::none;
  work_.reset();
  const TBraidletNames n = BraidletNamesOf(fBasePairsFilename);
  // A lock already held is kept, so a second phase of the same holder does not wait for itself.
  if (!write_lock_) write_lock_ = TBraidletWriteLock::Take(n, write_lock_wait_ms);
  try {
    work_ = phase0 ? TBraidletWork::ForPairs(n, write_lock_) : TBraidletWork::ForGroups(n, write_lock_, pairs_only);
  } catch (...) {
    // Without this, a failed start would leave the lock held with no work to end.
    write_lock_.reset();
    throw;
  }
}

void T_WholeBraidletHolder::end_work() noexcept {
  // Only an index open on the work files is closed; a complete or staged set stays usable. The
  // work is dropped before the holder's lock.
  if (work_ && open_set_ == TOpenSet::work) {
    close_readers();
    base_pairs_index.reset();
    open_set_ = TOpenSet::none;
  }
  work_.reset();
  write_lock_.reset();
}

// An open index answers from its entries. Otherwise this call opens one and leaves it open, so it
// also serves as the step that BraidletFilesFault needs done before it.
int T_WholeBraidletHolder::BasePairsCount() {
  if (base_pairs_index) return base_pairs_index->entries;
  if (!PairsExist()) return 0;
  // A missing or unreadable companion answers as a missing result.
  if (!open_base_pairs_index()) return 0;
  return base_pairs_index->entries;
}

int T_WholeBraidletHolder::ReadWordCount() {
  // Zeroed first, so each failed check below leaves the count at 0 and not at that of an earlier
  // set.
  words_used_count = 0;
  if (!base_pairs_index || !base_pairs_index->indexBLfile) return 0;
  try {
    TPlaceInBPIIdexFileStream& bl = *base_pairs_index->indexBLfile;
    std::int64_t size = bl.Size();
    if (size < kBLSlotsStart) return 0;
    bl.SetPosition(kBLWordCountOffset);
    std::int32_t n = 0;
    if (bl.Read(&n, 4) != 4 || n < 0) return 0;
    // The count is widened to 64 bits before multiplying, so a huge stored number cannot overflow
    // and pass the size check.
    if (kBLSlotsStart + kBLSlotSize * std::int64_t(n) > size) return 0;  // slots cut off
    words_used_count = n;
    return n;
  } catch (const EStreamError&) {
    return 0;
  }
}

// An empty answer means no fault. Staged or work files are not enough: if one of those is open,
// the complete set is opened in its place. On success words_used_count has been filled by
// ReadWordCount.
std::string T_WholeBraidletHolder::BraidletFilesFault() {
  if (!base_pairs_index) return fBasePairsFilename + ": not open";
  if (open_set_ != TOpenSet::complete && !open_complete_set()) return fBasePairsFilename + ": no complete set";
  std::string why = BraidletSetFault(*base_pairs_index);
  if (why.empty() && ReadWordCount() <= 0) why = BraidletIndexBLName(fBasePairsFilename) + ": it holds no words";
  return why;
}

bool T_WholeBraidletHolder::ReadyToShow() {
  const std::string why = BraidletFilesFault();
  if (!why.empty() && global_keeping_log) AddToLogFile("braidlet files not ready: " + why);
  return why.empty();
}

// With no index, or a number the index does not know, the text is empty.
std::string T_WholeBraidletHolder::WordFromWordnumber(std::uint32_t x) {
  if (!IndexHandler) return {};
  TIndexTypeRec* r = IndexHandler->PointerFromWordType(x);
  return r ? IndexHandler->WidestringFromPointer(r->w) : std::string();
}

// Numbers below kWordTableLimit live in a table indexed by the number, with a flag for each known
// entry; larger ones go into a map, so one large number does not force a huge table. A later call
// may grow the table and move it, so copy the result if it must outlast that call.
const T_WholeBraidletHolder::TTypeDetails& T_WholeBraidletHolder::TypeDetails(std::uint32_t w) {
  const bool in_table = w < kWordTableLimit;
  if (in_table) {
    if (w < type_known_.size() && type_known_[w]) return type_table_[w];
  } else {
    auto it = type_cache_.find(w);
    if (it != type_cache_.end()) return it->second;
  }
  TTypeDetails d;
  if (IndexHandler) {
    // The type records are held in the index's type tree; one the tree does not hold is read
    // from the type file.
    if (const TIndexTypeRec* t = IndexHandler->PointerFromWordType(w)) {
      d = {t->word_type_num, t->freq, t->n_texts};
    } else if (IndexHandler->TypeFile()) {
      TIndexTypeRec r{};
      IndexHandler->TypeFile()->ReadTypeRec(int(w), r);
      // Only the three numbers are kept, so the word text that came with the record is released
      // here.
      if (r.w) DisposeWord(r.w);
      d = {r.word_type_num, r.freq, r.n_texts};
    }
  }
  // Details found nowhere are stored too, with their default values, so the same number is not
  // looked up again.
  if (!in_table) return type_cache_.emplace(w, d).first->second;
  if (w >= type_known_.size()) {
    // Grows past the need: w = 5000 gives 6024 entries, and numbers up to 6023 then fit without
    // another resize. New flags start at 0.
    type_known_.resize(std::size_t(w) + 1024, 0);
    type_table_.resize(std::size_t(w) + 1024);
  }
  type_known_[w] = 1;
  type_table_[w] = d;
  return type_table_[w];
}

// Works like TypeDetails, with the same split at kWordTableLimit and the same limit on how long
// the reference holds. The flag, not the text, tells whether a word is known, so an empty text is
// remembered as well.
const std::string& T_WholeBraidletHolder::CachedWordText(std::uint32_t w) {
  if (w >= kWordTableLimit) {
    auto it = word_text_cache_.find(w);
    if (it != word_text_cache_.end()) return it->second;
    return word_text_cache_.emplace(w, WordFromWordnumber(w)).first->second;
  }
  if (w < word_text_known_.size() && word_text_known_[w]) return word_text_table_[w];
  if (w >= word_text_known_.size()) {
    word_text_known_.resize(std::size_t(w) + 1024, 0);
    word_text_table_.resize(std::size_t(w) + 1024);
  }
  word_text_known_[w] = 1;
  word_text_table_[w] = WordFromWordnumber(w);
  return word_text_table_[w];
}

void T_WholeBraidletHolder::AddSettingsNotes() {
  TVendraxilholder::AddSettingsNotes();
  // Without an index there are no index settings to note, and the notes end with those of the base
  // class.
  if (!IndexHandler) return;
  const TVocabroll_index_settings_rec& s = IndexHandler->IndexSettings;
  fNotes.Add("\t" + Format(ResStr("_VXMinimumXIs"), {ResStr("_VXFrequency"), s.min_freq_at_load}));
  fNotes.Add("\t" + Format(ResStr("_VXMinimumXIs"), {ResStr("_VXTexts"), s.relation.min_texts}));
  fNotes.Add("\t" + Format(ResStr("_VXSpanSetting"), {s.relation.span}));
  const auto& captions = StopAtCaptions();
  // Holds the setting to the last caption: with five captions a stop_at of 9 gives 4.
  std::size_t k = std::min<std::size_t>(s.relation.stop_at, captions.size() - 1);
  fNotes.Add("\t" + Format(ResStr("_VXStopAt"), {captions[k]}));
  fNotes.Add("\t" + Format(ResStr("_VXExcludingXPercentFreq"), {double(s.relation.max_base_freq_percent)}));
}

void T_WholeBraidletHolder::UpdateSettingsFromDuvovar(int Atag) {
  TVendraxilholder::UpdateSettingsFromDuvovar(Atag);
  // The holder works on its own copies, taken again here once the base class has done its update;
  // until then they keep the earlier values.
  braidlet_settings = GetBraidletSettings();
  checks = GetBraidletMutualChecks();
}

}  // namespace vx

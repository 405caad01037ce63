// The index handler: creation, file names, opening and loading, look-ups; the index trees and
// the word-sorted type list.
#include "index/vocabroll_indexer.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "framework/vx_base_holder.h"
#include "framework/work_derived.h"
#include "index/index_stats_glue.h"
#include "index/relationships_list.h"
#include "index/vocabroll_indexer_pass_state.h"
#include "index/vocabroll_indexer_words.h"
#include "platform/tarnbuf.h"
#include "platform/vx_filetests.h"
#include "platform/vx_locale_compare.h"
#include "platform/vx_log.h"
#include "platform/vx_messages.h"
#include "platform/vx_parts.h"
#include "platform/vx_strings.h"
#include "shell/vendra_minimal_progress.h"

namespace vx {

namespace {

constexpr std::int32_t kMaxInt = 2147483647;

// The cast keeps bytes above 127 from reaching tolower as negative values, which it does not
// accept.
std::string lower_ascii(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The list kind of a suite file, or -1 when the file is missing, short or not a suite file.
int probe_suite_file(const std::string& name) {
  // The probe can raise EStreamError, so LoadedTheFiles wraps its calls in try blocks.
  TVXStored_File_rec rec;
  rec.filename = name;
  if (!IsAVendraxil32BitFile(rec)) return -1;
  return rec.list_type;
}

}  // namespace

// ---- trees ------------------------------------------------------------------------------------

TBaseIndexTree::TBaseIndexTree(TIndexHandler* anIndexHandler, std::uint32_t anLCID, bool aUsingStoplist)
    : TGeneral_Tree(), fLCID(anLCID), fUsing_stoplist(aUsingStoplist), IndexPai(anIndexHandler) {}

// Frees the word through the holder, then the record, and leaves the node in the tree with a null
// payload. Walks over the tree therefore have to accept null payloads, and a second call on the
// same node does nothing.
void TBaseIndexTree::dispose_record(anything_ptr& item) {
  auto* r = static_cast<TIndexTypeRec*>(item->this_);
  if (!r) return;
  if (r->w && IndexPai && IndexPai->fMae) IndexPai->fMae->DisposeWord(r->w);
  r->w = nullptr;
  delete r;
  item->this_ = nullptr;
}

TTypeIndexTree::TTypeIndexTree(TIndexHandler* h, std::uint32_t lcid, bool stop) : TBaseIndexTree(h, lcid, stop) {}

TTypeIndexTree::~TTypeIndexTree() {
  SortedWords.reset();
  ReleaseAllNodes();
}

void TTypeIndexTree::Do_Deleting(anything_ptr& item) { dispose_record(item); }

int TTypeIndexTree::CompareWordTypeNumbers(void* a, void* b) {
  return CompareCardinals(static_cast<TIndexTypeRec*>(a)->word_type_num, static_cast<TIndexTypeRec*>(b)->word_type_num);
}

// Writing uses up the tree: each record is freed as soon as it is in the file, so the types cannot
// be looked up afterwards without loading them again. TypeStream has to be set first, which
// LoadedTheFiles does.
void TTypeIndexTree::DoInOrderAddingToFile(anything_ptr& item) {
  MyYieldProcess();
  auto* r = static_cast<TIndexTypeRec*>(item->this_);
  if (!r) return;
  TypeStream->WriteTypeRecAtEnd(*r);
  dispose_record(item);
  MyYieldProcess();
}

// A node without a record still adds an empty string, so that the positions in the list stay in
// step with the nodes visited.
void TTypeIndexTree::DoInOrderBuildingWordOrderStringlist(anything_ptr& item) {
  auto* r = static_cast<TIndexTypeRec*>(item->this_);
  WordsInNumberOrder.push_back(r ? IndexPai->WidestringFromPointer(r->w) : std::string());
}

void TTypeIndexTree::DoInOrderBuildingWordSearchArray(anything_ptr& item) {
  auto* r = static_cast<TIndexTypeRec*>(item->this_);
  if (r) SortedWords->Add(std::make_unique<TIndexTypeHolder>(*r));
}

void TTypeIndexTree::BuildWordsInNumberOrder() {
  WordsInNumberOrder.clear();
  Traverse([this](anything_ptr& i) { DoInOrderBuildingWordOrderStringlist(i); });
}

// The number is a position in the order in which Traverse visited the nodes. It equals a word type
// number only while those run from 0 without gaps: with types 0, 1 and 3, the word of type 3 is at
// 2.
std::string TTypeIndexTree::WordOfNumber(int i) const {
  return i >= 0 && i < int(WordsInNumberOrder.size()) ? WordsInNumberOrder[std::size_t(i)] : std::string();
}

// Refills the list from the tree and sorts it by word. The tree's generation is noted at the end,
// so that a list built from an earlier state of the tree can be told from a current one.
void TTypeIndexTree::BuildSortedWords() {
  if (SortedWords) SortedWords->Clear();
  else SortedWords = std::make_unique<TIndexTypeList>(IndexPai);
  Traverse([this](anything_ptr& i) { DoInOrderBuildingWordSearchArray(i); });
  SortedWords->Sort();
  sorted_words_generation_ = Generation();
}

int TTypeIndexTree::FindInSortedWords(const std::string& s) { return SortedWords ? SortedWords->Find(s) : -1; }

TTokenIndexTree::TTokenIndexTree(TIndexHandler* h, std::uint32_t lcid, bool stop) : TBaseIndexTree(h, lcid, stop) {}

TTokenIndexTree::~TTokenIndexTree() { ReleaseAllNodes(); }

// The tree's order depends on fLCID and on the holder's word form, so both have to be settled
// before words are added in bulk; read_token_file sets them before the types are read.
int TTokenIndexTree::CompareWords(void* a, void* b) {
  return IndexPai->fMae->CompareWords(fLCID, static_cast<TIndexTypeRec*>(a)->w, static_cast<TIndexTypeRec*>(b)->w);
}

// Adds a batch of records in word order and runs the caller's other work on the way. One-byte
// words are sorted here after that work; for UTF-16 words the order is found in a side job while
// the work runs.
int TTokenIndexTree::AddInWordOrder(std::vector<void*>& records, const std::function<void()>& meanwhile) {
  if (!IndexPai->fMae->Unicode()) {
    if (meanwhile) meanwhile();
    const TCompare2FunctOfObject& compare = CompareFunctionOfObject();
    std::stable_sort(records.begin(), records.end(), [&](void* a, void* b) { return compare(a, b) < 0; });
    return AddAscending(records);
  }
  // These are plain pointers into the records' words, not copies, so the work done meanwhile must
  // not free or change the words.
  std::vector<const char16_t*> texts(records.size());
  for (std::size_t i = 0; i < records.size(); ++i)
    texts[i] = static_cast<const char16_t*>(static_cast<TIndexTypeRec*>(records[i])->w);
  bool distinct = false;
  std::vector<std::size_t> order;
  {
    // The job writes order and distinct by reference. Neither may be read before Wait has
    // returned, and records is rearranged only after that.
    TJobBeside find_order([&] { order = WordOrderW(fLCID, texts, &distinct); });
    if (meanwhile) meanwhile();
    find_order.Wait();
  }
  std::vector<void*> sorted(records.size());
  // The order lists old positions: with 2, 0, 1 the record that stood third comes first.
  for (std::size_t i = 0; i < order.size(); ++i) sorted[i] = records[order[i]];
  records.swap(sorted);
  // Two equal words are not ascending: the tree then takes them one by one, and keeps one.
  return AddAscending(records, distinct);
}

// A word read from the type file takes the place of the equal word already in the tree, such as a
// seed from Seed_Tree. The old record is freed and the tree owns the new one. With no file record
// pending, the old one stays.
void TTokenIndexTree::Do_Found_Match(anything_ptr& item) {
  if (!fFileReadData) return;
  dispose_record(item);
  item->this_ = fFileReadData;
}

// Moves the words that really occurred from this word-ordered tree to the number-ordered type
// tree. Records with a frequency of zero or less, such as seeds still at -10, are counted as
// DudSeeds and freed.
void TTokenIndexTree::Do_In_Order(anything_ptr& item) {
  auto* r = static_cast<TIndexTypeRec*>(item->this_);
  if (!r) return;
  if (r->freq > 0) {
    // The record changes owner here. Left in the node, it would be freed a second time when this
    // tree is emptied.
    item->this_ = nullptr;
    // The type tree is ordered by this number, so a text marker left in it would put the record in
    // the wrong place and hide it from look-ups by plain number.
    r->word_type_num = TypeRecWithoutTextMarker(r->word_type_num);
    MyYieldProcess();
    anything node{r, nullptr, nullptr};
    if (!IndexPai->TypeIndexTree->Add_One(node)) {  // two words with one number cannot be stored
      IndexPai->fMae->DisposeWord(r->w);
      delete r;
    }
  } else {
    ++IndexPai->DudSeeds;
    dispose_record(item);
  }
}

void TTokenIndexTree::Do_Deleting(anything_ptr& item) {
  dispose_record(item);
  MyYieldProcess();
}

// Plants the fixed key words before any real ones. The fill with 0xFF makes the type number
// 0xFFFFFFFF, and the frequency of -10 marks the record as not yet met in a text, which is what
// Do_In_Order tests.
void TTokenIndexTree::Seed_Tree() {
  current = anything{};
  TVXBaseHolder* h = IndexPai->fMae;
  for (int k = 0; k < kSeedKeyCount; ++k) {
    auto* r = new TIndexTypeRec;
    std::memset(r, 0xFF, sizeof *r);
    r->freq = -10;
    // The word is made in the form the holder has now. Seeds planted as one-byte text are turned
    // into UTF-16 later by ConvertTokenTreeToUnicode if the index calls for it.
    r->w = h->Unicode() ? MakeWordW(kSeedKeysUtf16[std::size_t(k)]) : MakeWordA(kSeedKeysAnsi[std::size_t(k)]);
    anything node{r, nullptr, nullptr};
    // A refused node leaves the record with the caller, so its word and the record are freed here.
    if (!Add_One(node)) {
      h->DisposeWord(r->w);
      delete r;
    }
  }
}

// Replaces the one-byte word by its UTF-16 form and leaves the node where it is. An empty word
// becomes a null pointer.
void TTokenIndexTree::ConvertNodeToUnicode(anything_ptr& item) {
  auto* r = static_cast<TIndexTypeRec*>(item->this_);
  if (!r) return;
  const char* a = static_cast<const char*>(r->w);
  std::size_t n = a ? std::strlen(a) : 0;
  void* w = nullptr;
  if (n > 0) w = MakeWordW(AnsiToUtf16(std::string_view(a, n), std::uint16_t(temp_codepage)));
  // The old word can go only now, because the new one was made from its bytes.
  if (r->w) DisposeWord(r->w);
  r->w = w;
}

// ---- word-sorted type list --------------------------------------------------------------------

TIndexTypeList::TIndexTypeList(TIndexHandler* h) : TheLCID(h->fMae->LCID()), pertenceA(h) {}

TIndexTypeList::~TIndexTypeList() = default;

// Items are released one at a time so that the program can yield during a long clearing; the flag
// byte returns to 0 as well.
void TIndexTypeList::Clear() {
  for (auto& p : items_) {
    MyYieldProcess();
    p.reset();
  }
  items_.clear();
  flag_byte = 0;
}

void TIndexTypeList::SetBase(TIndexTypeHolder* P, int) { base_IndexTypeRec = P->data; }

int TIndexTypeList::CompareWordWithBase(TIndexTypeHolder* P) const {
  return pertenceA->fMae->CompareWords(TheLCID, P->data.w, base_IndexTypeRec.w);
}

// Find searches by halves and depends on this order, so both must compare with the same holder and
// TheLCID. Equal words keep the order in which they were added.
void TIndexTypeList::Sort() {
  TVXBaseHolder* h = pertenceA->fMae;
  std::uint32_t lcid = TheLCID;
  std::stable_sort(items_.begin(), items_.end(),
                   [h, lcid](const auto& a, const auto& b) { return h->CompareWords(lcid, a->data.w, b->data.w) < 0; });
}

// Returns the position of the word, or -1. With 7 items the search starts at 3; a smaller key
// leaves 0 to 2 and tries 1 next. Among equal words it may return whichever it meets first.
int TIndexTypeList::Find(const std::string& S) const {
  if (items_.empty()) return -1;
  TVXBaseHolder* h = pertenceA->fMae;
  // The key is built in the holder's own word form to be comparable with the items. It has to be
  // freed below, which is why a hit leaves the loop with break rather than returning at once.
  void* key = h->MakeWord(Utf8ToUtf16(S));
  int lo = 0, hi = int(items_.size()) - 1, result = -1;
  while (lo <= hi) {
    MyYieldProcess();
    int mid = (lo + hi) / 2;
    int c = h->CompareWords(TheLCID, key, items_[std::size_t(mid)]->data.w);
    if (c == 0) {
      result = mid;
      break;
    }
    if (c < 0) hi = mid - 1;
    else lo = mid + 1;
  }
  h->DisposeWord(key);
  return result;
}

// Writes a 4-byte count, the flag byte and 40 bytes for each record, so 3 records take 125 bytes.
// The text of the words is not written.
bool TIndexTypeList::SaveToStream(TStream& s) const {
  std::int32_t n = std::int32_t(items_.size());
  if (s.Write(&n, 4) != 4) return false;
  if (s.Write(&flag_byte, 1) != 1) return false;
  for (const auto& p : items_) {
    MyYieldProcess();
    // Zeroed first, so that any bytes beyond the stored part of the record are written as 0 and
    // not as leftovers from the stack.
    std::uint8_t rec[40] = {};
    std::memcpy(rec, &p->data, kTypeRecStoredSize);
    if (s.Write(rec, 40) != 40) return false;
  }
  return true;
}

// Adds the stored records to those already in the list. A short read returns false and keeps the
// records read up to then.
bool TIndexTypeList::ReadFromStream(TStream& s) {
  std::int32_t n = 0;
  if (s.Read(&n, 4) != 4 || n < 0) return false;
  if (s.Read(&flag_byte, 1) != 1) return false;
  for (std::int32_t i = 0; i < n; ++i) {
    MyYieldProcess();
    std::uint8_t rec[40];
    if (s.Read(rec, 40) != 40) return false;
    TIndexTypeRec r{};
    std::memcpy(&r, rec, kTypeRecStoredSize);
    // An address from the run that saved the list means nothing now. The words have to be supplied
    // before Sort or Find can compare these items.
    r.w = nullptr;
    items_.push_back(std::make_unique<TIndexTypeHolder>(r));
  }
  return true;
}

// ---- handler ----------------------------------------------------------------------------------

std::function<bool(const void* word, bool unicode)> DefaultStopListFound;

// Prepares names, settings, trees and progress callbacks, but opens no index file; LoadedTheFiles
// does that. The holder is kept as a plain pointer and has to outlive the handler.
TIndexHandler::TIndexHandler(TVXBaseHolder* aPai, TVXStatsList* AStats, const std::string& aFilename,
                             TIndexFileOpeningMode AnIndexMode)
    : fIndexMode(AnIndexMode), fMae(aPai) {
  ClustersComputed = RelationshipsComputed = false;
  run_ws_atFileStart = 0;
  overall_index_types = 0;
  SetFilename(aFilename);
  GetVocabrollIndexSettings(IndexSettings);
  GetTextSettings(TextSettingsForSave);
  global_panic_state = 0;
  IndexSettings.running_words_at_text_start = 0;
  this_files_index_entries = DudSeeds = fHapaxes = 0;
  stats_total_running_words = kMaxInt;
  // Starts with one-byte words and switches the holder to them too. The call also marks the form
  // as explicitly chosen, so the mark has to be cleared after it, not before.
  SetIndexHandlerUnicode(false);
  IndexSettings.unicode_set_explicitly = 0;
  fStats = AStats;
  StopListFound = DefaultStopListFound;
  fRelationshipsList = std::make_unique<TRelationshipsList>(fMae, this, fFilename, IndexSettings.relation,
                                                            CurrentSignature(current_tool_var));
  bool stop = IndexSettings.cluster.use_stoplist != 0;
  TypeIndexTree = std::make_unique<TTypeIndexTree>(this, fMae->LCID(), stop);
  TokenIndexTree = std::make_unique<TTokenIndexTree>(this, fMae->LCID(), stop);
  // The two trees hold the same kind of record in different orders: the type tree by word number,
  // the token tree by the word itself.
  TypeIndexTree->SetCompareFunctionOfObject(&TTypeIndexTree::CompareWordTypeNumbers);
  TTokenIndexTree* tt = TokenIndexTree.get();
  TokenIndexTree->SetCompareFunctionOfObject([tt](void* a, void* b) { return tt->CompareWords(a, b); });
  TTypeIndexTree* ty = TypeIndexTree.get();
  TypeIndexTree->DoInOrderFunction() = [ty](anything_ptr& i) { ty->DoInOrderAddingToFile(i); };
  // Says only that a name was given, not that the files exist or can be read.
  fOk = !fFilename.empty();
  Progress.message_box = [](const std::string& text, const std::string& caption) {
    ShowSuiteMessage(TMessageKind::Warning, caption, text);
  };
  // Long work reports through the program's one progress reporter.
  Progress.long_message = [](const std::string& t) { vx::Progress().ProgressLongMessage(t); };
  Progress.short_message = [](const std::string& t) { vx::Progress().ProgressShortMessage(t); };
  Progress.this_percent = [](int p) { vx::Progress().ThisPercent(p); };
  Progress.overall_percent = [](int p) { vx::Progress().OverallPercent(p); };
  Progress.running_words = [](std::int64_t n) {
    // The counter is 64 bits wide and the reporter takes 32, so larger values are shown as
    // 2147483647 instead of wrapping round.
    vx::Progress().RunningWords(std::int32_t(std::min<std::int64_t>(n, kMaxInt)));
  };
  Progress.clear = [] { vx::Progress().ClearBarsOnly(); };
  Progress.hide = [] { vx::Progress().Hide(); };
  // Only a document holder supplies a tag handler and exchanges text settings with the index. With
  // another holder the two callbacks stay unset, so read_token_file tests OnTextSettingsLoaded
  // before calling it.
  if (auto* doc = dynamic_cast<TVendraxilholder*>(fMae)) {
    fTextTagHandler = doc->TextTagHandler;
    OnTextSettingsLoaded = [doc](const TTextsett_rec32& ts) { doc->CopyTextSettings(ts); };
    TextSettingsOfHolder = [doc] { return doc->TextSettings(); };
  }
}

TIndexHandler::~TIndexHandler() {
  // The token tree may hold records borrowed from the type tree: empty it first, with the
  // deleting action it was left with.
  fRelationshipsList.reset();
  fTokenFileStream.reset();
  fTypeFileStream.reset();
  TokenIndexTree.reset();
  // Both trees dispose of their words through fMae, so the holder must still exist at this point.
  TypeIndexTree.reset();
  own_stats_.reset();
}

// An extension is dropped and the four file names are built on what remains: "news.tokens" and
// "news.types" both give "news". Any last dot counts, so "news.v2" gives "news" too.
void TIndexHandler::SetFilename(const std::string& name) {
  std::filesystem::path p(name);
  std::string base = p.has_extension() ? (p.parent_path() / p.stem()).string() : name;
  // Compared before fFilename is overwritten. Names that differ only in ASCII case count as the
  // same.
  fFilename_changed = fFilename.empty() ? true : lower_ascii(fFilename) != lower_ascii(base);
  fFilename = base;
  MarkupSectionsFilename = base + ".markup";
  StatsFilename = base + ".stats";
  TokenOrderFilename = base + ".tokens";
  TypeOrderFilename = base + ".types";
}

// The settings and the holder have to agree on the word form, since the holder decides how the
// bytes behind a word pointer are read.
void TIndexHandler::SetIndexHandlerUnicode(bool Value) {
  IndexSettings.unicode_set_explicitly = 1;
  IndexSettings.unicode = Value ? 1 : 0;
  fMae->SetUnicode(Value);
}

// Changes the words in place, at most once: a second pass would read UTF-16 text as one-byte
// strings. The code page is stored first because ConvertNodeToUnicode decodes with it.
void TIndexHandler::ConvertTokenTreeToUnicode() {
  if (TokenIndexTree->TreeInUnicode() || converted_to_unicode_) return;
  TokenIndexTree->temp_codepage = fMae->CodePage();
  TTokenIndexTree* t = TokenIndexTree.get();
  t->Traverse([t](anything_ptr& i) { t->ConvertNodeToUnicode(i); });
  converted_to_unicode_ = true;
  SetIndexHandlerUnicode(true);
}

bool TIndexHandler::SetGetAllTypes() {
  IndexSettings.min_freq_at_load = 1;
  return true;
}

// Reads the type file again with the frequency threshold at 1 and brings the totals up to date. It
// needs a type file already opened by LoadedTheFiles and returns false without one.
bool TIndexHandler::ReloadAllTypes() {
  IndexSettings.min_freq_at_load = 1;
  if (!fTypeFileStream) return false;
  fTypeFileStream->Owner = this;
  bool ok = fTypeFileStream->ReadAllData(fIndexMode, TypeIndexTree.get(), TokenIndexTree.get());
  if (ok) {
    // With 1000 token records of which 50 are not counted, the total becomes 950.
    SetTotalTokensInIndex(CurrentTokenIndexSize() - std::int64_t(IndexSettings.tokens_not_counted));
    overall_index_types = fTypeFileStream->fTypeEntries;
  }
  return ok;
}

bool TIndexHandler::ReadyToStartComputing() {
  this_files_index_entries = 0;
  DudSeeds = 0;
  fHapaxes = 0;
  return fOk;
}

void TIndexHandler::SetupSortedWords() { TypeIndexTree->BuildSortedWords(); }

// Appends the collected section starts and empties the source, so that passing the same list again
// does not add them twice.
bool TIndexHandler::UpdatedMarkupSections(TSectionStartsList& l) {
  fMarkupSectionStarts.items.insert(fMarkupSectionStarts.items.end(), l.items.begin(), l.items.end());
  l.items.clear();
  return true;
}

// Seeds that never met a real word are taken off the entries: 500 entries with 12 DudSeeds give
// 488.
int TIndexHandler::TypesWithoutSeeds() const {
  return (fTypeFileStream ? fTypeFileStream->fTypeEntries : 0) - DudSeeds;
}

std::string TIndexHandler::SelectionName() const {
  switch (process_selection) {
    case iptAll: return ResStr("_VXAll");
    // A single selected word is shown as itself; for none or several a general name is used.
    case iptSelected: return ItemsToProcess.size() == 1 ? Utf16ToUtf8(ItemsToProcess.front()) : ResStr("_VXSelected");
    case iptTextFile: return ResStr("_VXTextFile");
    default: return ResStr("_VXOther");
  }
}

// Stored in upper case by the rules of the holder's language, so words compared with these items
// need the same treatment.
void TIndexHandler::AddToItemsToProcess(const std::u16string& word) {
  ItemsToProcess.push_back(UpperCaseW(word, fMae->LCID()));
}

// Makes sure the direct table from type number to record matches the tree, rebuilding it when the
// tree or its generation has changed. Returns false when the tree is missing or busy, and the
// caller then has to search the tree.
bool TIndexHandler::type_table_current() {
  const TGeneral_Tree* tree = TypeIndexTree.get();
  if (!tree || tree->Busy()) return false;
  if (tree == type_by_number_tree_ && tree->Generation() == type_by_number_generation_) return true;
  // Every payload whose number can index the table goes in; any other number is looked up in
  // the tree itself, so the table answers exactly as the tree does.
  type_by_number_.clear();
  // Bounds the table by the size of the tree: 1000 nodes allow numbers below 5024. A stray number
  // such as 0xFFFFFFFF can then neither demand a huge table nor wrap to 0 when 1 is added to it.
  const std::size_t limit = 4 * std::size_t(std::max(0, tree->counter)) + 1024;
  // A list of pending nodes replaces recursion, so a deep, lopsided tree cannot exhaust the call
  // stack. The visiting order does not matter, as each record is placed by its number.
  std::vector<anything_ptr> pending;
  if (tree->Root()) pending.push_back(tree->Root());
  std::vector<TIndexTypeRec*> recs;
  std::uint32_t top = 0;
  while (!pending.empty()) {
    anything_ptr n = pending.back();
    pending.pop_back();
    if (n->left) pending.push_back(n->left);
    if (n->right) pending.push_back(n->right);
    auto* r = static_cast<TIndexTypeRec*>(n->this_);
    if (!r || r->word_type_num >= limit) continue;
    recs.push_back(r);
    top = std::max(top, r->word_type_num + 1);
  }
  // Numbers 0, 2 and 5 give six slots, with null at 1, 3 and 4.
  type_by_number_.assign(top, nullptr);
  for (TIndexTypeRec* r : recs) type_by_number_[r->word_type_num] = r;
  type_by_number_tree_ = tree;
  type_by_number_generation_ = tree->Generation();
  return true;
}

// A null slot inside the table is a final answer, as each record with a number that low was
// entered. Numbers beyond its end, or a busy tree, go to the tree search. The record returned
// still belongs to the tree.
TIndexTypeRec* TIndexHandler::PointerFromWordType(std::uint32_t w) {
  if (type_table_current() && w < type_by_number_.size()) return type_by_number_[w];
  fTypesFileRec.word_type_num = w;
  // The member record serves only as a search key. The pointer is cleared again after the search
  // so that the tree does not hold on to a record it does not own.
  TypeIndexTree->current.this_ = &fTypesFileRec;
  anything_ptr n = TypeIndexTree->WhereIs(TypeIndexTree->current);
  TypeIndexTree->current.this_ = nullptr;
  return n ? static_cast<TIndexTypeRec*>(n->this_) : nullptr;
}

void* TIndexHandler::WordFromWordType(std::uint32_t w) {
  TIndexTypeRec* r = PointerFromWordType(w);
  return r ? r->w : nullptr;
}

std::u16string TIndexHandler::WordText16(const void* P) const {
  if (!P) return {};
  return fMae->WordText(P);
}

std::string TIndexHandler::WidestringFromPointer(const void* P) const { return Utf16ToUtf8(WordText16(P)); }

// Returns the type number, or 0xFFFFFFFF when the index lacks the word; callers have to test for
// that value before using it. The sorted list is rebuilt first if the tree has changed since.
std::uint32_t TIndexHandler::WordNumberFromWord(const std::string& w) {
  if (!TypeIndexTree->SortedWordsCurrent()) SetupSortedWords();
  int i = TypeIndexTree->FindInSortedWords(w);
  return i < 0 ? 0xFFFFFFFFu : TypeIndexTree->SortedWords->Item(i)->data.word_type_num;
}

// Returns the word type number of the head word, or -1 when the index lacks it. The word comes
// without a length, so it has to end with a zero in either form.
int TIndexHandler::AddHeadWordToExtras(bool hw_in_Unicode, const void* head_word, int) {
  if (!TypeIndexTree->SortedWordsCurrent()) SetupSortedWords();
  std::u16string t = hw_in_Unicode ? std::u16string(static_cast<const char16_t*>(head_word))
                                   : AnsiToUtf16(static_cast<const char*>(head_word), fMae->CodePage());
  int i = TypeIndexTree->FindInSortedWords(Utf16ToUtf8(t));
  return i < 0 ? -1 : int(TypeIndexTree->SortedWords->Item(i)->data.word_type_num);
}

// The result is a position in the sorted list, valid until the list is next built, or -1. It is
// not a word type number as for head words.
int TIndexHandler::AddVariantToExtras(bool variant_in_Unicode, const void* lemma_variant, int, int) {
  if (!TypeIndexTree->SortedWordsCurrent()) SetupSortedWords();
  std::u16string t = variant_in_Unicode ? std::u16string(static_cast<const char16_t*>(lemma_variant))
                                        : AnsiToUtf16(static_cast<const char*>(lemma_variant), fMae->CodePage());
  return TypeIndexTree->FindInSortedWords(Utf16ToUtf8(t));
}

TTokensFileRec TIndexHandler::IndexTokenRecFromN(int where_in_index) {
  TTokensFileRec r{};
  // Without an open token file there is nothing to seek in, so the caller gets the same kind of
  // error as from a failed stream.
  if (!fTokenFileStream) throw EStreamError(kIndexSeekProblem);
  fTokenFileStream->ReadTokenRec(where_in_index, r);
  return r;
}

// Lists the record places where a new text begins, by watching the file number change: numbers 1,
// 1, 2, 2, 2, 3 give places 0, 2 and 5. Stream errors reach the caller as an EIndexError naming
// the token file.
std::vector<std::int32_t> TIndexHandler::TextStartPlaces() {
  std::vector<std::int32_t> starts;
  const auto failed = [this] { throw EIndexError(Format(ResStr("_VXFailedToReadX"), {TokenOrderFilename})); };
  if (!fTokenFileStream) failed();
  TTokenFileStream& f = *fTokenFileStream;
  const std::int64_t n = f.fTokenEntries;
  constexpr std::int64_t kChunk = 1 << 16;
  // Holds at most 65536 records, however large the file is. An empty file still gets one slot, but
  // the loop does not run and the result is empty.
  std::vector<TTokensFileRec> buf(std::size_t(std::clamp<std::int64_t>(n, 1, kChunk)));
  // Kept outside the chunk loop, so that a text running across a chunk border is not counted as
  // starting again.
  std::int32_t text = 0;
  try {
    for (std::int64_t at = 0; at < n; at += kChunk) {
      MyYieldProcess();
      // A cancelled run returns an empty list, just as an empty file does; the caller has to look
      // at global_panic_state to tell them apart.
      if (global_panic_state > 0) return {};
      // The last chunk is shorter: 70000 records are read as 65536 and then 4464.
      const std::size_t count = std::size_t(std::min(kChunk, n - at));
      f.SetPosition(TokenRecordOffset(at));
      if (f.Read(buf.data(), count * sizeof(TTokensFileRec)) != count * sizeof(TTokensFileRec)) failed();
      for (std::size_t k = 0; k < count; ++k)
        if ((at == 0 && k == 0) || buf[k].file_number != text) {
          text = buf[k].file_number;
          starts.push_back(std::int32_t(at + std::int64_t(k)));
        }
    }
  } catch (const EStreamError&) {
    failed();
  }
  return starts;
}

int TIndexHandler::CurrentTokenIndexSize() const { return fTokenFileStream ? fTokenFileStream->fTokenEntries : 0; }

// Refreshes only the threshold, relation, cluster and concordance values from the shared settings.
// The word form and text settings belong to the index and stay.
void TIndexHandler::ResetTheSettingsFromDuvovar() {
  TVocabroll_index_settings_rec shared{};
  GetVocabrollIndexSettings(shared);
  IndexSettings.min_freq_at_load = shared.min_freq_at_load;
  IndexSettings.relation = shared.relation;
  IndexSettings.cluster = shared.cluster;
  IndexSettings.conc_save_value = GetConcSaveRecIndexValue();
}

// ---- opening and loading ----------------------------------------------------------------------

void TIndexHandler::read_token_file() {
  // Checks the file from the outside in: count, size, last record, then the layout of the settings
  // block behind the records. Only after these checks are the settings passed on to the holder and
  // the trees.
  TTokenFileStream& f = *fTokenFileStream;
  const std::string fail = Format(ResStr("_VXFailedToReadX"), {TokenOrderFilename});
  auto failed = [&]() {
    // Cleared before the throw, so that the handler still shows as unusable after the caller has
    // caught the error.
    fOk = false;
    throw EIndexError(fail);
  };
  try {
    int count = f.ReadNEntries();
    if (count < 0) failed();
    std::int64_t size = f.Size();
    constexpr std::int64_t kBlock = sizeof(TVocabroll_index_settings_rec);
    if (TokenRecordOffset(count) + kBlock > size) failed();  // records or settings cut short
    // Every text's last token is marked as such, so the file's last record is: one that is
    // not says the records are not where the count puts them (bytes added or lost among them).
    if (count > 0) {
      TTokensFileRec last{};
      f.SetPosition(TokenRecordOffset(count - 1));
      f.ReadBuffer(&last, sizeof last);
      if (!TypeRecIsTextEnd(last.word_type_number)) failed();
    }
    f.fTokenEntries = count;
    // The shared values that stand in for this index's zeros, taken before the index's own
    // settings replace the shared ones.
    TVocabroll_index_settings_rec shared{};
    GetVocabrollIndexSettings(shared);
    f.JumpToIndexSettings();
    if (f.Read(&IndexSettings, kBlock) != std::size_t(kBlock)) failed();
    // Only the current layout can be read: the older ones placed their fields elsewhere.
    const int layout = StoredSettingsLayout(IndexSettings.running_word_base, f.CheckSaveWidth());
    if (layout != kCurrentSettingsLayout) {
      fOk = false;
      throw EIndexError(Format(ResStr("_VXSettingsOlderLayout"), {TokenOrderFilename, layout}));
    }
    if (HandStoredSettingsOn) SetVocabrollIndexSettings(IndexSettings);
    fMae->SetUnicode(IndexSettings.unicode != 0);
    // The block is gone through a second time in pieces. After the first 4 bytes are skipped, the
    // reads follow one another without seeking, so their order and sizes must match the stored
    // layout.
    f.JumpToIndexSettings();
    f.ReadI32();
    f.ReadBuffer(&IndexSettings.text_settings, sizeof(TTextsett_rec32));
    // An index stored without a language name takes the current text settings instead, and a word
    // length limit of zero or less then becomes practically no limit.
    if (IndexSettings.text_settings.language_name[0] == 0) {
      GetTextSettings(IndexSettings.text_settings);
      if (IndexSettings.text_settings.max_word_length <= 0) IndexSettings.text_settings.max_word_length = kMaxInt;
    }
    LoadedTextSettings = IndexSettings.text_settings;
    TextSettingsForSave = LoadedTextSettings;
    if (OnTextSettingsLoaded) OnTextSettingsLoaded(LoadedTextSettings);
    f.ReadBuffer(&IndexSettings.relation, sizeof(TRelation_settings32));
    f.ReadBuffer(reinterpret_cast<std::uint8_t*>(&IndexSettings) + 3212, 140);
    // A span outside 0 to kMaxSpan is refused before it is stored for later use.
    if (IndexSettings.relation.span < 0 || IndexSettings.relation.span > kMaxSpan) failed();
    StoredSpan = IndexSettings.relation.span;
    least_frequent_entry_showing = kMaxInt;
    if (IndexSettings.relation.min_joint_freq == 0)
      IndexSettings.relation.min_joint_freq = shared.relation.min_joint_freq;
    if (IndexSettings.cluster.min_freq == 0) IndexSettings.cluster.min_freq = shared.cluster.min_freq;
    if (IndexSettings.min_freq_at_load == 0) IndexSettings.min_freq_at_load = shared.min_freq_at_load;
    // Taken only now, after the file's text settings have been handed to the holder, and before
    // any types are read into the trees.
    TypeIndexTree->fLCID = fMae->LCID();
    TokenIndexTree->fLCID = fMae->LCID();
    if (fMae->Unicode()) ConvertTokenTreeToUnicode();
    // This field has to keep its stored value until the layout check above has used it; from here
    // on it holds the base for running words.
    IndexSettings.running_word_base = IndexSettings.running_words_at_text_start;
  } catch (const EStreamError&) {  // the records or the settings block cannot be read
    failed();
  }
}

// Probes the files, then creates an empty pair or opens the existing one. Absent or mismatched
// files give false, while files that open but cannot be read raise EIndexError, so callers have to
// deal with both.
bool TIndexHandler::LoadedTheFiles() {
  bool types_ok = false, tokens_ok = false, stats_ok = false;
  try {
    // A stream error on this first probe ends the load without a message, unlike one on the two
    // probes that follow.
    types_ok = probe_suite_file(TypeOrderFilename) == kListWordIndex;
  } catch (const EStreamError&) {
    return false;
  }
  try {
    tokens_ok = probe_suite_file(TokenOrderFilename) == kListWordIndex;
    stats_ok = probe_suite_file(StatsFilename) == kListStats;
  } catch (const EStreamError&) {
    // What could not be probed counts as missing or faulty, and is told below.
  }
  auto show = [&](const std::string& text) {
    if (Progress.message_box) Progress.message_box(text, ResStr("_VXError"));
  };
  // The type and token files are useful only as a pair, so one without the other is refused in
  // every mode.
  if (types_ok != tokens_ok) {
    show(Format(ResStr("_VXXORYNotFoundOrFaulty"), {TypeOrderFilename, TokenOrderFilename}));
    return false;
  }
  // The seeds go in before ReadAllData gets the tree, so that words from the file can take the
  // places of equal seeds.
  TokenIndexTree->Seed_Tree();
  std::error_code ec;
  if (fIndexMode == ifomCreateNew) std::filesystem::remove(StatsFilename, ec);
  if (!types_ok && !tokens_ok && !stats_ok) {
    // Read-only mode must not leave new files behind, so missing files are an error here.
    if (fIndexMode == ifomReadOnly) {
      show(Format(ResStr("_VXXORYNotFoundOrFaulty"), {TypeOrderFilename, TokenOrderFilename}));
      return false;
    }
    IndexSettings.running_word_base = 0;
    fTypeFileStream = std::make_unique<TTypeFileStream>(fMae, TypeOrderFilename, kIndexModeCreate);
    fTypeFileStream->Owner = this;
    fTokenFileStream = std::make_unique<TTokenFileStream>(fMae, TokenOrderFilename, kIndexModeCreate);
    TypeIndexTree->TypeStream = fTypeFileStream.get();
    // Writing a count of 0 at once gives the new token file a readable start before any text has
    // been indexed.
    bool r = fTokenFileStream->WriteNEntries(0);
    fTokenFileStream->Flush();
    return r;
  }
  // A sound existing pair is added to, not emptied, even when a new index was asked for.
  if (fIndexMode == ifomCreateNew) fIndexMode = ifomAddTo;
  unsigned fm = fIndexMode == ifomAddTo ? kIndexModeReadWrite : kIndexModeRead;
  fTypeFileStream = std::make_unique<TTypeFileStream>(fMae, TypeOrderFilename, fm);
  fTypeFileStream->Owner = this;
  fTokenFileStream = std::make_unique<TTokenFileStream>(fMae, TokenOrderFilename, fm);
  bool result = true;
  // The token file comes first because it carries the settings: the word form and language have to
  // be known before type words are read.
  read_token_file();
  load_stats_and_markup();
  // Waits until load_stats_and_markup is done, since that may still read statistics stored behind
  // the settings block.
  if (fIndexMode == ifomAddTo) fTokenFileStream->Truncate();
  if (fOk) {
    const std::string fail = Format(ResStr("_VXFailedToReadX"), {TypeOrderFilename});
    bool read_ok = false;
    try {
      TypeIndexTree->TypeStream = fTypeFileStream.get();
      read_ok = fTypeFileStream->ReadAllData(fIndexMode, TypeIndexTree.get(), TokenIndexTree.get());
      SetTotalTokensInIndex(std::int64_t(CurrentTokenIndexSize()) - IndexSettings.tokens_not_counted);
      overall_index_types = std::max(0, fTypeFileStream->fTypeEntries);
      if (fIndexMode == ifomAddTo) fTypeFileStream->Truncate();
    } catch (const EStreamError&) {
      fOk = false;
      throw EIndexError(fail);
    }
    if (!read_ok) {
      fOk = false;
      throw EIndexError(fail);
    }
    // Every type's frequency counts one token: a sum that differs from the token count means
    // the two files do not belong together.
    if (fIndexMode == ifomReadOnly && TypeIndexTree->fTotal_tokens != CurrentTokenIndexSize()) {
      fOk = false;
      throw EIndexError(fail);
    }
    result = read_ok;
  }
  return result;
}

// Takes the statistics from their own file, with the markup sections if that file exists too, or
// else from the end of the token file. An index with neither is accepted.
void TIndexHandler::load_stats_and_markup() {
  // Each step names its own file when it fails.
  const auto read = [this](const std::string& name, const auto& step) {
    // A false result and an exception end alike: the handler is marked unusable and one
    // EIndexError names the file concerned.
    bool ok = false;
    try {
      ok = step();
    } catch (const std::exception&) {
      ok = false;
    }
    if (!ok) {
      fOk = false;
      throw EIndexError(Format(ResStr("_VXFailedToReadX"), {name}));
    }
  };
  read(StatsFilename, [this] {
    // A list supplied by the caller is used as it is and stays the caller's. Otherwise the handler
    // makes one and keeps it in own_stats_ until its destructor.
    if (!fStats) {
      own_stats_ = NewIndexStatsList(fMae);
      fStats = own_stats_.get();
    }
    return true;
  });
  std::error_code ec;
  // Tests for presence alone, not the earlier probe's verdict, so a statistics file that is there
  // but damaged raises an error instead of being passed over.
  if (std::filesystem::exists(StatsFilename, ec)) {
    read(StatsFilename, [this] { return StatsReadFromFile(fStats, StatsFilename); });
    if (std::filesystem::exists(MarkupSectionsFilename, ec))
      read(MarkupSectionsFilename, [this] { return fMarkupSectionStarts.ReadFromFile(MarkupSectionsFilename); });
    return;
  }
  // Without a statistics file, the statistics kept after the token file's settings, if any.
  read(TokenOrderFilename, [this] {
    // Skips the token records and the settings block that follows them, which is where embedded
    // statistics would begin.
    fTokenFileStream->SetPosition(TokenRecordOffset(fTokenFileStream->fTokenEntries) +
                                  std::int64_t(sizeof(TVocabroll_index_settings_rec)));
    // Nothing behind the settings is no failure; the statistics list is then left as it was.
    if (fTokenFileStream->Position() >= fTokenFileStream->Size()) return true;
    if (!StatsReadFromStream(fStats, *fTokenFileStream)) return false;
    stats_total_running_words = StatsOverallTokens(fStats);
    return true;
  });
}

}  // namespace vx

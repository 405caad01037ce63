/*
 * Packs a request for another tool into a temporary file and tells the controller that it is
 * there. SendToKorvane first makes sure that source texts still exist, then saves the list and
 * posts the command. The stream starts with the inclusions record, whose flags decide which
 * optional sections follow, both for the list and for its items. Reading must therefore take the
 * preliminaries before the items, and each save method must keep the same order of fields as its
 * read method.
 */
#include "framework/communicate_with_korvane.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "framework/KorvaneFilenamesU.h"
#include "platform/tarnbuf.h"
#include "platform/vx_messages.h"
#include "platform/vx_stream.h"
#include "platform/vx_strings.h"
#include "shell/vendra_minimal.h"

namespace vx {

bool CancelAsSomeSourceTextsNotFound(float found, float total) {
  // Yes cancels the request; No (and no one to ask) sends it for the texts that were found.
  return AskSuiteQuestion(TMessageKind::Confirmation, ResStr("_VXWarning"),
                          Format(ResStr("_VXSomeSourceTextsNotFoundCancelQ"), {double(found), double(total)}),
                          TQuestionButtons::YesNo) == mrYes;
}

int CompareJumpBytePositions(const TKorvaneJumpTo& a, const TKorvaneJumpTo& b) {
  // Comparing instead of subtracting keeps the result at -1, 0 or 1, with no difference that could
  // overflow.
  return a.byte_position == b.byte_position ? 0 : (a.byte_position > b.byte_position ? 1 : -1);
}

// ---- jump list ---------------------------------------------------------------------------------

bool TKorvaneJumpToList::SaveToStream(TStream& s) {
  const std::int32_t n = Count();
  // Saving reorders the list in memory too. The sort is stable, so jumps at the same byte position
  // keep their relative order.
  if (n > 1)
    std::stable_sort(items.begin(), items.end(),
                     [](const auto& a, const auto& b) { return CompareJumpBytePositions(a->data, b->data) < 0; });
  if (s.Write(&n, 4) != 4) return false;
  for (const auto& h : items)
    if (s.Write(&h->data, 8) != 8) return false;
  return true;
}

bool TKorvaneJumpToList::ReadFromStream(TStream& s) {
  std::int32_t n = 0;
  // A negative count is refused. Jumps are appended to what the list holds, and those read before
  // a failure stay, so callers should start with a new list.
  if (s.Read(&n, 4) != 4 || n < 0) return false;
  for (std::int32_t i = 0; i < n; ++i) {
    TKorvaneJumpTo j;
    if (s.Read(&j, 8) != 8) return false;
    Add(j);
  }
  return true;
}

T1LongintList TKorvaneJumpToList::Filenumbers() const {
  T1LongintList r;
  // A file number that occurs in several jumps is taken once: jumps into files 4, 2 and 4 give two
  // numbers.
  for (const auto& h : items) r.AddIfAbsent(h->data.file_number);
  return r;
}

// ---- context words -------------------------------------------------------------------------------

bool TContextWideStringList::SaveToStream(TStream& s) const {
  std::int32_t n = Count();
  if (s.Write(&n, 4) != 4) return false;
  for (const auto& w : items) WriteAString(s, w);
  return true;
}

bool TContextWideStringList::ReadFromStream(TStream& s) {
  std::int32_t n = 0;
  if (s.Read(&n, 4) != 4 || n < 0) return false;
  for (std::int32_t i = 0; i < n; ++i) {
    std::string w;
    if (!TryReadAString(s, w)) return false;
    items.push_back(std::move(w));
  }
  return true;
}

// ---- items ---------------------------------------------------------------------------------------

TKorvaneInfoClass::TKorvaneInfoClass(TBaseInterToolList* APertenceA) : TInterToolListObj(APertenceA) {
  data.context_words = std::make_unique<TContextWideStringList>();
  data.jumplist = std::make_unique<TKorvaneJumpToList>();
}

// Takes over the record with its lists. They may be null, which SaveToStream allows for.
TKorvaneInfoClass::TKorvaneInfoClass(TKorvaneInfoRec e, TBaseInterToolList* APertenceA)
    : TInterToolListObj(APertenceA), data(std::move(e)) {}

void TKorvaneInfoClass::ClearLists() {
  // The pointers become null rather than pointing to empty lists, so new lists must be made before
  // anything is read into them.
  data.context_words.reset();
  data.jumplist.reset();
}

namespace {
const TKorvaneInclusionsRec& inclusions_of(TBaseInterToolList* l) {
  // Serves an item whose owner is null or another kind of list; being static, it can be returned
  // by reference.
  static const TKorvaneInclusionsRec none{};
  auto* k = dynamic_cast<TTellKorvaneList*>(l);
  return k ? k->inclusions : none;
}
}  // namespace

bool TKorvaneInfoClass::SaveToStream(TStream& s) {
  const TKorvaneInclusionsRec& inc = inclusions_of(PertenceA);
  bool ok = s.Write(&data.fixed, 36) == 36;
  if (ok && inc.include_context_words) {
    // The reader expects a count whenever the flag is set, so a missing list is written as an
    // empty one, with count 0.
    TContextWideStringList empty;
    ok = (data.context_words ? *data.context_words : empty).SaveToStream(s);
  }
  if (ok && inc.include_jumps) {
    TKorvaneJumpToList empty;
    ok = (data.jumplist ? *data.jumplist : empty).SaveToStream(s);
  }
  if (ok)
    for (const auto& w : data.word_details) WriteAString(s, w);
  return ok;
}

bool TKorvaneInfoClass::ReadFromStream(TStream& s) {
  const TKorvaneInclusionsRec& inc = inclusions_of(PertenceA);
  // Old contents go first, so that a read which fails halfway does not leave a mixture of two
  // items.
  ClearLists();
  data.fixed = TKorvaneInfoBytes{};
  for (auto& w : data.word_details) w.clear();
  data.context_words = std::make_unique<TContextWideStringList>();
  data.jumplist = std::make_unique<TKorvaneJumpToList>();
  bool ok = s.Read(&data.fixed, 36) == 36;
  if (ok && inc.include_context_words) ok = data.context_words->ReadFromStream(s);
  if (ok && inc.include_jumps) ok = data.jumplist->ReadFromStream(s);
  // No count is stored for these strings, so both sides rely on the same fixed number of them.
  // After a failure the rest stay empty.
  for (auto& w : data.word_details)
    if (ok) ok = TryReadAString(s, w);
  return ok;
}

// ---- the request list ------------------------------------------------------------------------------

TTellKorvaneList::TTellKorvaneList(TToolNumber AcreateTool, TToolNumber AuseTool)
    : TBaseInterToolList(AcreateTool, AuseTool), fCreateToolHolder(std::make_unique<TVXBaseHolder>()) {
  // Each new entry is given its list as owner, because the item finds the inclusion flags through
  // it.
  fEntriesClass = [](TBaseInterToolList* l) { return std::make_unique<TKorvaneInfoClass>(l); };
  TCollocHorizons h = GetConcSaveRecCollocHorizons();
  inclusions.context_hors[0] = h.left;
  inclusions.context_hors[1] = h.right;
}

TTellKorvaneList::~TTellKorvaneList() {
  Clear();
  // The owned list was built with a raw pointer to fCreateToolHolder, so it is released here while
  // that holder still exists.
  fOwnedStats.reset();
}

void TTellKorvaneList::Clear() { fItems.clear(); }

std::string TTellKorvaneList::TempFilename() {
  std::string t = my_temp_path();
  if (t.empty()) return t;
  // The name depends only on the temporary folder and the two tools, so a later request between
  // the same pair uses the same file name.
  return t + Tool_Name(fCreateTool) + "_" + Tool_Name(fUseTool) + ".tell_korvane";
}

bool TTellKorvaneList::SavedPreliminaries(TStream& s) {
  bool ok = s.Write(&inclusions, sizeof inclusions) == sizeof inclusions;
  // Asking for statistics without having a list makes the save fail, as the reader would look for
  // a section that is not there.
  if (ok && inclusions.include_stats) ok = TellKorvaneStats && TellKorvaneStats->SaveToStream(s);
  return ok;
}

bool TTellKorvaneList::SavedAnItem(TStream& s, int index) { return Item(index)->SaveToStream(s); }

bool TTellKorvaneList::ReadPreliminaries(TStream& s) {
  bool ok = s.Read(&inclusions, sizeof inclusions) == sizeof inclusions;
  if (!ok || !inclusions.include_stats) return ok;
  // The stream does not name the list's class separately; called_by chooses it, so it must agree
  // with the kind of list that was written.
  if (inclusions.called_by == kToolConcordance)
    // Written by the concordance tool: its own list of the texts stands in place of the
    // statistics list.
    fOwnedStats =
        std::make_unique<TKorvaneFilenamelist>(fCreateToolHolder.get(), &MakeBlankEntry<TKorvaneFilenameEntry>,
                                               CurrentSignature(kToolConcordance), kListConcordanceFiles);
  else
    fOwnedStats =
        std::make_unique<TVXStatsList>(fCreateToolHolder.get(), &MakeBlankEntry<TStatsEntry>, CurrentSignature(0));
  // TellKorvaneStats only points to the list, while fOwnedStats owns it. It must be set anew
  // whenever the owned list is replaced.
  TellKorvaneStats = fOwnedStats.get();
  return TellKorvaneStats->ReadFromStream(s);
}

bool TTellKorvaneList::ReadAnItem(TStream& s, int index) { return Item(index)->ReadFromStream(s); }

int TTellKorvaneList::CheckWhetherAllFilesExist() {
  if (!TellKorvaneStats) return -1;
  int n = TellKorvaneStats->FilesStillExisting(true);
  int total = TellKorvaneStats->Count();
  // An empty statistics list gives n = 0 and total = 0; the second test sends that case on to the
  // message that nothing was found.
  if (n >= total && n != 0) return n;
  if (n == 0) {
    CancellingAsNoneOfTheSourceTextsFound(total);
    return 0;
  }
  // With 3 of 5 texts found the user is asked: Yes gives 0 and stops the request, No gives 3 and
  // lets it go on. A missing list has already answered -1.
  return CancelAsSomeSourceTextsNotFound(float(n), float(total)) ? 0 : n;
}

bool TTellKorvaneList::SendToKorvane() {
  // The count is tested first, so an empty request ends without any question to the user.
  if (Count() < 1 || CheckWhetherAllFilesExist() <= 0) return false;
  try {
    if (!SavedToTempfile()) return false;
  } catch (const EStreamError& e) {
    ShowSuiteMessage(TMessageKind::Error, ResStr("_VXError"), e.what());
    return false;
  }
  // The message carries only the command, so the file must be completely saved before it is
  // posted.
  return PostToController(cmd::ConcordanceRequest);
}

}  // namespace vx

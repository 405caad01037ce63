/*
 * Loads and clears a tool's word lists and joins the lemmatiser to hooks that other modules call.
 * A load on request runs through LoadWordListNamedInSettings, which leaves its outcome in two
 * shared places: the loaded flag of the list and the failure text that the closing message quotes.
 * InstallLemmatiserLinks has to run before the hooks are used.
 */
#include "index/lemmatiser_links.h"

#include <algorithm>
#include <string>

#include "framework/work_base.h"
#include "framework/work_derived.h"
#include "index/vocabroll_indexer.h"
#include "platform/tarnbuf.h"
#include "platform/vx_lemmatiser.h"
#include "platform/vx_locale_compare.h"
#include "platform/vx_log.h"
#include "platform/vx_strings.h"
#include "shell/vendra_minimal.h"
#include "shell/vendra_minimal_progress.h"

namespace vx {

bool ListLoadingOption(int n, TToolNumber tool) {
  if (n < 0 || n > 2) return false;
  return TarnbufGetInt("word_list_loading_option", tool, n, 0) != 0;
}

namespace {
std::string g_load_failure;
}

bool LoadWordListNamedInSettings(int n, const TLemmatiserCountEvent& on_count,
                                 const TLemmatiserProgressEvent& on_progress) {
  g_load_failure.clear();
  // A list number out of range answers false with an empty failure text.
  if (n < 0 || n >= kLemmatiserListCount) return false;
  // Read once, so the name, the load and the final flag concern the same tool even if a callback
  // changes the current one.
  const TToolNumber tool = current_tool_var;
  const std::string name = GetLemmaMatchStopFilename(tool, n);
  bool loaded = false;
  if (name.empty()) g_load_failure = ResStr("_VXNoListFileNamed");
  else if (LoadedOne(tool, name, n, on_count, on_progress, GetTextSettings().lcid, ListLoadingOption(n, tool), 0))
    loaded = true;
  else g_load_failure = LemmatiserLastError();
  // A list that failed to load leaves the tool's previous one in place, and that one still
  // applies.
  Global_stopLemmaMatchLoaded[std::size_t(n)] = ListEntries(tool, n) > 0;
  return loaded;
}

std::string WordListLoadFailure() { return g_load_failure; }

bool LoadWordListOnRequest(int n) {
  const TToolNumber tool = current_tool_var;
  // Starts at 1 and is never set lower, because show_progress divides by it.
  int lines = 1;
  auto set_n_lines = [&lines](int count, const std::u16string& mess) {
    lines = std::max(count, 1);
    Progress().ClearBarsOnly();
    Progress().ProgressLongMessage(Format(ResStr("_VXLoadingX"), {Utf16ToUtf8(mess)}));
    MyYieldProcess();
  };
  auto show_progress = [&lines, tool](int done) {
    MyYieldProcess();
    // Widened before multiplying: 30,000,000 lines done times 100 would not fit in 32 bits.
    if (global_panic_state == 0) Progress().ThisPercent(int(std::int64_t(done) * 100 / lines));
    else CancelOne(tool, 0);
  };
  const bool loaded = LoadWordListNamedInSettings(n, set_n_lines, show_progress);
  // Must stand before kKinds[n] is read, as the load above refuses such a number without throwing.
  if (n < 0 || n >= kLemmatiserListCount) return false;
  show_progress(0);
  static const char* const kKinds[4] = {"_VXLemmaListFile", "_VXMatchListFile", "_VXStopListFile",
                                        "_VXRelationStopListFile"};
  std::string message = ResStr(loaded ? "_VXListIsLoaded" : "_VXListIsntLoaded") + " (" +
                        Format(ResStr(kKinds[n]), {GetLemmaMatchStopFilename(tool, n)}) + ")";
  if (!loaded && !g_load_failure.empty()) message += ": " + g_load_failure;
  Progress().ProgressLongMessage(message);
  if (global_keeping_log) AddToLogFile(message);
  return loaded;
}

void ClearWordListOnRequest(TToolNumber tool, int n) {
  ClearOne(tool, n);
  // The flags describe the current tool only, so clearing another tool's list leaves them alone.
  if (tool == current_tool_var && n >= 0 && n < kLemmatiserListCount)
    Global_stopLemmaMatchLoaded[std::size_t(n)] = false;
}

void InstallLemmatiserLinks() {
  // Set unconditionally, unlike the hooks below, which keep what they already hold.
  SetLemmatiserAnsiDecoder([](std::string_view s, std::uint32_t lcid) { return AnsiToUtf16(s, CodePageOfLCID(lcid)); });
  TLemmatiserLink& link = Lemmatiser();
  if (!link.TraverseLemmasDoing)
    link.TraverseLemmasDoing = [](TToolNumber t, const TLemmaPairVisitor& v) { TraverseLemmasDoing(t, v); };
  if (!link.TraverseMatchesDoing)
    link.TraverseMatchesDoing = [](TToolNumber t, const TWordVisitor& v) { TraverseMatchesDoing(t, v); };
  if (!link.TraverseStopsDoing)
    link.TraverseStopsDoing = [](TToolNumber t, const TWordVisitor& v) { TraverseStopsDoing(t, v); };
  if (!DefaultStopListFound)
    DefaultStopListFound = [](const void* word, bool unicode) {
      // The tool is looked up at each call, so the stop list follows a later change of tool.
      return FoundInTheList(current_tool_var, word, unicode, kStopList) != 0;
    };
  if (!ControllerCommandHooks.load_word_list)
    ControllerCommandHooks.load_word_list = [](int n) { LoadWordListOnRequest(n); };
  if (!ControllerCommandHooks.clear_word_list)
    ControllerCommandHooks.clear_word_list = [](TToolNumber tool, int n) { ClearWordListOnRequest(tool, n); };
}

}  // namespace vx

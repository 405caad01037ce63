// The relation checks of phase 2: whether a cluster of the detailed list is shown, by the
// search-word filter and by the association statistics of its words with the detailed word
// against the thresholds the user set, and the links text naming the words that passed.
#include "engine/braidlet_base.h"

#include <unicode/ustring.h>

#include "platform/vx_statistics.h"
#include "platform/vx_strings.h"

namespace vx {

namespace {

// Lower-cases through ICU in UTF-16, with room for twice the code units plus 4, since a lower-case
// form can be longer. If the conversion fails, also for want of room, the text comes back
// unchanged.
std::string lower_case(const std::string& s) {
  std::u16string u = Utf8ToUtf16(s);
  std::u16string out(u.size() * 2 + 4, u'\0');
  UErrorCode err = U_ZERO_ERROR;
  int32_t n = u_strToLower(reinterpret_cast<UChar*>(out.data()), int32_t(out.size()),
                           reinterpret_cast<const UChar*>(u.data()), int32_t(u.size()), "", &err);
  if (U_FAILURE(err)) return s;
  out.resize(std::size_t(n));
  return Utf16ToUtf8(out);
}

}  // namespace

// ---- relation checks ------------------------------------------------------------------------

void T_WholeBraidletHolder::SetLookupSearchRec(const std::string& Text) {
  fSearchWordItems->Clear();
  fSearchWordItems->AddedSearchWords(Text);
}

bool T_WholeBraidletHolder::SearchHitFound() {
  fsearch_word_found = true;
  return true;
}

// The engine calls SearchHitFound on a hit, which sets the flag reset here. It is not reset
// between words, so one hit of one word is enough; with no search words the result is false.
bool T_WholeBraidletHolder::SearchWordFoundInContext(const std::string& context) {
  fsearch_word_found = false;
  fSearch_engine->Prepare(std::string_view(context), [this](int, int) { return SearchHitFound(); });
  for (const std::u16string& w : fSearchWordItems->Items()) fSearch_engine->SearchAndDo(w);
  return fsearch_word_found;
}

void T_WholeBraidletHolder::CheckOneRelation(TStrAndClusterDetailsHolder& holder, std::string& links,
                                             bool& hide_whole_braidlet) {
  // A cluster without places, or one the search-word filter rejects, returns with this value and
  // leaves links as the caller passed it.
  hide_whole_braidlet = true;
  const TClusterDetailsAtList* places = holder.data.data_list();
  if (places->Count() == 0) return;
  TClusterInfoArray info;
  places->ClusterInfoAt(0, info);
  if (checks.search_word_filter && !SearchWordFoundInContext(holder.data.cluster())) return;
  hide_whole_braidlet = false;
  links.clear();
  if (!AnyRelationCheckEnabled(&checks)) return;
  if (info.empty()) return;
  hide_whole_braidlet = true;
  const TStrAndClusterDetailsList& L = *DetailedClusterList;
  const std::uint32_t detailed = L.fBasedOnRec.WordnumAndFreq.word;
  const std::int64_t groups = L.fBasedOnRec.WordnumAndFreq.freq;
  const std::int64_t total = IndexHandler ? IndexHandler->TotalTokensInIndex : 0;
  const Tdouble_smallint_type span{0, 5};
  std::string passed;
  bool tested = false;
  for (const TClusterData& w : info) {
    MyYieldProcess();
    // The detailed word itself and words without a joint frequency are skipped and do not count as
    // tested.
    if (w.wordnumber == detailed) continue;
    const int joint = L.JointFrequencyOf(w.wordnumber);
    if (joint == 0) continue;
    tested = true;
    float values[kRelationshipStatCount] = {};
    for (int s = 0; s < kRelationshipStatCount; ++s)
      if (GetRelationCheckEntry(&checks, s).enabled)
        values[s] = RelationshipComputation(s, joint, groups, w.freq, total, span);
    if (PassesRelationshipThresholdTests(checks, values)) {
      hide_whole_braidlet = false;
      passed += WordFromWordnumber(w.wordnumber) + " ";
      if (!checks.list_all_passing) break;
    }
  }
  // hide_on_failure decides only when some word was tested and none passed; with no word tested
  // the cluster stays hidden.
  if (tested && hide_whole_braidlet) hide_whole_braidlet = checks.hide_on_failure != 0;
  // Each passing word adds itself and a blank. If the detailed word is Tea and Cup and Milk pass,
  // passed is "Cup Milk " and links becomes "(tea: cup milk)".
  if (!hide_whole_braidlet && passed.size() > 1)
    links = lower_case("(" + L.fBasedOnRec.str + ": " + TrimBlanks(passed) + ")");
}

}  // namespace vx

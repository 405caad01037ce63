// The result views over the engine's holder.
#include "ui/braidlet_results.h"

#include "ui/braidlet_document.h"

#include <span>

#include "engine/braidlet_base.h"
#include "framework/communicate_with_korvane.h"
#include "framework/stats_unit.h"
#include "index/vocabroll_indexer.h"
#include "platform/tarnbuf.h"

namespace vx {

namespace {

// Nothing is cached here: calls go straight to the holder, which is borrowed and must outlive this
// object. The detailed cluster list is fetched through list() each time, so after a rebuild the
// next call already works on the new list.
class TEngineBraidletResults : public IBraidletResults {
 public:
  explicit TEngineBraidletResults(T_WholeBraidletHolder* h) : h_(h) {}

  bool BuildDetailedClusterlist(const std::vector<int>& main_indices, bool as_tree) override {
    return h_->BuildDetailedClusterlist(main_indices, as_tree);
  }
  // Zero while there is no list. The methods that take a cluster index use the list without a
  // check, so i must lie between 0 and ClusterCount() - 1.
  int ClusterCount() const override { return list() ? list()->Count() : 0; }
  std::string ClusterText(int i) const override { return rec(i).cluster(); }
  int ClusterPlaces(int i) const override { return rec(i).Count(); }
  bool KeepFromRoot(int i) const override { return rec(i).keep_from_root(); }
  std::vector<int> ClusterChildren(int i) const override {
    const std::span<const std::int32_t> at = rec(i).filhos().Indices();
    return {at.begin(), at.end()};
  }
  std::string ClusterLinks(int i) const override { return rec(i).links_str(); }
  std::vector<std::string> ClusterWords(int i) override {
    // The words recorded with the places win; the cluster text is split at blanks when none were
    // recorded.
    const TClusterDetailsAtList* places = rec(i).data_list();
    if (!places->fClusters().empty()) return places->fClusters();
    std::vector<std::string> out;
    std::string cur;
    // The blank added at the end pushes out the last word, and empty pieces are dropped, so "a  b"
    // with two blanks still gives "a" and "b".
    for (char c : rec(i).cluster() + " ") {
      if (c == ' ') {
        if (!cur.empty()) out.push_back(cur);
        cur.clear();
      } else {
        cur += c;
      }
    }
    return out;
  }
  std::string BaseWordText() const override { return list() ? list()->fBasedOnRec.str : std::string(); }

  // Needs statistics from the index handler itself; the BraidletStats that Stats() falls back on
  // do not count here.
  bool CanCheckRelations() const override { return h_->IndexHandler && h_->IndexHandler->Stats(); }
  void PrepareRelationChecks() override {
    const TVocabroll_index_settings_rec s = GetVocabrollIndexSettings();
    // The size is widened to 64 bits before the uncounted tokens are taken off: 1000 tokens with
    // 40 not counted give a total of 960.
    if (h_->IndexHandler)
      h_->IndexHandler->SetTotalTokensInIndex(std::int64_t(h_->IndexHandler->CurrentTokenIndexSize()) -
                                              s.tokens_not_counted);
    // The checks are copied even without an index handler. Changed settings reach the holder
    // through this copy, so call this before a round of CheckOneRelation.
    h_->checks = GetBraidletMutualChecks();
  }
  void CheckOneRelation(int i, std::string& links, bool& hide) override {
    h_->CheckOneRelation(*list()->Items(i), links, hide);
  }

  TBraidletPlace PlaceOf(int i, int j) override {
    TBraidletPlace p;
    const TClusterDetailsAtList* places = rec(i).data_list();
    TKorvaneJumpTo jump{};
    // This call selects place j; CurrentWhere() below is given no j and depends on it having run
    // first.
    places->GetPlaceAndFilePosition(j, jump);
    p.text_number = jump.file_number;
    p.byte_position = jump.byte_position;
    p.corpus_place = places->CurrentWhere().place_in_main_index;
    return p;
  }
  bool TokenBefore(std::int64_t corpus_place, std::int32_t& text_number, std::int64_t& byte_position) override {
    // A place nearer the start than the span is clamped to the first token: place 3 with span 5
    // gives -2, hence 0.
    std::int64_t index = corpus_place - Span();
    if (index < 0) index = 0;
    try {
      const TTokensFileRec tok = h_->TokenAtPlace(std::int32_t(index));
      // Token records count texts from 1, callers from 0. If the lookup throws, both outputs keep
      // their old values.
      text_number = tok.file_number - 1;
      byte_position = tok.file_byte_position;
      return true;
    } catch (const std::exception&) {
      return false;
    }
  }
  int Span() const override { return h_->PairsSpan(); }

  TVXStatsList* Stats() override { return h_->IndexHandler ? h_->IndexHandler->Stats() : h_->BraidletStats; }
  std::int64_t TokensUsed() override {
    TVXStatsList* s = Stats();
    return s ? s->Overall_stats.tokens_used.count : 0;
  }
  std::uint32_t Locale() const override { return h_->TextSettings().lcid; }
  std::vector<std::string> TextFileNames() override {
    std::vector<std::string> out;
    if (TVXStatsList* s = Stats())
      for (int i = 0; i < s->Count(); ++i) out.push_back(s->FullFilenameOf(i));
    return out;
  }
  void SetLookupSearchRec(const std::string& text) override { h_->SetLookupSearchRec(text); }
  bool SearchWordFoundInContext(const std::string& context) override { return h_->SearchWordFoundInContext(context); }
  void MarkConcordanceRequest() override { h_->braidlet_settings.conc_request_flag = 1; }

 private:
  TStrAndClusterDetailsList* list() const { return h_->DetailedClusterList.get(); }
  const TStrAndClusterDetailsRec& rec(int i) const { return list()->Items(i)->data; }

  T_WholeBraidletHolder* h_;
};

}  // namespace

TBraidletResultsFactory DefaultBraidletResultsFactory() {
  return [](IBraidletDocument* doc) -> std::unique_ptr<IBraidletResults> {
    T_WholeBraidletHolder* h = doc ? doc->Holder() : nullptr;
    // Without a document or a holder there are no results, so callers must be ready for a null
    // pointer.
    if (!h) return nullptr;
    return std::make_unique<TEngineBraidletResults>(h);
  };
}

}  // namespace vx

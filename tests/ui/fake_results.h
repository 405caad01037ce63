// A small result for the result-view tests: clusters with places, children and words, a
// token table for the jumps, relation checks that hide the clusters named, and a statistics
// list of existing texts.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "framework/stats_unit.h"
#include "framework/vx_base_holder.h"
#include "platform/vx_locale_compare.h"
#include "support/test_support.h"
#include "ui/braidlet_results.h"

namespace vxtest {

// Answers the result views' questions from plain data that a test fills in. A build looks up the
// first selected word and copies its clusters; the per-cluster calls then read that copy, so a
// build has to come first. The data object is only referred to: a test can change it between
// builds and read back from it what was asked, such as the indices of each build. Link texts found
// by the relation checks last until the next build.
struct FakeCluster {
  std::string text;
  std::vector<vx::TBraidletPlace> places;
  bool keep_from_root = false;
  std::vector<int> children;
};

struct FakeResultData {
  // Clusters per detailed word (main-list index of the first selected word): what a build gives.
  std::map<std::string, std::vector<FakeCluster>> by_word;
  std::set<std::string> failing;                                         // clusters the relation checks hide
  // The key is the place after the span has been taken off, as TokenBefore looks it up.
  std::map<std::int64_t, std::pair<std::int32_t, std::int64_t>> tokens;  // place -> text, byte
  int span = 2;
  std::int64_t tokens_used = 1000;
  std::vector<std::vector<int>> builds;  // the main indices of each build
  std::vector<bool> build_as_tree;
  int checks_prepared = 0;
  bool concordance_marked = false;
};

class FakeResults : public vx::IBraidletResults {
 public:
  // Writes text0.txt and text1.txt into the folder before listing them, so the entries name files
  // that exist. The data and the document are held by address and must outlive this object.
  FakeResults(FakeResultData& d, vx::IBraidletDocument* doc, const std::string& texts_folder)
      : d_(d),
        doc_(doc),
        stats_(&holder_, &vx::MakeBlankEntry<vx::TStatsEntry>, vx::CurrentSignature(vx::current_tool_var)) {
    for (int i = 0; i < 2; ++i) {
      vx::TOne_text_stats_rec r;
      r.filename = texts_folder + "/text" + std::to_string(i) + ".txt";
      vxtest::WriteText(r.filename, "some text");
      stats_.Add(std::make_unique<vx::TStatsEntry>(r, &stats_, false));
    }
  }
  // Only the first index picks the clusters; a test sees the others in builds. The call is
  // recorded before the lookup, so a build that finds nothing leaves its trace too. A word with no
  // entry empties the clusters and gives false.
  bool BuildDetailedClusterlist(const std::vector<int>& idx, bool as_tree) override {
    d_.builds.push_back(idx);
    d_.build_as_tree.push_back(as_tree);
    base_ = doc_->MainWord(idx.at(0)).word;
    auto it = d_.by_word.find(base_);
    clusters_ = it == d_.by_word.end() ? std::vector<FakeCluster>{} : it->second;
    // One empty link text per cluster keeps the two vectors the same length, as both are read with
    // the same index.
    links_.assign(clusters_.size(), "");
    return !clusters_.empty();
  }
  int ClusterCount() const override { return int(clusters_.size()); }
  std::string ClusterText(int i) const override { return clusters_.at(std::size_t(i)).text; }
  int ClusterPlaces(int i) const override { return int(clusters_.at(std::size_t(i)).places.size()); }
  bool KeepFromRoot(int i) const override { return clusters_.at(std::size_t(i)).keep_from_root; }
  std::vector<int> ClusterChildren(int i) const override { return clusters_.at(std::size_t(i)).children; }
  std::string ClusterLinks(int i) const override { return links_.at(std::size_t(i)); }
  std::vector<std::string> ClusterWords(int i) override {
    std::vector<std::string> w;
    std::string cur;
    // The added space ends the last word; a run of spaces gives no empty words.
    for (char c : clusters_.at(std::size_t(i)).text + " ") {
      if (c == ' ') {
        if (!cur.empty()) w.push_back(cur);
        cur.clear();
      } else {
        cur += c;
      }
    }
    return w;
  }
  std::string BaseWordText() const override { return base_; }
  bool CanCheckRelations() const override { return true; }
  void PrepareRelationChecks() override { ++d_.checks_prepared; }
  void CheckOneRelation(int i, std::string& links, bool& hide) override {
    hide = d_.failing.count(clusters_.at(std::size_t(i)).text) > 0;
    links = hide ? "" : clusters_.at(std::size_t(i)).text + " ok";
    links_.at(std::size_t(i)) = links;
  }
  vx::TBraidletPlace PlaceOf(int i, int j) override { return clusters_.at(std::size_t(i)).places.at(std::size_t(j)); }
  bool TokenBefore(std::int64_t place, std::int32_t& text, std::int64_t& byte) override {
    // With span 2, place 7 looks up 5 and place 1 looks up 0 instead of -1.
    auto it = d_.tokens.find(std::max<std::int64_t>(0, place - d_.span));
    if (it == d_.tokens.end()) return false;
    text = it->second.first;
    byte = it->second.second;
    return true;
  }
  int Span() const override { return d_.span; }
  vx::TVXStatsList* Stats() override { return &stats_; }
  std::int64_t TokensUsed() override { return d_.tokens_used; }
  std::uint32_t Locale() const override { return vx::kLCID_EnglishUS; }
  std::vector<std::string> TextFileNames() override { return {"/corpus/a.txt", "/corpus/b.txt"}; }
  void SetLookupSearchRec(const std::string& text) override { search_ = text; }
  bool SearchWordFoundInContext(const std::string& context) override {
    // The spaces around both make this a whole-word search: "sea" is found in "the sea" but not in
    // "seaside".
    return (" " + context + " ").find(" " + search_ + " ") != std::string::npos;
  }
  void MarkConcordanceRequest() override { d_.concordance_marked = true; }

 private:
  FakeResultData& d_;
  vx::IBraidletDocument* doc_;
  // Stays ahead of stats_, which gets its address at construction: members are built in this order
  // and destroyed in reverse.
  vx::TVXBaseHolder holder_;
  vx::TVXStatsList stats_;
  std::vector<FakeCluster> clusters_;
  std::vector<std::string> links_;
  std::string base_, search_;
};

}  // namespace vxtest

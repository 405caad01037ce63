// What the result views (detail tree, copy, save-as, export, concordance request, Show Details)
// need of the braidlet document once a result is shown. The engine's holder stands behind it
// (braidlet_results_engine.cpp); tests put a small stand-in there.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vx {

class IBraidletDocument;
class TVXStatsList;

// One occurrence of a braidlet: its text (from 0) and byte position, and the token place of
// its group in the corpus.
struct TBraidletPlace {
  std::int32_t text_number = 0;    // the text number less one
  std::int64_t byte_position = 0;  // of the token at the group's place
  std::int64_t corpus_place = 0;   // the group's place in the index's token order
};

class IBraidletResults {
 public:
  virtual ~IBraidletResults() = default;

  // Rebuilds the detailed cluster list for main-word indices (the first is the detailed word);
  // False when the list came out empty.
  virtual bool BuildDetailedClusterlist(const std::vector<int>& main_indices, bool as_tree) = 0;
  // The clusters of the last build; a new build replaces them.
  virtual int ClusterCount() const = 0;
  virtual std::string ClusterText(int i) const = 0;  // words separated by blanks
  virtual int ClusterPlaces(int i) const = 0;
  virtual bool KeepFromRoot(int i) const = 0;                 // shown only under a parent
  virtual std::vector<int> ClusterChildren(int i) const = 0;  // tree form only
  virtual std::string ClusterLinks(int i) const = 0;
  // The words the engine records for the cluster (base word first).
  virtual std::vector<std::string> ClusterWords(int i) = 0;
  // The base word of the detailed cluster list.
  virtual std::string BaseWordText() const = 0;

  // Relation checks: re-reads the index settings and checks, then tests one cluster.
  virtual bool CanCheckRelations() const = 0;
  virtual void PrepareRelationChecks() = 0;
  virtual void CheckOneRelation(int i, std::string& links, bool& hide) = 0;

  // Place j of cluster i, and the byte position of the token one span before that place.
  virtual TBraidletPlace PlaceOf(int i, int j) = 0;
  // The byte position of the token `span` places before corpus_place, and that token's text
  // number (less one); false when the index has no such token.
  virtual bool TokenBefore(std::int64_t corpus_place, std::int32_t& text_number, std::int64_t& byte_position) = 0;
  // The span the pairs of the shown result were counted with.
  virtual int Span() const = 0;

  // The index's per-text statistics (for the request file), and the running-word total.
  virtual TVXStatsList* Stats() = 0;
  virtual std::int64_t TokensUsed() = 0;
  virtual std::uint32_t Locale() const = 0;
  virtual std::vector<std::string> TextFileNames() = 0;

  // Type-in search.
  virtual void SetLookupSearchRec(const std::string& text) = 0;
  virtual bool SearchWordFoundInContext(const std::string& context) = 0;

  // Marks the holder's braidlet settings for a concordance request.
  virtual void MarkConcordanceRequest() = 0;
};

using TBraidletResultsFactory = std::function<std::unique_ptr<IBraidletResults>(IBraidletDocument*)>;

// The factory the program uses (over the engine's holder).
TBraidletResultsFactory DefaultBraidletResultsFactory();

}  // namespace vx

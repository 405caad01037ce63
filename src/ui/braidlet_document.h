// What the main window needs of the braidlet document of one phase run. The engine's holder
// stands behind it (braidlet_document_engine.cpp); tests may put a small stand-in there.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vx {

class T_WholeBraidletHolder;
class TTextTagHandler;
class TTagsToTranslateList;

struct TMainWordEntry {
  std::string word;
  std::uint32_t wordnum = 0;
  std::int32_t groups = 0;  // number of groups the word lies in
  std::int32_t slot = 0;
};

enum class TMainWordSort : std::uint8_t { bl_alphabetical = 0, bl_frequency = 1 };

class IBraidletDocument {
 public:
  virtual ~IBraidletDocument() = default;

  // The .base_pairs name from any name of the index.
  virtual void SetBasePairsFilename(const std::string& name) = 0;
  virtual std::string BasePairsFilename() const = 0;
  // Opens the index read-only and loads its files; False when it cannot be used. An exception
  // names damage found while reading.
  virtual bool OpenIndex(const std::string& index_name) = 0;
  // Which pairs BasePairsCount reads before the given phase: for phase 1 the pairs a phase 0
  // staged for it when there are any; else those of the complete set.
  virtual void SelectPairsFor(int phase) {}
  // The pairs file so selected exists.
  virtual bool PairsExist();
  // Pairs in .base_pairs: 0 when there is no such file, -1 when its header is faulty.
  virtual int BasePairsCount() = 0;
  virtual bool StartBuildingIndexPairs() = 0;  // phase 0
  virtual bool BuildTheTriads() = 0;           // phase 1, first step
  virtual bool ConstructReferences() = 0;      // phase 1, second step
  virtual bool ReadyToShow() = 0;              // phase 2 precondition
  virtual void BuildMainWords() = 0;
  virtual int MainWordCount() const = 0;
  virtual TMainWordEntry MainWord(int i) const = 0;  // zeroed entry out of range
  virtual void SortMainWords(TMainWordSort how) = 0;
  virtual TMainWordSort Sorting() const = 0;
  virtual std::vector<std::string> Notes() const = 0;
  virtual void RefreshSettings(int tag) {}
  // The engine's holder itself, for the views that work on the result; nullptr for stand-ins.
  virtual T_WholeBraidletHolder* Holder() { return nullptr; }
};

struct TDocumentCallbacks {
  std::function<void(int count)> entries_known;
  std::function<std::pair<int, int>()> centre_of_main_form;
  // The markup settings the main window owns and hands to every document (not owned here).
  TTextTagHandler* tag_handler = nullptr;
  TTagsToTranslateList* tags_to_translate = nullptr;
};

using TBraidletDocumentFactory = std::function<std::unique_ptr<IBraidletDocument>(const TDocumentCallbacks&)>;

// The factory the program uses (the engine's holder once it is linked in).
TBraidletDocumentFactory DefaultBraidletDocumentFactory();

}  // namespace vx

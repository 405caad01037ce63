// The braidlet document over the engine's holder.
#include "ui/braidlet_document.h"

#include <filesystem>

#include "engine/braidlet_base.h"
#include "framework/work_derived.h"
#include "index/vocabroll_indexer.h"
#include "platform/tarnbuf.h"

namespace vx {

namespace {

// Passes the window's requests on to one engine holder, which it owns, and translates the engine's
// types into those of the interface. The main words and the index handler may not exist yet, so
// the methods that use them check first.
class TEngineBraidletDocument : public IBraidletDocument {
 public:
  explicit TEngineBraidletDocument(const TDocumentCallbacks& cb) {
    // Text settings and the loaded flags of the stop list (2) and lemma list (0) are read when the
    // document is made. Later settings changes arrive through RefreshSettings.
    const TTextsett_rec32 text_settings = GetTextSettings();
    holder_ = std::make_unique<T_WholeBraidletHolder>(cb.centre_of_main_form, cb.entries_known, nullptr, text_settings,
                                                      Global_stopLemmaMatchLoaded[2], Global_stopLemmaMatchLoaded[0],
                                                      cb.tag_handler, cb.tags_to_translate);
  }

  void SetBasePairsFilename(const std::string& name) override { holder_->SetBasePairsFilename(name); }
  std::string BasePairsFilename() const override { return holder_->BasePairsFilename(); }
  bool OpenIndex(const std::string& index_name) override {
    // Starting can report success and still leave no handler, so both are tested before the
    // handler is used. The index counts as open only if it is sound and its files are loaded.
    if (!holder_->StartAnIndexHandler(index_name, ifomReadOnly) || !holder_->IndexHandler) return false;
    return holder_->IndexHandler->Ok() && holder_->IndexHandler->LoadedTheFiles();
  }
  void SelectPairsFor(int phase) override { holder_->SelectPairsFor(phase); }
  bool PairsExist() override { return holder_->PairsExist(); }
  int BasePairsCount() override { return holder_->BasePairsCount(); }
  bool StartBuildingIndexPairs() override { return holder_->StartBuildingIndexPairs(); }
  bool BuildTheTriads() override { return holder_->BuildTheTriads(); }
  bool ConstructReferences() override { return holder_->ConstructReferences(); }
  bool ReadyToShow() override { return holder_->ReadyToShow(); }
  void BuildMainWords() override { holder_->BuildMainWords(); }
  int MainWordCount() const override { return holder_->MainWords ? holder_->MainWords->Count() : 0; }
  TMainWordEntry MainWord(int i) const override {
    TMainWordEntry e;
    // A missing list or an index out of range gives the default entry, with an empty word and
    // zeros.
    if (!holder_->MainWords || i < 0 || i >= holder_->MainWords->Count()) return e;
    const TExtraBraidletBaseWordRec r = holder_->MainWords->GetOne(i);
    e.word = r.BraidletBaseWordRec.str;
    e.wordnum = r.BraidletBaseWordRec.WordnumAndFreq.word;
    // For a main word the engine's frequency field carries the number of groups, which is what the
    // interface reports.
    e.groups = static_cast<std::int32_t>(r.BraidletBaseWordRec.WordnumAndFreq.freq);
    e.slot = r.based_on;
    return e;
  }
  void SortMainWords(TMainWordSort how) override {
    // The order is remembered even when there are no main words yet; only an existing list is
    // sorted at once, by the language of the holder's text settings.
    holder_->sorting = how == TMainWordSort::bl_frequency ? bl_frequency : bl_alphabetical;
    if (holder_->MainWords) holder_->MainWords->DoASort(holder_->sorting, holder_->TextSettings().lcid);
  }
  TMainWordSort Sorting() const override {
    // Anything but frequency order is reported as alphabetical.
    return holder_->sorting == bl_frequency ? TMainWordSort::bl_frequency : TMainWordSort::bl_alphabetical;
  }
  std::vector<std::string> Notes() const override {
    std::vector<std::string> out;
    const auto& notes = holder_->MainNotes();
    for (int i = 0; i < notes.Count(); ++i) out.push_back(notes[i]);
    return out;
  }
  void RefreshSettings(int tag) override {
    holder_->UpdateSettingsFromDuvovar(tag);
    if (holder_->IndexHandler) holder_->IndexHandler->ResetTheSettingsFromDuvovar();
  }
  T_WholeBraidletHolder* Holder() override { return holder_.get(); }

 private:
  std::unique_ptr<T_WholeBraidletHolder> holder_;
};

}  // namespace

// The answer for documents that do not override it. A directory of that name does not count, and
// with the error code a failed file check gives false instead of an exception.
bool IBraidletDocument::PairsExist() {
  std::error_code ec;
  const std::string name = BasePairsFilename();
  return !name.empty() && std::filesystem::is_regular_file(name, ec);
}

TBraidletDocumentFactory DefaultBraidletDocumentFactory() {
  // Each call makes a separate document that the caller owns. The tag handler and translation list
  // are passed on as plain pointers, so they must outlive it.
  return [](const TDocumentCallbacks& cb) -> std::unique_ptr<IBraidletDocument> {
    return std::make_unique<TEngineBraidletDocument>(cb);
  };
}

}  // namespace vx

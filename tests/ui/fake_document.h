// A small braidlet document for window tests: phase 0 writes a .base_pairs file holding the
// pair count as text and a .base_index, phase 1 writes .base_index_bl; each phase yields a
// number of times and ends early when the stop level is raised, as the engine's loops do.
#pragma once

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>

#include "platform/vx_defs.h"
#include "ui/braidlet_document.h"

namespace vxtest {

struct FakeIndex {
  int pairs = 3;                         // what phase 0 finds
  int steps = 20;                        // yields per phase
  std::function<void(int step)> during;  // called at each step of a phase
  std::vector<std::string> words = {"alpha", "beta", "gamma", "delta"};
  int alive = 0;                    // documents in existence
  std::string throw_in;             // the step that raises an error, as the core does on damage
  int refresh_yields = 0;           // a settings refresh lets events through this often
  bool freed_while_in_use = false;  // a document went while one of its steps still ran
};

class FakeDocument : public vx::IBraidletDocument {
 public:
  explicit FakeDocument(FakeIndex& ix) : ix_(ix) { ++ix_.alive; }
  ~FakeDocument() override {
    --ix_.alive;
    if (in_use_) ix_.freed_while_in_use = true;
  }

  void SetBasePairsFilename(const std::string& name) override {
    std::filesystem::path p(name);
    p.replace_extension(".base_pairs");
    pairs_ = p.string();
  }
  std::string BasePairsFilename() const override { return pairs_; }
  bool OpenIndex(const std::string& name) override {
    std::filesystem::path p(name);
    p.replace_extension(".tokens");
    std::ifstream in(p);
    if (!in) return false;
    std::string s;
    in >> s;
    if (s == "damaged") throw std::runtime_error("Index Seek problem");
    return true;
  }
  int BasePairsCount() override {
    std::ifstream in(pairs_);
    if (!in) return 0;
    std::string s;
    in >> s;
    if (s == "bad") return -1;
    return s.empty() ? 0 : std::stoi(s);
  }
  void MayThrow(const char* step) const {
    if (ix_.throw_in == step) throw std::runtime_error(std::string("damaged file read in ") + step);
  }
  bool Loop() {
    for (int i = 0; i < ix_.steps; ++i) {
      vx::ForceYieldProcess();
      if (ix_.during) ix_.during(i);
      vx::ForceYieldProcess();
      if (vx::global_panic_state != 0) return false;
    }
    return true;
  }
  bool StartBuildingIndexPairs() override {
    MayThrow("StartBuildingIndexPairs");
    if (!Loop()) return false;
    std::ofstream(pairs_) << ix_.pairs;
    std::ofstream(Companion(".base_index")) << "index";
    return true;
  }
  bool BuildTheTriads() override { return Loop(); }
  bool ConstructReferences() override {
    if (!Loop()) return false;
    std::ofstream(Companion(".base_index_bl")) << "groups";
    return true;
  }
  bool ReadyToShow() override {
    MayThrow("ReadyToShow");
    return BasePairsCount() > 0 && std::filesystem::exists(Companion(".base_index_bl"));
  }
  void BuildMainWords() override {
    MayThrow("BuildMainWords");
    words_.clear();
    for (std::size_t i = 0; i < ix_.words.size(); ++i)
      words_.push_back({ix_.words[i], static_cast<std::uint32_t>(i + 1), static_cast<int>(i + 2), static_cast<int>(i)});
  }
  int MainWordCount() const override { return static_cast<int>(words_.size()); }
  vx::TMainWordEntry MainWord(int i) const override {
    return i < 0 || i >= MainWordCount() ? vx::TMainWordEntry{} : words_[i];
  }
  void SortMainWords(vx::TMainWordSort how) override {
    sorting_ = how;
    std::sort(words_.begin(), words_.end(), [how](const auto& a, const auto& b) {
      return how == vx::TMainWordSort::bl_frequency ? a.groups > b.groups : a.word < b.word;
    });
  }
  vx::TMainWordSort Sorting() const override { return sorting_; }
  std::vector<std::string> Notes() const override { return {"span 5", "minimum frequency 3"}; }
  // As the engine re-reads the markup lists: events get through meanwhile.
  void RefreshSettings(int) override {
    in_use_ = true;
    for (int i = 0; i < ix_.refresh_yields; ++i) vx::ForceYieldProcess();
    in_use_ = false;
  }

 private:
  std::string Companion(const char* ext) const {
    std::filesystem::path p(pairs_);
    p.replace_extension(ext);
    return p.string();
  }
  FakeIndex& ix_;
  std::string pairs_;
  std::vector<vx::TMainWordEntry> words_;
  bool in_use_ = false;
  vx::TMainWordSort sorting_ = vx::TMainWordSort::bl_alphabetical;
};

inline vx::TBraidletDocumentFactory FakeFactory(FakeIndex& ix) {
  return [&ix](const vx::TDocumentCallbacks&) { return std::make_unique<FakeDocument>(ix); };
}

}  // namespace vxtest

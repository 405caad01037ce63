// Small indexes built in a scratch folder for the word index tests.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/vx_base_holder.h"
#include "index/vocabroll_indexer.h"
#include "support/index_builder.h"
#include "support/test_support.h"

namespace vxtest {

using Text = TokText;

// Texts from whitespace-separated words; a word may end in "/N" to carry flags N.
Text ParseText(const std::string& s);

// An index of the given texts built in a fresh folder and opened read-only; Open() opens it
// again (after a test has changed its files).
struct TOpenedIndex {
  explicit TOpenedIndex(const std::vector<Text>& texts);
  void Open();
  TempDir dir;
  vx::TVXBaseHolder holder;
  std::string base;
  std::unique_ptr<vx::TIndexHandler> h;
};

// The Brown corpus index named by VX_BROWN_INDEX (path without extension), or "" when it is
// not built.
std::string BrownIndexBase();

// An isolated settings store for the test program (set once, before the first settings call).
void UseScratchSettings();

}  // namespace vxtest

// Small indexes built in a scratch folder for the word index tests.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/vx_base_holder.h"
#include "index/vocabroll_indexer.h"
#include "support/test_support.h"

namespace vxtest {

struct Tok {
  std::string word;
  std::uint8_t flags = 0;  // text-feature bits 1, 2, 4 (8 is set on each text's last token)
};
using Text = std::vector<Tok>;

// Texts from whitespace-separated words; a word may end in "/N" to carry flags N.
Text ParseText(const std::string& s);

// Builds an index at base (no extension) through the handler's building operations.
// The holder is in Unicode. Returns the number of tokens written.
int BuildIndex(const std::string& base, const std::vector<Text>& texts, vx::TVXBaseHolder& holder);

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

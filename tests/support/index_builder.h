// Word indexes for the tests: built from given texts through the index's own building
// operations (BuildIndex, in the test programs that link the index), or from a folder of text
// files by the indexing tool as a user builds one (IndexTextsWithTool).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace vx {
class TVXBaseHolder;
}

namespace vxtest {

// A token of a test text: its word and its text-feature bits 1, 2 and 4 (8, the text's end, is
// set on each text's last token).
struct Tok {
  std::string word;
  std::uint8_t flags = 0;
};
using TokText = std::vector<Tok>;

// Builds an index at base (no extension) of the texts, in this order, through the handler's
// building operations, with holder (put in Unicode) as its holder. Byte positions advance by
// each word's length plus one. Returns the number of tokens; throws std::runtime_error when
// the index cannot be made.
int BuildIndex(const std::string& base, const std::vector<TokText>& texts, vx::TVXBaseHolder& holder);
// The same for texts of plain words (no feature bits but the texts' ends).
int BuildIndex(const std::string& base, const std::vector<std::vector<std::string>>& texts, vx::TVXBaseHolder& holder);

// Indexes the text files of folder into base (no extension) with the indexing tool; a failure
// of the tool fails the test and answers false.
inline bool IndexTextsWithTool(const std::filesystem::path& folder, const std::string& base) {
  const std::string tool = std::string(VX_BINARY_DIR) + "/tools/vx_index_texts";
  const std::string cmd = "'" + tool + "' --quiet '" + folder.string() + "' '" + base + "'";
  if (std::system(cmd.c_str()) == 0) return true;
  ADD_FAILURE() << cmd;
  return false;
}

// A corpus small enough to index in a moment, with words that keep occurring together: six
// texts of the same four lines about an old man, the sea and a boat.
inline void WriteSeaCorpus(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  const char* lines[] = {
      "the old man and the sea went out to sea in the old boat",
      "an old man saw the sea and the old boat on the sea shore",
      "the sea was calm and the old man rowed the old boat home",
      "in the morning the old man took the boat to the sea again",
  };
  for (int t = 0; t < 6; ++t) {
    std::string text;
    for (int r = 0; r < 8; ++r) text += std::string(lines[(t + r) % 4]) + ".\n";
    WriteText((folder / ("text" + std::to_string(t) + ".txt")).string(), text);
  }
}

// The index of that corpus ("sea" in folder, its texts in folder/texts); "" when the tool fails.
inline std::string BuildSeaIndex(const std::filesystem::path& folder) {
  WriteSeaCorpus(folder / "texts");
  const std::string base = (folder / "sea").string();
  return IndexTextsWithTool(folder / "texts", base) ? base : std::string();
}

}  // namespace vxtest

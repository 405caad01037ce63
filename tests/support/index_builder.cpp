/*
 * Turns lists of words into a real index on disk by driving the index handler through its steps:
 * create the files, prepare, add each word, finish. Both BuildIndex forms share one template, and
 * small overloads read the word and flags from either token type.
 */
#include "support/index_builder.h"

#include <stdexcept>

#include "framework/vx_base_holder.h"
#include "index/vocabroll_indexer.h"
#include "platform/vx_strings.h"

namespace vxtest {

namespace {

const std::string& word_of(const Tok& k) { return k.word; }
std::uint8_t flags_of(const Tok& k) { return k.flags; }
const std::string& word_of(const std::string& w) { return w; }
std::uint8_t flags_of(const std::string&) { return 0; }

template <typename Text>
int build(const std::string& base, const std::vector<Text>& texts, vx::TVXBaseHolder& holder) {
  using namespace vx;
  holder.SetUnicode(true);
  TIndexHandler h(&holder, nullptr, base, ifomCreateNew);
  if (!h.LoadedTheFiles()) throw std::runtime_error("cannot create index " + base);
  h.ConvertTokenTreeToUnicode();
  h.ReadyToStartComputing();
  int types = 0, overall = 0;
  for (std::size_t t = 0; t < texts.size(); ++t) {
    // Runs before the text's first word, so overall still counts only the earlier texts.
    h.SetRunningWordsAtFileStart(std::uint32_t(overall));
    int byte = 0;
    for (const auto& k : texts[t]) {
      ++overall;
      if (!h.HandleAWord(types, Utf8ToUtf16(word_of(k)), int(t) + 1, byte, overall, flags_of(k)))
        throw std::runtime_error("word not added");
      byte += int(word_of(k).size()) + 1;
    }
    // An empty text added no token, so the end mark would fall on an earlier text's last one.
    if (!texts[t].empty()) h.TokenFile()->MakeLastEntryEOT();
  }
  h.ProcessAfterWordHandling("built by the tests");
  return overall;
}

}  // namespace

int BuildIndex(const std::string& base, const std::vector<TokText>& texts, vx::TVXBaseHolder& holder) {
  return build(base, texts, holder);
}

int BuildIndex(const std::string& base, const std::vector<std::vector<std::string>>& texts, vx::TVXBaseHolder& holder) {
  return build(base, texts, holder);
}

}  // namespace vxtest

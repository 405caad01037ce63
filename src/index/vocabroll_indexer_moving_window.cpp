// The moving-window driver: the whole token sequence of an opened index through a moving-window
// analysis, run by run, with the markup sections the windows pass through.
//
// Run r starts its first window at token (window size div runs) x r; every window holds exactly
// the tokens from its first to the one it is closed at. A window is closed when it holds the
// window size; the run's final, shorter window is closed at the token before the last (its
// reported end, which it then holds). A window is made only where it will hold a token, so
// every window of a run is closed and none is empty.
//
// The sections are the texts: the markup starts of one text (a run of items of one text
// number) make one section named after the text's file, starting at the first of them.
#include <algorithm>
#include <unordered_set>

#include "framework/vx_base_holder.h"
#include "index/index_stats_glue.h"
#include "index/moving_window.h"
#include "index/vocabroll_indexer.h"
#include "index/vocabroll_indexer_pass_state.h"
#include "platform/tarnbuf.h"
#include "platform/vx_locale_compare.h"
#include "platform/vx_strings.h"

namespace vx {

namespace {

std::vector<TMovingWindowSection> window_sections(const TSectionStartsList& markup, const TVXStatsList* stats) {
  std::vector<TSectionStart> items = markup.items;
  std::stable_sort(items.begin(), items.end(),
                   [](const TSectionStart& a, const TSectionStart& b) { return a.token_index < b.token_index; });
  std::vector<TMovingWindowSection> out;
  std::int32_t text = -1;
  for (const TSectionStart& s : items) {
    if (!out.empty() && s.file_number == text) continue;
    text = s.file_number;
    std::string name = StatsTextName(stats, s.file_number - 1);
    out.push_back({name.empty() ? Format("text %d", {s.file_number}) : name, s.token_index});
  }
  return out;
}

// The type numbers of the grammar words (letter case ignored), ascending.
std::vector<std::uint32_t> grammar_numbers(const std::vector<std::string>& words_by_number,
                                           const std::vector<std::string>& grammar) {
  std::unordered_set<std::u16string> wanted;
  for (const std::string& g : grammar) wanted.insert(FoldCaseW(Utf8ToUtf16(g)));
  std::vector<std::uint32_t> numbers;
  if (wanted.empty()) return numbers;
  for (std::size_t t = 0; t < words_by_number.size() && numbers.size() < wanted.size(); ++t) {
    if (t % 4096 == 0) MyYieldProcess();
    if (wanted.count(FoldCaseW(Utf8ToUtf16(words_by_number[t])))) numbers.push_back(std::uint32_t(t));
  }
  return numbers;
}

// One run of the analysis over the token file.
class TMovingWindowRun {
 public:
  TMovingWindowRun(TIndexHandler& h, TMovingWindow& mw, int run, int min_item_freq,
                   const std::vector<TMovingWindowSection>& sections, const std::vector<std::string>& words)
      : h_(h), mw_(mw), run_(run), min_freq_(min_item_freq), sections_(sections), words_(words) {}

  void Run(const std::vector<std::uint32_t>& grammar) {
    grammar_ = &grammar;
    TTokenScan scan(*h_.TokenFile(), h_.TokenOrderFilename);
    const std::int64_t n = scan.Count();
    const int size = mw_.WindowSize();
    // A window from s holds a token: the window size of them, or the final window's s .. n - 2.
    const auto holds_a_token = [&](std::int64_t s) { return s + size - 1 <= n - 1 || s <= n - 2; };
    std::int64_t start = std::int64_t(size / mw_.PlotDataHolder->PlannedRuns) * run_;
    if (!holds_a_token(start)) return;
    mw_.AddANewWindow(int(start), run_);
    int count = 0;
    for (std::int64_t i = start; i < n; ++i) {
      const std::uint32_t type = TypeRecWithoutTextMarker(scan.At(i).word_type_number);
      note_section(i);
      MyYieldProcess();
      ++count;
      if (count == size) {
        mw_.AddANumber(type, run_);
        close(start, i, false);
        start = i + 1;
        count = 0;
        if (!holds_a_token(start)) break;
        mw_.AddANewWindow(int(start), run_);
      } else if (i + 1 < n) {
        mw_.AddANumber(type, run_);
      }
    }
    if (count > 0) close(start, n - 2, true);
  }

 private:
  // The section of token i, when the windows pass into one.
  void note_section(std::int64_t i) {
    while (next_section_ < sections_.size() && sections_[next_section_].first_token <= i) ++next_section_;
    const int here = int(next_section_) - 1;
    if (here < 0 || here == last_section_) return;
    const std::string& name = sections_[std::size_t(here)].name;
    if (run_ == 0) mw_.TryToAddSection(name, int(i));
    AddToListWithSeparatorIfNeeded(section_text_, name, "-");
    last_section_ = here;
  }

  void close(std::int64_t s, std::int64_t e, bool last) {
    mw_.FilterLowFreqItems(min_freq_, run_);
    mw_.FilterGrammarItems(run_, *grammar_);
    mw_.ComputeOverlapCoefficientWithPrevious(run_, last);
    last_section_ = -1;
    mw_.DeclareWindowEndInfo(run_, int(e), section_text_, words_between(s, std::min(s + 10, e)),
                             words_between(std::max<std::int64_t>(0, e - 10), e));
    section_text_.clear();
  }

  // The words of tokens from..to in lower case, joined by blanks.
  std::string words_between(std::int64_t from, std::int64_t to) {
    std::string out;
    for (std::int64_t t = from; t <= to; ++t) {
      TTokensFileRec r{};
      h_.TokenFile()->ReadTokenRec(int(t), r);
      const std::uint32_t type = TypeRecWithoutTextMarker(r.word_type_number);
      const std::string word = type < words_.size() ? words_[type] : std::string();
      AddToListWithSeparatorIfNeeded(out, Utf16ToUtf8(LowerCaseW(Utf8ToUtf16(word), h_.fMae->LCID())), " ");
    }
    return out;
  }

  TIndexHandler& h_;
  TMovingWindow& mw_;
  const int run_;
  const int min_freq_;
  const std::vector<TMovingWindowSection>& sections_;
  const std::vector<std::string>& words_;
  const std::vector<std::uint32_t>* grammar_ = nullptr;
  std::size_t next_section_ = 0;
  int last_section_ = -1;
  std::string section_text_;
};

}  // namespace

std::unique_ptr<TMovingWindow> TIndexHandler::ComputeMovingWindow(int aWindowSize, int aPlannedRuns) {
  return ComputeMovingWindow(aWindowSize, aPlannedRuns, GetMovingWindowSettings().min_item_freq);
}

std::unique_ptr<TMovingWindow> TIndexHandler::ComputeMovingWindow(int aWindowSize, int aPlannedRuns,
                                                                  int min_item_freq) {
  if (aWindowSize < 1 || aPlannedRuns < 1)
    throw EIndexError(Format(ResStr("_VXMovingWindowSizes"), {aWindowSize, aPlannedRuns, TokenOrderFilename}));
  if (!fTokenFileStream) throw EIndexError(Format(ResStr("_VXFailedToReadX"), {TokenOrderFilename}));
  // The analysis keeps its own copy of the words, so that it may outlive the handler.
  auto words = std::make_shared<std::vector<std::string>>();
  auto mw = std::make_unique<TMovingWindow>(
      aWindowSize, aPlannedRuns, [words](std::uint32_t t) { return t < words->size() ? (*words)[t] : std::string(); });
  if (!ReloadAllTypes()) return mw;
  const std::vector<TMovingWindowSection> sections = window_sections(fMarkupSectionStarts, fStats);
  TypeIndexTree->BuildWordsInNumberOrder();
  *words = TypeIndexTree->WordsInNumberOrder;
  TypeIndexTree->grammar_word_numbers = grammar_numbers(*words, TypeIndexTree->GrammarVocabroll);
  mw->SetTotalTokens(fTokenFileStream->fTokenEntries);
  for (int r = 0; r < aPlannedRuns; ++r) {
    TMovingWindowRun(*this, *mw, r, min_item_freq, sections, *words).Run(TypeIndexTree->grammar_word_numbers);
    mw->ComputeMeanAndSD(r);
  }
  mw->ComputeTTest();
  return mw;
}

}  // namespace vx

/*
 * Turns the controls of a breakdown window into result lines. Count splits the memo into search
 * words, hands them to OnSummaryStats, which fills a set of arrays, and then formats those arrays
 * word by word. Arrays and words are matched by position alone, so the word list must stay as it
 * is between the two steps. Both passes over the words call OnProgress and then look at
 * global_panic_state, the shared stop level through which a count can be cut short.
 * ColumnsOfHeadings stands apart and prepares the column choices from the list's headings.
 */
#include "ui/breakdown_logic.h"

#include <algorithm>

#include "framework/work_base.h"
#include "platform/vx_defs.h"
#include "platform/vx_strings.h"

namespace vx {

namespace {

// The list kind and column whose breakdown is by text file: the count of files is told too.
constexpr TVendraxilList kConcordanceListKind = 10;
constexpr int kConcordanceFileColumn = 13;

std::string Number(double v) { return Format("%.0n", {v}); }

}  // namespace

TBreakdownColumns ColumnsOfHeadings(const std::vector<TGridHead>& headings, int true_column) {
  TBreakdownColumns c;
  for (std::size_t i = 1; i < headings.size(); ++i) {
    const TGridHead& h = headings[i];
    if (!h.shown) continue;
    const TColumnChoice item{h.title, int(i)};
    // The selection is a position in the search box, not a column index: with headings 1 and 3
    // shown and 2 hidden, true_column 3 gives 1. It has to be taken before the push_back below,
    // while the size is still the place the item will get. A hidden searched column leaves -1 and
    // an empty group caption.
    if (int(i) == true_column) {
      c.search_selected = int(c.search.size());
      c.group_caption = h.title;
    }
    c.search.push_back(item);
    c.breakdown.push_back(item);
    if (IsNumericHeading(h)) c.cumulative.push_back(item);
  }
  return c;
}

std::vector<std::u16string> TBreakdownLogic::SearchWords(std::u16string_view memo, bool& stopped) const {
  const std::u16string text = TrimBlanksW(memo);
  std::vector<std::u16string_view> lines;
  // The <= lets an empty memo still yield one (empty) line, so the division by lines.size() below
  // never meets zero. A CR LF pair counts as one break; blank lines are dropped later.
  for (std::size_t from = 0; from <= text.size();) {
    std::size_t to = text.find_first_of(u"\r\n", from);
    if (to == std::u16string::npos) to = text.size();
    lines.push_back(std::u16string_view(text).substr(from, to - from));
    from = (to + 1 < text.size() && text[to] == u'\r' && text[to + 1] == u'\n') ? to + 2 : to + 1;
  }
  std::vector<std::u16string> words;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (OnProgress) OnProgress(int(i * 100 / lines.size()));
    // Passing over rather than leaving the loop keeps the words gathered so far and lets the
    // progress run on.
    if (global_panic_state != 0) {
      stopped = true;
      continue;
    }
    std::u16string w = TrimBlanksW(lines[i]);
    if (!w.empty()) words.push_back(std::move(w));
  }
  return words;
}

void TBreakdownLogic::AddBreakdownLines(const std::vector<TBreakdownRec>& recs, std::int64_t count, bool one_word,
                                        std::vector<std::string>& lines) const {
  // Each text with its hits, the most frequent first (ties in the order met).
  std::vector<std::pair<std::u16string, std::int64_t>> tally;
  for (const TBreakdownRec& r : recs) {
    // Texts are compared exactly, so a difference in case makes a separate entry. Records a, b, a
    // with a tally of 1 each give a: 2 and b: 1.
    auto it = std::find_if(tally.begin(), tally.end(), [&](const auto& t) { return t.first == r.text; });
    if (it == tally.end()) tally.emplace_back(r.text, r.tally);
    else it->second += r.tally;
  }
  std::stable_sort(tally.begin(), tally.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  lines.emplace_back("*******");
  for (const auto& [text, n] : tally)
    lines.push_back(Utf16ToUtf8(text) + ": " +
                    (one_word ? Number(double(n)) : Format(ResStr("_VXNManyOutOfN"), {double(n), double(count)})));
  lines.emplace_back("*******");
}

TBreakdownResult TBreakdownLogic::Count(const TBreakdownControls& c) {
  TBreakdownResult res;
  // Must come before SearchWords, which reads the level: one left over from an earlier stop would
  // make it pass over the lines.
  global_panic_state = 0;
  if (!OnSummaryStats || !DataList) {
    if (OnProgress) OnProgress(0);
    return res;
  }
  const std::vector<std::u16string> words = SearchWords(c.searches, res.stopped);
  const bool breakdown = c.breakdown_on && c.breakdown_column >= 0;
  const bool cumulative = c.cumulative_on && c.cumulative_column >= 0;
  TSummaryArrays sums;
  OnSummaryStats(DataList, DataColumn, cumulative, words, breakdown ? c.breakdown_column : -1,
                 cumulative ? c.cumulative_column : -1, breakdown, sums);
  res.counted = true;
  std::size_t done = 0;
  for (; done < words.size(); ++done) {
    if (OnProgress) OnProgress(int(done * 100 / words.size()));
    if (global_panic_state != 0) {
      res.stopped = true;
      break;
    }
    // The function may fill fewer entries than there are words; a missing one is shown as 0 or as
    // an empty breakdown.
    const std::int64_t n = done < sums.counts.size() ? sums.counts[done] : 0;
    std::string line = breakdown ? Utf16ToUtf8(words[done]) + ": " + Number(double(n)) : Number(double(n));
    if (cumulative) line += " (" + Number(done < sums.cumulative.size() ? sums.cumulative[done] : 0.0) + ")";
    res.lines.push_back(std::move(line));
    if (!breakdown) continue;
    const std::vector<TBreakdownRec> none;
    const std::vector<TBreakdownRec>& recs = done < sums.breakdowns.size() ? sums.breakdowns[done] : none;
    res.lines.push_back(ResStr("_VXBreakdownOfResults") + ": " +
                        Format(ResStr("_VXXColumnData"), {Utf16ToUtf8(c.breakdown_title)}));
    if (DataList->ListKind() == kConcordanceListKind && c.breakdown_column == kConcordanceFileColumn) {
      // Counts distinct files, not hits: three hits in two files give 2.
      std::vector<std::u16string> files;
      for (const TBreakdownRec& r : recs)
        if (std::find(files.begin(), files.end(), r.text) == files.end()) files.push_back(r.text);
      res.lines.push_back(Format(ResStr("_VXNManyX"), {double(files.size()), ResStr("_VXFiles")}));
    }
    AddBreakdownLines(recs, n, words.size() == 1, res.lines);
  }
  // The loop breaks before a word's lines are written, so done is the number of words fully
  // reported: a stop seen at index 2 gives 2.
  if (res.stopped) res.lines.push_back(Format(ResStr("_VXBreakdownStopped"), {int(done)}));
  res.caption = Format(ResStr("_VXBreakdownX"),
                       {ResStr("_VXSearchWithin"), Format(ResStr("_VXXColumnData"), {Utf16ToUtf8(c.search_title)})});
  if (OnProgress) OnProgress(0);
  return res;
}

}  // namespace vx

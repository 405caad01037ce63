// What the breakdown window does apart from its controls: the columns it offers from a result
// list's headings, the search words of its memo, and the result lines of a count made by the
// summary function that the opening tool hands over with the list.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/list_export_cells.h"

namespace vx {

class TVXBaseLemmaMatchCapableList;

// One hit of a search word as broken down: the text of the breakdown column, the entry it
// comes from and how many hits it stands for (1 for an entry).
struct TBreakdownRec {
  std::u16string text;
  std::int32_t entry = -1;
  std::int32_t tally = 1;
};

// What a summary computation gives for each search word, in the order of the words.
struct TSummaryArrays {
  std::vector<std::int64_t> counts;                    // entries that match
  std::vector<double> cumulative;                      // the cumulative column added up
  std::vector<std::vector<TBreakdownRec>> breakdowns;  // the hits broken down
};

// The opening tool's summary computation over its list: the searched column, the cumulative
// flag, the search words, the breakdown and cumulative columns (-1 when off) and the
// breakdown flag; fills the arrays.
using TSummaryStatsFunct = std::function<void(TVXBaseLemmaMatchCapableList* list, int column, bool cumulative,
                                              const std::vector<std::u16string>& words, int breakdown_column,
                                              int cumulative_column, bool breakdown, TSummaryArrays& out)>;

// An item of a column box: the column's title and its column index.
struct TColumnChoice {
  std::u16string title;
  int column = -1;
  bool operator==(const TColumnChoice&) const = default;
};

// The items of the three column boxes from a list's headings: every shown heading from index
// 1 on goes to the search and breakdown boxes, a numeric one also to the cumulative box. The
// searched column's item is selected (-1 when none) and its title captions the group.
struct TBreakdownColumns {
  std::vector<TColumnChoice> search, breakdown, cumulative;
  int search_selected = -1;
  std::u16string group_caption;
};
TBreakdownColumns ColumnsOfHeadings(const std::vector<TGridHead>& headings, int true_column);

// The values of the window's controls a count reads.
struct TBreakdownControls {
  std::u16string searches;      // the searches memo
  std::u16string search_title;  // the searched column's title
  bool breakdown_on = false;    // "activated" of "breakdown by"
  int breakdown_column = -1;    // the selected breakdown item's column, -1 when none
  std::u16string breakdown_title;
  bool cumulative_on = false;  // "activated" of "cumulative column"
  int cumulative_column = -1;
};

struct TBreakdownResult {
  bool counted = false;            // the summary function ran
  bool stopped = false;            // the stop level was raised during the count
  std::vector<std::string> lines;  // the results memo's lines
  std::string caption;             // the window's caption after the count
};

class TBreakdownLogic {
 public:
  TSummaryStatsFunct OnSummaryStats;
  int DataColumn = 0;
  TVXBaseLemmaMatchCapableList* DataList = nullptr;
  // Moves the progress bar (0..100) and lets waiting events through; the stop button raises
  // the stop level from there.
  std::function<void(int percent)> OnProgress;

  // The memo's non-empty lines, without the blanks around them, in order; while the stop
  // level is not 0 lines are passed over (stopped is then set).
  std::vector<std::u16string> SearchWords(std::u16string_view memo, bool& stopped) const;
  // Count: the stop level := 0; without a summary function or a list nothing is counted.
  // Otherwise the search words are counted and each gets its result line ("count" or, broken
  // down, "word: count", with " (cumulative)" when the cumulative column is on) and, broken
  // down, its heading and its breakdown by frequency between two lines of stars. A count
  // that was stopped ends with a line that says how many search words were counted.
  TBreakdownResult Count(const TBreakdownControls& c);

 private:
  void AddBreakdownLines(const std::vector<TBreakdownRec>& recs, std::int64_t count, bool one_word,
                         std::vector<std::string>& lines) const;
};

}  // namespace vx

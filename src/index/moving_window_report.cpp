// The result files of a moving-window analysis: the plot data and the text report.
#include <algorithm>

#include "index/moving_window.h"
#include "platform/vx_defs.h"
#include "platform/vx_locale_compare.h"
#include "platform/vx_stream.h"
#include "platform/vx_strings.h"

namespace vx {

namespace {

constexpr char kCrLf[] = "\r\n";

std::string three_decimals(double v) { return Format("%1.3f", {v}); }

// Goes through UTF-16 because LowerCaseW works on wide text; the result is UTF-8 again like its
// input.
std::string lower(const std::string& s) { return Utf16ToUtf8(LowerCaseW(Utf8ToUtf16(s), 0)); }

// The "FOR EXCEL" table: one row per slot that some run's coefficient there is above 0.
void add_table(const TMovingWindowPlotDataHolder& h, std::vector<std::string>& out) {
  out.push_back("FOR EXCEL");
  if (h.OverlapValues.empty()) return;
  // The run with the fewest slots sets the number of rows, so v[w] below is in range for each run.
  // Runs with 5 and 4 coefficients give at most 4 rows, and the fifth value of the longer run is
  // not listed.
  std::size_t slots = h.OverlapValues.front().size();
  for (const auto& v : h.OverlapValues) slots = std::min(slots, v.size());
  for (std::size_t w = 0; w < slots; ++w) {
    bool any = false;
    for (const auto& v : h.OverlapValues) any = any || v[w] > 0.0f;
    if (!any) continue;
    // Slot w belongs to the windows w + 1 and w + 2 counted from 1, so row 1 compares windows 1
    // and 2. Skipped rows keep their numbers, which leaves gaps in this column.
    std::string row = std::to_string(w + 1);
    for (const auto& v : h.OverlapValues) row += "\t" + three_decimals(v[w]);
    out.push_back(row);
  }
}

void add_sections(const TMovingWindowPlotDataHolder& h, int window_size, std::vector<std::string>& out) {
  // Without sections nothing is written, neither the heading nor the near and far means, which
  // depend on sections.
  if (h.Sections_Info.empty()) return;
  out.push_back("SECTION\tWord #\tWindow #");
  // The window number is counted from 1 for windows laid end to end from token 0: with a window
  // size of 1000, token 2500 gives 2500 / 1000 + 1 = 3. A window size of 0 gives window 0 instead
  // of a division by zero.
  for (const auto& s : h.Sections_Info)
    out.push_back(s.name + "\t" + std::to_string(s.first_token) + "\t" +
                  std::to_string(window_size > 0 ? s.first_token / window_size + 1 : 0));
  out.emplace_back();
  out.push_back(Format("Mean near overlaps %1.3f (sd %1.3f)",
                       {double(h.mean_section_near_overlaps), double(h.sd_section_near_overlaps)}) +
                kCrLf +
                Format("Mean far overlaps %1.3f (sd %1.3f)",
                       {double(h.mean_section_far_overlaps), double(h.sd_section_far_overlaps)}));
  out.emplace_back();
}

// A run that has no entry in a statistics list reads as 0 instead of past its end.
float value_of(const std::vector<float>& v, std::size_t r) { return r < v.size() ? v[r] : 0.0f; }

std::string run_statistics(const TMovingWindowPlotDataHolder& h, std::size_t r) {
  const std::string what = ResStr("_VXOverlap");
  const std::pair<const char*, float> lines[] = {{"_VXMinX", value_of(h.OverlapMin, r)},
                                                 {"_VXMaxX", value_of(h.OverlapMax, r)},
                                                 {"_VXMeanX", value_of(h.OverlapMean, r)},
                                                 {"_VXSDX", value_of(h.OverlapSD, r)}};
  std::string item;
  for (const auto& [name, value] : lines) {
    if (!item.empty()) item += kCrLf;
    // The inner Format puts the overlap word into the label, and its result becomes part of the
    // outer format string. A percent sign left in the label would therefore be taken as a format
    // specifier.
    item += Format(Format(ResStr(name), {what}) + ": %1.3f", {double(value)});
  }
  return item;
}

}  // namespace

// A run or window number out of range raises std::out_of_range through at(). The two counts are
// only printed, so the caller supplies them.
std::string TMovingWindow::WindowResultsAsText(int run, int n, int this_count, int previous_count) const {
  const TMovingWindowPlotDataHolder& h = *PlotDataHolder;
  const TMovingWindowRec& w = h.Windows.at(std::size_t(run)).at(std::size_t(n));
  const auto& slots = h.OverlapValues.at(std::size_t(run));
  // Runs, windows and tokens are held from 0 and shown from 1: a window from token 0 to token 999
  // reads as words 1 to 1000.
  std::string t = Format("run %d, window %d, words %0.n-%0.n",
                         {run + 1, n + 1, double(w.Window_started) + 1, double(w.window_ended) + 1});
  t += std::string(kCrLf) + "\t" +
       Format("(%d matches, this: %d, last: %d)", {int(w.overlap_wordnumbers.size()), this_count, previous_count});
  // A run's first window has no window before it, so no coefficient.
  const bool has_coefficient = n >= 1 && std::size_t(n - 1) < slots.size();
  t += std::string(kCrLf) + "\t" + "Dice coefficient of overlap: " +
       (has_coefficient ? three_decimals(slots[std::size_t(n - 1)]) : std::string("-"));
  t += std::string(kCrLf) + "\t" + w.sections + "\t..." + w.first_few_words + "......" + w.last_few_words + "...";
  return t;
}

std::vector<std::string> TMovingWindow::ReportLines() {
  TMovingWindowPlotDataHolder& h = *PlotDataHolder;
  std::vector<std::string> out;
  add_table(h, out);
  out.emplace_back();
  add_sections(h, fWindowSize, out);
  out.emplace_back();
  out.push_back("DETAILS");
  for (std::size_t r = 0; r < h.Windows.size(); ++r) {
    out.push_back(Format("********** Run %d *****************", {int(r) + 1}));
    out.push_back(run_statistics(h, r));
    auto& windows = h.Windows[r];
    for (std::size_t w = 0; w < windows.size(); ++w) {
      // A run's first window has nothing before it, which the text block shows as a last count of
      // -1.
      const int last = w == 0 ? -1 : windows[w - 1].wordnums.Count();
      out.push_back(WindowResultsAsText(int(r), int(w), windows[w].wordnums.Count(), last));
      MyYieldProcess();
      TCardinalAndFreqList& list = windows[w].wordnums;
      list.SortOnFrequencies(true);
      std::string overlaps, others;
      for (const TCardinalAndFreq& e : list.Items()) {
        const std::string item =
            (fGetAWordAsString ? fGetAWordAsString(e.num) : std::string()) + "(" + std::to_string(e.freq) + ")";
        // Each type goes to exactly one of the two lists, as its word with the count in brackets,
        // such as "tree(12)". Both lists keep the order of the frequency sort above.
        AddToListWithSeparatorIfNeeded(IsOverlapWord(int(w), int(r), e.num) ? overlaps : others, item, ",");
      }
      out.push_back(StringInNCharacterChunks("OVERLAPS: " + lower(overlaps), "\t", U',', 120));
      out.push_back(StringInNCharacterChunks("OTHER: " + lower(others), "\t", U',', 120));
    }
    out.push_back(Format("********** END OF Run %d *****************", {int(r) + 1}));
    out.push_back(kCrLf);
  }
  return out;
}

bool TMovingWindow::SaveToFiles(const TMovingWindowFNamesRec& fnames) {
  TMemoryStream plot;
  // The plot data is built in memory first, so a failure here leaves both files untouched. Once it
  // is on disk, an error while writing the report leaves the new plot file without its matching
  // report.
  if (!PlotDataHolder->SavePlotDataToStream(plot)) return false;
  plot.SaveToFile(fnames.PlotFName);
  std::vector<std::u16string> lines;
  for (const std::string& item : ReportLines()) lines.push_back(Utf8ToUtf16(item));
  const std::vector<std::uint8_t> bytes = Utf16LETextFileBytes(lines);
  WriteFileAtomically(fnames.TXTFName, bytes.data(), bytes.size());
  return true;
}

}  // namespace vx

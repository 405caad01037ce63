// The moving-window analysis: how the vocabulary of a corpus changes along its running text.
//
// The tokens are cut into consecutive windows of a fixed size, in several runs whose windows
// start at staggered offsets (the index handler's ComputeMovingWindow feeds them). Each window
// keeps the distinct type numbers of its tokens with their counts; when it is closed, rare
// words and grammar words are filtered out and its overlap with the previous window of its run
// is measured as a Dice coefficient. Per run the minimum, maximum, mean and standard deviation
// of the coefficients are kept; over all runs the coefficients of windows near the start of a
// markup section are set against the others. The results go to a plot-data file of raw numbers
// and a text report (both in docs/formats.md).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/vx_lists.h"

namespace vx {

class TStream;

// The word text (UTF-8) of a type number; "" when it has none.
using TGetAWordAsStringFunct = std::function<std::string(std::uint32_t type_number)>;

// One window.
struct TMovingWindowRec {
  TCardinalAndFreqList wordnums;                   // its distinct types with their counts
  std::int32_t window_ended = 0;                   // token index at which it was closed
  std::int32_t Window_started = 0;                 // token index of its first token
  std::vector<std::uint32_t> overlap_wordnumbers;  // types shared with the run's previous window
  std::string sections;                            // the markup sections it passed through
  std::string last_few_words;                      // its closing words
  std::string first_few_words;                     // its starting words
};
using Tarray_of_MovingWindowRec = std::vector<TMovingWindowRec>;

// A markup section as the analysis lists it: its name and the token index where it was met.
struct TMovingWindowSection {
  std::string name;
  std::int32_t first_token = 0;
};

// The data of an analysis.
//
// Coefficient slots: a run's OverlapValues gets one slot (0.0) with every new window of the
// run. The coefficient of window k (from 0) with window k - 1 goes to slot k - 1 when window k
// is closed; ComputeMeanAndSD removes the last slot, leaving one coefficient fewer than
// windows.
class TMovingWindowPlotDataHolder {
 public:
  // Every run starts with no window, SD and mean 0, maximum -1.0 and minimum 2.0.
  TMovingWindowPlotDataHolder(int aWindow_size, int aPlannedRuns);

  // A new empty window of the run starting at token start_wordnum, and its coefficient slot.
  void AddAWindow(int start_wordnum, int run_number);

  // The plot-data file (docs/formats.md). The save answers False when a part is not written
  // whole. The read answers False when the data ends before the section count or holds a
  // count that the bytes left cannot hold; what was read stays, Windows is not touched.
  bool SavePlotDataToStream(TStream& s) const;
  bool ReadPlotDataFromStream(TStream& s);
  // The same read raising EStreamError that names the stream and the reason.
  void ReadPlotData(TStream& s);
  // Reads a plot-data file; EStreamError names the file and the reason.
  void ReadPlotDataFromFile(const std::string& filename);

  std::vector<Tarray_of_MovingWindowRec> Windows;  // per run, in text order
  float sd_section_near_overlaps = 0;
  float sd_section_far_overlaps = 0;
  float mean_section_near_overlaps = 0;
  float mean_section_far_overlaps = 0;
  std::int32_t Total_Tokens = 0;
  std::int32_t PlannedRuns = 0;
  std::int32_t window_size = 0;
  std::vector<TMovingWindowSection> Sections_Info;
  std::vector<std::vector<float>> OverlapValues;                      // per run, its coefficient slots
  std::vector<float> OverlapSD, OverlapMean, OverlapMax, OverlapMin;  // one value per run
};

struct TMovingWindowFNamesRec {
  std::string TXTFName;   // the text report
  std::string PlotFName;  // the plot-data file
};

// The operations of an analysis. The driver calls, for each run: AddANewWindow at the run's
// first token; AddANumber per token; at each window end FilterLowFreqItems,
// FilterGrammarItems, ComputeOverlapCoefficientWithPrevious, DeclareWindowEndInfo, then
// AddANewWindow for the next window; after the run ComputeMeanAndSD; after all runs
// ComputeTTest. A run number outside 0 .. runs - 1 raises std::out_of_range.
class TMovingWindow {
 public:
  TMovingWindow(int aWindowSize, int aPlannedRuns, TGetAWordAsStringFunct aGetAWordFunct);

  std::int32_t TotalTokens() const { return PlotDataHolder->Total_Tokens; }
  void SetTotalTokens(std::int32_t n) { PlotDataHolder->Total_Tokens = n; }
  int WindowSize() const { return fWindowSize; }

  void AddANewWindow(int start_wordnum, int run_number) { PlotDataHolder->AddAWindow(start_wordnum, run_number); }
  // The run's newest window counts one more token of type num.
  void AddANumber(std::uint32_t num, int run);
  // On the run's newest window: removes the entries counted fewer than min_freq times, and the
  // entries whose type is one of grammar_words.
  void FilterLowFreqItems(int min_freq, int run);
  void FilterGrammarItems(int run, const std::vector<std::uint32_t>& grammar_words);
  // The Dice coefficient of the run's newest window with the one before, into the slot before
  // its own; islastwindow: a final window that shares nothing takes the coefficient before
  // (from the run's third window on).
  void ComputeOverlapCoefficientWithPrevious(int run, bool islastwindow);
  // Removes the run's last slot; mean and sample SD of the rest (0 for fewer than two).
  void ComputeMeanAndSD(int run);
  // The near and far means and SDs over all runs: a window is near when it starts or ends
  // within window size div 10 tokens of a section's first token.
  void ComputeTTest();
  // When the run has a window: its newest window's end and texts.
  void DeclareWindowEndInfo(int run, int AEnded, const std::string& previous_sections,
                            const std::string& previous_starting_words, const std::string& previous_closing_words);
  bool IsOverlapWord(int window_num, int run, std::uint32_t c) const;
  // Lists the section with its first token unless its name is listed already (letter case
  // ignored).
  void TryToAddSection(const std::string& nome, int word_number);
  int NumberOfWindows() const { return int(PlotDataHolder->Windows.size()); }

  // The text block of window n of the run (lines joined by CR LF).
  std::string WindowResultsAsText(int run, int n, int this_count, int previous_count) const;
  // The text report as a list of items (an item may hold CR LF). Leaves each window's list
  // sorted by frequency.
  std::vector<std::string> ReportLines();
  // Writes the plot-data file, then the text report; False (and no report) when the plot data
  // cannot be written whole. A file that cannot be written raises EStreamError.
  bool SaveToFiles(const TMovingWindowFNamesRec& fnames);

  std::unique_ptr<TMovingWindowPlotDataHolder> PlotDataHolder;

 private:
  TMovingWindowRec& newest(int run);
  TGetAWordAsStringFunct fGetAWordAsString;
  std::int32_t fWindowSize;
};

}  // namespace vx

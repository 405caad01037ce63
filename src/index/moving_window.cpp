/*
 * Measures how much vocabulary neighbouring windows of a text share, and stores the figures for a
 * plot. For each window the caller adds it with AddAWindow, feeds its word numbers, filters them,
 * declares its end and computes the overlap with the window before; then ComputeMeanAndSD closes
 * the run, and ComputeTTest compares windows near section starts with the rest. The results gather
 * in the plot-data holder, whose save and read methods must keep to the same field order.
 */
#include "index/moving_window.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "platform/vx_defs.h"
#include "platform/vx_locale_compare.h"
#include "platform/vx_statistics.h"
#include "platform/vx_stream.h"
#include "platform/vx_streamforms.h"
#include "platform/vx_strings.h"

namespace vx {

namespace {

// ---- plot-data writing ------------------------------------------------------------------------

bool write_i32(TStream& s, std::int32_t v) { return s.Write(&v, 4) == 4; }
bool write_f32(TStream& s, float v) { return s.Write(&v, 4) == 4; }

bool write_singles(TStream& s, const std::vector<float>& a) {
  // Keeps the byte size within a signed 32-bit number: at most 536,870,911 values.
  if (a.size() > std::size_t(INT32_MAX / 4)) return false;
  if (!write_i32(s, std::int32_t(a.size()))) return false;
  const std::size_t bytes = a.size() * 4;
  return a.empty() || s.Write(a.data(), bytes) == bytes;
}

// ---- plot-data reading ------------------------------------------------------------------------

[[noreturn]] void bad_plot_data(TStream& s, const std::string& reason) {
  const std::string name = s.Name().empty() ? std::string("the plot data") : s.Name();
  throw EStreamError(name + ": " + reason);
}

std::int64_t bytes_left(TStream& s) { return s.Size() - s.Position(); }

std::int32_t read_i32(TStream& s, const char* what) {
  std::int32_t v;
  if (s.Read(&v, 4) != 4) bad_plot_data(s, std::string("it ends before ") + what);
  return v;
}

float read_f32(TStream& s, const char* what) {
  float v;
  if (s.Read(&v, 4) != 4) bad_plot_data(s, std::string("it ends before ") + what);
  return v;
}

// The count of a Single array, checked against the bytes that follow it.
std::int32_t read_count(TStream& s, const char* what) {
  const std::int32_t n = read_i32(s, what);
  if (n < 0) bad_plot_data(s, Format("%s has a negative count (%d)", {what, n}));
  // Checked before the array is resized, so a damaged count cannot cause a huge allocation: 1000
  // values need 4000 bytes and are refused when 400 follow. The product is taken in 64 bits so
  // that it cannot overflow.
  if (std::int64_t(n) * 4 > bytes_left(s))
    bad_plot_data(s, Format("%s counts %d values, but only %d bytes follow", {what, n, bytes_left(s)}));
  return n;
}

void read_values(TStream& s, std::vector<float>& into, std::int32_t n, const char* what) {
  into.resize(std::size_t(n));
  const std::size_t bytes = std::size_t(n) * 4;
  if (n > 0 && s.Read(into.data(), bytes) != bytes) bad_plot_data(s, std::string("it ends inside ") + what);
}

// A statistics array: a count of 0 leaves the array as it was.
void read_statistics(TStream& s, std::vector<float>& into, const char* what) {
  const std::int32_t n = read_count(s, what);
  if (n > 0) read_values(s, into, n, what);
}

// The sections after their count; a section that cannot be read whole ends the list.
void read_sections(TStream& s, std::int32_t count, std::vector<TMovingWindowSection>& into) {
  for (std::int32_t i = 0; i < count; ++i) {
    TMovingWindowSection sec;
    if (!TryReadAString(s, sec.name)) return;
    // A section whose name was read but whose position is cut off is dropped; those before it are
    // kept and no error is raised. A negative count reads none.
    if (s.Read(&sec.first_token, 4) != 4) return;
    into.push_back(std::move(sec));
  }
}

// Two texts that differ only in letter case.
bool same_text_ignoring_case(const std::string& a, const std::string& b) {
  return FoldCaseW(Utf8ToUtf16(a)) == FoldCaseW(Utf8ToUtf16(b));
}

}  // namespace

// ---- holder -----------------------------------------------------------------------------------

TMovingWindowPlotDataHolder::TMovingWindowPlotDataHolder(int aWindow_size, int aPlannedRuns)
    : PlannedRuns(std::max(0, aPlannedRuns)), window_size(aWindow_size) {
  const std::size_t runs = std::size_t(PlannedRuns);
  OverlapSD.assign(runs, 0.0f);
  OverlapMean.assign(runs, 0.0f);
  // The maximum starts at -1 and the minimum at 2, so that the first coefficient between 0 and 1
  // replaces both: 0.3 becomes maximum and minimum at once. A run that never gets a pair of
  // windows keeps -1 and 2.
  OverlapMax.assign(runs, -1.0f);
  OverlapMin.assign(runs, 2.0f);
  Windows.resize(runs);
  OverlapValues.resize(runs);
}

void TMovingWindowPlotDataHolder::AddAWindow(int start_wordnum, int run_number) {
  auto& windows = Windows.at(std::size_t(run_number));
  // Each window brings one slot with it, so window k and slot k belong together until
  // ComputeMeanAndSD drops the last slot. A run number outside the planned runs throws
  // std::out_of_range.
  OverlapValues.at(std::size_t(run_number)).push_back(0.0f);
  windows.emplace_back();
  windows.back().Window_started = start_wordnum;
}

bool TMovingWindowPlotDataHolder::SavePlotDataToStream(TStream& s) const {
  if (!write_i32(s, PlannedRuns) || !write_i32(s, window_size) || !write_i32(s, Total_Tokens)) return false;
  for (float v :
       {mean_section_near_overlaps, mean_section_far_overlaps, sd_section_near_overlaps, sd_section_far_overlaps})
    if (!write_f32(s, v)) return false;
  for (const auto* a : {&OverlapSD, &OverlapMean, &OverlapMax, &OverlapMin})
    if (!write_singles(s, *a)) return false;
  static const std::vector<float> kNone;
  // Writes exactly PlannedRuns arrays, an empty one where a run has no values, because the reader
  // expects as many as the first number announces. The windows themselves are not saved.
  for (std::int32_t r = 0; r < PlannedRuns; ++r)
    if (!write_singles(s, std::size_t(r) < OverlapValues.size() ? OverlapValues[std::size_t(r)] : kNone)) return false;
  if (!write_i32(s, std::int32_t(Sections_Info.size()))) return false;
  try {
    for (const auto& sec : Sections_Info) {
      WriteAString(s, sec.name);
      if (!write_i32(s, sec.first_token)) return false;
    }
  } catch (const EStreamError&) {
    // WriteAString can throw where the other writers answer false; both end as false here, with
    // the part already written left in the stream.
    return false;
  }
  return true;
}

void TMovingWindowPlotDataHolder::ReadPlotData(TStream& s) {
  // The fields are overwritten as they are read, so an error part-way leaves the holder with a
  // mixture of new and old values.
  Sections_Info.clear();
  const std::int32_t runs = read_i32(s, "the number of runs");
  window_size = read_i32(s, "the window size");
  Total_Tokens = read_i32(s, "the token count");
  mean_section_near_overlaps = read_f32(s, "the near mean");
  mean_section_far_overlaps = read_f32(s, "the far mean");
  sd_section_near_overlaps = read_f32(s, "the near standard deviation");
  sd_section_far_overlaps = read_f32(s, "the far standard deviation");
  read_statistics(s, OverlapSD, "the runs' standard deviations");
  read_statistics(s, OverlapMean, "the runs' means");
  read_statistics(s, OverlapMax, "the runs' maxima");
  read_statistics(s, OverlapMin, "the runs' minima");
  // Each run's coefficients take at least their count.
  if (runs < 0 || std::int64_t(runs) * 4 > bytes_left(s))
    bad_plot_data(s, Format("it names %d runs, but only %d bytes follow", {runs, bytes_left(s)}));
  // Taken over only after the check, so the stored number of runs is never negative and the resize
  // below is bounded by the stream's size.
  PlannedRuns = runs;
  OverlapValues.resize(std::size_t(runs));
  for (auto& v : OverlapValues) read_values(s, v, read_count(s, "a run's coefficients"), "a run's coefficients");
  read_sections(s, read_i32(s, "the section count"), Sections_Info);
}

bool TMovingWindowPlotDataHolder::ReadPlotDataFromStream(TStream& s) {
  try {
    ReadPlotData(s);
    return true;
  } catch (const EStreamError&) {
    return false;
  }
}

void TMovingWindowPlotDataHolder::ReadPlotDataFromFile(const std::string& filename) {
  TFileStream f(filename, fmOpenRead | fmShareDenyNone);
  ReadPlotData(f);
}

// ---- analysis ---------------------------------------------------------------------------------

TMovingWindow::TMovingWindow(int aWindowSize, int aPlannedRuns, TGetAWordAsStringFunct aGetAWordFunct)
    : PlotDataHolder(std::make_unique<TMovingWindowPlotDataHolder>(aWindowSize, aPlannedRuns)),
      fGetAWordAsString(std::move(aGetAWordFunct)),
      fWindowSize(aWindowSize) {}

TMovingWindowRec& TMovingWindow::newest(int run) {
  auto& windows = PlotDataHolder->Windows.at(std::size_t(run));
  // Words and filters apply to the window added last, so AddAWindow must come first for the run.
  if (windows.empty()) throw std::out_of_range("moving window: the run has no window");
  return windows.back();
}

void TMovingWindow::AddANumber(std::uint32_t num, int run) { newest(run).wordnums.AddOneOrIncFreq(num); }

void TMovingWindow::FilterLowFreqItems(int min_freq, int run) {
  // Keeps items at exactly min_freq: with 2, only those met once go. Filtering belongs before the
  // overlap is computed, which uses the list's remaining items and their count; the previous
  // window is not touched.
  newest(run).wordnums.RemoveIf([min_freq](const TCardinalAndFreq& e) { return e.freq < min_freq; });
}

void TMovingWindow::FilterGrammarItems(int run, const std::vector<std::uint32_t>& grammar_words) {
  // The order is tested once per call so that a sorted list gets a binary search for each item; an
  // unsorted one still works, with a linear search.
  const bool sorted = std::is_sorted(grammar_words.begin(), grammar_words.end());
  newest(run).wordnums.RemoveIf([&](const TCardinalAndFreq& e) {
    return sorted ? std::binary_search(grammar_words.begin(), grammar_words.end(), e.num)
                  : std::find(grammar_words.begin(), grammar_words.end(), e.num) != grammar_words.end();
  });
}

void TMovingWindow::ComputeOverlapCoefficientWithPrevious(int run, bool islastwindow) {
  TMovingWindowPlotDataHolder& h = *PlotDataHolder;
  auto& windows = h.Windows.at(std::size_t(run));
  auto& slots = h.OverlapValues.at(std::size_t(run));
  if (windows.size() < 2) return;
  // The coefficient of windows k-1 and k goes into slot k-1, the slot of the earlier window. With
  // three windows k is 2 and slot 1 is filled, while slot 2 keeps its 0. The first window of a run
  // has no predecessor, so nothing is computed for it.
  const std::size_t k = windows.size() - 1;
  TMovingWindowRec& now = windows[k];
  const TCardinalAndFreqList& before = windows[k - 1].wordnums;
  now.overlap_wordnumbers.clear();
  // Word numbers found in both windows are kept with the newer one, in the order of its list, for
  // IsOverlapWord to look up.
  for (const TCardinalAndFreq& e : now.wordnums.Items())
    if (before.IndexOf(e.num) >= 0) now.overlap_wordnumbers.push_back(e.num);
  float c = float(Dice_Coefficient(int(now.overlap_wordnumbers.size()), now.wordnums.Count(), before.Count()));
  // A last window that shares nothing repeats the coefficient of the pair before, so its 0 reaches
  // neither the slot nor the minimum. This needs k of at least 2, as the first pair has no earlier
  // slot.
  if (islastwindow && c == 0.0f && k >= 2) c = slots.at(k - 2);
  slots.at(k - 1) = c;
  float& most = h.OverlapMax.at(std::size_t(run));
  float& least = h.OverlapMin.at(std::size_t(run));
  if (c > most) most = c;
  if (c < least) least = c;
}

void TMovingWindow::ComputeMeanAndSD(int run) {
  TMovingWindowPlotDataHolder& h = *PlotDataHolder;
  auto& slots = h.OverlapValues.at(std::size_t(run));
  // The last window has no successor, so its slot still holds the initial 0 and would pull the
  // mean down: 5 windows give 4 coefficients. Call this once per run, after its last overlap; a
  // second call would drop a real value.
  if (!slots.empty()) slots.pop_back();
  MeanAndStdDev(slots, h.OverlapMean.at(std::size_t(run)), h.OverlapSD.at(std::size_t(run)));
}

void TMovingWindow::ComputeTTest() {
  TMovingWindowPlotDataHolder& h = *PlotDataHolder;
  // A tenth of the window, in whole tokens: 1000 gives 100, and a size under 10 gives 0, so that
  // only an exact hit is near.
  const std::int64_t threshold = h.window_size / 10;
  std::vector<float> near_set, far_set;
  // Differences are taken in 64 bits so that distant positions cannot overflow.
  const auto within = [threshold](std::int64_t a, std::int64_t b) { return std::llabs(a - b) <= threshold; };
  for (std::size_t r = 0; r < h.Windows.size() && r < h.OverlapValues.size(); ++r) {
    const auto& slots = h.OverlapValues[r];
    const auto& windows = h.Windows[r];
    // Stops at the shorter of the two, which leaves out the last window once ComputeMeanAndSD has
    // removed its slot.
    for (std::size_t w = 0; w < windows.size() && w < slots.size(); ++w) {
      bool is_near = false;
      // A window is near when either edge lies within the threshold of a section start: with a
      // threshold of 100, one ending at 4950 is near a section starting at 5000. The ends must
      // have been set by DeclareWindowEndInfo.
      for (const auto& sec : h.Sections_Info)
        if (within(windows[w].window_ended, sec.first_token) || within(windows[w].Window_started, sec.first_token)) {
          is_near = true;
          break;
        }
      (is_near ? near_set : far_set).push_back(slots[w]);
    }
  }
  MeanAndStdDev(near_set, h.mean_section_near_overlaps, h.sd_section_near_overlaps);
  MeanAndStdDev(far_set, h.mean_section_far_overlaps, h.sd_section_far_overlaps);
}

void TMovingWindow::DeclareWindowEndInfo(int run, int AEnded, const std::string& previous_sections,
                                         const std::string& previous_starting_words,
                                         const std::string& previous_closing_words) {
  auto& windows = PlotDataHolder->Windows.at(std::size_t(run));
  // A run without windows is passed over silently here, whereas newest throws.
  if (windows.empty()) return;
  TMovingWindowRec& w = windows.back();
  w.window_ended = AEnded;
  w.sections = previous_sections;
  w.first_few_words = previous_starting_words;
  w.last_few_words = previous_closing_words;
}

bool TMovingWindow::IsOverlapWord(int window_num, int run, std::uint32_t c) const {
  const auto& w = PlotDataHolder->Windows.at(std::size_t(run)).at(std::size_t(window_num));
  return std::find(w.overlap_wordnumbers.begin(), w.overlap_wordnumbers.end(), c) != w.overlap_wordnumbers.end();
}

void TMovingWindow::TryToAddSection(const std::string& nome, int word_number) {
  auto& list = PlotDataHolder->Sections_Info;
  // The first position of a name wins: after "Intro" at word 0, "INTRO" at word 900 is ignored.
  // Sections stay in the order they were added.
  for (const auto& s : list)
    if (same_text_ignoring_case(s.name, nome)) return;
  list.push_back({nome, word_number});
}

}  // namespace vx

// The moving-window analysis: windows, filters, coefficients, run and near/far figures, the
// plot-data file and the text report.
#include <gtest/gtest.h>

#include <cstring>

#include "index/moving_window.h"
#include "platform/vx_locale_compare.h"
#include "platform/vx_stream.h"
#include "platform/vx_strings.h"
#include "support/test_support.h"

using namespace vx;

namespace {

// Names the first five type numbers and makes up the rest, so 7 gives "w7". The names are
// capitalised while the report tests expect "the(2)", so the lower-casing they see is done by the
// report.
std::string word_of(std::uint32_t n) {
  static const char* words[] = {"The", "Cat", "Sat", "Dog", "Ran"};
  return n < 5 ? words[n] : "w" + std::to_string(n);
}

// Adds a window of the given types to the run and closes it as the driver does.
void window(TMovingWindow& mw, int run, int start, const std::vector<std::uint32_t>& types, bool last = false,
            int min_freq = 1) {
  // The order matters: a window must be open before numbers are added, and both filters run before
  // the coefficient so that it compares the types that are left.
  mw.AddANewWindow(start, run);
  for (auto t : types) mw.AddANumber(t, run);
  mw.FilterLowFreqItems(min_freq, run);
  mw.FilterGrammarItems(run, {});
  mw.ComputeOverlapCoefficientWithPrevious(run, last);
  // The last token is derived from the number of types given: two types from token 2 end at token
  // 3.
  mw.DeclareWindowEndInfo(run, start + int(types.size()) - 1, "", "", "");
}

// Serialises to memory so that two holders, or a holder and a file, can be compared byte for byte.
std::vector<std::uint8_t> plot_bytes(const TMovingWindowPlotDataHolder& h) {
  TMemoryStream m;
  EXPECT_TRUE(h.SavePlotDataToStream(m));
  return m.Data();
}

}  // namespace

TEST(MovingWindow, WindowsCountTheirTypesAndFiltersRemoveEntries) {
  TMovingWindow mw(10, 1, word_of);
  mw.AddANewWindow(0, 0);
  // Seven tokens of four types: 7 three times, 4 twice, 1 and 2 once each.
  for (std::uint32_t t : {4u, 1u, 4u, 2u, 7u, 7u, 7u}) mw.AddANumber(t, 0);
  // A reference, so the counts below follow the filters; adding another window to the run could
  // make it dangle.
  const auto& list = mw.PlotDataHolder->Windows[0][0].wordnums;
  ASSERT_EQ(list.Count(), 4);
  EXPECT_EQ(list[0].num, 1u);  // kept in number order
  EXPECT_EQ(list[3].num, 7u);
  EXPECT_EQ(list[3].freq, 3);
  mw.FilterLowFreqItems(0, 0);
  mw.FilterLowFreqItems(1, 0);
  EXPECT_EQ(list.Count(), 4);  // 0 and 1 remove nothing
  mw.FilterLowFreqItems(2, 0);
  ASSERT_EQ(list.Count(), 2);  // 4 (twice) and 7 (three times)
  // 3 and 9 are not in the window and are passed over; 7 goes and 4 is left.
  mw.FilterGrammarItems(0, {3, 7, 9});
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list[0].num, 4u);
  EXPECT_THROW(mw.AddANumber(1, 1), std::out_of_range);  // no run 1
}

// Slot k - 1 gets window k's Dice coefficient with window k - 1; the final window that shares
// nothing takes the one before from the third window on; max and min follow.
TEST(MovingWindow, CoefficientsFallBackOnlyFromTheThirdFinalWindow) {
  struct Case {
    const char* name;
    std::vector<std::vector<std::uint32_t>> windows;  // the last one closed as the final window
    std::vector<float> slots;                         // after ComputeMeanAndSD
    float max, min;
  };
  // Dice is twice the shared types over the sum of both type counts. {0,1} and {1,2} share one
  // type: 2*1/(2+2) = 0.5. {1,2} and {2} give 2*1/(2+1) = 2/3. In the first case {3} shares
  // nothing and would give 0, but as the third and final window it repeats the 0.5 before it. With
  // a single window, max and min keep their starting values -1 and 2, which lie outside the range
  // of a coefficient.
  const Case cases[] = {
      {"third final window shares nothing", {{0, 1}, {1, 2}, {3}}, {0.5f, 0.5f}, 0.5f, 0.5f},
      {"second final window shares nothing", {{0, 1}, {3}}, {0.0f}, 0.0f, 0.0f},
      {"final window shares a word", {{0, 1}, {1, 2}, {2}}, {0.5f, 2.0f / 3}, 2.0f / 3, 0.5f},
      {"no window shares a word", {{0}, {1}, {2}, {3, 4}}, {0, 0, 0}, 0, 0},
      {"a single window has no coefficient", {{0, 1}}, {}, -1.0f, 2.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TMovingWindow mw(2, 1, word_of);
    int start = 0;
    for (std::size_t w = 0; w < c.windows.size(); ++w) {
      // Only the last window of a case is closed as final, since the fallback applies to that one
      // alone.
      window(mw, 0, start, c.windows[w], w + 1 == c.windows.size());
      start += int(c.windows[w].size());
    }
    mw.ComputeMeanAndSD(0);
    const auto& h = *mw.PlotDataHolder;
    ASSERT_EQ(h.OverlapValues[0].size(), c.slots.size());
    for (std::size_t k = 0; k < c.slots.size(); ++k) EXPECT_FLOAT_EQ(h.OverlapValues[0][k], c.slots[k]) << k;
    EXPECT_FLOAT_EQ(h.OverlapMax[0], c.max);
    EXPECT_FLOAT_EQ(h.OverlapMin[0], c.min);
  }
}

TEST(MovingWindow, RunStatisticsAreTheSampleFiguresAndZeroForFewerThanTwo) {
  TMovingWindow mw(2, 2, word_of);
  // Run 0: coefficients 0.5 and 1.0 (three windows); run 1: one coefficient.
  window(mw, 0, 0, {0, 1});
  // Shares one type of two with the window before, giving 0.5; the next window has the same two
  // types and gives 2*2/(2+2) = 1.
  window(mw, 0, 2, {1, 2});
  window(mw, 0, 4, {1, 2});
  window(mw, 1, 1, {0, 1});
  window(mw, 1, 3, {1, 2});
  mw.ComputeMeanAndSD(0);
  mw.ComputeMeanAndSD(1);
  const auto& h = *mw.PlotDataHolder;
  // The mean of 0.5 and 1.0 is 0.75. Both lie 0.25 away, so the squares add up to 0.125; divided
  // by n - 1 = 1, the root is 0.353553. Dividing by n would give 0.25.
  EXPECT_FLOAT_EQ(h.OverlapMean[0], 0.75f);
  EXPECT_NEAR(h.OverlapSD[0], 0.353553f, 1e-5);
  EXPECT_FLOAT_EQ(h.OverlapMean[1], 0.5f);
  // One coefficient leaves n - 1 = 0, so the deviation is set to 0 instead of being divided.
  EXPECT_EQ(h.OverlapSD[1], 0.0f);
}

// A window is near a section when its first or last token lies within window size div 10 of
// the section's first token.
TEST(MovingWindow, NearAndFarWindowsByTheThreshold) {
  struct Case {
    int size, started, ended;
    bool is_near;
  };
  // With size 100 the threshold is 10: a start at 490 is exactly 10 from the section at 500 and
  // counts, 489 does not. With size 9 the integer division gives 0, so the first or last token
  // must be 500 itself.
  const Case cases[] = {
      {100, 490, 589, true},                        // starts 10 before
      {100, 489, 588, false},                       // 11 before, ends 88 after
      {100, 411, 510, true},                        // ends 10 after
      {100, 511, 610, false}, {9, 500, 508, true},  // threshold 0: exactly at the start
      {9, 501, 509, false},   {9, 492, 500, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size << " " << c.started << "-" << c.ended);
    TMovingWindow mw(c.size, 1, word_of);
    auto& h = *mw.PlotDataHolder;
    mw.TryToAddSection("s", 500);
    mw.AddANewWindow(c.started, 0);
    mw.DeclareWindowEndInfo(0, c.ended, "", "", "");
    mw.AddANewWindow(100000, 0);  // a far window
    mw.DeclareWindowEndInfo(0, 100000 + c.size - 1, "", "", "");
    mw.AddANewWindow(200000, 0);
    // Values set by hand, so the expected means do not depend on window contents. Slot 0 is
    // classed by window 0, the one under test, and slot 1 by the far window. If window 0 is near,
    // the means are 0.8 and 0.2; if not, both slots are far and average 0.5. The trailing 0 is not
    // averaged: counting it would pull the far mean down to 0.1 in the near case.
    h.OverlapValues[0] = {0.8f, 0.2f, 0.0f};
    mw.ComputeMeanAndSD(0);
    mw.ComputeTTest();
    EXPECT_FLOAT_EQ(h.mean_section_near_overlaps, c.is_near ? 0.8f : 0.0f);
    EXPECT_FLOAT_EQ(h.mean_section_far_overlaps, c.is_near ? 0.2f : 0.5f);
    // At most one slot is near, too few for a deviation.
    EXPECT_EQ(h.sd_section_near_overlaps, 0.0f);
  }
}

TEST(MovingWindow, ASectionNameIsListedOnceWhateverItsCase) {
  TMovingWindow mw(10, 1, word_of);
  mw.TryToAddSection("Chapter", 5);
  // Dropped as a repeat of "Chapter", whose first token 5 stays; the position of the later entry
  // is lost.
  mw.TryToAddSection("CHAPTER", 50);
  mw.TryToAddSection("chapter two", 70);
  const auto& s = mw.PlotDataHolder->Sections_Info;
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].first_token, 5);
  EXPECT_EQ(s[1].name, "chapter two");
}

TEST(MovingWindow, WindowTextShowsPositionsWithSeparatorsAndNoCoefficientForTheFirst) {
  TMovingWindow mw(1000, 1, word_of);
  mw.AddANewWindow(999, 0);
  mw.DeclareWindowEndInfo(0, 1999, "a-b", "x y", "z");
  mw.AddANewWindow(2000, 0);
  // Slot 0 belongs to the second window. The first must still print "-", although this value is
  // there to be picked up by mistake.
  mw.PlotDataHolder->OverlapValues[0][0] = 0.25f;
  // Tokens are stored from 0 and shown from 1, so 999 to 1999 reads as 1,000-2,000. The run and
  // window numbers are raised by one in the same way, while 7 and -1 are the caller's own figures.
  EXPECT_EQ(mw.WindowResultsAsText(0, 0, 7, -1),
            "run 1, window 1, words 1,000-2,000\r\n\t(0 matches, this: 7, last: -1)\r\n"
            "\tDice coefficient of overlap: -\r\n\ta-b\t...x y......z...");
  EXPECT_NE(mw.WindowResultsAsText(0, 1, 0, 7).find("Dice coefficient of overlap: 0.250"), std::string::npos);
}

// Two windows of one run, one section; every item of the report.
TEST(MovingWindow, ReportLinesOfASmallAnalysis) {
  TMovingWindow mw(3, 1, word_of);
  mw.TryToAddSection("ca01", 0);
  mw.AddANewWindow(0, 0);
  // Four numbers go in but the window is declared to end at token 2, so "words 1-3" in the report
  // comes from the declared end and not from the count.
  for (std::uint32_t t : {0u, 1u, 0u, 2u}) mw.AddANumber(t, 0);
  mw.ComputeOverlapCoefficientWithPrevious(0, false);
  mw.DeclareWindowEndInfo(0, 2, "ca01", "the cat", "the cat sat");
  mw.AddANewWindow(3, 0);
  for (std::uint32_t t : {0u, 3u}) mw.AddANumber(t, 0);
  // The windows have three types and two, and share type 0: 2*1/(3+2) = 0.4. The repeated 0 in the
  // first window counts once, because Dice works on types and not tokens.
  mw.ComputeOverlapCoefficientWithPrevious(0, true);
  mw.DeclareWindowEndInfo(0, 4, "", "", "");
  mw.ComputeMeanAndSD(0);
  mw.ComputeTTest();
  // The section starts at token 0, the first token of window 1, so the single coefficient counts
  // as near and the far mean stays 0. Matching types are listed under OVERLAPS and the others
  // under OTHER; the first window has nothing to match, so all its types are under OTHER.
  const std::vector<std::string> want = {
      "FOR EXCEL",
      "1\t0.400",
      "",
      "SECTION\tWord #\tWindow #",
      "ca01\t0\t1",
      "",
      "Mean near overlaps 0.400 (sd 0.000)\r\nMean far overlaps 0.000 (sd 0.000)",
      "",
      "",
      "DETAILS",
      "********** Run 1 *****************",
      "Minimum overlap: 0.400\r\nMaximum overlap: 0.400\r\nMean overlap: 0.400\r\nStandard deviation of overlap: 0.000",
      "run 1, window 1, words 1-3\r\n\t(0 matches, this: 3, last: -1)\r\n\tDice coefficient of overlap: -\r\n"
      "\tca01\t...the cat......the cat sat...",
      "OVERLAPS: ",
      "OTHER: the(2),cat(1),sat(1)",
      "run 1, window 2, words 4-5\r\n\t(1 matches, this: 2, last: 3)\r\n\tDice coefficient of overlap: 0.400\r\n"
      "\t\t............",
      "OVERLAPS: the(1)",
      "OTHER: dog(1)",
      "********** END OF Run 1 *****************",
      "\r\n",
  };
  EXPECT_EQ(mw.ReportLines(), want);
}

TEST(MovingWindow, ReportTableLeavesOutAllZeroSlotsButKeepsTheirNumbers) {
  TMovingWindow mw(3, 2, word_of);
  auto& h = *mw.PlotDataHolder;
  // The second slot is 0 in both runs and gets no row, yet the next row is still numbered 3. The
  // fourth value of the first run has no counterpart in the second and gets no row either.
  h.OverlapValues = {{0.5f, 0.0f, 0.25f, 0.1f}, {0.0f, 0.0f, 0.75f}};  // three rows at most
  const auto lines = mw.ReportLines();
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[1], "1\t0.500\t0.000");
  EXPECT_EQ(lines[2], "3\t0.250\t0.750");
  EXPECT_EQ(lines[3], "");
}

TEST(MovingWindow, LongWordListsAreCutIntoIndentedLines) {
  TMovingWindow mw(100, 1, word_of);
  mw.AddANewWindow(0, 0);
  // Eighty entries of seven characters, such as "w10(1),", make about 560 characters, so a limit
  // of 120 forces several breaks.
  for (std::uint32_t t = 10; t < 90; ++t) mw.AddANumber(t, 0);
  const auto lines = mw.ReportLines();
  // The end-of-run line and the closing blank entry follow the word list, which makes it third
  // from the end.
  const std::string& other = lines[lines.size() - 3];
  ASSERT_EQ(other.rfind("OTHER: w10(1),w11(1),", 0), 0u) << other;
  std::size_t at = 0, pieces = 0;
  // Measures each piece up to its break; adding 3 steps over the CR, LF and tab, so these do not
  // count towards the 120. A comma before each break shows that no entry is split. The tail after
  // the last break is not measured.
  for (std::size_t next; (next = other.find("\r\n\t", at)) != std::string::npos; at = next + 3, ++pieces) {
    EXPECT_LE(next - at, 120u);
    EXPECT_EQ(other[next - 1], ',');
  }
  EXPECT_GE(pieces, 3u);
}

TEST(MovingWindow, SaveToFilesWritesThePlotDataAndAUtf16Report) {
  vxtest::TempDir dir;
  TMovingWindow mw(2, 1, word_of);
  window(mw, 0, 0, {0, 1});
  window(mw, 0, 2, {1, 2}, true);
  mw.ComputeMeanAndSD(0);
  mw.ComputeTTest();
  // Taken before saving, so the file is compared with the state that went in.
  const std::vector<std::uint8_t> plot = plot_bytes(*mw.PlotDataHolder);
  TMovingWindowFNamesRec names{dir.file("mw.txt"), dir.file("mw.plot")};
  ASSERT_TRUE(mw.SaveToFiles(names));
  EXPECT_EQ(vxtest::ReadAll(names.PlotFName), plot);
  const auto bytes = vxtest::ReadAll(names.TXTFName);
  ASSERT_GE(bytes.size(), 2u);
  // FF FE is the byte order mark of little-endian UTF-16.
  EXPECT_EQ(bytes[0], 0xFF);
  EXPECT_EQ(bytes[1], 0xFE);
  std::string all;
  // The file holds the report lines with CR LF after each, including the last.
  for (const std::string& l : mw.ReportLines()) all += l + "\r\n";
  const std::u16string text = DecodeTextFileBytes(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), 1252, names.TXTFName);
  EXPECT_EQ(Utf16ToUtf8(text), all);
}

// ---- plot-data file ---------------------------------------------------------------------------

TEST(MovingWindowPlotData, RoundTripKeepsEveryStoredValue) {
  TMovingWindowPlotDataHolder h(100, 3);
  h.Total_Tokens = 12345;
  h.mean_section_near_overlaps = 0.25f;
  h.mean_section_far_overlaps = 0.5f;
  h.sd_section_near_overlaps = 0.125f;
  h.sd_section_far_overlaps = 0.0625f;
  h.OverlapSD = {0.1f, 0.2f, 0.3f};
  h.OverlapMean = {0.4f, 0.5f, 0.6f};
  h.OverlapMax = {0.7f, 0.8f, -1.0f};
  h.OverlapMin = {0.0f, 0.1f, 2.0f};
  // Three runs of different lengths; the empty one must come back empty and not shift its
  // neighbours.
  h.OverlapValues = {{0.1f, 0.2f}, {}, {0.9f}};
  h.Sections_Info = {{"ca01", 0}, {"Überschrift", 2029}};
  const std::vector<std::uint8_t> bytes = plot_bytes(h);
  // 3 i32, 4 f32, four arrays of 3, run arrays of 2, 0 and 1, two sections.
  EXPECT_EQ(bytes.size(), 12u + 16 + 4 * 16 + (12 + 4 + 8) + 4 + (4 + 4 + 4) + (4 + 12 + 4));
  // Starts with another size and number of runs, so the 100 and 3 checked below must come from the
  // stream.
  TMovingWindowPlotDataHolder back(1, 1);
  back.Windows.resize(5);  // not touched by a read
  TMemoryStream m(bytes);
  ASSERT_TRUE(back.ReadPlotDataFromStream(m));
  EXPECT_EQ(back.PlannedRuns, 3);
  EXPECT_EQ(back.window_size, 100);
  EXPECT_EQ(back.Total_Tokens, 12345);
  EXPECT_EQ(back.mean_section_far_overlaps, 0.5f);
  EXPECT_EQ(back.sd_section_far_overlaps, 0.0625f);
  EXPECT_EQ(back.OverlapMax, h.OverlapMax);
  EXPECT_EQ(back.OverlapValues, h.OverlapValues);
  ASSERT_EQ(back.Sections_Info.size(), 2u);
  EXPECT_EQ(back.Sections_Info[1].name, "Überschrift");
  EXPECT_EQ(back.Sections_Info[1].first_token, 2029);
  EXPECT_EQ(back.Windows.size(), 5u);
  // Writing the copy again covers the stored values that are not compared one by one above.
  EXPECT_EQ(plot_bytes(back), bytes);
}

// A file cut short anywhere before the section count, or holding a count its bytes cannot
// hold, is refused with the file named and the reason; a cut inside the sections keeps those
// read whole.
TEST(MovingWindowPlotData, TruncatedAndHugeCountsAreRefusedClearly) {
  TMovingWindowPlotDataHolder h(50, 2);
  h.OverlapValues = {{0.5f, 0.25f}, {0.75f}};
  h.Sections_Info = {{"a", 0}, {"b", 60}};
  const std::vector<std::uint8_t> bytes = plot_bytes(h);
  // Each section takes 9 bytes: length, one letter and first token. Of the 118 bytes the last 18
  // are sections, so the section count ends at offset 100.
  const std::size_t section_count_ends = bytes.size() - 2 * (4 + 1 + 4);
  for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
    TMovingWindowPlotDataHolder back(1, 1);
    TMemoryStream m(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + std::ptrdiff_t(cut)));
    EXPECT_EQ(back.ReadPlotDataFromStream(m), cut >= section_count_ends) << cut;
    if (cut >= section_count_ends) {
      // Cuts from 100 to 108 leave no whole section and give 0; from 109 to 117 the first is whole
      // and gives 1. The full length is not tried here.
      EXPECT_EQ(back.Sections_Info.size(), cut - section_count_ends >= 9 ? 1u : 0u);
    }
  }
  struct Bad {
    std::size_t at;  // where an i32 is overwritten
    std::int32_t value;
    const char* reason;
  };
  // Offset 0 holds the number of runs. The three i32 and four f32 at the front take 28 bytes, so
  // 28 is the count of the first statistics array. Each of the four arrays takes 4 + 2*4 = 12
  // bytes, which puts the first run's coefficient count at 28 + 48 = 76.
  const Bad bad[] = {
      {0, 0x7FFFFFFF, "names 2147483647 runs"},
      {0, -1, "names -1 runs"},
      {28, 0x7FFFFFFF, "the runs' standard deviations counts 2147483647 values"},
      {28, -5, "negative count"},
      {28 + 4 * 12, 0x40000000, "a run's coefficients counts 1073741824 values"},
  };
  vxtest::TempDir dir;
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.reason);
    std::vector<std::uint8_t> damaged = bytes;
    std::memcpy(damaged.data() + b.at, &b.value, 4);
    const std::string name = dir.file("damaged.plot");
    vxtest::WriteAll(name, damaged);
    TMovingWindowPlotDataHolder back(1, 1);
    try {
      back.ReadPlotDataFromFile(name);
      // Reached only if the damaged file was accepted without an exception.
      ADD_FAILURE() << "read";
    } catch (const EStreamError& e) {
      const std::string what = e.what();
      EXPECT_NE(what.find(name), std::string::npos) << what;
      EXPECT_NE(what.find(b.reason), std::string::npos) << what;
    }
    // The same damage read from a stream is reported by returning false, while the file reader
    // throws, since it has a name to put in the message.
    TMemoryStream m(damaged);
    EXPECT_FALSE(back.ReadPlotDataFromStream(m));
  }
}

/*
 * Checks the request that one tool hands to another through a temporary file: its exact bytes, its
 * reading back, its refusal of damaged files, and the steps taken before and after saving.
 * Inclusion flags decide which optional parts go into the file, so a test has to set them before
 * saving. The file name follows from the pair of tools, which lets a second request object made
 * with the same pair read what the first one saved. Sending checks the items and their source
 * texts, saves the file and then posts a command to a controller process, and a failure at any of
 * these steps makes it return false.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "framework/communicate_with_korvane.h"
#include "platform/tarnbuf.h"
#include "platform/vx_messages.h"
#include "platform/vx_stream.h"
#include "shell/vendra_minimal.h"
#include "support/byte_builder.h"
#include "support/test_support.h"

using namespace vx;

namespace {

using vxtest::Bytes;

// Fills the middle one of the three word details, the other two staying empty, and sets the number
// of instances to the number of jumps. The jumps are added in the order given, so a test can pass
// them unsorted.
std::unique_ptr<TKorvaneInfoClass> MakeItem(TTellKorvaneList& list, const std::string& word,
                                            std::vector<std::string> context, std::vector<TKorvaneJumpTo> jumps) {
  TKorvaneInfoRec r;
  r.fixed.instances_to_find = std::int32_t(jumps.size());
  r.fixed.n_texts_to_get = 2147483647;
  r.word_details[1] = word;
  r.context_words = std::make_unique<TContextWideStringList>();
  for (auto& c : context) r.context_words->Add(c);
  r.jumplist = std::make_unique<TKorvaneJumpToList>();
  for (auto& j : jumps) r.jumplist->Add(j);
  return std::make_unique<TKorvaneInfoClass>(std::move(r), &list);
}

struct RequestFixture : ::testing::Test {
  // The request list takes the horizons of the shared settings when it is made.
  bool horizons_set = (SetConcSaveRecCollocHorizons({-5, 7}), true);
  // Members are initialised in the order they are declared, so this one must stay below
  // horizons_set. Placed above it, the request would take whatever horizons were set before, not
  // -5 and 7.
  TTellKorvaneList list{kToolBraidlet, kToolConcordance};
};

}  // namespace

// Pins the file format byte for byte, so that a change of field order, padding or width shows up
// even if writer and reader change together.
TEST_F(RequestFixture, OneItemMatchesTheHandWrittenLayout) {
  list.inclusions.include_context_words = 1;
  list.inclusions.include_jumps = 1;
  // The jumps are file number and byte position, out of order on purpose. Position 0x80000005 is
  // negative as a signed number and would then sort first; compared as unsigned it belongs last.
  list.Add(MakeItem(list, "base", {"other"}, {{3, 900}, {1, 20}, {2, 0x80000005u}, {4, 5}}));
  std::string fname = list.TempFilename();
  ASSERT_FALSE(fname.empty());
  EXPECT_EQ(std::filesystem::path(fname).filename().string(), "Braidlet_Concordance.tell_korvane");
  ASSERT_TRUE(list.SavedToTempfile());

  // The block of inclusions comes to 40 bytes, and the item count follows it directly. Later tests
  // rely on that offset.
  Bytes want;
  // Inclusions: exact gap, horizons, spares, version, called_by, pad, drive, spareB,
  // free_stats, context words, stats, jumps, pad.
  want.i32(0).i16(-5).i16(7).zeros(16).i32(0).u8(0).u8(0).i16(0).zeros(3).u8(0).u8(1).u8(0).u8(1).u8(0);
  want.i32(1);                                                  // one item
  want.i32(0).zeros(20).zeros(3).u8(0).i32(4).i32(2147483647);  // its 36 bytes
  want.i32(1).str("other");                                     // context words
  want.i32(4);                                                  // jumps by unsigned byte position
  // Sorted by position, the pairs are file 4 at 5, file 1 at 20, file 3 at 900 and file 2 at
  // 0x80000005.
  want.i32(4).i32(5).i32(1).i32(20).i32(3).i32(900).i32(2).i32(0x80000005LL);
  // An empty string still takes four bytes for its length, so the three details are 4, 8 and 4
  // bytes long.
  want.str("").str("base").str("");  // word details
  EXPECT_EQ(vxtest::ReadAll(fname), want.b);

  // The list in memory is left sorted too.
  const auto& jl = *list.Item(0)->data.jumplist;
  // Saving therefore changes the list it saves: an index into the jumps taken beforehand may point
  // to another jump afterwards.
  EXPECT_EQ(jl.At(0).byte_position, 5u);
  EXPECT_EQ(jl.At(3).byte_position, 0x80000005u);

  // The same two tools in the same order give the same file name, and that is how the reader finds
  // the file.
  TTellKorvaneList back(kToolBraidlet, kToolConcordance);
  ASSERT_TRUE(back.ReadFromTempfile());
  ASSERT_EQ(back.Count(), 1);
  const auto& d = back.Item(0)->data;
  // The 36 bytes are the fixed part of an item, stored as one block.
  EXPECT_EQ(std::memcmp(&d.fixed, &list.Item(0)->data.fixed, 36), 0);
  EXPECT_EQ(d.context_words->items, std::vector<std::string>{"other"});
  ASSERT_EQ(d.jumplist->Count(), 4);
  // Index 2 is the jump at position 900, in file 3, which was added first.
  EXPECT_EQ(d.jumplist->At(2).file_number, 3);
  EXPECT_EQ(d.word_details[1], "base");
  EXPECT_EQ(back.inclusions.context_hors[0], -5);
}

// With the flags off, the context words and jumps are left out together with their counts, though
// the item holds some of both.
TEST_F(RequestFixture, NoIncludeFlagsGiveBareItems) {
  list.Add(MakeItem(list, "w", {"ignored"}, {{0, 1}}));
  ASSERT_TRUE(list.SavedToTempfile());
  auto bytes = vxtest::ReadAll(list.TempFilename());
  // That is the inclusions, the item count, the fixed part and three strings: an empty one of 4
  // bytes, "w" with 5 and another empty one, 93 bytes together.
  EXPECT_EQ(bytes.size(), 40u + 4 + 36 + 4 + 5 + 4);
}

// The statistics are written between the inclusions and the items, in the same form the list uses
// when it is saved alone.
TEST_F(RequestFixture, StatisticsTravelWithTheRequest) {
  TVXBaseHolder holder;
  TVXStatsList stats(&holder, &MakeBlankEntry<TStatsEntry>, CurrentSignature(current_tool_var));
  TOne_text_stats_rec r;
  r.tokens = 42;
  r.sttr_basis = 1000;
  r.filename = "/corpus/one.txt";
  stats.Add(std::make_unique<TStatsEntry>(r, &stats, false));
  list.inclusions.include_stats = 1;
  list.inclusions.include_jumps = 1;
  list.TellKorvaneStats = &stats;
  list.Add(MakeItem(list, "w", {}, {{0, 10}}));
  ASSERT_TRUE(list.SavedToTempfile());

  TMemoryStream own;
  ASSERT_TRUE(stats.SaveToStream(own));
  auto bytes = vxtest::ReadAll(list.TempFilename());
  // Guards the comparison below, which would otherwise read past the end of a short file. The file
  // must be longer than the two parts because the items come last.
  ASSERT_GT(bytes.size(), 40 + own.Data().size());
  EXPECT_TRUE(std::equal(own.Data().begin(), own.Data().end(), bytes.begin() + 40));

  TTellKorvaneList back(kToolBraidlet, kToolConcordance);
  ASSERT_TRUE(back.ReadFromTempfile());
  ASSERT_NE(back.TellKorvaneStats, nullptr);
  ASSERT_EQ(back.TellKorvaneStats->Count(), 1);
  EXPECT_EQ(static_cast<TVXStatsList*>(back.TellKorvaneStats)->FullFilenameOf(0), "/corpus/one.txt");
  EXPECT_EQ(back.Item(0)->data.jumplist->At(0).byte_position, 10u);
}

// A request cut off at any of several depths must fail to load. The last cut takes a single byte
// from the length of an empty string, so even a loss that costs no text counts as damage.
TEST_F(RequestFixture, TruncatedRequestFilesFail) {
  list.inclusions.include_context_words = 1;
  list.inclusions.include_jumps = 1;
  list.Add(MakeItem(list, "base", {"a", "b"}, {{1, 2}, {3, 4}}));
  ASSERT_TRUE(list.SavedToTempfile());
  std::string fname = list.TempFilename();
  auto bytes = vxtest::ReadAll(fname);
  // Inside the 40-byte block, inside an item's 36 bytes, before the jump count, inside a
  // jump, inside the last string.
  for (std::size_t cut : {std::size_t(20), std::size_t(60), std::size_t(40 + 4 + 36 + 4 + 5 + 4 + 5), bytes.size() - 10,
                          bytes.size() - 1}) {
    // The shortened copy goes to the same name, where the reader looks. The bytes were kept in
    // memory first, so the cuts do not build on one another.
    vxtest::WriteAll(fname, std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + long(cut)));
    TTellKorvaneList back(kToolBraidlet, kToolConcordance);
    EXPECT_FALSE(back.ReadFromTempfile()) << cut;
  }
  std::filesystem::remove(fname);
  TTellKorvaneList none(kToolBraidlet, kToolConcordance);
  // With the file gone, reading returns false too and does not throw.
  EXPECT_FALSE(none.ReadFromTempfile());
}

TEST_F(RequestFixture, PlantedSymbolicLinkIsNotFollowed) {
  vxtest::TempDir user;
  std::string victim = user.file("precious.txt");
  vxtest::WriteText(victim, "keep me");
  std::string fname = list.TempFilename();
  // Creating the link throws if something already has this name, and an earlier test may have left
  // a request there.
  std::filesystem::remove(fname);
  std::filesystem::create_symlink(victim, fname);
  list.Add(MakeItem(list, "w", {}, {}));
  // Saving itself throws when the name is a link. Turning that into a message is left to the
  // sending step, tested further down.
  EXPECT_THROW(list.SavedToTempfile(), EStreamError);
  auto text = vxtest::ReadAll(victim);
  EXPECT_EQ(std::string(text.begin(), text.end()), "keep me");
  std::filesystem::remove(fname);
}

// The result is -1 without a list of texts and otherwise the number of texts found, or 0 if the
// user gives up. With no text found the user is told; with some missing the user is asked; with
// none missing nothing is shown.
TEST_F(RequestFixture, CheckingTheSourceTexts) {
  EXPECT_EQ(list.CheckWhetherAllFilesExist(), -1);
  vxtest::TempDir dir;
  TVXBaseHolder holder;
  TVXStatsList stats(&holder, &MakeBlankEntry<TStatsEntry>, CurrentSignature(current_tool_var));
  for (const char* n : {"a.txt", "b.txt"}) {
    TOne_text_stats_rec r;
    r.filename = dir.file(n);
    stats.Add(std::make_unique<TStatsEntry>(r, &stats, false));
  }
  list.TellKorvaneStats = &stats;
  int none_told = 0, asked = 0;
  bool cancel = false;
  // Both hooks are process-wide and hold references to locals of this test, so they must be
  // cleared before it ends.
  ShowMessageHook = [&](TMessageKind, const std::string&, const std::string&) { ++none_told; };
  AskQuestionHook = [&](TMessageKind, const std::string&, const std::string&, TQuestionButtons, int) {
    ++asked;
    // The question is whether to stop: Yes turns the result into 0, and No goes on with the texts
    // that exist.
    return cancel ? mrYes : mrNo;
  };
  EXPECT_EQ(list.CheckWhetherAllFilesExist(), 0);
  EXPECT_EQ(none_told, 1);
  vxtest::WriteText(dir.file("a.txt"), "x");
  // The file was created after the previous call, so this result also shows that the disk is
  // looked at anew and no earlier answer is kept.
  EXPECT_EQ(list.CheckWhetherAllFilesExist(), 1);
  cancel = true;
  EXPECT_EQ(list.CheckWhetherAllFilesExist(), 0);
  EXPECT_EQ(asked, 2);
  vxtest::WriteText(dir.file("b.txt"), "x");
  EXPECT_EQ(list.CheckWhetherAllFilesExist(), 2);
  EXPECT_EQ(none_told, 1);
  ShowMessageHook = nullptr;
  AskQuestionHook = nullptr;
}

// File 5 appears twice in the jumps but once in the result, at the place where it was first met.
// The numbers are not sorted.
TEST(KorvaneJumps, FilenumbersInFirstMetOrder) {
  TKorvaneJumpToList l;
  for (int f : {5, 2, 5, 7}) l.Add(TKorvaneJumpTo{f, 0});
  EXPECT_EQ(l.Filenumbers(), (T1LongintList{5, 2, 7}));
}

// Takes the conditions for sending one at a time: no items, then a file that cannot be written,
// then nobody to post to. The text exists on disk from the start, so the check of the source texts
// raises no message that would disturb the error count.
TEST_F(RequestFixture, SendingNeedsItemsTextsAndAWritableFile) {
  EXPECT_FALSE(list.SendToKorvane());  // no items
  vxtest::TempDir dir;
  TVXBaseHolder holder;
  TVXStatsList stats(&holder, &MakeBlankEntry<TStatsEntry>, CurrentSignature(current_tool_var));
  TOne_text_stats_rec r;
  r.filename = dir.file("a.txt");
  vxtest::WriteText(r.filename, "x");
  stats.Add(std::make_unique<TStatsEntry>(r, &stats, false));
  list.TellKorvaneStats = &stats;
  list.inclusions.include_stats = 1;
  list.Add(MakeItem(list, "w", {}, {{0, 1}}));
  // A symbolic link where the file goes: reported, nothing written through it, nothing posted.
  std::string fname = list.TempFilename();
  std::filesystem::remove(fname);
  // The target of the link does not exist. Writing through the link would create it, which is what
  // the check for victim below would notice.
  std::filesystem::create_symlink(dir.file("victim"), fname);
  int errors = 0;
  ShowMessageHook = [&](TMessageKind k, const std::string&, const std::string&) { errors += k == TMessageKind::Error; };
  EXPECT_FALSE(list.SendToKorvane());
  ShowMessageHook = nullptr;
  EXPECT_EQ(errors, 1);
  EXPECT_FALSE(std::filesystem::exists(dir.file("victim")));
  std::filesystem::remove(fname);
  // Saved, but no controller to post to.
  EXPECT_FALSE(list.SendToKorvane());
  EXPECT_TRUE(std::filesystem::is_regular_file(fname));
}

namespace {

// A file that does not exist yet gives an empty list rather than an error, which lets the caller
// poll for it.
std::vector<std::string> Lines(const std::string& file) {
  std::ifstream in(file);
  std::vector<std::string> out;
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// Polls for up to about ten seconds: 1000 tries, 10 milliseconds apart. The condition is evaluated
// once more for the result, so it must be safe to repeat after it has come true.
template <typename Pred>
bool WaitFor(Pred pred) {
  for (int i = 0; i < 1000 && !pred(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return pred();
}

}  // namespace

// Runs the whole path against a separate process that stands in for the controller and writes down
// what it receives.
TEST_F(RequestFixture, SavedRequestPostsCommand50ToTheController) {
  std::string why;
  ASSERT_TRUE(CreateOwnWindow(&why)) << why;
  vxtest::TempDir dir;
  std::string record = dir.file("controller.txt");
  // The child replaces itself with the helper. If that fails it must leave through _exit, since
  // returning would run the remaining tests a second time in the child.
  pid_t controller = ::fork();
  if (controller == 0) {
    std::string helper = vxtest::HelperPath("fake_controller");
    ::execl(helper.c_str(), helper.c_str(), record.c_str(), (char*)nullptr);
    ::_exit(127);
  }
  // The first line in the record shows that the helper is running. Sending before that could find
  // no controller and fail.
  ASSERT_TRUE(WaitFor([&] { return !Lines(record).empty(); }));

  TVXBaseHolder holder;
  TVXStatsList stats(&holder, &MakeBlankEntry<TStatsEntry>, CurrentSignature(current_tool_var));
  TOne_text_stats_rec r;
  r.filename = dir.file("a.txt");
  vxtest::WriteText(r.filename, "x");
  stats.Add(std::make_unique<TStatsEntry>(r, &stats, false));
  list.TellKorvaneStats = &stats;
  list.inclusions.include_stats = 1;
  list.inclusions.include_jumps = 1;
  list.Add(MakeItem(list, "w", {}, {{0, 1}}));
  EXPECT_TRUE(list.SendToKorvane());
  // The spaces around the number keep it from matching inside a longer one, as 50 would inside
  // 150.
  const std::string word = " " + std::to_string(MakeCommandWord(cmd::ConcordanceRequest, kToolBraidlet)) + " ";
  // The message is handled in the other process, so it may be recorded some time after the sending
  // returns. The record is read afresh on each try.
  EXPECT_TRUE(WaitFor([&] {
    for (const auto& l : Lines(record))
      if (l.find(word) != std::string::npos) return true;
    return false;
  })) << ::testing::PrintToString(Lines(record));

  ::kill(controller, SIGTERM);
  // Waiting for the stopped child collects its exit status, so it does not linger as a zombie
  // process.
  int status = 0;
  ::waitpid(controller, &status, 0);
  FinaliseVendraMinimal();
}

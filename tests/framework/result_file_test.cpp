/*
 * Checks how a holder writes its result file and reads it back: a signature block of 57 bytes, an
 * extra block of 464 bytes, then the parent name as a length and its characters. The tests compare
 * saved bytes at fixed offsets, then feed hand-built frames through ReadWholeFromFile to cover
 * older versions, short headers and damage. Reading must be all or nothing: a failed read leaves
 * the holder's fields as they were and does not call the main-list callback. The last test works
 * out window sizes from the height, width and DPI fields of the same block.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "framework/work_derived.h"
#include "platform/vx_stream.h"
#include "platform/vx_strings.h"
#include "support/test_support.h"

using namespace vx;

namespace {

// Copies the bytes instead of casting a pointer, because offsets such as 57 are not aligned for an
// int. It does no range check, so the four bytes must lie inside the vector.
std::int32_t I32At(const std::vector<std::uint8_t>& b, std::size_t at) {
  std::int32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

// The callback given to the holder captures this object's address, so a Holder has to stay where
// it was made. The vector is declared before h and so outlives it.
struct Holder {
  std::vector<int> told;  // what OnMainListEntriesKnown was told
  std::unique_ptr<TVendraxilholder> h;
  Holder() {
    h = std::make_unique<TVendraxilholder>(
        nullptr, [this](int n) { told.push_back(n); }, nullptr, DefaultTextSettings(), false, false, nullptr, nullptr);
    h->MainFile.list_type = kListStats;
  }
};

// The bytes of a result file: the block of the current tool (byte 56 as given), the 464 bytes
// of an extra block of the version, then the tail.
std::vector<std::uint8_t> Frame(std::int32_t version, const std::vector<std::uint8_t>& tail, std::uint8_t byte56 = 9,
                                std::int32_t main_count = 3) {
  TCheckSignature b = MakeSignatureBlock(kListStats);
  // 9 means that a tail follows the extra block; with another value, such as the 0 used below, the
  // reader stops after the header and still accepts the file.
  b.bytes[56] = byte56;
  std::vector<std::uint8_t> out(b.bytes.begin(), b.bytes.end());
  // Only two fields are filled in: the version at offset 0 and the main list count at 56. The rest
  // stays zero.
  std::vector<std::uint8_t> extra(464, 0);
  std::memcpy(extra.data(), &version, 4);
  std::memcpy(extra.data() + 56, &main_count, 4);
  out.insert(out.end(), extra.begin(), extra.end());
  out.insert(out.end(), tail.begin(), tail.end());
  return out;
}

// A four-byte length, then the characters without a terminator. An empty string is therefore just
// four zero bytes.
std::vector<std::uint8_t> StringForm(const std::string& s) {
  std::vector<std::uint8_t> b(4);
  std::int32_t n = std::int32_t(s.size());
  std::memcpy(b.data(), &n, 4);
  b.insert(b.end(), s.begin(), s.end());
  return b;
}

}  // namespace

TEST(ResultFile, FrameAtItsOffsets) {
  vxtest::TempDir dir;
  Holder x;
  x.h->SaveAParentFilenameInExtraStuff("parent.tokens");
  x.h->SetVendraxilHolderMainListCount(7);
  x.h->SetRelativeEntropyBasis(5);
  ASSERT_TRUE(x.h->SaveToFile(dir.file("result"), 600, 800, 96));
  // A name without extension gets the list kind's.
  const std::vector<std::uint8_t> b = vxtest::ReadAll(dir.file("result.stats"));
  // Block, extra block, the length of the parent name and its 13 characters: 57 + 464 + 4 + 13 =
  // 538 bytes. This is an ASSERT because the reads below rely on that size.
  ASSERT_EQ(b.size(), 57u + 464u + 4u + 13u);
  EXPECT_EQ(I32At(b, 0), std::int32_t(CurrentSignature(current_tool_var)));
  // The DPI is saved negated. The sign matters when the window size is worked out later: a field
  // of 0 or more is not scaled.
  EXPECT_EQ(I32At(b, 4), -96);
  EXPECT_EQ(I32At(b, 8), 600);
  EXPECT_EQ(I32At(b, 12), 800);
  EXPECT_EQ(b[16], list_signature32(kListStats).size());
  EXPECT_EQ(std::string(b.begin() + 17, b.begin() + 17 + b[16]), list_signature32(kListStats));
  EXPECT_EQ(b[56], 9);
  EXPECT_EQ(I32At(b, 57), 19);
  EXPECT_EQ(I32At(b, 57 + 56), 7);
  EXPECT_EQ(I32At(b, 57 + 60), 5);
  // From byte 121 to the end of the extra block at 520 there must be zeros, so no stray memory
  // reaches the file.
  for (std::size_t i = 57 + 64; i < 521; ++i) ASSERT_EQ(b[i], 0) << i;
  EXPECT_EQ(I32At(b, 521), 13);
  EXPECT_EQ(std::string(b.begin() + 525, b.end()), "parent.tokens");
  EXPECT_EQ(x.h->SourceTextFilename, ResStr("_VXNone"));
  EXPECT_EQ(x.h->TextSettings().written_by_holder, 1);

  // Read back by another holder.
  Holder y;
  // Cleared so that the statistics kind checked below can only have come from the file.
  y.h->MainFile.list_type = kListNone;
  EXPECT_EQ(y.h->ReadWholeFromFile(dir.file("result.stats"), current_tool_var), std::make_pair(true, true));
  EXPECT_EQ(y.h->ExtraStuffParentFilename(), "parent.tokens");
  EXPECT_EQ(y.h->MainFile.list_type, kListStats);
  EXPECT_EQ(y.h->GetRelativeEntropyBasis(), 5);
  EXPECT_EQ(y.h->OpenedFilename, dir.file("result.stats"));
  // The callback is told the saved count of 7 exactly once.
  EXPECT_EQ(y.told, std::vector<int>{7});
  EXPECT_EQ(y.h->CheckHeight(), 600);
}

TEST(ResultFile, HeaderIsCompletedAtTheFramesOwnStart) {
  Holder x;
  TMemoryStream m;
  // Ten bytes already in the stream, so the frame starts at 10 and offsets counted from the
  // stream's start would be wrong.
  const std::vector<std::uint8_t> before = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  m.WriteBuffer(before.data(), before.size());
  // StartSaveToFile has to come before SaveToStream, which needs the frame's start to complete the
  // header.
  ASSERT_TRUE(x.h->StartSaveToFile(m, "", 0, 0, 120));
  ASSERT_TRUE(x.h->SaveToStream(m));
  const auto& b = m.Data();
  EXPECT_EQ(std::vector<std::uint8_t>(b.begin(), b.begin() + 10), before);
  // The mark belongs at 10 + 56 = 66. Written at 56 of the stream it would spoil another header
  // byte.
  EXPECT_EQ(b[10 + 56], 9);
  EXPECT_EQ(I32At(b, 10 + 4), -120);
  EXPECT_EQ(b.size(), 10u + 57 + 464 + 4);
}

TEST(ResultFile, OlderAndShorterFrames) {
  vxtest::TempDir dir;
  const std::string f = dir.file("r.stats");
  // Version 17: 20 bytes in place of the parent name.
  vxtest::WriteAll(f, Frame(17, std::vector<std::uint8_t>(20, 0xEE)));
  Holder x;
  // Set beforehand so that the empty name below shows the old one was cleared by reading a version
  // without it.
  x.h->SaveAParentFilenameInExtraStuff("old");
  EXPECT_EQ(x.h->ReadWholeFromFile(f, current_tool_var), std::make_pair(true, true));
  EXPECT_EQ(x.h->ExtraStuffParentFilename(), "");
  EXPECT_EQ(x.h->VendraxilHolderVersionNumber(), 17);

  // Byte 56 not 9: the header alone makes a complete file.
  vxtest::WriteAll(f, Frame(19, {}, 0, 4));
  Holder y;
  EXPECT_EQ(y.h->ReadWholeFromFile(f, current_tool_var), std::make_pair(true, true));
  // The frame has a main list count of 4, yet the callback stays silent because the file ends with
  // its header.
  EXPECT_TRUE(y.told.empty());

  // A main list count of 0 is not told.
  vxtest::WriteAll(f, Frame(19, StringForm("p"), 9, 0));
  Holder z;
  EXPECT_TRUE(z.h->ReadWholeFromFile(f, current_tool_var).first);
  EXPECT_TRUE(z.told.empty());
}

TEST(ResultFile, DamagedFilesLeaveTheHolderAsItWas) {
  vxtest::TempDir dir;
  const std::string f = dir.file("bad.stats");
  std::vector<std::uint8_t> good = Frame(19, StringForm("parent"));
  std::vector<std::uint8_t> huge = Frame(19, {0xFF, 0xFF, 0xFF, 0x7F, 'a'});  // a name of 2 GB
  std::vector<std::uint8_t> wrong = good;
  // Flips the first byte of the tool signature, so an otherwise complete file must be refused.
  wrong[0] ^= 0xFF;
  const std::vector<std::vector<std::uint8_t>> bad = {
      std::vector<std::uint8_t>(good.begin(), good.begin() + 40),   // inside the block
      std::vector<std::uint8_t>(good.begin(), good.begin() + 300),  // inside the extra block
      std::vector<std::uint8_t>(good.begin(), good.end() - 2),      // inside the name
      Frame(17, std::vector<std::uint8_t>(19, 0)),                  // short older tail
      huge,
      wrong,
  };
  for (std::size_t i = 0; i < bad.size(); ++i) {
    vxtest::WriteAll(f, bad[i]);
    Holder x;
    // These values differ from what the frames hold, so a field changed before the read failed
    // would show.
    x.h->OpenedFilename = "earlier.stats";
    x.h->SaveAParentFilenameInExtraStuff("earlier parent");
    x.h->fCheck.SetField8(77);
    EXPECT_EQ(x.h->ReadWholeFromFile(f, current_tool_var), std::make_pair(false, false)) << i;
    EXPECT_EQ(x.h->OpenedFilename, "earlier.stats") << i;
    EXPECT_EQ(x.h->ExtraStuffParentFilename(), "earlier parent") << i;
    EXPECT_EQ(x.h->CheckHeight(), 77) << i;
    EXPECT_EQ(x.h->MainFile.list_type, kListStats) << i;
    EXPECT_NE(x.h->LastReadError.find(f), std::string::npos) << i;
    // The frames carry a count of 3, and some are damaged only in the tail, so the callback may
    // run only once the tail has been read.
    EXPECT_TRUE(x.told.empty()) << i;
  }
  Holder x;
  // A file that cannot be opened raises an error, while a damaged one returns false. Saving into a
  // folder that does not exist also returns false.
  EXPECT_THROW(x.h->ReadWholeFromFile(dir.file("missing.stats"), current_tool_var), EStreamError);
  EXPECT_FALSE(x.h->SaveToFile(dir.file("no/such/folder/r.stats"), 0, 0, 0));
}

TEST(ResultFile, WindowSizeOfAResult) {
  struct Case {
    std::int32_t height, width, dpi_field;
    int screen_max, screen_dpi;
    bool is_height;
    bool found;
    std::int32_t value;
  } cases[] = {
      {900, 700, -96, 1000, 96, true, true, 750},  // three quarters of the screen at most
      {900, 700, -96, 1600, 96, true, true, 900},
      {900, 700, -96, 1001, 96, true, true, 750},  // (1001 div 4) * 3
      {900, 700, 0, 1000, 96, true, true, 750},    // a field of 0 or more is not scaled
      {900, 700, 144, 4000, 96, false, true, 700},
      {900, 700, -192, 4000, 96, true, true, 450},  // saved at 192 DPI, shown at 96
      {900, 700, -96, 4000, 144, false, true, 1050},
      {900, 0, -96, 4000, 96, true, false, 0},  // both sizes are needed
      {-1, 700, -96, 4000, 96, false, false, 0},
      {900, 700, INT_MIN, 4000, 96, true, true, 0},
  };
  // The saved size is scaled by screen DPI over saved DPI, then capped at (screen_max div 4) * 3.
  // For example, 700 * 144 / 96 = 1050 stays below the cap of 3000. INT_MIN has no positive 32-bit
  // counterpart, yet it must give a found size of 0.
  Holder x;
  for (const auto& c : cases) {
    x.h->fCheck.SetField8(c.height);
    x.h->fCheck.SetField12(c.width);
    x.h->fCheck.SetField4(std::uint32_t(c.dpi_field));
    TIntegerAndBooleanRec r = x.h->TryToGetClientHeightOrWidth(c.screen_max, c.is_height, c.screen_dpi);
    EXPECT_EQ(r.found, c.found) << c.height << " " << c.dpi_field;
    // The value is compared only when a size was found.
    if (c.found) EXPECT_EQ(r.value, c.value) << c.height << " " << c.dpi_field << " " << c.screen_max;
  }
}

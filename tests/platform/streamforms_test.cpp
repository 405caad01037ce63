/*
 * Checks the byte forms in which strings, words, integer lists and string lists are kept on
 * streams. The round trips write values to a stream, go back to position 0 and read them in the
 * same order; where several values share a stream, a reader that takes a byte too many or too few
 * spoils the next one. The damage tests put a length or count in front of too few bytes and expect
 * EStreamError, together with a defined state of the target afterwards.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "platform/vx_streamforms.h"
#include "support/test_support.h"

using namespace vx;

namespace {

TMemoryStream bytes(std::initializer_list<std::uint8_t> b) { return TMemoryStream(std::vector<std::uint8_t>(b)); }

// Stream bytes: an i32 length followed by `tail` bytes.
TMemoryStream length_then(std::int32_t n, std::size_t tail) {
  TMemoryStream m;
  m.WriteI32(n);
  std::vector<std::uint8_t> t(tail, 'a');
  if (tail) m.WriteBuffer(t.data(), tail);
  // Writing leaves the position at the end, so it is set back for the reader.
  m.SetPosition(0);
  return m;
}

}  // namespace

TEST(StringForm, RoundTripsAnyText) {
  // The length 10 is given because the text has a zero byte inside (3 + 1 + 6); without it the
  // string would end after "nul".
  const std::string cases[] = {"", "a", "naïve – 日本語 😀", std::string("nul\0inside", 10), std::string(200000, 'x')};
  TMemoryStream m;
  for (const auto& c : cases) WriteAString(m, c);
  m.WriteI32(0x5EA1);  // what follows stays in place
  m.SetPosition(0);
  for (const auto& c : cases) EXPECT_EQ(ReadAString(m), c);
  EXPECT_EQ(m.ReadI32(), 0x5EA1);
}

TEST(StringForm, ByteLayoutIsLengthThenUtf8) {
  TMemoryStream m;
  WriteAString(m, "é!");
  // The length counts bytes, not characters: é takes two in UTF-8, so the two characters give 3,
  // stored with the low byte first.
  EXPECT_EQ(m.Data(), (std::vector<std::uint8_t>{3, 0, 0, 0, 0xC3, 0xA9, '!'}));
}

TEST(StringForm, LyingOrNegativeLengthIsAStreamError) {
  struct Case {
    std::int32_t n;
    std::size_t tail;
  } cases[] = {{0x7FFFFFFF, 3}, {-1, 10}, {5, 4}, {70000, 69999}, {INT32_MIN, 0}};
  for (const auto& c : cases) {
    TMemoryStream m = length_then(c.n, c.tail);
    EXPECT_THROW(ReadAString(m), EStreamError) << c.n;
    // The failed read may have moved the position, so the second reader starts again from the
    // length.
    m.SetPosition(0);
    // Old content shows that a failed read empties the target and does not leave it as it was.
    std::string t = "old";
    EXPECT_FALSE(TryReadAString(m, t)) << c.n;
    EXPECT_TRUE(t.empty());
  }
  TMemoryStream cut = bytes({1, 0});  // the length itself is cut short
  EXPECT_THROW(ReadAString(cut), EStreamError);
}

TEST(StringForm, ErrorNamesTheFile) {
  vxtest::TempDir dir;
  std::string name = dir.file("lying.bin");
  vxtest::WriteAll(name, {0xFF, 0xFF, 0xFF, 0x7F, 'a'});
  TFileStream f(name, fmOpenRead);
  try {
    ReadAString(f);
    FAIL();
  } catch (const EStreamError& e) {
    EXPECT_NE(std::string(e.what()).find("lying.bin"), std::string::npos) << e.what();
  }
}

TEST(ShortStringForm, OneByteLengthCutAt255) {
  TMemoryStream m;
  WriteShortString(m, "abc");
  WriteShortString(m, std::string(300, 'z'));
  // One length byte each: 1 + 3 for the first, 1 + 255 for the second, whose last 45 characters
  // are dropped.
  EXPECT_EQ(m.Size(), 4 + 256);
  m.SetPosition(0);
  EXPECT_EQ(ReadShortString(m), "abc");
  EXPECT_EQ(ReadShortString(m), std::string(255, 'z'));
  EXPECT_THROW(ReadShortString(m), EStreamError);
}

TEST(WordForm, AnsiAndWideRoundTripZeroTerminated) {
  const char ansi[] = "caf\xE9";  // code page 1252 bytes stay as they are
  const char16_t wide[] = u"\u65E5\u672C\U0001F600x";
  TMemoryStream m;
  WriteUnknownLengthPointer(m, ansi, false);
  WriteUnknownLengthPointer(m, wide, true);
  WriteUnknownLengthPointer(m, nullptr, true);
  WriteUnknownLengthPointer(m, "", false);
  // Each word has a 4-byte length. The ANSI word adds 4 bytes, the wide one 5 units of 2 bytes,
  // since the emoji needs a surrogate pair; nullptr and the empty word add nothing.
  EXPECT_EQ(m.Size(), (4 + 4) + (4 + 2 * 5) + 4 + 4);
  m.SetPosition(0);

  char* a = static_cast<char*>(ReadUnknownLengthPointer(m, false));
  EXPECT_STREQ(a, ansi);
  // The reader hands over memory that the caller must release with free, not delete.
  std::free(a);
  auto* w = static_cast<char16_t*>(ReadUnknownLengthPointer(m, true));
  EXPECT_EQ(std::u16string(w), std::u16string(wide));
  std::free(w);
  for (bool wide_flag : {true, false}) {  // nil and empty both read back as the empty word
    void* e = ReadUnknownLengthPointer(m, wide_flag);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(wide_flag ? static_cast<char16_t*>(e)[0] : static_cast<char*>(e)[0], 0);
    std::free(e);
  }
}

TEST(WordForm, WideLengthCountsCodeUnitsAndIsChecked) {
  TMemoryStream m;
  WriteUnknownLengthPointer(m, u"ab", true);
  EXPECT_EQ(m.Data(), (std::vector<std::uint8_t>{2, 0, 0, 0, 'a', 0, 'b', 0}));
  // A wide word of 3 units needs 6 bytes; 5 are there.
  TMemoryStream shortw = length_then(3, 5);
  EXPECT_THROW(ReadUnknownLengthPointer(shortw, true), EStreamError);
  // 0x40000000 units are 0x80000000 bytes, which no longer fits a signed 32-bit number, so the
  // check must hold where a doubled length could turn negative.
  TMemoryStream huge = length_then(0x40000000, 8);
  EXPECT_THROW(ReadUnknownLengthPointer(huge, true), EStreamError);
  TMemoryStream neg = length_then(-2, 8);
  EXPECT_THROW(ReadUnknownLengthPointer(neg, false), EStreamError);
}

TEST(IntegerList, RoundTripAndLayout) {
  T1LongintList l{5, -1, INT32_MAX, INT32_MIN, 0};
  TMemoryStream m;
  T1LongintList().SaveToStream(m);
  l.SaveToStream(m);
  EXPECT_EQ(m.Size(), 4 + 4 + 5 * 4);
  EXPECT_EQ(l.StreamSize(), 24u);
  m.SetPosition(0);
  // Filled beforehand to show that loading replaces the content and does not add to it, even when
  // the stored list is empty.
  T1LongintList r{9};
  r.LoadFromStream(m);
  EXPECT_TRUE(r.Empty());
  r.LoadFromStream(m);
  EXPECT_EQ(r, l);
  // The same bytes read from memory.
  T1LongintList fromBytes;
  // Skips the 4 bytes of the empty list written first. The result is the number of bytes used, 4
  // for the count and 5 * 4 for the values.
  EXPECT_EQ(fromBytes.LoadFromBytes(m.Data().data() + 4, m.Data().size() - 4), 24u);
  EXPECT_EQ(fromBytes, l);
}

TEST(IntegerList, LyingCountIsAStreamErrorAndLeavesTheListEmpty) {
  // A count of 3 needs 12 bytes where 8 follow; 0x20000000 values would need 0x80000000 bytes,
  // beyond a signed 32-bit size.
  for (std::int32_t n : {-1, 3, 0x20000000}) {
    TMemoryStream m = length_then(n, 8);
    T1LongintList l{1, 2};
    EXPECT_THROW(l.LoadFromStream(m), EStreamError) << n;
    EXPECT_TRUE(l.Empty());
    T1LongintList b;
    EXPECT_THROW(b.LoadFromBytes(m.Data().data(), m.Data().size()), EStreamError) << n;
  }
}

TEST(IntegerList, SortIndexOfAndAddIfAbsent) {
  T1LongintList l{7, 3, 9, 3};
  EXPECT_EQ(l.IndexOf(3), 1);
  // A value already present answers its existing index; 4 is new, goes to the end and answers
  // index 4.
  EXPECT_EQ(l.AddIfAbsent(9), 2);
  EXPECT_EQ(l.AddIfAbsent(4), 4);
  l.Sort();
  EXPECT_EQ(l, (T1LongintList{3, 3, 4, 7, 9}));
  EXPECT_EQ(l.IndexOf(100), -1);
  EXPECT_EQ(PositionInIntegerArray(l.Values(), 7), 3);
}

TEST(StringList, RoundTripKeepsEveryLine) {
  TMyStreamableStringlist notes{"first", "", "tab\there", "ünïcode ✓", "line\r\nbreak inside"};
  TMemoryStream m;
  notes.SaveToStream(m);
  m.SetPosition(0);
  TMyStreamableStringlist r{"stale"};
  r.LoadFromStream(m);
  EXPECT_EQ(r, notes);
  EXPECT_EQ(m.Position(), m.Size());
}

TEST(StringList, DamageIsAStreamErrorKeepingLinesReadSoFar) {
  TMyStreamableStringlist notes{"one", "two"};
  TMemoryStream m;
  notes.SaveToStream(m);
  // "two" keeps its length of 3 but has only 2 bytes left, while "one" before it is whole and must
  // be kept.
  m.SetSize(m.Size() - 1);  // the last line is cut
  m.SetPosition(0);
  TMyStreamableStringlist r;
  EXPECT_THROW(r.LoadFromStream(m), EStreamError);
  EXPECT_EQ(r, (TMyStreamableStringlist{"one"}));
  TMemoryStream lying = length_then(0x7FFFFFFF, 100);
  EXPECT_THROW(r.LoadFromStream(lying), EStreamError);
}

TEST(StringList, TextSplitsAnyLineBreak) {
  struct Case {
    const char* text;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {}}, {"a", {"a"}}, {"a\r\nb\r\n", {"a", "b"}}, {"a\nb\rc", {"a", "b", "c"}}, {"\r\n\r\n", {"", ""}},
  };
  for (const auto& c : cases) {
    TMyStreamableStringlist l;
    l.SetText(c.text);
    EXPECT_EQ(l.Lines(), c.lines) << c.text;
  }
  TMyStreamableStringlist l{"x", "y"};
  // Every line gets a break, the last one too, which matches SetText above: a break at the very
  // end does not start another line.
  EXPECT_EQ(l.Text(), "x\r\ny\r\n");
}

TEST(StringList, FileRoundTripSkipsByteOrderMark) {
  vxtest::TempDir dir;
  std::string name = dir.file("notes.txt");
  TMyStreamableStringlist l{"α", "β"};
  l.SaveToFile(name);
  TMyStreamableStringlist r;
  r.LoadFromFile(name);
  EXPECT_EQ(r, l);
  vxtest::WriteText(name, "\xEF\xBB\xBFhead\nrest");
  r.LoadFromFile(name);
  EXPECT_EQ(r, (TMyStreamableStringlist{"head", "rest"}));
}

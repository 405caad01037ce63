// The dead-key list read from its text file.
#include <gtest/gtest.h>

#include "shell/dead_keys.h"
#include "support/test_support.h"

using namespace vx;

TEST(DeadKeyList, ReadsThreeCharacterLinesAndPassesOverTheRest) {
  TDeadKeyList list;
  ASSERT_TRUE(list.LoadFromText(u"; circumflex\r\n^ a \u00E2\n^\te\t\u00EA\n\n`a\u00E0\nab\n^^^^\n~n\u00F1 extra\n"));
  EXPECT_EQ(list.Count(), 3);
  EXPECT_TRUE(list.IsDeadKey(U'^'));
  EXPECT_TRUE(list.IsDeadKey(U'`'));
  EXPECT_FALSE(list.IsDeadKey(U'~'));  // its line holds more than three characters
  EXPECT_FALSE(list.IsDeadKey(U'a'));
  EXPECT_EQ(list.Composed(U'^', U'a'), U'\u00E2');
  EXPECT_EQ(list.Composed(U'^', U'e'), U'\u00EA');
  EXPECT_EQ(list.Composed(U'^', U'x'), 0u);
  EXPECT_FALSE(list.LoadFromText(u"; nothing here\n"));
  // A load replaces the old entries even when it finds none and answers false.
  EXPECT_EQ(list.Count(), 0);
}

TEST(DeadKeyList, ReadsUtf8AndUtf16FilesAndRefusesAMissingOne) {
  vxtest::TempDir dir;
  TDeadKeyList list;
  // The length is counted in characters: the second line has three, though it would take four
  // UTF-16 units.
  vxtest::WriteText(dir.file("utf8.dat"), "^a\xC3\xA2\n'\xF0\x9D\x90\x80x\n");  // a character beyond 16 bits too
  ASSERT_TRUE(list.LoadFromFile(dir.file("utf8.dat")));
  EXPECT_EQ(list.Composed(U'^', U'a'), U'\u00E2');
  EXPECT_EQ(list.Composed(U'\'', U'\U0001D400'), U'x');
  vxtest::WriteAll(dir.file("utf16.dat"), {0xFF, 0xFE, '~', 0, 'n', 0, 0xF1, 0, '\n', 0});
  ASSERT_TRUE(list.LoadFromFile(dir.file("utf16.dat")));
  EXPECT_EQ(list.Composed(U'~', U'n'), U'\u00F1');
  vxtest::WriteAll(dir.file("cut.dat"), {0xFF, 0xFE, '~', 0, 'n'});  // ends inside a character
  EXPECT_FALSE(list.LoadFromFile(dir.file("cut.dat")));
  EXPECT_FALSE(list.LoadFromFile(dir.file("missing.dat")));
  EXPECT_FALSE(list.LoadFromFile(dir.path().string()));  // a folder
  // The failed loads leave nothing behind from the UTF-16 file that was read before them.
  EXPECT_EQ(list.Count(), 0);
}

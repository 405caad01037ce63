#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/multi_tool_base.h"

using namespace vx;

TEST(PlainTextLists, WordListLines) {
  struct Case {
    const char* line;
    int index;
    bool wanted;
    std::int32_t total;  // `total` afterwards
  } cases[] = {
      {"\\TOTAL\\\t12345", 0, false, 12345},
      {"\\TOTAL\\\t12345", 9, false, 12345},
      {"\\TOTAL\\\t12345", 12, true, 0},  // past the top: an entry like any other
      {"\\TOTAL\\\t", 0, false, 0},       // no digits: dropped, no total
      {"w\t12\t7", 0, true, 0},           // the frequency is 12, the 7 is another field
      {"\\TOTAL\\\t12\t7", 0, false, 12},
      {"w\t1,234", 3, true, 0},
      {"w\t\t7", 0, false, 0},  // the frequency field is empty
      {"w\t", 0, false, 0},
      {"w 12", 0, false, 0},  // no TAB
      {"", 0, false, 0},
      {"w\t99999999999", 0, false, 0},  // no 32-bit number
      {"w\t2147483647", 0, true, 0},
  };
  for (const auto& c : cases) {
    TVocabrollPlainTextStringlist l(true, "list.txt");
    EXPECT_EQ(l.Wanted(c.line, c.index), c.wanted) << c.line << " at " << c.index;
    EXPECT_EQ(l.total, c.total) << c.line << " at " << c.index;
  }
}

TEST(PlainTextLists, FilteringHandsEachLineItsPositionAfterTheDeletions) {
  TVocabrollPlainTextStringlist l(true, "list.txt");
  // Eleven dropped lines before a total line: it then stands at position 0 and counts.
  for (int i = 0; i < 11; ++i) l.Add("no tab " + std::to_string(i));
  l.Add("\\TOTAL\\\t500");
  for (int i = 0; i < 12; ++i) l.Add("w" + std::to_string(i) + "\t" + std::to_string(i + 1));
  l.Add("\\TOTAL\\\t9");  // at position 12 after the deletions: kept
  l.FilterOutUnwantedStrings();
  EXPECT_EQ(l.total, 500);
  ASSERT_EQ(l.Count(), 13);
  EXPECT_EQ(l[0], "w0\t1");
  EXPECT_EQ(l[12], "\\TOTAL\\\t9");

  TUserPlainTextStringlist plain(true, "p.txt");
  for (const char* s : {"a", "", "b", ""}) plain.Add(s);
  plain.FilterOutUnwantedStrings();
  EXPECT_EQ(plain.Lines(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(plain.Source_Filename, "p.txt");
  EXPECT_TRUE(plain.FilterOutEmptyLines());
}

TEST(PlainTextLists, LanguageBringsItsCodePage) {
  TUserPlainTextStringlist l(false, "");
  l.SetLanguage(0);  // the locale the list has: nothing changes
  EXPECT_EQ(l.Codepage(), 0);
  l.SetLanguage(0x0419);
  EXPECT_EQ(l.Language(), 0x0419u);
  EXPECT_EQ(l.Codepage(), 1251);
  l.SetLanguage(0x0405);
  EXPECT_EQ(l.Codepage(), 1250);
}

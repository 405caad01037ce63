// Reads back a UTF-16LE text file with a byte-order mark, as the tool's plain-text exports
// write it, into its lines (UTF-8); fails the test on a missing mark, a bare LF or a last line
// without CR LF.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/vx_strings.h"
#include "support/test_support.h"

namespace vxtest {

inline std::vector<std::string> Utf16Lines(const std::string& file) {
  const auto b = ReadAll(file);
  EXPECT_GE(b.size(), 2u);
  EXPECT_EQ(b[0], 0xFF);
  EXPECT_EQ(b[1], 0xFE);
  std::u16string text;
  for (std::size_t i = 2; i + 1 < b.size(); i += 2) text.push_back(char16_t(b[i] | (b[i + 1] << 8)));
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t cr = text.find(u"\r\n", start);
    EXPECT_NE(cr, std::u16string::npos) << "last line lacks CR LF";
    if (cr == std::u16string::npos) break;
    const std::u16string line = text.substr(start, cr - start);
    EXPECT_EQ(line.find(u'\n'), std::u16string::npos);
    lines.push_back(vx::Utf16ToUtf8(line));
    start = cr + 2;
  }
  return lines;
}

}  // namespace vxtest

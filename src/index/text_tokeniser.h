// Splits a plain UTF-8 text into the running words of a word index.
//
// A word is a run of Unicode letters (with their combining marks); an apostrophe or a hyphen
// between two letters stays inside the word ("don't", "well-known"). A run of digits (with
// "." or "," between digits, and letters directly after, as in "1960s") is a number and is
// indexed as the number type "#". Words are folded to lower case unless asked otherwise.
// Everything else is punctuation or space. The token before punctuation gets the text-feature
// bit 1; before a sentence end (".", "!", "?" and the other sentence terminals) bits 1 and 2;
// before a paragraph end (a blank line, or the end of the text) bits 2 and 4 as well. The
// last token of the text is marked by the index builder (bit 8).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vx {

inline constexpr char16_t kNumberTypeWord[] = u"#";

struct TTextToken {
  std::u16string word;
  std::int32_t byte_position = 0;  // of the token's first byte in the text
  std::uint8_t flags = 0;          // kFeature* bits 1, 2 and 4
  std::uint8_t length = 0;         // letters (code points) of the word as written, at most 50
};

struct TTokenisedText {
  std::vector<TTextToken> tokens;
  std::vector<std::int32_t> paragraph_starts;  // byte position of each paragraph's first token
  std::vector<std::int32_t> paragraph_first_token;
  int sentences = 0;
  int numbers = 0;
};

struct TTokeniserOptions {
  bool fold_case = true;
};

TTokenisedText TokeniseText(std::string_view utf8, const TTokeniserOptions& options = {});

}  // namespace vx

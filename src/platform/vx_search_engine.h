// The search words a user types and the engine that looks for them in a text.
//
// A search word matches a whole word of the text, without regard to case. "*" in a search word
// stands for any run of characters (none included) and "?" for exactly one; so "walk*" finds
// "walked" and "*ing" finds "running". Words of the text are runs of letters, digits,
// apostrophes and hyphens.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vx {

class TSearchWordItems {
 public:
  TSearchWordItems() = default;
  void Clear() { items_.clear(); }
  // Adds the words of text (separated by blanks, commas or semicolons); answers True when at
  // least one word was added.
  bool AddedSearchWords(std::string_view text_utf8);
  int Count() const { return int(items_.size()); }
  const std::u16string& Item(int i) const { return items_[std::size_t(i)]; }
  const std::vector<std::u16string>& Items() const { return items_; }

 private:
  std::vector<std::u16string> items_;  // case-folded
};

class TSearchAndDoEngine {
 public:
  // Called once per hit with the hit's character offset and length; answering True stops the
  // search for the current search word.
  using THitCallback = std::function<bool(int start, int length)>;

  TSearchAndDoEngine() = default;
  // Prepares a search over text with the hit callback.
  void Prepare(std::u16string_view text, THitCallback on_hit);
  void Prepare(std::string_view text_utf8, THitCallback on_hit);
  // Looks for one search word in the prepared text; answers the number of hits reported.
  int SearchAndDo(const std::u16string& search_word);

  // True when the (case-folded) pattern matches the (case-folded) word.
  static bool WildMatch(std::u16string_view pattern, std::u16string_view word);
  static std::u16string Fold(std::u16string_view s);

 private:
  struct Span {
    int start, length;
  };
  std::u16string folded_;
  std::vector<Span> words_;
  THitCallback on_hit_;
};

}  // namespace vx

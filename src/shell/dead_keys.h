// The edit controls' dead-key list: pairs of a dead key and the character typed after it, each
// with the character the pair makes ("^" then "a" makes "â"). The suite keeps a user's own
// list in "customised deadkeys.dat" in the user's read/write folder when the shared settings
// say it is customised; the window layer applies it to every edit control.
//
// The file: text (UTF-8, or UTF-16 after its byte-order mark), one combination a line: the
// dead key, the next character and the character they make, with blanks or tabs between them
// or not. Empty lines and lines that start with ";" are passed over, and so is any line that
// does not hold exactly three characters.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>

namespace vx {

class TDeadKeyList {
 public:
  // Reads the combinations of a text; False (the list left empty) when it holds none.
  bool LoadFromText(std::u16string_view text);
  // The same from a file; False when the file cannot be read or holds no combination.
  bool LoadFromFile(const std::string& filename);
  void Clear() { combos_.clear(); }

  int Count() const { return int(combos_.size()); }
  // True when some combination starts with the character.
  bool IsDeadKey(char32_t c) const;
  // The character the dead key and the next character make; 0 when the list has none.
  char32_t Composed(char32_t dead, char32_t next) const;

 private:
  std::map<std::pair<char32_t, char32_t>, char32_t> combos_;
};

// The one list of the program (empty until loaded).
TDeadKeyList& GlobalDeadKeyList();
// "customised deadkeys.dat" in the user's read/write folder.
std::string CustomisedDeadKeysFilename();

}  // namespace vx

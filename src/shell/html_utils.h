// HTML character entities read from a user file, and the two text helpers of the list exports.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "shell/simple_user_entry_fileU.h"

namespace vx {

struct TEntity_rec {
  std::int32_t char_num = 0;  // the character's code
  std::int32_t len = 0;       // length of human
  std::u16string human;       // the entity as written, "&gt;"
};

class TEntityRecHolder {
 public:
  explicit TEntityRecHolder(const TEntity_rec& e) : data(e) { data.len = std::int32_t(data.human.size()); }
  TEntity_rec data;
};

class TEntityRecList : public TSimpleUserTextFileReader {
 public:
  void AddIfFormatOK(const std::u16string& s) override;
  void Clear() { items_.clear(); }
  bool LoadedFromFile(const std::string& filename) {
    Clear();
    return TSimpleUserTextFileReader::LoadedFromFile(filename);
  }
  // "&gt; 62", "&lt; 60", "&ast; 42", in this order.
  void LoadUpDefaults();
  std::size_t Count() const { return items_.size(); }
  const TEntity_rec& Get(std::size_t i) const { return items_[i]->data; }

 private:
  std::vector<std::unique_ptr<TEntityRecHolder>> items_;
};

// The program-wide entity list, made with its defaults on first use.
TEntityRecList& EntityList();

// Escapes > " & < as entities, and each backslash and each character U+00A0..U+00FF as a
// decimal character reference. Apostrophes and characters above U+00FF are copied.
void EscapeForXml(const std::u16string& s, std::u16string& out);
std::string EscapeForXmlUtf8(const std::string& s);

// Colours each complete "<...>" tag of s as a font element of the given colour (six hex digits).
void ColourTagsAsHtml(const std::u16string& s, int colour, std::u16string& out);

}  // namespace vx

// The markup sections of an index (".markup"): where each marked section of a text starts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vx {

class TStream;

struct TSectionStart {
  std::int32_t file_number = 0;    // text number from 1
  std::int32_t byte_position = 0;  // where the section starts in its text
  std::int32_t token_index = 0;    // the index of its first token
  std::int32_t kind = 0;           // 0 paragraph, 1 heading, 2 section
};

// File form: the 57-byte signature block of the word index list, then an i32 count and
// count records of four i32 values.
class TSectionStartsList {
 public:
  std::vector<TSectionStart> items;
  void Clear() { items.clear(); }
  int Count() const { return int(items.size()); }
  bool SaveToFile(const std::string& filename) const;
  // False for a wrong signature or a damaged file; opening failures raise EFOpenError.
  bool ReadFromFile(const std::string& filename);
};

}  // namespace vx

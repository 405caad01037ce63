/*
 * Combinations are read from text into an ordered map, from a pair of code points to the one they
 * make, and key lookups are answered from it. LoadFromFile decodes the bytes and passes them to
 * LoadFromText; both clear the map first, so a failed load leaves no old combinations behind.
 */
#include "shell/dead_keys.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/tarnbuf.h"
#include "platform/vx_locale_compare.h"
#include "platform/vx_stream.h"

namespace vx {

namespace {

// The code points of one line, without blanks and tabs.
std::vector<char32_t> CodePoints(std::u16string_view line) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < line.size(); ++i) {
    char32_t c = line[i];
    // A surrogate pair must count as one character, or its line would fail the test for three:
    // D83D DE00 becomes 1F600. An unpaired surrogate is kept as it stands.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < line.size() && line[i + 1] >= 0xDC00 && line[i + 1] < 0xE000)
      c = 0x10000 + ((c - 0xD800) << 10) + (line[++i] - 0xDC00);
    if (c != U' ' && c != U'\t') out.push_back(c);
  }
  return out;
}

}  // namespace

bool TDeadKeyList::LoadFromText(std::u16string_view text) {
  combos_.clear();
  std::size_t from = 0;
  while (from <= text.size()) {
    std::size_t to = text.find_first_of(u"\r\n", from);
    if (to == std::u16string_view::npos) to = text.size();
    const std::vector<char32_t> cps = CodePoints(text.substr(from, to - from));
    // "^ a â" and "^aâ" give the same entry. When a pair is repeated, the later line wins.
    if (cps.size() == 3 && cps[0] != U';') combos_[{cps[0], cps[1]}] = cps[2];
    // CR LF is not treated specially: the empty piece between the two has no code points and is
    // skipped.
    from = to + 1;
  }
  return !combos_.empty();
}

bool TDeadKeyList::LoadFromFile(const std::string& filename) {
  combos_.clear();
  std::error_code ec;
  if (!std::filesystem::is_regular_file(filename, ec)) return false;
  std::ifstream in(filename, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.good() && !in.eof()) return false;
  try {
    return LoadFromText(DecodeTextFileBytes(bytes, 1252, filename));
  } catch (const EStreamError&) {
    return false;  // a UTF-16 text cut inside a character: not a list
  }
}

bool TDeadKeyList::IsDeadKey(char32_t c) const {
  // Keys sort by dead key first, and {c, 0} is the lowest possible key for c. The entry found
  // there starts with c exactly when some combination does.
  auto it = combos_.lower_bound({c, 0});
  return it != combos_.end() && it->first.first == c;
}

char32_t TDeadKeyList::Composed(char32_t dead, char32_t next) const {
  auto it = combos_.find({dead, next});
  return it == combos_.end() ? 0 : it->second;
}

TDeadKeyList& GlobalDeadKeyList() {
  static TDeadKeyList list;
  return list;
}

std::string CustomisedDeadKeysFilename() {
  std::string folder = GetUserReadWriteFolder();
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder + "customised deadkeys.dat";
}

}  // namespace vx

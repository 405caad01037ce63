#include "lib/pair_floor.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <stdexcept>

#include "platform/vx_defs.h"
#include "platform/vx_stream.h"

namespace vxbench {

namespace {
// The token records of a mapped file are not aligned; these reads compile to plain loads.
struct TRecs {
  const std::uint8_t* p;
  std::int32_t field(std::int64_t i, int off) const {
    std::int32_t v;
    std::memcpy(&v, p + 16 * i + off, 4);
    return v;
  }
  std::uint32_t word(std::int64_t i) const { return std::uint32_t(field(i, 0)); }
  std::int32_t next(std::int64_t i) const { return field(i, 4); }
  std::int32_t file(std::int64_t i) const { return field(i, 8); }
};
}  // namespace

TFloorResult CountPairsFloor(const void* records, std::uint32_t n, const TFloorRules& rules) {
  const TRecs recs{static_cast<const std::uint8_t*>(records)};
  TFloorResult res;
  res.tokens = n;
  const std::int64_t span = rules.span;
  if (n == 0 || span < 1) return res;

  // Frequencies and the first place of every type, in one pass.
  std::uint32_t top = 0;
  for (std::uint32_t i = 0; i < n; ++i) top = std::max(top, vx::TypeRecWithoutTextMarker(recs.word(i)));
  const std::size_t nt = std::size_t(top) + 1;
  std::vector<std::uint32_t> freq(nt, 0);
  std::vector<std::int32_t> first(nt, -1);
  for (std::uint32_t i = 0; i < n; ++i) {
    std::uint32_t t = vx::TypeRecWithoutTextMarker(recs.word(i));
    if (freq[t]++ == 0) first[t] = std::int32_t(i);
  }

  // One dense counter per collocate type, reset through the list of the types touched.
  std::vector<std::uint32_t> count(nt, 0), n_files(nt, 0);
  std::vector<std::int32_t> last_file(nt, INT_MIN);
  std::vector<std::uint32_t> touched;
  touched.reserve(1 << 16);
  const double total = double(rules.token_total < 0 ? std::int64_t(n) : rules.token_total);
  const std::uint32_t min_type = std::uint32_t(std::max(1, rules.min_type_freq));

  for (std::uint32_t base = 0; base < nt; ++base) {
    const std::uint32_t f = freq[base];
    if (f == 0) continue;
    ++res.types;
    if (f < min_type || f < std::uint32_t(std::max(1, rules.min_base_freq))) continue;
    if (total > 0 && float(double(f) * 100.0 / total) > float(rules.max_base_percent)) continue;
    ++res.base_words;

    auto add = [&](std::uint32_t t, std::int32_t file) {
      if (rules.omit_self && t == base) return;
      if (freq[t] < min_type) return;  // not loaded: the pair callback ignores it
      if (count[t]++ == 0) touched.push_back(t);
      if (last_file[t] != file) {
        ++n_files[t];
        last_file[t] = file;
      }
      ++res.pair_occurrences;
    };

    std::int64_t place = first[base];
    for (std::uint32_t step = 0; place >= 0 && step < f; ++step) {
      if (rules.both_sides) {
        for (std::int64_t g = 1; g <= span && place - g >= 0; ++g) {
          const std::uint32_t w = recs.word(place - g);
          const std::uint32_t flags = vx::TypeRecFeatures(w);
          if (flags && FloorBoundaryStops(flags, rules.stop_at)) break;
          add(vx::TypeRecWithoutTextMarker(w), recs.file(place - g));
        }
      }
      // The window to the right must lie wholly inside the file, or the chain ends here.
      if (place + span >= std::int64_t(n)) break;
      for (std::int64_t g = 1; g <= span; ++g) {
        if (FloorBoundaryStops(vx::TypeRecFeatures(recs.word(place + g - 1)), rules.stop_at)) break;
        add(vx::TypeRecWithoutTextMarker(recs.word(place + g)), recs.file(place + g));
      }
      place = recs.next(place);
    }

    std::uint64_t base_places = 0;
    for (std::uint32_t t : touched) {
      ++res.distinct_pairs;
      if (count[t] >= std::uint32_t(std::max(1, rules.min_joint_freq)) &&
          n_files[t] >= std::uint32_t(std::max(0, rules.min_texts))) {
        ++res.kept_pairs;
        base_places += count[t];
      }
      count[t] = 0;
      n_files[t] = 0;
      last_file[t] = INT_MIN;
    }
    touched.clear();
    res.kept_places += base_places;
    if (base_places > res.max_base_places) {
      res.max_base_places = base_places;
      res.max_base_places_word = base;
    }
  }
  return res;
}

TFloorResult CountPairsFloorInFile(const std::string& tokens_file, const TFloorRules& rules) {
  vx::TMappedFile map(tokens_file);
  if (map.size() < 61) throw std::runtime_error(tokens_file + ": shorter than the index header");
  vx::TCheckSignature block;
  std::memcpy(block.bytes.data(), map.data(), vx::kSignatureBlockSize);
  if (block.Signature() != vx::CurrentSignature(vx::current_tool_var) || vx::DiskFileType(block) != vx::kListWordIndex)
    throw std::runtime_error(tokens_file + ": not a word index file");
  std::int32_t n;
  std::memcpy(&n, map.data() + 57, 4);
  if (n < 0 || 61 + 16 * std::uint64_t(n) > map.size())
    throw std::runtime_error(tokens_file + ": token count does not fit the file");
  return CountPairsFloor(map.data() + 61, std::uint32_t(n), rules);
}

}  // namespace vxbench

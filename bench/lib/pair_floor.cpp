#include "lib/pair_floor.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <stdexcept>

#include "platform/vx_defs.h"
#include "platform/vx_stream.h"

namespace vxbench {

namespace {
std::uint32_t word_at(const std::uint8_t* recs, std::size_t i) {
  std::uint32_t v;
  std::memcpy(&v, recs + 16 * i, 4);  // the records of a mapped file are not aligned
  return v;
}
std::int32_t file_at(const std::uint8_t* recs, std::size_t i) {
  std::int32_t v;
  std::memcpy(&v, recs + 16 * i + 8, 4);
  return v;
}
}  // namespace

TFloorResult CountPairsFloor(const void* records, std::uint32_t n, const TFloorRules& rules) {
  const auto* recs = static_cast<const std::uint8_t*>(records);
  TFloorResult res;
  res.tokens = n;
  const std::int64_t span = rules.span;
  if (n == 0 || span < 1) return res;

  // One pass over the records: the type numbers with their flags, 4 bytes a token, and the
  // frequencies. Then the places of every type in corpus order (a counting sort): the order
  // in which the next_known_token chains visit them, known in advance so that the window of a
  // later occurrence can be fetched while one is counted. A window never crosses the end of a
  // text, so the text of an occurrence is that of its base token, kept beside its place.
  std::vector<std::uint32_t> words(n);
  std::vector<std::uint32_t> freq;
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::uint32_t w = word_at(recs, i);
    const std::uint32_t t = vx::TypeRecWithoutTextMarker(w);
    words[i] = w;
    if (t >= freq.size()) freq.resize(std::max<std::size_t>(t + 1, freq.size() * 2), 0);
    ++freq[t];
  }
  const std::size_t nt = freq.size();
  std::vector<std::uint32_t> start(nt + 1, 0);
  for (std::size_t t = 0; t < nt; ++t) start[t + 1] = start[t] + freq[t];
  std::vector<std::uint32_t> places(n);
  std::vector<std::int32_t> place_files(n);
  {
    std::vector<std::uint32_t> fill(start.begin(), start.end() - 1);
    for (std::uint32_t i = 0; i < n; ++i) {
      const std::uint32_t k = fill[vx::TypeRecWithoutTextMarker(words[i])]++;
      places[k] = i;
      place_files[k] = file_at(recs, i);
    }
  }

  // One dense counter per collocate type, reset through the list of the types touched.
  struct TCounter {
    std::uint32_t count = 0;
    std::uint32_t n_files = 0;
    std::int32_t last_file = INT_MIN;
  };
  std::vector<TCounter> counters(nt);
  std::vector<std::uint32_t> touched;
  touched.reserve(1 << 16);
  const double total = double(rules.token_total < 0 ? std::int64_t(n) : rules.token_total);
  const std::uint32_t min_type = std::uint32_t(std::max(1, rules.min_type_freq));
  const std::uint32_t min_joint = std::uint32_t(std::max(1, rules.min_joint_freq));
  const std::uint32_t min_texts = std::uint32_t(std::max(0, rules.min_texts));
  const std::uint32_t* w = words.data();

  for (std::uint32_t base = 0; base < nt; ++base) {
    const std::uint32_t f = freq[base];
    if (f == 0) continue;
    ++res.types;
    if (f < min_type || f < std::uint32_t(std::max(1, rules.min_base_freq))) continue;
    if (total > 0 && float(double(f) * 100.0 / total) > float(rules.max_base_percent)) continue;
    if (base < rules.skip_base.size() && rules.skip_base[base]) continue;
    ++res.base_words;

    std::int32_t file = 0;
    auto add = [&](std::uint32_t t) __attribute__((always_inline)) {
      if (rules.omit_self && t == base) return;
      if (t < rules.skip_collocate_types.size() && rules.skip_collocate_types[t]) return;
      if (min_type > 1 && freq[t] < min_type) return;  // not loaded: the pair callback ignores it
      TCounter& c = counters[t];
      if (c.count++ == 0) touched.push_back(t);
      if (c.last_file != file) {
        ++c.n_files;
        c.last_file = file;
      }
      ++res.pair_occurrences;
    };

    const std::uint32_t* at = places.data() + start[base];
    const std::int32_t* at_file = place_files.data() + start[base];
    constexpr std::uint32_t kAhead = 16;
    for (std::uint32_t k = 0; k < f; ++k) {
      if (k + kAhead < f) {
        __builtin_prefetch(w + std::max<std::int64_t>(0, std::int64_t(at[k + kAhead]) - span));
        __builtin_prefetch(w + std::min<std::int64_t>(n - 1, std::int64_t(at[k + kAhead]) + span));
      }
      const std::int64_t place = at[k];
      file = at_file[k];
      if (rules.both_sides) {
        for (std::int64_t g = 1; g <= span && place - g >= 0; ++g) {
          const std::uint32_t flags = vx::TypeRecFeatures(w[place - g]);
          if (flags && FloorBoundaryStops(flags, rules.stop_at)) break;
          add(vx::TypeRecWithoutTextMarker(w[place - g]));
        }
      }
      // The window to the right is cut at the end of the records.
      const std::int64_t right = std::min<std::int64_t>(span, std::int64_t(n) - 1 - place);
      for (std::int64_t g = 1; g <= right; ++g) {
        if (FloorBoundaryStops(vx::TypeRecFeatures(w[place + g - 1]), rules.stop_at)) break;
        add(vx::TypeRecWithoutTextMarker(w[place + g]));
      }
    }

    std::uint64_t base_places = 0;
    for (std::uint32_t t : touched) {
      TCounter& c = counters[t];
      ++res.distinct_pairs;
      if (c.count >= min_joint && c.n_files >= min_texts) {
        ++res.kept_pairs;
        base_places += c.count;
      }
      c = TCounter{};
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

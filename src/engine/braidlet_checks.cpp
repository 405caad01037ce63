/*
 * Decides whether an opened set of braidlet files fits together, giving an empty text when it does
 * and otherwise the first fault found, led by a file name. The pair index yields where the pair
 * records end, the group index yields how many chain nodes there are, and the size of the pairs
 * file must agree with both. Sizes, sentinels, slots and the end marker are tested, while single
 * pair records, groups and nodes are not read. Helpers throw at the first mismatch, and the entry
 * function turns that into its return value. The checks move the positions of the streams.
 */
#include "engine/braidlet_checks.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <vector>

namespace vx {

namespace {

// The whole-set checks of one file raise this with the reason.
struct TSetFault {
  std::string what;
};

[[noreturn]] void fault(const std::string& file, const std::string& why) { throw TSetFault{file + ": " + why}; }

// Seeks before reading, so callers need not care where an earlier check left the stream; a short
// read becomes a fault of the named file.
void read_at(TStream& s, std::int64_t pos, void* out, std::size_t n, const std::string& file) {
  s.SetPosition(pos);
  if (s.Read(out, n) != n) fault(file, "cut short");
}

// The end of the pair records, from the pair index's sentinels and notes.
std::int64_t check_pair_index(TBPIndexFileStream& ix, int n, std::int64_t pairs_size) {
  const std::string& name = ix.Name();
  const std::int64_t size = ix.Size();
  const std::int64_t sentinels = kPairIndexRecordSize * std::int64_t(n);
  // Tested before the seek, so both sentinel reads lie inside the file. The product above is taken
  // in 64 bits, so a large n cannot wrap it.
  if (size < sentinels + 2 * kPairIndexRecordSize) fault(name, "its records or sentinels are cut off");
  ix.SetPosition(sentinels);
  const TThreeIntRec s1 = ix.ReadARec("ReadyToShow");
  const TThreeIntRec s2 = ix.ReadARec("ReadyToShow");
  for (const TThreeIntRec* s : {&s1, &s2})
    if (s->TypeRecs[0] != kSentinelWord || s->TypeRecs[1] != kSentinelWord) fault(name, "a sentinel is missing");
  // The caller measures the groups from this position, so it must leave room for at least one pair
  // record with 4 more bytes before it and for the end marker after it.
  if (s1.filepos < kIndexHeaderSize + kPairRecordSize + 4 || s1.filepos > pairs_size - kEndMarkerSize)
    fault(name, "the end of the pair records lies outside the pairs file");
  // The expected value is also the offset at which the second sentinel itself starts.
  if (s2.filepos != sentinels + kPairIndexRecordSize) fault(name, "the second sentinel does not give its size");
  TMyStreamableStringlist notes;
  notes.LoadFromStream(ix);
  if (ix.Position() != size) fault(name, "the notes do not end the file");
  return s1.filepos;
}

// The number of chain nodes, from the group index's slots.
std::int64_t check_group_index(TPlaceInBPIIdexFileStream& bl) {
  const std::string& name = bl.Name();
  const std::int64_t size = bl.Size();
  std::uint8_t head[kBLSlotsStart];
  if (size < kBLSlotsStart) fault(name, "cut short");
  read_at(bl, 0, head, sizeof head, name);
  if (std::any_of(head, head + kBLWordCountOffset, [](std::uint8_t b) { return b != 0; }))
    fault(name, "its head is not zero");
  std::int32_t words;
  std::memcpy(&words, head + kBLWordCountOffset, 4);
  if (words <= 0) fault(name, "it holds no words");
  const std::int64_t nodes_start = kBLSlotsStart + kBLSlotSize * std::int64_t(words);
  if (size < nodes_start) fault(name, "its word slots are cut off");
  if ((size - nodes_start) % kBLNodeSize != 0) fault(name, "its nodes are cut off");
  const std::int64_t nodes = (size - nodes_start) / kBLNodeSize;
  // The slots a part at a time: each word's groups, and its first node among the nodes.
  std::vector<TWordFreqStartRec> part(std::size_t(std::min<std::int32_t>(words, 1 << 16)));
  std::int64_t counted = 0;
  for (std::int32_t s = 0; s < words; s += std::int32_t(part.size())) {
    const std::size_t m = std::size_t(std::min<std::int64_t>(std::int64_t(part.size()), words - s));
    read_at(bl, kBLSlotsStart + kBLSlotSize * std::int64_t(s), part.data(), m * sizeof part[0], name);
    for (std::size_t k = 0; k < m; ++k) {
      const TWordFreqStartRec& slot = part[k];
      const std::int32_t groups = slot.wordAndFreq.freq;
      const bool none = slot.start == kNoBPIPosition;
      // A word has no groups exactly when its start is kNoBPIPosition; either one without the
      // other is damage.
      if (groups < 0 || (groups == 0) != none) fault(name, "a word slot is damaged");
      if (!none && (slot.start < nodes_start || slot.start >= size || (slot.start - nodes_start) % kBLNodeSize != 0))
        fault(name, "a word slot points outside the nodes");
      counted += groups;
    }
  }
  // Each group of a word has its own node, so the slots' counts must add up to the nodes that the
  // file size gives.
  if (counted != nodes) fault(name, "it does not hold the nodes its word slots count");
  return nodes;
}

}  // namespace

std::string BraidletSetFault(TBasePairsIndex& files) {
  const std::string& pairs_name = files.Name();
  try {
    if (!files.indexfile || !files.indexBLfile) fault(pairs_name, "its companion files are not open");
    const int n = files.ReadNEntries();
    if (n <= 0) fault(pairs_name, "it holds no pairs");
    const std::int64_t size = files.Size();
    if (size < kIndexHeaderSize + kPairRecordSize + 4 + kEndMarkerSize) fault(pairs_name, "cut short");
    std::uint8_t tail[kEndMarkerSize];
    read_at(files, size - kEndMarkerSize, tail, sizeof tail, pairs_name);
    if (std::any_of(tail, tail + kEndMarkerSize, [](std::uint8_t b) { return b != 0xFF; }))
      fault(pairs_name, "it does not end with the end marker");
    const std::int64_t pairs_end = check_pair_index(*files.indexfile, n, size);
    const std::int64_t nodes = check_group_index(*files.indexBLfile);
    // The groups: 16 bytes each, with 4 more a word after the first; one node a word.
    const std::int64_t beyond_words = size - kEndMarkerSize - pairs_end - 4 * nodes;
    // A group of w words takes 12 + 4w bytes and has w nodes, so taking 4 bytes a node away leaves
    // 12 for each group. One group of 3 words: 24 - 12 = 12. A remainder below 12 means there is
    // no group at all.
    if (beyond_words < 12 || beyond_words % 12 != 0) fault(pairs_name, "its word groups do not match the group index");
  } catch (const TSetFault& f) {
    return f.what;
  } catch (const EBraidletFileError&) {
    return BraidletIndexName(pairs_name) + ": a record is damaged";
  } catch (const EStreamError& e) {
    return e.what();
  }
  return {};
}

}  // namespace vx

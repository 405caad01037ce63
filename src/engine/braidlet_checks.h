// Whether a set of braidlet files is whole: every size that their headers, sentinels and
// slots imply, checked against the files before a step uses them.
#pragma once

#include <string>

#include "engine/braidlet_types.h"

namespace vx {

// What is wrong with the three open files of a finished phase 1, naming the file; "" when
// the set is whole:
// - X.base_pairs: a pair count above 0, pair records after the header, the end marker last;
// - X.base_index: the count's records and both sentinels (the first marking the end of the
//   pair records inside X.base_pairs, the second the index's own size before it), then the
//   notes, which end the file;
// - X.base_index_bl: the zero head, a word count above 0, all the slots, and as many nodes
//   after them as the slots' group counts add up to, every slot's first node among them;
// - the group records between the pair records and the end marker hold as many words as
//   there are nodes (each group is 16 bytes and 4 a word after its first).
// The streams' positions are left anywhere. Reads that fail count as faults.
std::string BraidletSetFault(TBasePairsIndex& files);

}  // namespace vx

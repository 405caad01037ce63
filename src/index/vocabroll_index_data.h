// The word list's use of a word index: building the list from the index's type tree,
// recounting the texts of its lemmas from the index's token chains, and handing its lemma
// groups to the index's extra words.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/settings_records.h"

namespace vx {

class TIndexHandler;
class TTypeIndexTree;
class TVXVocabroll;

// One entry per type of the tree (frequency and texts as the index has them), the tree's own
// records and deleting action left as they are. aCodepage is not used. Always True.
bool LoadedIndexData(TVXVocabroll& list, TTypeIndexTree& DataSource, const TWordClusterSettingsRec& AClusterSettings,
                     std::uint16_t aCodepage);

// The text numbers of the tokens of a word, in chain order (empty when the index lacks it).
std::vector<std::int32_t> TextNumbersOfWord(TIndexHandler& index, const std::u16string& word);

// Recounts the texts of every entry with joined entries from the document's word index, or,
// when the document has none, from the index anIndexName opened read-only for the check (with
// a holder of its own, so that opening it cannot change the list's word form). Nothing happens
// when that index cannot be opened or loaded.
void CheckLemmasForConsistency(TVXVocabroll& list, const std::string& anIndexName);

// Hands every lemma group of the list to the index's extra words.
void CopyLemmasToIndex(TVXVocabroll& list, TIndexHandler& anIndex);

}  // namespace vx

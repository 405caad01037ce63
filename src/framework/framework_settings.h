// Shared settings the framework reads that have no call of their own in the store; they are
// kept in its general access under the kind names below.
#pragma once

#include <cstdint>
#include <string>

#include "platform/settings_records.h"

namespace vx {

// Text that ends a document header ("" none), and in how many texts it was cut.
std::string GetEndOfTextHeader();               // "end_of_text_header"
std::int32_t GetTimesEndOfTextHeaderCut();      // "end_of_text_header_cuts"
// Characters over which an unwanted tag is looked for.
std::int32_t GetIgnoreTagsSpan();               // "ignore_tags_span", default 1000
// Texts are chosen by select-between contexts.
bool GetTextSelectingAtAll();                   // "text_selecting_at_all"
TSelectWithinContextW GetTextSelectAtAllContext(int n);  // "text_select_at_all_context", 1..28
// Third byte of the stop-list settings: subtract stop-list counts from the overall figures.
bool GetStopListSubtracts();                    // "stoplist_subtracts"
// The word-list settings' standardised type/token basis (tokens per segment).
std::int32_t GetVocabrollSttrBasis();           // "vocabroll_sttr_basis", default 1000

}  // namespace vx

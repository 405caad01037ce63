#include "framework/framework_settings.h"

#include "platform/tarnbuf.h"

namespace vx {

std::string GetEndOfTextHeader() { return TarnbufGetText("end_of_text_header", 0, 0); }
std::int32_t GetTimesEndOfTextHeaderCut() { return std::int32_t(TarnbufGetInt("end_of_text_header_cuts", 0, 0, 0)); }
std::int32_t GetIgnoreTagsSpan() { return std::int32_t(TarnbufGetInt("ignore_tags_span", 0, 0, 1000)); }
bool GetTextSelectingAtAll() { return TarnbufGetInt("text_selecting_at_all", 0, 0, 0) != 0; }

TSelectWithinContextW GetTextSelectAtAllContext(int n) {
  TSelectWithinContextW c{};
  if (n >= 1 && n <= 28) TarnbufGetRecord("text_select_at_all_context", 0, n, c);
  return c;
}

bool GetStopListSubtracts() { return TarnbufGetInt("stoplist_subtracts", 0, 0, 0) != 0; }
std::int32_t GetVocabrollSttrBasis() { return std::int32_t(TarnbufGetInt("vocabroll_sttr_basis", 0, 0, 1000)); }

}  // namespace vx

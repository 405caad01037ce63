/*
 * Wraps the statistics list in free functions that accept a null list: reading and saving then
 * answer false, and the queries return a fixed value.
 */
#include "index/index_stats_glue.h"

#include <filesystem>

#include "framework/stats_unit.h"

namespace vx {

std::unique_ptr<TVXStatsList, void (*)(TVXStatsList*)> NewIndexStatsList(TVXBaseHolder* holder) {
  // The deleter is a plain function made here, where the type is complete, so holders of the
  // pointer need only the forward declaration.
  return {new TVXStatsList(holder, &MakeBlankEntry<TStatsEntry>, CurrentSignature(current_tool_var)),
          [](TVXStatsList* l) { delete l; }};
}
bool StatsReadFromFile(TVXStatsList* list, const std::string& filename) { return list && list->ReadFromFile(filename); }
bool StatsReadFromStream(TVXStatsList* list, TStream& s) { return list && list->ReadFromStream(s); }
bool StatsSaveToFile(TVXStatsList* list, const std::string& filename) { return list && list->SaveToFile(filename); }
// Without a list this answers 2147483647, not 0 as StatsTextCount does.
std::int64_t StatsOverallTokens(const TVXStatsList* list) { return list ? list->Overall_stats.tokens : 2147483647; }
int StatsTextCount(const TVXStatsList* list) { return list ? list->Count() : 0; }
std::string StatsTextName(const TVXStatsList* list, int index) {
  if (!list || index < 0 || index >= list->Count()) return {};
  return std::filesystem::path(list->FullFilenameOf(index)).filename().string();
}

}  // namespace vx

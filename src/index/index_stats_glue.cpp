#include "index/index_stats_glue.h"

namespace vx {

std::unique_ptr<TVXStatsList, void (*)(TVXStatsList*)> NewIndexStatsList(TVXBaseHolder*) {
  return {nullptr, [](TVXStatsList*) {}};
}
bool StatsReadFromFile(TVXStatsList* list, const std::string&) { return list == nullptr; }
bool StatsReadFromStream(TVXStatsList* list, TStream&) { return list == nullptr; }
bool StatsSaveToFile(TVXStatsList* list, const std::string&) { return list == nullptr; }
std::int64_t StatsOverallTokens(const TVXStatsList*) { return 2147483647; }

}  // namespace vx

// The index's use of the per-text statistics list, in one place.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace vx {

class TStream;
class TVXBaseHolder;
class TVXStatsList;

// A new statistics list for the holder (null when the list kind is not available).
std::unique_ptr<TVXStatsList, void (*)(TVXStatsList*)> NewIndexStatsList(TVXBaseHolder* holder);
bool StatsReadFromFile(TVXStatsList* list, const std::string& filename);
bool StatsReadFromStream(TVXStatsList* list, TStream& s);
bool StatsSaveToFile(TVXStatsList* list, const std::string& filename);
// The running words of the list's overall record.
std::int64_t StatsOverallTokens(const TVXStatsList* list);
// The number of texts the list holds (0 without a list).
int StatsTextCount(const TVXStatsList* list);
// The file name, without its folder, of text index (from 0); "" outside the list.
std::string StatsTextName(const TVXStatsList* list, int index);

}  // namespace vx

// The benchmark's table: reads the result lines that the steps print (key=value fields, one
// line a step, each led by corpus= and span=), prints one row a step with its time, peak
// memory, file sizes and tokens per second, and then checks each target.
#pragma once

#include <iosfwd>
#include <map>
#include <string>
#include <vector>

namespace vxbench {

using TResultLine = std::map<std::string, std::string>;

// Splits "a=1 b=x" into its fields; words without "=" are ignored.
TResultLine ParseResultLine(const std::string& line);

// Prints the table and the targets; returns the number of targets missed.
int PrintResultsTable(const std::vector<TResultLine>& lines, std::ostream& out);

}  // namespace vxbench

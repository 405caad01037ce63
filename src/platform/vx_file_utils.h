// File-name and folder helpers of the suite's runtime packages: unique names for new files,
// extensions, empty folders, file dates and copies.
#pragma once

#include <string>

namespace vx {

// Leaves the name as it is when no file of that name exists; otherwise gives it the first of
// " (2)", " (3)", ... before its extension that names no file.
void ForcedToBeNewFile(std::string& name);
// The name with the extension (with its dot) added, unless it already ends in it (ignoring
// case): "a.txt" with ".zip" gives "a.txt.zip".
std::string EnsureFileHasExtension(const std::string& name, const std::string& ext);
// The name with its extension (the last dot of its last part on) replaced by ext, or ext added
// when it has none.
std::string ChangeFileExtension(const std::string& name, const std::string& ext);
// Removes the folder when it exists and is empty; True when it was removed.
bool RemovedEmptyFolder(const std::string& folder);
// Sets the file's last-write time to the Julian date; False when the system refuses.
bool SetFileDateJulian(const std::string& filename, double julian_date);
// Copies the file, replacing a file of the destination's name; False when it fails.
bool CopyFileReplacing(const std::string& source, const std::string& dest);
// Makes an empty file of a new name in the folder of target (".<name>.partial<n>"), opened
// exclusively so that nothing in its place is followed; its name. EStreamError naming target
// when none can be made.
std::string ReserveTemporaryName(const std::string& target);

}  // namespace vx

// Recognising suite files: by their 57-byte signature block, by extension, and batch zip
// archives by their comment. None of these raise: a file that cannot be read is no suite file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/vx_defs.h"

namespace vx {

// True when the name is a regular file (or a folder) that exists.
bool DriveAndFileExist(const std::string& filename);
bool DriveAndFolderExist(const std::string& folder);

// A text's state on disk.
enum TVXFilestatus : std::uint8_t { fs_not_tested = 0, fs_present = 1, fs_missing = 2 };
// True for a network path ("//server/..." or "\\server\...").
bool IsNetworkPath(const std::string& name);
// Present or missing; a network path is tested only with check_network_files (else it is
// left not tested, as looking may wait long on a server that does not answer).
TVXFilestatus GetFileStatusOfAFile(const std::string& filename, bool check_network_files);

// Reads the signature block at the start of a file. False when the file cannot be opened or
// is shorter than the block.
bool ReadSignatureBlock(const std::string& filename, TCheckSignature& block);

// True when the record's file begins with a current suite signature block of a known list
// kind; the record's list kind is then set to that kind (otherwise it is left alone).
bool IsAVendraxil32BitFile(TVXStored_File_rec& rec);
// IsAVendraxil32BitFile, and the list kind belongs to `tool`.
bool IsAVendraxil32BitFileForTool(TVXStored_File_rec& rec, TToolNumber tool);
// True when the file begins with the signature of an earlier version of the suite.
bool WasAVendraxil32BitFile(const TVXStored_File_rec& rec);
// The tool the file belongs to: by its signature block when it is a current suite file (the
// record's list kind is then set from it), else by its extension (the list kind is then set
// from the extension). kToolNone when neither names a tool.
TToolNumber WhichToolsVendraxil32BitFile(TVXStored_File_rec& rec);

// True when the file is a zip archive (by its first bytes).
bool IsAZipFile(std::string_view filename);
// True when the record's file is a zip archive made by a batch run: its comment is
// "Vendra Batch file " followed by the extension of a list kind. When the record names no
// list kind yet it takes the archive's; otherwise the archive's must equal it. The record's
// batch count is set to the number of archive entries with that extension (0 when not a
// batch zip).
bool IsABatchZipFileForListType(TVXStored_File_rec& rec);
// The comment every batch archive of a list kind carries.
std::string BatchZipComment(TVendraxilList kind);

}  // namespace vx

// What a batch run of a suite tool shares: the kind of run, the folders, the saved files, the
// archive's names, its switches and five notification slots, in one record for the program.
// The batch save and zip of the document holder (work_derived.h) work on it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vx {

// The kind of batch run; the batch save spreads files over sub-folders only in modes 0 and 1.
using TBatchMode = std::uint8_t;

using TNotifyFilenameAndMaxN =
    std::function<void(const std::string& aBatchFName, const std::string& aProcess, std::int32_t MaxToDo)>;
using TZippingNotifySection =
    std::function<void(std::int32_t upto, std::int32_t end_of_section, bool multiple_zips, bool is_last_of_all)>;
using TNotifyBatchProgress = std::function<void(std::int32_t n)>;
// The zip archiver's events: a file stored under a name, and the fraction written.
using TZipAddingEvent = std::function<void(const std::string& entry_name)>;
using TZipProgressEvent = std::function<void(double fraction)>;

struct TBatchProceduresRec {
  TBatchMode mode = 0;
  std::array<std::uint8_t, 104> spare{};
  std::int32_t ExtraFoldersUsed = 0;  // sub-folders the saved files are spread over
  std::int32_t Files_to_Process = 0;
  std::int32_t files_saved = 0;
  TZipAddingEvent OnAddingToZip;
  TZipProgressEvent OnZipProgress;
  // From start-up on these three do nothing until a tool puts its own handlers in.
  TNotifyFilenameAndMaxN OnBatchFileNameAndMaxN = [](const std::string&, const std::string&, std::int32_t) {};
  TZippingNotifySection OnZippingASection = [](std::int32_t, std::int32_t, bool, bool) {};
  TNotifyBatchProgress OnProgressing = [](std::int32_t) {};
  std::vector<std::string> BatchTempFileNames;  // full names of the files saved in sub-folders
  std::string BatchRootFolder;                  // the batch saves here
  std::string BatchRootCopyTo;                  // a sub-folder's files are copied here to be packed
  std::string ZipShortFilename;                 // the archive's short name (a section's when numbered)
  std::string ZipShortFilenameBase;             // the short name as first made
  bool ZipToStream = false;
  bool Computations_In_Place_Not_temp_dir = false;
  bool UseExtraFolders = false;  // the batch save spreads files over sub-folders
  bool Delete_Results_After_Zipping = false;
  bool Zip_Too = false;
  bool Preserve_FileDates = false;  // saved files take the date of their source text
};

// The program's one record.
TBatchProceduresRec& BatchProcs();

// ZipShortFilename and ZipShortFilenameBase := the template (the text of _VXBatchXZipname when
// empty) with every "%s" replaced by the fill without its full stops, ending in ".zip". The
// template is never a format: other "%" signs stay as they are. A "/" in the result becomes
// "_" (a short name names no folder).
void SetBatchZipShortFilename(const std::string& templ, const std::string& fill);

// The files (entries that are not folders) in the zip archive; 0 when no file of that name
// exists. EStreamError naming the file when it is not a readable zip archive.
std::int32_t CountFilesInZipArchive(const std::string& archive_name);

}  // namespace vx

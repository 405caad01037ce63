/*
 * Holds the batch run's shared record, makes the archive's short name in it and counts the files
 * in a zip archive.
 */
#include "framework/batch_procs.h"

#include <algorithm>
#include <filesystem>

#include "platform/vx_defs.h"
#include "platform/vx_file_utils.h"
#include "platform/vx_stream.h"
#include "platform/vx_strings.h"
#include "platform/vx_zip.h"

namespace vx {

TBatchProceduresRec& BatchProcs() {
  static TBatchProceduresRec rec;
  return rec;
}

void SetBatchZipShortFilename(const std::string& templ, const std::string& fill) {
  std::string name = templ.empty() ? ResStr("_VXBatchXZipname") : templ;
  std::string without_stops = fill;
  without_stops.erase(std::remove(without_stops.begin(), without_stops.end(), '.'), without_stops.end());
  // The search resumes behind the inserted text, so a fill that itself contains "%s" cannot loop
  // forever. Template "%s_%s" with fill "a.b" gives "ab_ab".
  for (std::size_t p = name.find("%s"); p != std::string::npos; p = name.find("%s", p + without_stops.size()))
    name.replace(p, 2, without_stops);
  std::replace(name.begin(), name.end(), '/', '_');
  TBatchProceduresRec& b = BatchProcs();
  b.ZipShortFilename = EnsureFileHasExtension(name, ".zip");
  b.ZipShortFilenameBase = b.ZipShortFilename;
}

std::int32_t CountFilesInZipArchive(const std::string& archive_name) {
  std::error_code ec;
  // A failed check, reported through ec, also counts as no file and gives 0.
  if (!std::filesystem::exists(archive_name, ec)) return 0;
  MyYieldProcess();
  TZipArchive z;
  if (!z.Open(archive_name)) throw EStreamError(archive_name + ": not a readable zip archive");
  std::int32_t files = 0;
  TZipEntryInfo e;
  // Entries that cannot be read are left out, and the limit on files keeps the 32-bit count from
  // overflowing.
  for (std::int64_t i = 0; i < z.Count() && files < INT32_MAX; ++i)
    if (z.Entry(i, e) && !e.is_folder) ++files;
  return files;
}

}  // namespace vx

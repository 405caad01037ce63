/*
 * Finds and reads entries of zip archives through libzip. A path form is split where its archive
 * part ends, then OpenedZipEntry opens the archive and settles which index to read, and
 * OpenedAZipFileToTempDir reads that entry whole and writes it out as an ordinary file.
 * TZipArchive owns the libzip handle; while it has none, its count is 0 and its lookups and reads
 * fail.
 */
#include "platform/vx_zip.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <vector>
#include <zip.h>

#include "platform/tarnbuf.h"
#include "platform/vx_dates.h"
#include "platform/vx_filetests.h"
#include "platform/vx_stream.h"

namespace vx {

std::string global_current_zip_ext_slash = ".zip/";

namespace {

// Where the archive part of a path form ends (the index of its "/"), or npos.
std::size_t archive_end(const std::string& full, const std::string& ext_slash) {
  if (ext_slash.empty() || full.size() <= ext_slash.size()) return std::string::npos;
  auto lower = [](unsigned char c) { return char(std::tolower(c)); };
  for (std::size_t at = 0; at + ext_slash.size() <= full.size(); ++at) {
    bool same = true;
    for (std::size_t k = 0; k < ext_slash.size() && same; ++k) same = lower(full[at + k]) == lower(ext_slash[k]);
    if (!same) continue;
    const std::size_t slash = at + ext_slash.size() - 1;
    std::error_code ec;
    // A folder may itself be named like an archive, so such a match is passed over and the search
    // goes on. A path that can't be examined counts as no folder. In /a/b.ZIP/c.txt the match
    // starts at 4 and the answer is 8.
    if (!std::filesystem::is_directory(full.substr(0, slash), ec)) return slash;
  }
  return std::string::npos;
}

}  // namespace

std::string ZipFileFullFileName(const std::string& full, const std::string& ext_slash) {
  const std::size_t end = archive_end(full, ext_slash);
  return end == std::string::npos ? std::string() : full.substr(0, end);
}

std::string ZipFileWantedFileNameWithin(const std::string& full, const std::string& ext_slash) {
  const std::size_t end = archive_end(full, ext_slash);
  return end == std::string::npos ? std::string() : full.substr(end + 1);
}

bool IsWithinAZipFile(const std::string& full) {
  const std::string archive = ZipFileFullFileName(full, global_current_zip_ext_slash);
  return !archive.empty() && !ZipFileWantedFileNameWithin(full, global_current_zip_ext_slash).empty() &&
         DriveAndFileExist(archive) && IsAZipFile(archive);
}

bool IsSafeZipEntryName(std::string_view name) {
  if (name.empty() || name.front() == '/' || name.find('\\') != std::string_view::npos) return false;
  if (name.back() == '/') name.remove_suffix(1);
  std::size_t start = 0;
  // Running on while start equals the size gives a name that still ends in a slash, such as a//
  // after one is dropped, an empty last part, so it is refused.
  while (start <= name.size()) {
    std::size_t slash = name.find('/', start);
    if (slash == std::string_view::npos) slash = name.size();
    std::string_view part = name.substr(start, slash - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = slash + 1;
  }
  return true;
}

// ---- TZipArchive ---------------------------------------------------------------------------

TZipArchive::~TZipArchive() {
  if (z_) zip_discard(z_);
}

bool TZipArchive::Open(const std::string& filename) {
  // The old archive goes first, so a failed Open leaves the object closed and not on the earlier
  // file.
  if (z_) zip_discard(z_), z_ = nullptr;
  if (!DriveAndFileExist(filename) || !IsAZipFile(filename)) return false;
  int err = 0;
  z_ = zip_open(filename.c_str(), ZIP_RDONLY, &err);
  return z_ != nullptr;
}

std::int64_t TZipArchive::Count() const { return z_ ? zip_get_num_entries(z_, 0) : 0; }

bool TZipArchive::Entry(std::int64_t index, TZipEntryInfo& info) const {
  info = TZipEntryInfo{};
  if (!z_ || index < 0 || index >= Count()) return false;
  zip_stat_t st;
  zip_stat_init(&st);
  // libzip marks in valid which fields it filled. A name is required; a missing size or time stays
  // 0.
  if (zip_stat_index(z_, zip_uint64_t(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME)) return false;
  info.name = st.name;
  info.is_folder = !info.name.empty() && info.name.back() == '/';
  if (st.valid & ZIP_STAT_SIZE) info.size = std::int64_t(st.size);
  if (st.valid & ZIP_STAT_MTIME) info.datetime = DateTimeFromUnixTime(static_cast<long long>(st.mtime));
  return true;
}

std::int64_t TZipArchive::FindEntry(const std::string& name) const {
  if (!z_ || name.empty()) return -1;
  return zip_name_locate(z_, name.c_str(), 0);
}

bool TZipArchive::ReadEntry(std::int64_t index, std::int64_t limit,
                            const std::function<bool(const std::uint8_t*, std::size_t)>& take) const {
  if (!z_ || index < 0 || index >= Count()) return false;
  zip_file_t* f = zip_fopen_index(z_, zip_uint64_t(index), 0);
  if (!f) return false;
  std::vector<std::uint8_t> buf(64 * 1024);
  // With a limit of 100000, a first piece of 65536 bytes leaves at most 34464 to read. A limit of
  // 0 reads nothing and still succeeds, as does a stop asked for by take.
  std::int64_t left = limit < 0 ? INT64_MAX : limit;
  bool ok = true;
  while (left > 0) {
    const zip_int64_t got =
        zip_fread(f, buf.data(), zip_uint64_t(std::min<std::int64_t>(left, std::int64_t(buf.size()))));
    if (got < 0) {
      // Pieces handed over earlier aren't taken back, so on False the caller may already hold part
      // of the entry.
      ok = false;
      break;
    }
    if (got == 0 || !take(buf.data(), std::size_t(got))) break;
    left -= got;
  }
  zip_fclose(f);
  return ok;
}

// ---- copying an entry out ----------------------------------------------------------------------

bool OpenedZipEntry(const std::string& full, std::int32_t entry_number, TZipArchive& z, std::int64_t& index) {
  index = -1;
  const std::string archive = ZipFileFullFileName(full, global_current_zip_ext_slash);
  const std::string wanted = ZipFileWantedFileNameWithin(full, global_current_zip_ext_slash);
  // IsSafeZipEntryName refuses an empty name, so it has to come before back().
  if (archive.empty() || !IsSafeZipEntryName(wanted) || wanted.back() == '/' || !z.Open(archive)) return false;
  TZipEntryInfo info;
  index = std::int64_t(entry_number) - 1;
  // A number of 0 gives index -1, which Entry refuses, so it leads to the lookup by name.
  if (!z.Entry(index, info) || info.name != wanted) index = z.FindEntry(wanted);
  return index >= 0;
}

std::string OpenedAZipFileToTempDir(const std::string& full, std::int32_t entry_number) {
  TZipArchive z;
  std::int64_t index = -1;
  // The whole entry is gathered in memory first, so a read that breaks off leaves no partial copy.
  std::vector<std::uint8_t> bytes;
  if (!OpenedZipEntry(full, entry_number, z, index) ||
      !z.ReadEntry(index, -1, [&](const std::uint8_t* p, std::size_t n) {
        bytes.insert(bytes.end(), p, p + n);
        return true;
      }))
    return {};
  std::string folder = GetTempZipFolder();
  if (folder.empty()) return {};
  if (folder.back() != '/') folder.push_back('/');
  // Only the last part is kept: 1990s/a.txt becomes a.txt, so entries of that name from different
  // folders share one copy name.
  const std::string copy = folder + std::filesystem::path(full).filename().string();
  try {
    WriteFileAtomically(copy, bytes.data(), bytes.size(), 0600);
  } catch (const EStreamError&) {
    return {};
  }
  return copy;
}

}  // namespace vx

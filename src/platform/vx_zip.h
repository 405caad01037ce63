// Texts inside zip archives: the path form that names an entry, opening archives read-only,
// reading entries in pieces and copying one into the private temporary folder.
//
// Path form of an entry: the archive's full name, "/", then the entry's name as the archive
// stores it (its inner folders separated by "/"), e.g. "/corpus/texts.zip/1990s/a.txt". The
// archive part ends at the first ".zip/" (any case) whose part before the "/" is not a folder
// on disk. Entries whose names are absolute, hold a backslash, or have an empty, "." or ".."
// part are never offered (their path form could name a file outside the archive).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

struct zip;  // libzip's archive

namespace vx {

// The separator between an archive's name and an entry's name in the path form.
extern std::string global_current_zip_ext_slash;  // ".zip/"

// The archive part of a path form ("" when the name holds none).
std::string ZipFileFullFileName(const std::string& full, const std::string& ext_slash);
// The entry part of a path form ("" when the name holds none).
std::string ZipFileWantedFileNameWithin(const std::string& full, const std::string& ext_slash);
// True when the name is a path form whose archive is a zip archive on disk.
bool IsWithinAZipFile(const std::string& full);
// True for an entry name the path form can carry (see above); folders (ending in "/") too.
bool IsSafeZipEntryName(std::string_view name);

struct TZipEntryInfo {
  std::string name;       // as stored, inner folders separated by "/"
  std::int64_t size = 0;  // uncompressed bytes
  double datetime = 0;    // modification time as a local date-time
  bool is_folder = false;
};

// One archive opened read-only. Nothing here raises: a damaged archive simply fails.
class TZipArchive {
 public:
  TZipArchive() = default;
  ~TZipArchive();
  TZipArchive(const TZipArchive&) = delete;
  TZipArchive& operator=(const TZipArchive&) = delete;

  bool Open(const std::string& filename);
  bool IsOpen() const { return z_ != nullptr; }
  std::int64_t Count() const;
  // False when the index is out of range or the entry cannot be described.
  bool Entry(std::int64_t index, TZipEntryInfo& info) const;
  // Index of the entry with exactly this name, or -1.
  std::int64_t FindEntry(const std::string& name) const;
  // Hands the entry's bytes to take in pieces until it answers False or the entry ends; at most
  // limit bytes (negative: all). False when the entry cannot be read.
  bool ReadEntry(std::int64_t index, std::int64_t limit,
                 const std::function<bool(const std::uint8_t*, std::size_t)>& take) const;

 private:
  ::zip* z_ = nullptr;
};

// Opens the archive of a path form and finds its entry: entry_number (1-based, as the
// chosen-texts records keep it) is tried first and taken when it still holds that name;
// otherwise the name is looked up. False when the archive or the entry is not there.
bool OpenedZipEntry(const std::string& full, std::int32_t entry_number, TZipArchive& z, std::int64_t& index);

// Copies the entry that the path form names into the temporary zip folder under the entry's
// bare name (written through a temporary name and a rename; a symbolic link there is refused),
// the entry found as OpenedZipEntry finds it. Answers the copy's name, or "" when
// the archive or the entry cannot be read or the copy cannot be written.
std::string OpenedAZipFileToTempDir(const std::string& full, std::int32_t entry_number);

}  // namespace vx

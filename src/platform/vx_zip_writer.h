// Writing zip archives through libzip, in place of the suite's zip component (vx_zip.h reads
// them): an archive is opened (made when missing), files are added under names of their own,
// it keeps a comment, and all of it is written when it is closed (libzip writes a temporary file and renames it, so the
// archive on disk is either the old one or the complete new one).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

struct zip;

namespace vx {

class TZipArchiver {
 public:
  // Opens the archive, making it when missing; with truncate an existing file is started
  // afresh. EStreamError naming the archive when it cannot be opened as one.
  TZipArchiver(const std::string& archive, bool truncate);
  // An archive that was not closed is discarded: the file on disk stays as it was.
  ~TZipArchiver();
  TZipArchiver(const TZipArchiver&) = delete;
  TZipArchiver& operator=(const TZipArchiver&) = delete;

  // The entries that are not folders.
  std::int64_t FileCount() const;
  void SetComment(std::string_view comment);
  // Adds the file under entry_name; a name the archive already holds gets " (2)", " (3)", ...
  // before its extension. The name used; EStreamError when the file cannot be added.
  std::string AddFile(const std::string& source, const std::string& entry_name);
  // Writes the archive (reading the added files now). EStreamError naming the archive when it
  // cannot be written. An archive left without entries is removed.
  void Close();

  // Told each name added, and the fraction written while closing.
  std::function<void(const std::string& entry_name)> OnAddingToZip;
  std::function<void(double fraction)> OnZipProgress;

 private:
  std::string name_;
  struct zip* z_ = nullptr;
};

}  // namespace vx

/*
 * Picks and reshapes file names as plain strings, and makes small changes on disk: removing a
 * folder, setting a date, copying, creating an empty temporary file. The naming functions share
 * two private helpers, one that asks whether a name is taken and one that finds where an extension
 * starts. The disk operations report failure as false, except ReserveTemporaryName, which throws.
 */
#include "platform/vx_file_utils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <random>

#include "platform/vx_stream.h"

namespace vx {

namespace fs = std::filesystem;

namespace {

bool exists_here(const std::string& name) {
  std::error_code ec;
  // Looks at a link itself and not at its target, so a dangling link still counts as a taken name.
  return fs::exists(fs::symlink_status(name, ec));
}

// The place of the extension's dot in the last part of the name, or npos.
std::size_t extension_dot(const std::string& name) {
  const std::size_t slash = name.find_last_of('/');
  const std::size_t dot = name.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string::npos;
  // A dot that opens the last part starts no extension: "dir/.rc" has none, while "dir/a.tar.gz"
  // has ".gz".
  if (dot == (slash == std::string::npos ? 0 : slash + 1)) return std::string::npos;  // ".name"
  return dot;
}

bool ends_with_ignoring_case(const std::string& s, const std::string& tail) {
  if (tail.size() > s.size()) return false;
  for (std::size_t i = 0; i < tail.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[s.size() - tail.size() + i])) !=
        std::tolower(static_cast<unsigned char>(tail[i])))
      return false;
  return true;
}

}  // namespace

void ForcedToBeNewFile(std::string& name) {
  if (!exists_here(name)) return;
  const std::size_t dot = extension_dot(name);
  const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
  const std::string ext = dot == std::string::npos ? std::string() : name.substr(dot);
  // With "a.txt" and "a (2).txt" both present, the name becomes "a (3).txt". Nothing is created
  // here; making the file is left to the caller.
  for (int n = 2;; ++n) {
    std::string candidate = stem + " (" + std::to_string(n) + ")" + ext;
    if (!exists_here(candidate)) {
      name = std::move(candidate);
      return;
    }
  }
}

std::string EnsureFileHasExtension(const std::string& name, const std::string& ext) {
  return ends_with_ignoring_case(name, ext) ? name : name + ext;
}

std::string ChangeFileExtension(const std::string& name, const std::string& ext) {
  const std::size_t dot = extension_dot(name);
  return (dot == std::string::npos ? name : name.substr(0, dot)) + ext;
}

bool RemovedEmptyFolder(const std::string& folder) {
  std::error_code ec;
  // A link to a folder is refused, because its own status is not that of a directory. An error
  // while looking inside also ends in false.
  if (folder.empty() || !fs::is_directory(fs::symlink_status(folder, ec)) || !fs::is_empty(folder, ec) || ec)
    return false;
  return fs::remove(folder, ec) && !ec;
}

bool SetFileDateJulian(const std::string& filename, double julian_date) {
  // Day 2440587.5 is the start of 1970 in UTC, so 2440588.0 gives 0.5 * 86400 = 43200 seconds.
  const double seconds = (julian_date - 2440587.5) * 86400.0;
  if (!std::isfinite(seconds)) return false;
  struct timespec times[2];
  times[0].tv_sec = 0;
  // Leaves the last-access time as it is.
  times[0].tv_nsec = UTIME_OMIT;
  // Rounding down keeps the nanoseconds from going negative before 1970: -0.25 becomes second -1
  // and 750000000 ns.
  times[1].tv_sec = time_t(std::floor(seconds));
  times[1].tv_nsec = long((seconds - std::floor(seconds)) * 1e9);
  return ::utimensat(AT_FDCWD, filename.c_str(), times, 0) == 0;
}

bool CopyFileReplacing(const std::string& source, const std::string& dest) {
  std::error_code ec;
  return fs::copy_file(source, dest, fs::copy_options::overwrite_existing, ec) && !ec;
}

std::string ReserveTemporaryName(const std::string& target) {
  const fs::path t(target);
  const fs::path dir = t.has_parent_path() ? t.parent_path() : fs::path(".");
  std::random_device rd;
  for (int attempt = 0; attempt < 20; ++attempt) {
    std::string tmp = (dir / ("." + t.filename().string() + ".partial" + std::to_string(rd()))).string();
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      ::close(fd);
      return tmp;
    }
    // Only a name already taken is worth another random number; other errors would come back on
    // each attempt.
    if (errno != EEXIST) break;
  }
  throw EStreamError("Cannot create a file beside \"" + target + "\". " + std::strerror(errno));
}

}  // namespace vx

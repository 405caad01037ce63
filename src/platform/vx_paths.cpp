/*
 * Builds the paths of the suite's folders from the environment and the home folder, and makes
 * them. The private temporary and runtime folders share one route: the path goes to
 * OpenPrivateFolder, which makes, opens and checks the folder, and a failure comes back as an
 * empty string or -1 with a reason. The config and data folders are returned even when they could
 * not be made, so their callers notice a failure only on use.
 */
#include "platform/vx_paths.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vx {

namespace {

constexpr const char* kSuiteFolder = "vendraxil";

// A variable set to nothing counts as unset, so callers need to test only for an empty string.
std::string env(const char* name) {
  const char* v = std::getenv(name);
  return (v && *v) ? std::string(v) : std::string();
}

std::string home_folder() {
  std::string h = env("HOME");
  if (!h.empty()) return h;
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "/tmp";
}

// Absolute XDG folder from the variable, else the fallback under the home folder.
std::string xdg(const char* var, const std::string& fallback_under_home) {
  // A relative value is passed over: with XDG_DATA_HOME=data the answer is the fallback under the
  // home folder.
  std::string v = env(var);
  if (!v.empty() && v[0] == '/') return v;
  return home_folder() + "/" + fallback_under_home;
}

std::string ensure_plain(const std::string& path) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  return path;
}

// ensure_plain, the last folder made with mode 0700 when it is new.
std::string ensure_own(const std::string& path) {
  // The parents get the default mode. When the last folder exists already, the mkdir fails, the
  // failure is ignored and the old mode stays.
  ensure_plain(std::filesystem::path(path).parent_path().string());
  ::mkdir(path.c_str(), 0700);
  return path;
}

std::string private_or_empty(const std::string& path, std::string* why_not) {
  if (EnsurePrivateFolder(path, why_not)) return path;
  return {};
}

}  // namespace

std::string SuiteHomeOverride() { return env("VX_SUITE_HOME"); }

std::string UserConfigFolder() {
  std::string base = SuiteHomeOverride();
  if (!base.empty()) return ensure_own(base + "/config");
  return ensure_own(xdg("XDG_CONFIG_HOME", ".config") + "/" + kSuiteFolder);
}

std::string UserReadWriteFolder() {
  std::string base = SuiteHomeOverride();
  if (!base.empty()) return ensure_plain(base + "/data");
  return ensure_plain(xdg("XDG_DATA_HOME", ".local/share") + "/" + kSuiteFolder);
}

namespace {

std::string temp_path() {
  std::string base = SuiteHomeOverride();
  if (!base.empty()) return base + "/tmp";
  std::string run = env("XDG_RUNTIME_DIR");
  if (!run.empty() && run[0] == '/') return run + "/" + kSuiteFolder + "-tmp";
  return home_folder() + "/.cache/" + kSuiteFolder + "/tmp";
}

std::string runtime_path() {
  std::string base = SuiteHomeOverride();
  if (!base.empty()) return base + "/run";
  std::string run = env("XDG_RUNTIME_DIR");
  if (!run.empty() && run[0] == '/') return run + "/" + kSuiteFolder;
  return home_folder() + "/.cache/" + kSuiteFolder + "/run";
}

}  // namespace

std::string PrivateTempFolder(std::string* why_not) { return private_or_empty(temp_path(), why_not); }

std::string RuntimeFolder(std::string* why_not) { return private_or_empty(runtime_path(), why_not); }

int OpenRuntimeFolder(std::string* why_not) { return OpenPrivateFolder(runtime_path(), why_not); }

namespace {

// Drops the file type and keeps the other mode bits: 040755 gives "0755".
std::string octal_mode(mode_t m) {
  char b[8];
  std::snprintf(b, sizeof b, "%04o", unsigned(m & 07777));
  return b;
}

// Why `path` could not be opened as a folder without following a link.
std::string open_folder_failure(const std::string& path, int err) {
  struct stat st {};
  // lstat is asked as well because open with O_DIRECTORY and O_NOFOLLOW may report a link as
  // ENOTDIR; this test must therefore stand before the ENOTDIR one.
  if (err == ELOOP || (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))) return "is a symbolic link, refused";
  if (err == ENOTDIR) return "is not a folder";
  if (err == EACCES && ::lstat(path.c_str(), &st) == 0 && st.st_uid != ::geteuid())
    return "belongs to another user, refused";
  return std::strerror(err);
}

}  // namespace

bool CheckOwnedByUs(const std::string& path, const struct stat& st, unsigned forbidden, std::string* why_not) {
  auto fail = [&](const std::string& why) {
    if (why_not) *why_not = path + ": " + why;
    return false;
  };
  if (st.st_uid != ::geteuid()) return fail("belongs to another user (" + std::to_string(st.st_uid) + "), refused");
  // The owner's bits never count. Mode 0755 leaves 055 under kNoOthersAccess and is refused, but 0
  // under kNoOthersWrite and passes; 0775 leaves 020 under kNoOthersWrite and is refused.
  if ((st.st_mode & forbidden & 077) == 0) return true;
  if (st.st_mode & 022)
    return fail("has mode " + octal_mode(st.st_mode) +
                ": others may write to it, refused, as it may have been tampered with; check it, then remove "
                "it or narrow its mode");
  return fail("has mode " + octal_mode(st.st_mode) + ": others may enter it, refused; narrow its mode to 0700");
}

bool CheckOwnedByUsIfThere(const std::string& path, unsigned forbidden, std::string* why_not) {
  struct stat st {};
  // A link whose target is missing also gives ENOENT and passes. After any other error nothing
  // could be checked, so the answer is False.
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return true;
    if (why_not) *why_not = path + ": " + std::strerror(errno);
    return false;
  }
  return CheckOwnedByUs(path, st, forbidden, why_not);
}

int OpenPrivateFolder(const std::string& path, std::string* why_not) {
  auto fail = [&](const std::string& why) {
    if (why_not) *why_not = path + ": " + why;
    return -1;
  };
  if (path.empty()) return fail("no folder name");
  std::error_code ec;
  std::filesystem::path p(path);
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path(), ec);
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return fail(std::strerror(errno));
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return fail(open_folder_failure(path, errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    // close may change errno, so it is saved first.
    const int err = errno;
    ::close(fd);
    return fail(std::strerror(err));
  }
  if (!CheckOwnedByUs(path, st, kNoOthersAccess, why_not)) {
    ::close(fd);
    return -1;
  }
  // The caller owns the descriptor and must close it.
  return fd;
}

// Makes only plain system calls and allocates nothing, as a signal handler needs; a std::string or
// stdio call here would break that. A named pipe without a reader makes the non-blocking open
// fail, and one with a reader is turned away by the regular-file test.
int OpenOwnFileForAppend(const char* path) {
  if (!path || !*path) return -1;
  int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0600);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool EnsurePrivateFolder(const std::string& path, std::string* why_not) {
  int fd = OpenPrivateFolder(path, why_not);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

}  // namespace vx

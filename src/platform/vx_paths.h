// The suite's folders on this machine. Every folder is made on first use.
//
// Normally they follow the XDG base-directory rules; when the environment variable
// VX_SUITE_HOME is set, every folder lives under it instead (tests point it at a scratch
// folder, so they never touch the real home and can run in parallel):
//
//   folder              VX_SUITE_HOME set     otherwise
//   user config         $VX_SUITE_HOME/config $XDG_CONFIG_HOME/vendraxil or ~/.config/vendraxil
//   user read/write     $VX_SUITE_HOME/data   $XDG_DATA_HOME/vendraxil or ~/.local/share/vendraxil
//   private temporary   $VX_SUITE_HOME/tmp    $XDG_RUNTIME_DIR/vendraxil-tmp or ~/.cache/vendraxil/tmp
//   runtime (lock,      $VX_SUITE_HOME/run    $XDG_RUNTIME_DIR/vendraxil or ~/.cache/vendraxil/run
//   sockets)
//
// The private temporary folder and the runtime folder are made with mode 0700 and checked
// each time they are asked for: a symbolic link, a folder of another user or one that others
// may enter is refused (the answer is then empty and the reason is given). A folder of ours
// with a wider mode is refused too, not narrowed: files may have been planted in it while it
// was open, and nothing tells them from ours.
//
// The config folder (the settings database's) may be read by others but must be ours and
// writable by nobody else (CheckOwnedByUs with kNoOthersWrite); a new one is made with 0700.
#pragma once

#include <string>
#include <sys/stat.h>

namespace vx {

// The folder the suite keeps its settings in (the shared-settings database).
std::string UserConfigFolder();
// The user's read/write folder: crash reports, per-window settings, user files.
std::string UserReadWriteFolder();
// A temporary folder of this user only (mode 0700). Empty when it cannot be made safe.
std::string PrivateTempFolder(std::string* why_not = nullptr);
// The folder of the controller's lock and of the message sockets (mode 0700). Empty when it
// cannot be made safe.
std::string RuntimeFolder(std::string* why_not = nullptr);
// The runtime folder, checked as RuntimeFolder does and opened (see OpenPrivateFolder); -1
// when it cannot be made safe.
int OpenRuntimeFolder(std::string* why_not = nullptr);

// Makes `path` (and its parents) when missing; the last folder gets mode 0700. True when it
// then is a real folder (no symbolic link) owned by this user that nobody else may enter.
bool EnsurePrivateFolder(const std::string& path, std::string* why_not = nullptr);
// EnsurePrivateFolder, answering the folder opened (read-only, close-on-exec) or -1. The
// checks are made on the open folder, so a folder swapped after the check is never used.
int OpenPrivateFolder(const std::string& path, std::string* why_not = nullptr);

// Mode bits that the suite's own folders and files must not carry.
inline constexpr unsigned kNoOthersAccess = 077;  // private folders: nobody else may enter
inline constexpr unsigned kNoOthersWrite = 022;   // config folder, settings database
// True when `st` (of `path`) belongs to this user and has none of the `forbidden` mode bits;
// else False with the reason, naming `path`, in *why_not.
bool CheckOwnedByUs(const std::string& path, const struct stat& st, unsigned forbidden, std::string* why_not = nullptr);
// The check of CheckOwnedByUs on the file or folder `path` names (links followed); a missing
// one is no fault and passes.
bool CheckOwnedByUsIfThere(const std::string& path, unsigned forbidden, std::string* why_not = nullptr);

// Opens `path` for appending (the log, crash reports): made with mode 0600 when missing,
// never through a symbolic link and never blocking (a named pipe is refused at once). Answers
// the descriptor, or -1 when it cannot be opened or is not a regular file of this user.
// Safe to call from a fatal-signal handler.
int OpenOwnFileForAppend(const char* path);

// The base of all suite folders when VX_SUITE_HOME is set, else empty.
std::string SuiteHomeOverride();

}  // namespace vx

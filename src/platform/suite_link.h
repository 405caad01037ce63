// Transport of the link between the suite's programs on one machine.
//
// The controller shows that it runs by holding an exclusive flock on "controller.lock" in the
// runtime folder (mode 0700). Window messages travel as datagrams on Unix datagram sockets in
// the same folder, one socket per window ("w<pid>-<slot>.sock"), bound and reached relative
// to the open folder (through /proc/self/fd), so that a deep folder never makes a socket
// address too long. A window is named by a 64-bit window id: the owning process id shifted
// left by 8, plus a slot number (1 the main window).
// Each datagram is exactly 16 bytes, little-endian:
//   0 u32 message number (0x401 command, 0x4E4 announce, ...), 4 u32 WParam, 8 u64 LParam.
// A datagram of another size, or from a process of another user (checked through the
// kernel's sender credentials), is refused. Posting never waits for an answer; when the
// receiver's queue is full it waits at most a quarter of a second for room.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>

namespace vx {

using TWindowId = std::uint64_t;

inline constexpr std::uint32_t WM_USER = 0x400;
inline constexpr std::uint32_t kMsgCommand = WM_USER + 1;        // 0x401 a command word
inline constexpr std::uint32_t kMsgHelpRequest = WM_USER + 144;  // 0x490 WParam a help context
inline constexpr std::uint32_t kMsgAnnounce = WM_USER + 228;     // 0x4E4 the sender's tool number
inline constexpr std::uint32_t kMsgWizardPhase = WM_USER + 367;  // 0x56F LParam the phase

struct TSuiteMessage {
  std::uint32_t message = 0;
  std::uint32_t wparam = 0;
  std::uint64_t lparam = 0;
};
inline constexpr std::size_t kSuiteMessageSize = 16;

void EncodeSuiteMessage(const TSuiteMessage& msg, std::uint8_t out[kSuiteMessageSize]);
// False when size is not exactly kSuiteMessageSize.
bool DecodeSuiteMessage(const std::uint8_t* bytes, std::size_t size, TSuiteMessage& msg);

inline constexpr std::uint8_t kMainWindowSlot = 1;
// A second window of a program that the suite is told of (a window without a socket).
inline constexpr std::uint8_t kChildWindowSlot = 2;
constexpr TWindowId MakeWindowId(std::uint32_t pid, std::uint8_t slot = kMainWindowSlot) {
  return (TWindowId(pid) << 8) | slot;
}
constexpr pid_t WindowIdProcess(TWindowId id) { return pid_t(id >> 8); }
// True when the process owning the window still exists.
bool WindowProcessAlive(TWindowId id);

// ---- controller lock ----------------------------------------------------------------------
std::string ControllerLockPath();
// True when some process (this one included) holds the controller lock.
bool ControllerLockHeld();
inline constexpr const char* kSuiteMutexName = "Vendraxil Tools mutex";
// The suite's named mutex: it exists while the controller runs. Only kSuiteMutexName names
// one; any other name answers False.
bool SuiteMutexExists(const std::string& name);

class TControllerLock {
 public:
  TControllerLock() = default;
  ~TControllerLock() { Release(); }
  TControllerLock(const TControllerLock&) = delete;
  TControllerLock& operator=(const TControllerLock&) = delete;
  // Takes the lock without waiting; False when another process holds it.
  bool Acquire(std::string* why_not = nullptr);
  void Release();
  bool Held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// ---- window sockets -----------------------------------------------------------------------
// The full name of a window's socket (for showing and testing). Sockets are bound and reached
// through the open runtime folder, so the folder's depth never matters.
std::string SocketPathOf(TWindowId id);

// The receiving side of one window. Receive never blocks; fd() can be watched for reading
// (poll, or a socket notifier of the window layer).
class TSuiteEndpoint {
 public:
  enum class ReceiveStatus { Message, Nothing, Refused };

  TSuiteEndpoint() = default;
  ~TSuiteEndpoint() { Close(); }
  TSuiteEndpoint(const TSuiteEndpoint&) = delete;
  TSuiteEndpoint& operator=(const TSuiteEndpoint&) = delete;

  bool Open(std::uint8_t slot = kMainWindowSlot, std::string* why_not = nullptr);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  TWindowId id() const { return id_; }
  // Takes one datagram. Refused: it had the wrong size or came from another user (why says
  // which); the caller goes on reading.
  ReceiveStatus Receive(TSuiteMessage& msg, std::string* why = nullptr);
  std::uint64_t RefusedCount() const { return refused_; }

 private:
  int fd_ = -1;
  int folder_fd_ = -1;  // the runtime folder the socket was made in
  TWindowId id_ = 0;
  std::string name_;  // the socket's name in that folder
  std::uint64_t refused_ = 0;
};

// Sends one message to a window. False when the window has no socket or the message cannot
// be queued at once.
bool PostSuiteMessage(TWindowId to, const TSuiteMessage& msg);
// Sends raw bytes (tests use it to send malformed datagrams).
bool PostSuiteBytes(TWindowId to, const void* bytes, std::size_t size);

}  // namespace vx

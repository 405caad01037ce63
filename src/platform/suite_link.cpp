/*
 * Delivers small messages to windows of other processes over datagram sockets, and tells from a
 * file lock whether a controller is running. A window id is enough to reach its window, because
 * the socket name is built from it and looked up through an open descriptor of the runtime folder.
 * TSuiteEndpoint must be opened before it can receive, and it takes one datagram per call. Sending
 * needs no endpoint: PostSuiteMessage encodes the message and PostSuiteBytes sends it from a
 * socket shared by the whole process.
 */
#include "platform/suite_link.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/vx_paths.h"

namespace vx {

namespace {

// Shifting makes the byte order independent of the host, and p needs no alignment: 0x401 is stored
// as 01 04 00 00.
void put_u32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = std::uint8_t(v >> (8 * i));
}
void put_u64(std::uint8_t* p, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = std::uint8_t(v >> (8 * i));
}
std::uint32_t get_u32(const std::uint8_t* p) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= std::uint32_t(p[i]) << (8 * i);
  return v;
}
std::uint64_t get_u64(const std::uint8_t* p) {
  std::uint64_t v = 0;
  // Each byte is widened before the shift, since shifts go up to 56 bits and would overflow an
  // int.
  for (int i = 0; i < 8; ++i) v |= std::uint64_t(p[i]) << (8 * i);
  return v;
}

// An open folder, closed with the object.
struct TOpenFolder {
  int fd = -1;
  TOpenFolder() = default;
  // Takes ownership of f. A negative value from a failed open is kept as it is and not closed.
  explicit TOpenFolder(int f) : fd(f) {}
  ~TOpenFolder() {
    if (fd >= 0) ::close(fd);
  }
  TOpenFolder(const TOpenFolder&) = delete;
  TOpenFolder& operator=(const TOpenFolder&) = delete;
};

// The name of a window's socket in the runtime folder.
std::string socket_name(TWindowId id) {
  // Process 1234 with slot 1 has the id 1234 * 256 + 1 = 315905, which gives "w1234-1.sock".
  return "w" + std::to_string(WindowIdProcess(id)) + "-" + std::to_string(unsigned(id & 0xFF)) + ".sock";
}

// The address of `name` in the open folder `folder_fd`. A socket address holds at most 107
// bytes, which a deep runtime folder passes: the name is reached through the folder's entry
// in /proc/self/fd instead, which stays short wherever the folder lies and names exactly the
// folder that was checked.
bool make_address(int folder_fd, const std::string& name, sockaddr_un& addr, socklen_t& len) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  if (folder_fd < 0 || name.empty()) return false;
  const std::string path = "/proc/self/fd/" + std::to_string(folder_fd) + "/" + name;
  // Equal length is refused too, because one byte must remain for the ending null that the memset
  // above supplies.
  if (path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.data(), path.size());
  len = socklen_t(offsetof(sockaddr_un, sun_path) + path.size() + 1);
  return true;
}

// The one unbound socket this process sends from.
int sender_socket() {
  static int fd = -1;
  static pid_t owner = 0;
  // The pid test gives a forked child a socket of its own. A failed creation leaves fd at -1, so
  // the next call tries again.
  if (fd >= 0 && owner == ::getpid()) return fd;
  fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  owner = ::getpid();
  return fd;
}

}  // namespace

void EncodeSuiteMessage(const TSuiteMessage& msg, std::uint8_t out[kSuiteMessageSize]) {
  put_u32(out, msg.message);
  put_u32(out + 4, msg.wparam);
  put_u64(out + 8, msg.lparam);
}

bool DecodeSuiteMessage(const std::uint8_t* bytes, std::size_t size, TSuiteMessage& msg) {
  // The size is tested before any byte is read, and msg stays unchanged on False.
  if (size != kSuiteMessageSize) return false;
  msg.message = get_u32(bytes);
  msg.wparam = get_u32(bytes + 4);
  msg.lparam = get_u64(bytes + 8);
  return true;
}

bool WindowProcessAlive(TWindowId id) {
  pid_t pid = WindowIdProcess(id);
  // kill treats 0 and negative numbers as process groups, so an id without a process, such as 0,
  // must stop here.
  if (pid <= 0) return false;
  // Signal 0 delivers nothing and just tests for existence. EPERM means that the process exists
  // but belongs to another user.
  return ::kill(pid, 0) == 0 || errno == EPERM;
}

// ---- controller lock ----------------------------------------------------------------------

std::string ControllerLockPath() {
  std::string run = RuntimeFolder();
  return run.empty() ? std::string() : run + "/controller.lock";
}

bool ControllerLockHeld() {
  std::string path = ControllerLockPath();
  if (path.empty()) return false;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;  // never made: no controller ever ran here
  bool held = false;
  // A shared lock fails while an exclusive one is held, yet two processes asking at once do not
  // disturb each other. The file is opened anew, so a lock held by this very process conflicts as
  // well.
  if (::flock(fd, LOCK_SH | LOCK_NB) != 0) held = (errno == EWOULDBLOCK);
  else ::flock(fd, LOCK_UN);
  ::close(fd);
  return held;
}

bool SuiteMutexExists(const std::string& name) { return name == kSuiteMutexName && ControllerLockHeld(); }

bool TControllerLock::Acquire(std::string* why_not) {
  // A second attempt through a new descriptor would collide with our own lock.
  if (fd_ >= 0) return true;
  std::string why;
  std::string run = RuntimeFolder(&why);
  if (run.empty()) {
    if (why_not) *why_not = why;
    return false;
  }
  std::string path = run + "/controller.lock";
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    if (why_not) *why_not = path + ": " + std::strerror(errno);
    return false;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (why_not) *why_not = "the controller lock is held by another process";
    ::close(fd);
    return false;
  }
  // Stored after the lock is won, so Held() implies the lock. Release leaves the file in place, as
  // the lock alone carries the meaning.
  fd_ = fd;
  return true;
}

void TControllerLock::Release() {
  if (fd_ < 0) return;
  ::flock(fd_, LOCK_UN);
  ::close(fd_);
  fd_ = -1;
}

// ---- window sockets -----------------------------------------------------------------------

std::string SocketPathOf(TWindowId id) {
  std::string run = RuntimeFolder();
  if (run.empty() || id == 0) return {};
  return run + "/" + socket_name(id);
}

bool TSuiteEndpoint::Open(std::uint8_t slot, std::string* why_not) {
  // Reopening drops the earlier socket first. On failure the lambda below closes whatever was made
  // so far.
  Close();
  auto fail = [&](const std::string& why) {
    if (why_not) *why_not = why;
    Close();
    return false;
  };
  std::string why;
  folder_fd_ = OpenRuntimeFolder(&why);
  if (folder_fd_ < 0) return fail(why);
  TWindowId id = MakeWindowId(std::uint32_t(::getpid()), slot);
  const std::string name = socket_name(id);
  sockaddr_un addr;
  socklen_t len;
  if (!make_address(folder_fd_, name, addr, len)) return fail("socket name too long: " + name);
  fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd_ < 0) return fail(std::strerror(errno));
  int on = 1;
  // Set before bind, so that no datagram can arrive without the credentials Receive insists on.
  if (::setsockopt(fd_, SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0) return fail(std::strerror(errno));
  // A socket of this name is left from an earlier process with our number: it is stale.
  ::unlinkat(folder_fd_, name.c_str(), 0);
  // The socket file takes its mode from the umask during bind. The umask belongs to the whole
  // process and is put back right after.
  mode_t old = ::umask(077);
  int rc = ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), len);
  ::umask(old);
  if (rc != 0) return fail(SocketPathOf(id) + ": " + std::strerror(errno));
  id_ = id;
  name_ = name;
  refused_ = 0;
  return true;
}

void TSuiteEndpoint::Close() {
  if (fd_ >= 0) ::close(fd_);
  if (folder_fd_ >= 0) {
    // name_ is set after a successful bind, so a failed Open removes nothing here. The folder must
    // still be open for this step.
    if (!name_.empty()) ::unlinkat(folder_fd_, name_.c_str(), 0);
    ::close(folder_fd_);
  }
  fd_ = -1;
  folder_fd_ = -1;
  id_ = 0;
  name_.clear();
}

TSuiteEndpoint::ReceiveStatus TSuiteEndpoint::Receive(TSuiteMessage& msg, std::string* why) {
  if (fd_ < 0) return ReceiveStatus::Nothing;
  // Longer than a valid message. With MSG_TRUNC recvmsg returns the true length, so a datagram of
  // 200 bytes is reported as 200.
  std::uint8_t buf[64];
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
  iovec iov{buf, sizeof buf};
  msghdr mh{};
  mh.msg_iov = &iov;
  mh.msg_iovlen = 1;
  mh.msg_control = control;
  mh.msg_controllen = sizeof control;
  ssize_t n;
  do {
    n = ::recvmsg(fd_, &mh, MSG_DONTWAIT | MSG_TRUNC | MSG_CMSG_CLOEXEC);
  } while (n < 0 && errno == EINTR);
  // An empty queue and other receive errors both answer Nothing.
  if (n < 0) return ReceiveStatus::Nothing;

  const ucred* cred = nullptr;
  for (cmsghdr* c = CMSG_FIRSTHDR(&mh); c; c = CMSG_NXTHDR(&mh, c))
    if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS && c->cmsg_len >= CMSG_LEN(sizeof(ucred)))
      cred = reinterpret_cast<const ucred*>(CMSG_DATA(c));
  // The refused datagram has already left the queue, so the next call moves on to the following
  // one.
  auto refuse = [&](const std::string& reason) {
    ++refused_;
    if (why) *why = reason;
    return ReceiveStatus::Refused;
  };
  if (!cred) return refuse("message without sender credentials refused");
  if (cred->uid != ::geteuid())
    return refuse("message from user " + std::to_string(cred->uid) + " (process " + std::to_string(cred->pid) +
                  ") refused");
  if ((mh.msg_flags & MSG_TRUNC) || std::size_t(n) != kSuiteMessageSize)
    return refuse("message of " + std::to_string(n) + " bytes refused (expected " + std::to_string(kSuiteMessageSize) +
                  ")");
  DecodeSuiteMessage(buf, kSuiteMessageSize, msg);
  return ReceiveStatus::Message;
}

bool PostSuiteBytes(TWindowId to, const void* bytes, std::size_t size) {
  if (to == 0) return false;
  const TOpenFolder folder(OpenRuntimeFolder());
  sockaddr_un addr;
  socklen_t len;
  if (!make_address(folder.fd, socket_name(to), addr, len)) return false;
  int fd = sender_socket();
  if (fd < 0) return false;
  ssize_t n;
  do {
    n = ::sendto(fd, bytes, size, MSG_DONTWAIT | MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&addr), len);
  } while (n < 0 && errno == EINTR);
  if (n == ssize_t(size)) return true;
  // Errors other than a full queue, such as a missing socket, fail without waiting.
  if (n >= 0 || errno != EAGAIN) return false;
  // The receiver's queue is full (the kernel keeps only a few datagrams per socket): wait a
  // little for room, so a busy receiver loses nothing, but never for long. A receiver that
  // stays full is not waited for again for a while.
  using Clock = std::chrono::steady_clock;
  // Remembers the last receiver given up on. If its queue is found full again 1.5 seconds later
  // the post fails at once; after 2 seconds it is waited for again.
  static Clock::time_point g_gave_up_at{};
  static TWindowId g_gave_up_on = 0;
  if (g_gave_up_on == to && Clock::now() - g_gave_up_at < std::chrono::seconds(2)) return false;
  // poll reports room in the receiver's queue just for a connected socket, and the shared sender
  // must stay unconnected to reach other windows.
  int c = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (c < 0) return false;
  bool sent = false;
  if (::connect(c, reinterpret_cast<sockaddr*>(&addr), len) == 0) {
    auto deadline = Clock::now() + std::chrono::milliseconds(250);
    while (!sent && Clock::now() < deadline) {
      pollfd p{c, POLLOUT, 0};
      // A rest of 0.4 ms rounds down to 0, and the maximum below makes it 1 so that the loop does
      // not spin.
      int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
      if (::poll(&p, 1, std::max(left, 1)) < 0 && errno != EINTR) break;
      // Another sender may take the free place between poll and send; EAGAIN then goes round again
      // until the deadline.
      n = ::send(c, bytes, size, MSG_DONTWAIT | MSG_NOSIGNAL);
      if (n == ssize_t(size)) sent = true;
      else if (n < 0 && errno != EAGAIN && errno != EINTR) break;
    }
  }
  ::close(c);
  if (!sent) {
    g_gave_up_on = to;
    g_gave_up_at = Clock::now();
  }
  return sent;
}

bool PostSuiteMessage(TWindowId to, const TSuiteMessage& msg) {
  std::uint8_t buf[kSuiteMessageSize];
  EncodeSuiteMessage(msg, buf);
  return PostSuiteBytes(to, buf, sizeof buf);
}

}  // namespace vx

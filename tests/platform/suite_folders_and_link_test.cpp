// Suite folders (private modes, refusals) and the datagram transport between programs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/suite_link.h"
#include "platform/vx_paths.h"
#include "support/test_support.h"

using namespace vx;
namespace fs = std::filesystem;

namespace {

// Each test gets its own temporary directory as the suite home. The paths are looked up through
// the environment, which the whole process shares, so TearDown must remove the variable or a later
// test would inherit a directory that is already gone.
class SuiteHome : public ::testing::Test {
 protected:
  void SetUp() override { ::setenv("VX_SUITE_HOME", home.path().c_str(), 1); }
  void TearDown() override { ::unsetenv("VX_SUITE_HOME"); }
  vxtest::TempDir home;
};

mode_t ModeOf(const std::string& p) {
  // The structure starts zeroed, so if lstat fails the result is 0, which matches none of the
  // modes expected here. lstat also measures a symbolic link itself, not what it points to.
  struct stat st {};
  ::lstat(p.c_str(), &st);
  return st.st_mode & 0777;
}

TEST_F(SuiteHome, EveryFolderLivesUnderTheSuiteHome) {
  std::string h = home.path().string();
  EXPECT_EQ(UserConfigFolder(), h + "/config");
  EXPECT_EQ(UserReadWriteFolder(), h + "/data");
  EXPECT_EQ(PrivateTempFolder(), h + "/tmp");
  EXPECT_EQ(RuntimeFolder(), h + "/run");
  for (auto p : {UserConfigFolder(), UserReadWriteFolder(), PrivateTempFolder(), RuntimeFolder()})
    EXPECT_TRUE(fs::is_directory(p)) << p;
  // Only the temporary and runtime folders are held to mode 0700; the config and data folders just
  // have to exist.
  EXPECT_EQ(ModeOf(PrivateTempFolder()), 0700u);
  EXPECT_EQ(ModeOf(RuntimeFolder()), 0700u);
}

TEST_F(SuiteHome, WithoutTheSuiteHomeTheXdgFoldersAreUsed) {
  ::unsetenv("VX_SUITE_HOME");
  std::string h = home.path().string();
  ::setenv("XDG_CONFIG_HOME", (h + "/cfg").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (h + "/share").c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", (h + "/xrun").c_str(), 1);
  EXPECT_EQ(UserConfigFolder(), h + "/cfg/vendraxil");
  EXPECT_EQ(UserReadWriteFolder(), h + "/share/vendraxil");
  EXPECT_EQ(RuntimeFolder(), h + "/xrun/vendraxil");
  // In the XDG layout the temporary folder is a sibling of the runtime folder, not a child of it.
  EXPECT_EQ(PrivateTempFolder(), h + "/xrun/vendraxil-tmp");
  ::unsetenv("XDG_CONFIG_HOME");
  ::unsetenv("XDG_DATA_HOME");
  ::unsetenv("XDG_RUNTIME_DIR");
}

TEST_F(SuiteHome, UnsafePrivateFoldersAreRefused) {
  std::string why;
  // A symbolic link in place of the folder.
  fs::create_directories(home.path() / "elsewhere");
  fs::create_directory_symlink(home.path() / "elsewhere", home.path() / "tmp");
  // Refusal is reported as an empty path, with the reason in the optional string.
  EXPECT_EQ(PrivateTempFolder(&why), "");
  EXPECT_NE(why.find("symbolic link"), std::string::npos) << why;
  // Our own folder with any wider mode is refused as it stands (not narrowed, nothing in it
  // removed): what was put in it while it was open cannot be told from ours.
  fs::remove(home.path() / "tmp");
  // Both getters take the same optional reason pointer, so one loop can put them through the same
  // cases.
  for (const auto& [folder, get] : {std::pair{"tmp", &PrivateTempFolder}, std::pair{"run", &RuntimeFolder}}) {
    const fs::path dir = home.path() / folder;
    fs::create_directories(dir);
    vxtest::WriteText((dir / "planted").string(), "");
    for (mode_t mode : {0777, 0770, 0755, 0701}) {
      ::chmod(dir.c_str(), mode);
      EXPECT_EQ(get(&why), "") << folder << " " << std::oct << mode;
      // The write bits for group and others decide the wording. 0777 & 022 is 022 and 0770 & 022
      // is 020, so both report writing; 0755 and 0701 give 0 and report entering.
      EXPECT_NE(why.find((mode & 022) ? "others may write to it" : "others may enter it"), std::string::npos) << why;
      EXPECT_EQ(ModeOf(dir.string()), mode);
      EXPECT_TRUE(fs::exists(dir / "planted"));
    }
    ::chmod(dir.c_str(), 0700);
    // Once its owner sets the mode to 0700 the same folder is accepted, with the planted file
    // still inside. A null reason pointer is allowed.
    EXPECT_EQ(get(nullptr), dir.string());
  }
  // A folder of another user.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a folder of another user";
  const passwd* nobody = ::getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  std::string theirs = home.file("theirs");
  fs::create_directories(theirs);
  // The mode is set to 0700 as well, so ownership is the only thing left to refuse.
  ASSERT_EQ(::chown(theirs.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
  ::chmod(theirs.c_str(), 0700);
  EXPECT_FALSE(EnsurePrivateFolder(theirs, &why));
  EXPECT_NE(why.find("another user"), std::string::npos) << why;
}

TEST(SuiteMessage, EncodingIsSixteenLittleEndianBytes) {
  TSuiteMessage m{0x401, 0x00041234, 0x1122334455667788ull};
  std::uint8_t b[16];
  EncodeSuiteMessage(m, b);
  // The message number fills bytes 0 to 3, wparam bytes 4 to 7 and lparam bytes 8 to 15, each with
  // its lowest byte first: 0x00041234 becomes 34 12 04 00.
  const std::uint8_t want[16] = {0x01, 0x04, 0, 0, 0x34, 0x12, 0x04, 0, 0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11};
  EXPECT_EQ(std::memcmp(b, want, 16), 0);
  TSuiteMessage back;
  EXPECT_TRUE(DecodeSuiteMessage(b, 16, back));
  EXPECT_EQ(back.lparam, m.lparam);
  EXPECT_FALSE(DecodeSuiteMessage(b, 15, back));
}

TEST_F(SuiteHome, DatagramsArriveAndBadOnesAreRefused) {
  TSuiteEndpoint ep;
  std::string why;
  ASSERT_TRUE(ep.Open(kMainWindowSlot, &why)) << why;
  // The window id is derived from the process id, so another program can work out the address
  // without asking for it.
  EXPECT_EQ(ep.id(), MakeWindowId(std::uint32_t(::getpid())));
  struct stat st {};
  ASSERT_EQ(::stat(SocketPathOf(ep.id()).c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));

  TSuiteMessage m;
  EXPECT_EQ(ep.Receive(m), TSuiteEndpoint::ReceiveStatus::Nothing);  // never blocks
  ASSERT_TRUE(PostSuiteMessage(ep.id(), {0x4E4, 4, 77}));
  ASSERT_EQ(ep.Receive(m), TSuiteEndpoint::ReceiveStatus::Message);
  EXPECT_EQ(m.message, 0x4E4u);
  EXPECT_EQ(m.wparam, 4u);
  EXPECT_EQ(m.lparam, 77u);

  // Size 16 is left out because that is the length of a whole message. Size 0 matters because an
  // empty datagram is still a datagram, and must come back as Refused, not as Nothing.
  for (std::size_t size : {0u, 8u, 15u, 17u, 40u, 200u}) {
    std::vector<std::uint8_t> junk(size, 0xAB);
    ASSERT_TRUE(PostSuiteBytes(ep.id(), junk.data(), junk.size())) << size;
    EXPECT_EQ(ep.Receive(m, &why), TSuiteEndpoint::ReceiveStatus::Refused) << size;
    EXPECT_NE(why.find("bytes refused"), std::string::npos) << why;
  }
  // The queue goes on after refusals.
  ASSERT_TRUE(PostSuiteMessage(ep.id(), {0x401, 5, 6}));
  EXPECT_EQ(ep.Receive(m), TSuiteEndpoint::ReceiveStatus::Message);
  EXPECT_EQ(m.wparam, 5u);
  // Six sizes gave six refusals; the good messages and the Receive on an empty queue do not count.
  EXPECT_EQ(ep.RefusedCount(), 6u);

  // The id is saved before Close because the checks after it still need the address.
  TWindowId id = ep.id();
  ep.Close();
  EXPECT_FALSE(fs::exists(SocketPathOf(id)));
  EXPECT_FALSE(PostSuiteMessage(id, {0x401, 1, 1}));  // nobody listens: False, at once
}

TEST_F(SuiteHome, MessageFromAnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to send as another user";
  const passwd* nobody = ::getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  TSuiteEndpoint ep;
  ASSERT_TRUE(ep.Open());
  const fs::path path = SocketPathOf(ep.id());
  pid_t pid = ::fork();
  // The child leaves only through _exit, so it never runs the destructors or the test framework's
  // ending, which would clean up the endpoint and folder the parent is still using.
  if (pid == 0) {
    // Connect while still allowed into the private folder, then become "nobody" and send.
    // The socket is named relative to its folder, so the address is short however deep
    // the folder lies.
    if (::chdir(path.parent_path().c_str()) != 0) ::_exit(1);
    int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.filename().c_str(), sizeof addr.sun_path - 1);
    // The order matters: "nobody" could not reach the socket through the 0700 folder, but a socket
    // that is already connected can still send after the change of user.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) ::_exit(2);
    // The group must go first, since a process that has given up root may no longer change it.
    if (::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0) ::_exit(3);
    std::uint8_t b[16];
    // The bytes are a well-formed message, so the refusal can only come from who sent it.
    EncodeSuiteMessage({0x401, 6122, 0}, b);
    ::_exit(::send(fd, b, sizeof b, 0) == 16 ? 0 : 4);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // The child's exit is awaited before Receive, so the datagram is already queued. Exit codes 1 to
  // 4 tell which step failed: folder, connection, change of user, or sending.
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  TSuiteMessage m;
  std::string why;
  EXPECT_EQ(ep.Receive(m, &why), TSuiteEndpoint::ReceiveStatus::Refused);
  EXPECT_NE(why.find("from user " + std::to_string(nobody->pw_uid)), std::string::npos) << why;
}

TEST_F(SuiteHome, ControllerLockIsExclusiveAcrossProcesses) {
  EXPECT_FALSE(ControllerLockHeld());
  TControllerLock lock;
  ASSERT_TRUE(lock.Acquire());
  EXPECT_TRUE(ControllerLockHeld());
  // While the controller lock is held, this mutex name is reported as existing; a different name
  // is not.
  EXPECT_TRUE(SuiteMutexExists("Vendraxil Tools mutex"));
  EXPECT_FALSE(SuiteMutexExists("another mutex"));
  EXPECT_EQ(ModeOf(ControllerLockPath()), 0600u);
  pid_t pid = ::fork();
  if (pid == 0) {
    // The child exits with 0 only if its own attempt fails and it also sees the lock as held. 1
    // means it got the lock too, and 2 means it was refused but saw no holder.
    TControllerLock other;
    ::_exit(other.Acquire() ? 1 : (ControllerLockHeld() ? 0 : 2));
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  lock.Release();
  EXPECT_FALSE(ControllerLockHeld());
}

}  // namespace

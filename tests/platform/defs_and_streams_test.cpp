#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <thread>
#include <vector>

#include "platform/vx_defs.h"
#include "platform/vx_stream.h"
#include "support/test_support.h"

using namespace vx;

TEST(SignatureBlock, LayoutAndListKind) {
  TCheckSignature b = MakeSignatureBlock(kListWordIndex);
  b.SetField8(1);
  b.SetField12(-1);
  EXPECT_EQ(b.Signature(), CurrentSignature(current_tool_var));
  EXPECT_EQ(b.bytes[16], list_signature32(kListWordIndex).size());
  EXPECT_EQ(b.Field12(), -1);
  EXPECT_EQ(b.bytes[12], 0xFF);
  EXPECT_EQ(DiskFileType(b), kListWordIndex);
  b.SetListSignature(std::string(60, 'x'));
  EXPECT_EQ(b.bytes[16], 40);
  EXPECT_EQ(b.ListSignature(), std::string(40, 'x'));
  EXPECT_EQ(DiskFileType(b), kListNone);
  // An empty signature (found by the result-file fuzzer: a view without data).
  b.SetListSignature(std::string_view());
  EXPECT_EQ(b.bytes[16], 0);
  EXPECT_EQ(b.ListSignature(), "");
}

TEST(SignatureBlock, EveryListSignatureFitsWithRoom) {
  for (int k = 0; k < kListKindCount; ++k) EXPECT_LE(list_signature32(TVendraxilList(k)).size(), 39u) << k;
}

TEST(FileStream, BufferedReadWriteSeekAcrossBuffer) {
  vxtest::TempDir dir;
  std::string name = dir.file("s.bin");
  {
    TFileStream f(name, fmCreate, 4096);
    for (std::int32_t i = 0; i < 10000; ++i) f.WriteI32(i);
    f.SetPosition(4 * 5000);
    f.WriteI32(-7);
    EXPECT_EQ(f.Size(), 40000);
    f.SetPosition(4 * 4999);
    EXPECT_EQ(f.ReadI32(), 4999);
    EXPECT_EQ(f.ReadI32(), -7);
  }
  TFileStream r(name, fmOpenRead, 4096);
  EXPECT_EQ(r.Size(), 40000);
  r.SetPosition(4 * 9999);
  EXPECT_EQ(r.ReadI32(), 9999);
  EXPECT_THROW(r.ReadI32(), EStreamError);
  {
    TFileStream again(name, fmCreate, 4096);  // made anew over the file: it starts empty
    EXPECT_EQ(again.Size(), 0);
    again.WriteI32(5);
  }
  EXPECT_EQ(r.Size(), 4);
}

// Also with the full buffers written on a worker thread (write-behind): the same bytes.
TEST(FileStream, RoomFilledInPlaceMixesWithWritesSeeksAndReads) {
  for (bool behind : {false, true}) {
    SCOPED_TRACE(behind ? "write-behind" : "plain");
    vxtest::TempDir dir;
    std::string name = dir.file("room.bin");
    {
      TFileStream f(name, fmCreate, 4096);  // the smallest buffer a stream takes
      f.SetWriteBehind(behind);
      f.WriteI32(1);
      for (std::int32_t i = 0; i < 1000; ++i) {  // rooms that cross the buffer's end
        std::uint8_t* room = f.WriteRoom(12);
        ASSERT_NE(room, nullptr);
        const std::int32_t v[3] = {i, -i, 2 * i};
        std::memcpy(room, v, 12);
      }
      EXPECT_EQ(f.Position(), 4 + 12000);
      EXPECT_EQ(f.WriteRoom(4097), nullptr);  // larger than the buffer
      f.SetPosition(4 + 12 * 50);             // read back, then fill in place over the old bytes
      EXPECT_EQ(f.ReadI32(), 50);
      std::int32_t minus = -99;
      std::memcpy(f.WriteRoom(4), &minus, 4);
      f.SetPosition(4 + 12000);
      f.WriteI32(7);
    }
    TFileStream r(name, fmOpenRead);
    EXPECT_EQ(r.Size(), 4 + 12000 + 4);
    EXPECT_EQ(r.ReadI32(), 1);
    std::vector<std::int32_t> all(3000);
    r.ReadBuffer(all.data(), 12000);
    for (std::int32_t i = 0; i < 1000; ++i) {
      EXPECT_EQ(all[std::size_t(3 * i)], i);
      EXPECT_EQ(all[std::size_t(3 * i + 1)], i == 50 ? -99 : -i);
      EXPECT_EQ(all[std::size_t(3 * i + 2)], 2 * i);
    }
    EXPECT_EQ(r.ReadI32(), 7);
  }
}

// With write-behind, the size and reads see every byte written so far, a write that failed
// on the worker thread is raised by the next use of the stream (Flush included), and turning
// it off writes what is left.
TEST(FileStream, WriteBehindSeesItsBytesAndRaisesAFailedWrite) {
  vxtest::TempDir dir;
  const std::string name = dir.file("behind.bin");
  {
    TFileStream f(name, fmCreate, 4096);
    f.SetWriteBehind(true);
    for (std::int32_t i = 0; i < 5000; ++i) f.WriteI32(i);
    EXPECT_EQ(f.Size(), 20000);
    f.SetPosition(4 * 1234);
    EXPECT_EQ(f.ReadI32(), 1234);
    f.SetPosition(20000);
    for (std::int32_t i = 5000; i < 6000; ++i) f.WriteI32(i);
    f.SetWriteBehind(false);
    EXPECT_EQ(f.Size(), 24000);
  }
  {
    TFileStream r(name, fmOpenRead);
    std::vector<std::int32_t> all(6000);
    r.ReadBuffer(all.data(), 24000);
    for (std::int32_t i = 0; i < 6000; ++i) ASSERT_EQ(all[std::size_t(i)], i);
  }
  {
    // The file may grow to 4 KB only: the first full buffer beyond fails on the worker thread.
    const std::string full = dir.file("full.bin");
    TFileStream f(full, fmCreate, 4096);
    f.SetWriteBehind(true);
    std::vector<std::uint8_t> bytes(4096 * 3, 7);
    bool raised = false;
    vxtest::FileSizeLimit limit(4096);
    try {
      f.WriteBuffer(bytes.data(), bytes.size());
      f.Flush();
    } catch (const EStreamError& e) {
      raised = true;
      EXPECT_NE(std::string(e.what()).find(full), std::string::npos) << e.what();
    }
    EXPECT_TRUE(raised);
  }
}

TEST(FileStream, MissingFileRaisesOpenErrorNamingIt) {
  try {
    TFileStream f("/nonexistent/dir/x.bin", fmOpenRead);
    FAIL();
  } catch (const EFOpenError& e) {
    EXPECT_NE(std::string(e.what()).find("/nonexistent/dir/x.bin"), std::string::npos);
  }
}

TEST(AtomicWrite, ReplacesWholeAndRefusesSymlink) {
  vxtest::TempDir dir;
  std::string name = dir.file("a.txt");
  WriteFileAtomically(name, "hello", 5);
  EXPECT_EQ(vxtest::ReadAll(name).size(), 5u);
  std::string victim = dir.file("victim.txt");
  vxtest::WriteText(victim, "keep");
  std::filesystem::create_symlink(victim, dir.file("link.txt"));
  EXPECT_THROW(WriteFileAtomically(dir.file("link.txt"), "x", 1), EStreamError);
  EXPECT_EQ(vxtest::ReadAll(victim).size(), 4u);
}

// A new file under a name of its own, written whole and readable by this user alone; a file
// that cannot be made raises the error rule's message (the name and the system's reason).
TEST(FileCalls, UniqueFilesAndTheErrorsOfSystemCalls) {
  vxtest::TempDir dir;
  const std::string a = WriteUniqueFile(dir.file("names_XXXXXX.txt"), 4, "one\n", 4);
  const std::string b = WriteUniqueFile(dir.file("names_XXXXXX.txt"), 4, "two\n", 4);
  EXPECT_NE(a, b);
  for (const std::string& n : {a, b}) {
    EXPECT_EQ(std::filesystem::path(n).extension(), ".txt") << n;
    EXPECT_EQ(std::filesystem::path(n).filename().string().find("XXXXXX"), std::string::npos) << n;
    EXPECT_EQ(vxtest::ReadAll(n).size(), 4u);
    EXPECT_EQ(std::filesystem::status(n).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  }
  const auto message = [](auto&& call) -> std::string {
    try {
      call();
    } catch (const EStreamError& e) {
      return e.what();
    }
    return "no error";
  };
  const std::string missing = dir.file("no-folder") + "/x_XXXXXX";
  EXPECT_EQ(message([&] { WriteUniqueFile(missing, 0, "x", 1); }),
            "Cannot create file \"" + missing + "\". No such file or directory");
  EXPECT_FALSE(std::filesystem::exists(dir.file("no-folder")));
  EXPECT_EQ(message([&] { RenameFile(dir.file("none"), dir.file("other")); }),
            "Cannot rename \"" + dir.file("none") + "\" to \"" + dir.file("other") + "\". No such file or directory");
  char buf[4];
  EXPECT_EQ(message([&] { ReadAt(-1, "f.bin", buf, 4, 0); }),
            "Stream read error: cannot read \"f.bin\". Bad file descriptor");
  // Removing: true, then false once gone; a folder cannot be removed as a file.
  EXPECT_TRUE(RemoveFile(a));
  EXPECT_FALSE(RemoveFile(a));
  const std::string folder = dir.path().string();
  EXPECT_NE(message([&] { RemoveFile(folder); }).find("Cannot remove \"" + folder + "\". "), std::string::npos);
  // ReadAt answers fewer bytes only where the file ends.
  const int fd = OpenRegularFile(b, O_RDONLY);
  EXPECT_EQ(ReadAt(fd, b, buf, 4, 2), 2u);
  EXPECT_EQ(std::string(buf, 2), "o\n");
  EXPECT_EQ(FileSizeOf(fd, b), 4);
  CloseHandle(fd);
}

namespace {
int g_hook_calls = 0;
void counting_hook() {
  ++g_hook_calls;
  MyYieldProcess();  // re-entry must return at once
}
}  // namespace

// The hook runs at most once an interval, and YieldDue says whether a call would run it now.
TEST(Yield, NoOpWithoutHookThrottledWithHook) {
  SetYieldHook(nullptr);
  MyYieldProcess();
  EXPECT_FALSE(YieldDue());
  SetYieldHook(counting_hook);
  SetYieldInterval(1000);
  g_hook_calls = 0;
  ForceYieldProcess();
  for (int i = 0; i < 100000; ++i) MyYieldProcess();
  EXPECT_EQ(g_hook_calls, 1);
  EXPECT_FALSE(YieldDue());
  SetYieldInterval(0);
  EXPECT_TRUE(YieldDue());
  MyYieldProcess();
  EXPECT_EQ(g_hook_calls, 2);
  SetYieldHook(nullptr);
  SetYieldInterval(30);
}

// The GUI thread is the one that installed the hook (the main thread before any did); the yield
// called on any other thread ends the program, with or without a hook.
TEST(Yield, OnlyTheGuiThreadYields) {
  EXPECT_TRUE(IsWindowThread());
  bool on_worker = true;
  std::thread([&] { on_worker = IsWindowThread(); }).join();
  EXPECT_FALSE(on_worker);
  SetYieldHook(counting_hook);
  EXPECT_DEATH(std::thread([] { MyYieldProcess(); }).join(), "runs on the GUI thread only");
  SetYieldHook(nullptr);
  EXPECT_DEATH(std::thread([] { MyYieldProcess(); }).join(), "runs on the GUI thread only");
  EXPECT_DEATH(std::thread([] { (void)YieldDue(); }).join(), "runs on the GUI thread only");
  // A hook installed on another thread makes that thread the GUI thread.
  bool there = false, back_here = true;
  std::thread([&] {
    SetYieldHook(counting_hook);
    there = IsWindowThread();
    MyYieldProcess();
  }).join();
  back_here = IsWindowThread();
  SetYieldHook(nullptr);
  EXPECT_TRUE(there);
  EXPECT_FALSE(back_here);
  EXPECT_TRUE(IsWindowThread());
}

// Small helpers shared by the test programs.
#pragma once

#include <signal.h>
#include <sys/resource.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vxtest {

// The scratch area of the tests: $VX_TEST_SCRATCH when set (the run from a deep folder sets
// it), else "test-scratch" in the build tree.
std::filesystem::path ScratchFolder();

// A fresh folder under the scratch area, removed when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

std::vector<std::uint8_t> ReadAll(const std::string& filename);
void WriteAll(const std::string& filename, const std::vector<std::uint8_t>& bytes);
void WriteText(const std::string& filename, const std::string& text);

// Folder of the test program's helper executables (fake controller and the like).
std::string HelperPath(const std::string& name);

// While it lives, files of this process may grow to bytes only: a write beyond fails (the
// signal such a write raises is ignored meanwhile).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(std::uint64_t bytes);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  struct sigaction old_action_ {};
  rlimit saved_{};
};

// True in a build with the address or undefined-behaviour sanitizer.
constexpr bool kSanitizerBuild =
#if defined(VX_SANITIZED)
    true;
#else
    false;
#endif

// Skips the test in a sanitizer build, saying why it cannot run there.
#define VX_SKIP_UNDER_SANITIZER(why)                                                      \
  do {                                                                                    \
    if (::vxtest::kSanitizerBuild) GTEST_SKIP() << "not under the sanitizers: " << (why); \
  } while (0)

// True in a build with the thread sanitizer (which is a sanitizer build too).
constexpr bool kThreadSanitizerBuild =
#if defined(VX_TSAN)
    true;
#else
    false;
#endif

// Skips the test in a thread-sanitizer build, saying why it cannot run there.
#define VX_SKIP_UNDER_TSAN(why)                                                                       \
  do {                                                                                                \
    if (::vxtest::kThreadSanitizerBuild) GTEST_SKIP() << "not under the thread sanitizer: " << (why); \
  } while (0)

}  // namespace vxtest

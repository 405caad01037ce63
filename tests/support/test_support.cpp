/*
 * Gives the test programs scratch folders, whole-file reads and writes, and a temporary cap on
 * file size. A static initialiser runs at program start and points VX_SUITE_HOME into the scratch
 * area when the environment does not name one. Temporary folders are made under the same area, and
 * both they and the size cap undo themselves when their objects go.
 */
#include "support/test_support.h"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <unistd.h>

namespace vxtest {

std::filesystem::path ScratchFolder() {
  if (const char* s = std::getenv("VX_TEST_SCRATCH"); s && *s) return s;
  return std::filesystem::path(VX_BINARY_DIR) / "test-scratch";
}

namespace {
// Tests never touch the real suite folders of the user who runs them: unless a test sets its
// own, every suite folder lives in the build tree's scratch area.
const bool g_suite_home_set = [] {
  // A variable that is set but empty counts as set here and stays as it is.
  if (!std::getenv("VX_SUITE_HOME")) {
    auto home = ScratchFolder() / "suite-home";
    std::filesystem::create_directories(home);
    ::setenv("VX_SUITE_HOME", home.c_str(), 0);
  }
  return true;
}();
}  // namespace

TempDir::TempDir() {
  static std::atomic<int> counter{0};
  std::random_device rd;
  auto base = ScratchFolder();
  std::filesystem::create_directories(base);
  // The process number keeps parallel programs apart and the counter keeps objects of one process
  // apart, as in t4711_0_52133; the random part tells a new folder from one left by an earlier
  // process with the same number.
  path_ =
      base / ("t" + std::to_string(::getpid()) + "_" + std::to_string(counter++) + "_" + std::to_string(rd() % 100000));
  std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
  // With an error code these calls do not throw, which a destructor must not do. Owner rights come
  // back first, because a folder made read-only by a test could not be emptied.
  std::error_code ec;
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

std::vector<std::uint8_t> ReadAll(const std::string& filename) {
  std::ifstream in(filename, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + filename);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const std::string& filename, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(filename, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void WriteText(const std::string& filename, const std::string& text) {
  std::ofstream out(filename, std::ios::binary | std::ios::trunc);
  out << text;
}

std::string HelperPath(const std::string& name) { return std::string(VX_BINARY_DIR) + "/tests/" + name; }

// The signal is ignored before the limit drops, since its default action would end the process.
// Only the soft limit changes, so the destructor may raise it again.
FileSizeLimit::FileSizeLimit(std::uint64_t bytes) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &old_action_);
  getrlimit(RLIMIT_FSIZE, &saved_);
  rlimit lim = saved_;
  lim.rlim_cur = rlim_t(bytes);
  setrlimit(RLIMIT_FSIZE, &lim);
}

FileSizeLimit::~FileSizeLimit() {
  setrlimit(RLIMIT_FSIZE, &saved_);
  sigaction(SIGXFSZ, &old_action_, nullptr);
}

}  // namespace vxtest

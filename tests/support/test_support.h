// Small helpers shared by the test programs.
#pragma once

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

}  // namespace vxtest

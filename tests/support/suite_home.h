// A private suite home for one test: every suite folder (settings store, runtime sockets,
// temporary and read/write folders) lives in a fresh scratch folder, so tests never touch the
// real home and can run in parallel. Construct it first in a test or fixture.
#pragma once

#include <cstdlib>
#include <string>

#include "platform/tarnbuf.h"
#include "support/test_support.h"

namespace vxtest {

class ScopedSuiteHome {
 public:
  ScopedSuiteHome() {
    const char* old = std::getenv("VX_SUITE_HOME");
    had_old_ = old != nullptr;
    if (old) old_ = old;
    ::setenv("VX_SUITE_HOME", dir_.path().c_str(), 1);
    vx::SetupTarnbufSharing();
  }
  ~ScopedSuiteHome() {
    vx::CloseTarnbufSharing();
    if (had_old_) ::setenv("VX_SUITE_HOME", old_.c_str(), 1);
    else ::unsetenv("VX_SUITE_HOME");
  }
  ScopedSuiteHome(const ScopedSuiteHome&) = delete;
  ScopedSuiteHome& operator=(const ScopedSuiteHome&) = delete;
  const std::filesystem::path& path() const { return dir_.path(); }

 private:
  TempDir dir_;
  bool had_old_ = false;
  std::string old_;
};

}  // namespace vxtest

// Every test of this program runs with the suite's folders (settings store, private temporary
// folder) under one scratch folder of its own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "support/test_support.h"

namespace {

class SuiteHomeEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    dir_ = std::make_unique<vxtest::TempDir>();
    ::setenv("VX_SUITE_HOME", dir_->path().c_str(), 1);
  }
  void TearDown() override { dir_.reset(); }

 private:
  std::unique_ptr<vxtest::TempDir> dir_;
};

const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new SuiteHomeEnvironment);

}  // namespace

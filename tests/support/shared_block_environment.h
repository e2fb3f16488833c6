// A GoogleTest environment that gives the test process its own settings block
// and maps it once before any test runs. Register it at namespace scope:
//   const auto* const kEnv = ::testing::AddGlobalTestEnvironment(
//       new qs::test::SharedBlockEnvironment("xy"));
#pragma once

#include <gtest/gtest.h>

#include "setstore7.h"
#include "tests/support/unique_block.h"

namespace qs::test {

class SharedBlockEnvironment : public ::testing::Environment {
 public:
  explicit SharedBlockEnvironment(const char* tag) : tag_(tag) {}
  void SetUp() override {
    UseUniqueSettingsBlock(tag_);
    SetupSetstoreSharing();
  }

 private:
  const char* tag_;
};

}  // namespace qs::test

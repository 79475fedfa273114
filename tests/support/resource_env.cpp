// Test programs look resources up as the application does before anything
// names a directory: the default resource table is installed before any
// test runs, as the application core installs its own at start-up.
#include <gtest/gtest.h>

#include "tests/support/resource_dir.h"

namespace {

class ResourceEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { pwtest::UseDefaultResourceDirs(); }
};

const ::testing::Environment* const kResources =
    ::testing::AddGlobalTestEnvironment(new ResourceEnvironment);

}  // namespace

// The test programs of the drawing layer and of the floors above it measure
// texts and look resources up as the application does: the drawing layer's
// text metrics and the default resource table are installed before any test
// runs, as the application's start-up installs them.
#include <gtest/gtest.h>

#include "tests/support/startup_tables.h"

namespace {

class TextMetricsEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { pwtest::InstallStartupTables(); }
};

const ::testing::Environment* const kTextMetrics =
    ::testing::AddGlobalTestEnvironment(new TextMetricsEnvironment);

}  // namespace

// The test programs of the application core and of the floors above it run
// commands, scripts, prompts and menus as the application does: the core's
// calls into the floors above it are installed before any test runs, as the
// application's start-up installs them.
#include <gtest/gtest.h>

#include "winui/wui_startup.h"

namespace {

class FloorsEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { AP_InstallFloors(); }
};

const ::testing::Environment* const kFloors =
    ::testing::AddGlobalTestEnvironment(new FloorsEnvironment);

}  // namespace

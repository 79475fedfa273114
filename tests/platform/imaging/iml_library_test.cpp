// The libraries the imaging layer opens on first use: when one cannot be had
// it is said on standard error, never on standard output, which carries only
// the host's lines.
#include <gtest/gtest.h>

#include <string>

#include "platform/dl_kept.h"

namespace {

TEST(ImagingLibraries, MissingLibrariesAreSaidOnStandardError) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  void* lib = pwdl::OpenKept("/nonexistent/libnothing.so.1", "EnsureMagick", "GraphicsMagick");
  const bool filled = pwdl::Filled(false, "WriteTiff", "libtiff");
  const std::string err = testing::internal::GetCapturedStderr();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(lib, nullptr);
  EXPECT_FALSE(filled);
  EXPECT_EQ(out, "");
  EXPECT_NE(err.find("[EnsureMagick] ***cannot load GraphicsMagick: "), std::string::npos) << err;
  EXPECT_NE(err.find("[WriteTiff] ***libtiff lacks a function this program calls***\n"),
            std::string::npos)
      << err;
}

}  // namespace

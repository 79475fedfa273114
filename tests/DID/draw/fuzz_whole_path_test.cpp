// The whole-path fuzz target as a plain function: each input leaves no
// temporary folder behind.
#include "fuzz/whole_path/fuzz_whole_path.cpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// The inputs' folders are made in a folder of the test's own (TMPDIR), so
// that other runs of the target on the machine are not counted.
TEST(FuzzWholePath, EachInputRemovesItsFolder) {
  char own[] = "/tmp/pw-fuzz-path-test-XXXXXX";
  ASSERT_NE(mkdtemp(own), nullptr);
  const char* before = std::getenv("TMPDIR");
  const std::string kept = before ? before : "";
  setenv("TMPDIR", own, 1);
  const std::string drawing =
      "BEGMF 'f';\nMFVERSION 1;\nBEGPIC 'p';\nVDCEXT (0,0) (100,100);\nBEGPICBODY;\n"
      "LINE (0,0) (100,100);\nENDPIC;\nENDMF;\n";
  for (const std::string& input : {drawing, std::string("not a metafile"), std::string()})
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
  if (before)
    setenv("TMPDIR", kept.c_str(), 1);
  else
    unsetenv("TMPDIR");
  EXPECT_TRUE(std::filesystem::is_empty(own));
  std::error_code ignored;
  std::filesystem::remove_all(own, ignored);
}

}  // namespace

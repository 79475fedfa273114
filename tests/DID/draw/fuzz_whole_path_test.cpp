// The whole-path fuzz target as a plain function: each input leaves no
// temporary folder behind.
#include "fuzz/whole_path/fuzz_whole_path.cpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

int FuzzFolders() {
  int n = 0;
  for (const auto& e : std::filesystem::directory_iterator("/tmp"))
    if (e.path().filename().string().rfind("pw_fuzz_path_", 0) == 0) ++n;
  return n;
}

TEST(FuzzWholePath, EachInputRemovesItsFolder) {
  const int before = FuzzFolders();
  const std::string drawing =
      "BEGMF 'f';\nMFVERSION 1;\nBEGPIC 'p';\nVDCEXT (0,0) (100,100);\nBEGPICBODY;\n"
      "LINE (0,0) (100,100);\nENDPIC;\nENDMF;\n";
  for (const std::string& input : {drawing, std::string("not a metafile"), std::string()})
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
  EXPECT_EQ(FuzzFolders(), before);
}

}  // namespace

// Composite files opened through plotwing as a user opens them: a "-view"
// whose next word begins an entry or an option has no name, and that word
// is read as usual.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/host/host_process.h"

namespace fs = std::filesystem;

namespace {

TEST(HostComposite, ViewBeforeAnEntryOrAnOptionHasNoName) {
  char pattern[] = "/tmp/pw-host-composite-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const fs::path dir = pattern;
  fs::create_directory(dir / "pictora");
  for (const char* name : {"a", "b", "c"}) {
    std::ofstream(dir / (std::string(name) + ".cgm"))
        << "BEGMF \"" << name << "\";\nMFVERSION 1;\nBEGPIC \"" << name
        << "\";\nVDCEXT (0,0) (100,100);\nBEGPICBODY;\nLINE (0,0) (100,100);\nENDPIC;\nENDMF;\n";
  }
  std::ofstream(dir / "views.cmp") << "-file a.cgm -name first\n-view -file b.cgm -name second\n"
                                      "-view -scale 3\n-file c.cgm -name third\n";
  const HostResult r = RunHost({"--headless", "--plugin", PW_PLUGIN_LIBRARY, "--size", "64x48",
                                (dir / "views.cmp").string()},
                               {"PICTORA=" + (dir / "pictora").string()}, "querysheets\n");
  EXPECT_EQ(r.status, 0) << r.err;
  // Every entry opens under its own name, and no box tells of a failure;
  // the window's redline sheet comes after them.
  EXPECT_EQ(r.out, "reply \"first\\nsecond\\nthird\\nviews.001\\n\"\n");
  fs::remove_all(dir);
}

}  // namespace

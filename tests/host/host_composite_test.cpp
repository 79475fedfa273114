// Composite files opened through plotwing as a user opens them: a "-view"
// whose next word begins an entry or an option has no name, and that word
// is read as usual.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/host/host_process.h"

namespace {

TEST(HostComposite, ViewBeforeAnEntryOrAnOptionHasNoName) {
  const HostFolder folder("composite");
  ASSERT_FALSE(folder.path().empty());
  for (const char* name : {"a", "b", "c"}) {
    std::ofstream(folder.path() / (std::string(name) + ".cgm"))
        << "BEGMF \"" << name << "\";\nMFVERSION 1;\nBEGPIC \"" << name
        << "\";\nVDCEXT (0,0) (100,100);\nBEGPICBODY;\nLINE (0,0) (100,100);\nENDPIC;\nENDMF;\n";
  }
  const std::string composite = (folder.path() / "views.cmp").string();
  std::ofstream(composite) << "-file a.cgm -name first\n-view -file b.cgm -name second\n"
                              "-view -scale 3\n-file c.cgm -name third\n";
  const HostResult r =
      RunHost({"--headless", "--plugin", PW_PLUGIN_LIBRARY, "--size", "64x48", composite},
              {folder.Settings()}, "querysheets\n");
  EXPECT_EQ(r.status, 0) << r.err;
  // Every entry opens under its own name, and no box tells of a failure;
  // the window's redline sheet comes after them.
  EXPECT_EQ(r.out, "reply \"first\\nsecond\\nthird\\nviews.001\\n\"\n");
}

}  // namespace

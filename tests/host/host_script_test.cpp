// Scripts end to end through plotwing: an install folder whose start-up
// script catalogues a script folder and overrides "zoom"; then a catalogued
// routine runs by name, the override replaces the command, a Sub text runs,
// and the setpage dialog runs the folder's page wizard; a script's
// mark-up line lands on the redline sheet.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/host/host_process.h"
#include "tests/support/corpus.h"

namespace fs = std::filesystem;

namespace {

class PlotwingScript : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/pw-host-script-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    install_ = dir_ / "pictora";
    fs::copy(fs::path(PW_TEST_SOURCE_DIR) / "data" / "install", install_,
             fs::copy_options::recursive);
  }
  void TearDown() override { fs::remove_all(dir_); }

  HostResult Host(std::vector<std::string> args, const std::string& file) {
    args.insert(args.begin(), {"--headless", "--plugin", PW_PLUGIN_LIBRARY, "--size", "320x240"});
    args.push_back(file);
    return RunHost(args, {"PICTORA=" + install_.string()});
  }

  fs::path dir_, install_;
};

}  // namespace

TEST_F(PlotwingScript, StartupCataloguesAFolderAndItsRoutinesRun) {
  PW_REQUIRE_CORPUS();
  const pwtest::CorpusCopy copy("cgm/plotutils/diagram_clear.cgm");
  const std::string& file = copy.path();
  const HostResult r = Host(
      {
          "--run",
          "Greet",
          "--run",
          "zoom -in",
          "--run",
          "Sub Main\nDim r As Integer\nr = ZX_Execute(\"querypixelheight\")\n"
          "End Sub\n",
      },
      file);
  ASSERT_EQ(r.status, 0) << r.err;
  // The catalogued routine answers with the sheets' names (the drawing's
  // and the new redline sheet the page's window makes beside it), the
  // override with the window's width in place of a zoom, the Sub text with
  // its height.
  EXPECT_NE(r.out.find("reply \"picture_1\\ndiagram_clear.001\\n\"\nreply \"320\\n\"\n"
                       "reply \"240\\n\"\n"),
            std::string::npos)
      << r.out;

  // The catalogue: 341-byte records naming each public routine and its file.
  std::ifstream in(install_ / "basicscript" / "basic.cdb", std::ios::binary);
  ASSERT_TRUE(in.good());
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(bytes.size() % 341, 0u);
  std::vector<std::string> records;
  for (size_t at = 0; at < bytes.size(); at += 341)
    records.push_back(std::string(&bytes[at]) + "@" + std::string(&bytes[at + 81]));
  std::sort(records.begin(), records.end());
  EXPECT_EQ(records, (std::vector<std::string>{"Greet@tools.bas", "PageWizard@setup.bas",
                                               "ZoomInstead@tools.bas"}));
}

TEST_F(PlotwingScript, TheSetpageDialogRunsThePageWizard) {
  PW_REQUIRE_CORPUS();
  const pwtest::CorpusCopy copy("cgm/plotutils/diagram_clear.cgm");
  const std::string& file = copy.path();
  HostResult r = Host({"--run", "setpage -dialog", "--run", "querypage -size -orientation"}, file);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("reply \"A3\\nlandscape\\n\""), std::string::npos) << r.out;
  // Without the wizard's script the dialog says where it should come from.
  fs::remove(install_ / "basicscript" / "setup.bas");
  fs::remove(install_ / "basicscript" / "basic.cdb");
  r = Host({"--run", "setpage -dialog"}, file);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("box \"Warning\" \"Unable to find the PageWizard subroutine."),
            std::string::npos)
      << r.out;
}

// In the page's window a script's mark-up line goes to the redline sheet
// with the script's points; a line of one point adds nothing.
TEST_F(PlotwingScript, AScriptMultilineLandsOnTheRedlineSheet) {
  PW_REQUIRE_CORPUS();
  const pwtest::CorpusCopy copy("cgm/plotutils/diagram_clear.cgm");
  const std::string& file = copy.path();
  const HostResult r = Host({"--run",
                             "Sub Main\nDim pts(2) As FPoint2d\npts(0).x = 1: pts(0).y = 1\n"
                             "pts(1).x = 2: pts(1).y = 1\npts(2).x = 2: pts(2).y = 2\n"
                             "ZX_Execute \"querycount -objects\"\n"
                             "ZX_AddMultiline 1, pts\nZX_Execute \"querycount -objects\"\n"
                             "ZX_AddMultiline 3, pts\nEnd Sub\n",
                             "--run", "querytargetsheet", "--run", "querycount -objects", "--run",
                             "selectproperty -all", "--run", "queryobject -coordinates"},
                            file);
  ASSERT_EQ(r.status, 0) << r.err;
  // The script's replies come as one, after the run.
  EXPECT_NE(r.out.find("reply \"0\\n0\\n\"\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("reply \"diagram_clear.001\\n\"\nreply \"1\\n\"\nreply \"\"\n"
                       "reply \"3\\n1.000000  1.000000\\n2.000000  1.000000\\n"
                       "2.000000  2.000000\\n\"\n"),
            std::string::npos)
      << r.out;
}

// Which libraries a headless run loads: the drawing library of wide pens and
// printing (and cairo and the X libraries behind it) only once a wide line
// is drawn or a page printed, and a clear message instead of a crash when
// that library cannot be opened.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/host/host_process.h"

namespace fs = std::filesystem;

namespace {

class PlotwingLibraries : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/pw-host-libraries-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    fs::create_directory(dir_ / "pictora");
    std::ofstream(dir_ / "registry.ini")
        << "[HKEY_CURRENT_USER\\Printers]\np0=" << (dir_ / "0.pdf").string() << "\n";
  }
  void TearDown() override { fs::remove_all(dir_); }

  // A headless run; `env` is added to the test's environment.
  HostResult Host(std::vector<std::string> args, std::vector<std::string> env = {}) {
    args.insert(args.begin(), {"--headless", "--plugin", PW_PLUGIN_LIBRARY, "--size", "320x240"});
    env.push_back("PICTORA=" + (dir_ / "pictora").string());
    env.push_back("PLOTWING_REGISTRY=" + (dir_ / "registry.ini").string());
    return RunHost(args, env);
  }

  // The libraries the run loaded, as the dynamic loader reports them.
  static std::string Loaded(const HostResult& r) {
    std::string names;
    size_t at = 0;
    while ((at = r.err.find("file=", at)) != std::string::npos) {
      const size_t end = r.err.find_first_of(" \t\n;", at);
      names += r.err.substr(at + 5, end - at - 5) + "\n";
      at = end;
    }
    return names;
  }

  std::string Png(const char* name) const { return (dir_ / name).string(); }

  // A drawing of one line `width` units wide (of 100 across), with a filled
  // box behind it.
  std::string Drawing(const char* name, int width) const {
    const std::string path = (dir_ / name).string();
    std::ofstream(path) << "BEGMF \"t\";\nMFVERSION 1;\nBEGPIC \"p\";\nVDCEXT 0 0 100 100;\n"
                           "LINEWIDTHMODE abs;\nBEGPICBODY;\nINTSTYLE solid;\nFILLCOLR 1;\n"
                           "RECT (20,20) (60,60);\nLINEWIDTH "
                        << width << ";\nLINE (10,10) (90,90);\nENDPIC;\nENDMF;\n";
    return path;
  }

  fs::path dir_;
};

TEST_F(PlotwingLibraries, CairoIsLoadedOnlyForWideLinesAndPrinting) {
  const std::string thin = Drawing("thin.cgm", 0), wide = Drawing("wide.cgm", 6);
  struct Case {
    std::vector<std::string> args;
    bool loads;
  } cases[] = {
      {{"--png", Png("thin.png"), thin}, false},
      {{"--png", Png("wide.png"), wide}, true},
      {{"--printer", "p0", "--run", "print", thin}, true},
  };
  for (const Case& c : cases) {
    const HostResult r = Host(c.args, {"LD_DEBUG=files"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string loaded = Loaded(r);
    ASSERT_NE(loaded.find("libplotwing_win32.so"), std::string::npos) << loaded;
    for (const char* name : {"libplotwing_win32_cairo.so", "libcairo.so", "libX11.so"})
      EXPECT_EQ(loaded.find(name) != std::string::npos, c.loads) << name << "\n" << c.args.back();
  }
  EXPECT_TRUE(fs::exists(dir_ / "0.pdf"));
}

// The window-system library copied alone to a folder of its own has no
// drawing library beside it: wide lines are left out and printing fails
// with words saying why, and the run goes on to its end.
TEST_F(PlotwingLibraries, MissingDrawingLibraryIsReportedNotACrash) {
  const fs::path alone = dir_ / "alone";
  fs::create_directory(alone);
  const fs::path win32 = fs::path(PW_HOST_PROGRAM).parent_path() / "../../platform/win32";
  fs::copy_file(win32 / "libplotwing_win32.so", alone / "libplotwing_win32.so");
  const HostResult r =
      Host({"--printer", "p0", "--run", "print", "--png", Png("wide.png"), Drawing("wide.cgm", 6)},
           {"LD_LIBRARY_PATH=" + alone.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string why = "Wide lines and printing are not available: cannot load " +
                          (alone / "libplotwing_win32_cairo.so").string();
  EXPECT_NE(r.err.find("[GdiCairo] ***" + why), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("The printer did not take the drawing: nothing was printed. " + why),
            std::string::npos)
      << r.out;
  EXPECT_FALSE(fs::exists(dir_ / "0.pdf"));
  EXPECT_TRUE(fs::exists(Png("wide.png")));
}

}  // namespace

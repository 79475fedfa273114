// Which libraries a headless run loads: the drawing library of wide pens and
// printing (and cairo and the X libraries behind it) only once a wide line
// is drawn or a page printed, the font library (and FreeType, fontconfig and
// what they bring) only once a text needs a font, libjpeg and minizip only
// for a JPEG or a zip package, zlib only for a deflated tile, and a clear
// message instead of a crash when the drawing, the font or the zip library
// cannot be opened.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/app/zip_fixture.h"
#include "tests/host/host_picture.h"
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

  // A headless run of the plug-in `plugin`; `env` is added to the test's
  // environment.
  HostResult Host(std::vector<std::string> args, std::vector<std::string> env = {},
                  const std::string& plugin = PW_PLUGIN_LIBRARY) {
    args.insert(args.begin(), {"--headless", "--plugin", plugin, "--size", "320x240"});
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

  // A drawing of a filled box and `body` after it, in the fonts of the
  // drawing's font list.
  std::string Written(const char* name, const std::string& body) const {
    const std::string path = (dir_ / name).string();
    std::ofstream(path) << "BEGMF \"t\";\nMFVERSION 1;\nMFELEMLIST \"DRAWINGPLUS\";\n"
                           "FONTLIST \"Helvetica\" \"Courier\";\nBEGPIC \"p\";\n"
                           "VDCEXT 0 0 100 100;\nBEGPICBODY;\nINTSTYLE solid;\nFILLCOLR 1;\n"
                           "RECT (20,20) (60,60);\n"
                        << body << "ENDPIC;\nENDMF;\n";
    return path;
  }

  fs::path dir_;
};

// The font library and the libraries behind it.
constexpr const char* kFontLibraries[] = {
    "libplotwing_fontkit.so", "libfreetype.so", "libfontconfig.so", "libpng16.so", "libexpat.so",
    "libbrotlidec.so"};
constexpr const char* kText = "CHARHEIGHT 8;\nTEXT (10,70) final \"HI\";\n";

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

TEST_F(PlotwingLibraries, FontLibrariesAreLoadedOnlyForText) {
  struct Case {
    const char* name;
    std::string body;
    bool loads;
  } cases[] = {
      {"shapes", "", false},
      {"a face chosen, no text", "TEXTFONTINDEX 2;\nCHARHEIGHT 8;\n", false},
      {"a text", kText, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HostResult r =
        Host({"--png", Png("drawing.png"), Written("drawing.cgm", c.body)}, {"LD_DEBUG=files"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string loaded = Loaded(r);
    ASSERT_NE(loaded.find("libplotwing.so"), std::string::npos) << loaded;
    for (const char* name : kFontLibraries)
      EXPECT_EQ(loaded.find(name) != std::string::npos, c.loads) << name << "\n" << loaded;
    // Neither holds a JPEG nor is a zip package.
    for (const char* name : {"libjpeg.so", "libminizip.so"})
      EXPECT_EQ(loaded.find(name), std::string::npos) << name << "\n" << loaded;
    // Nor a deflated tile: zlib comes only with what the font libraries bring.
    if (!c.loads) {
      EXPECT_EQ(loaded.find("libz.so"), std::string::npos) << loaded;
    }
  }
}

// The plug-in copied to a folder of its own, with no font library beside
// it or with another library under its name: one line says why, and the
// text is drawn as when no face is installed at all (an empty font
// configuration), the rest of the drawing as always.
TEST_F(PlotwingLibraries, MissingFontLibraryDrawsAsWithoutFaces) {
  const std::string drawing = Written("text.cgm", kText);
  std::ofstream(dir_ / "empty.conf") << "<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n";
  const HostResult faceless = Host({"--png", Png("faceless.png"), drawing},
                                   {"FONTCONFIG_FILE=" + (dir_ / "empty.conf").string()});
  ASSERT_EQ(faceless.status, 0) << faceless.err;
  const Picture withoutFaces = ReadPng(Png("faceless.png"));
  ASSERT_GT(withoutFaces.width, 0);

  const fs::path win32 = fs::path(PW_HOST_PROGRAM).parent_path() / "../../platform/win32";
  const struct {
    const char* folder;
    const char* beside;  // copied in as the font library, or null
    const char* why;
  } cases[] = {
      {"alone", nullptr, "cannot load "},
      {"other", "libplotwing_win32_cairo.so", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    const fs::path folder = dir_ / c.folder, kit = folder / "libplotwing_fontkit.so";
    fs::create_directory(folder);
    fs::copy_file(PW_PLUGIN_LIBRARY, folder / "libplotwing.so");
    if (c.beside) fs::copy_file(win32 / c.beside, kit);
    const std::string png = Png((std::string(c.folder) + ".png").c_str());
    const HostResult r = Host({"--png", png, drawing}, {}, (folder / "libplotwing.so").string());
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string why = "[FontKit] ***Fonts are not available: " + std::string(c.why) +
                            kit.string() + (c.beside ? " has no font calls of this build" : "");
    EXPECT_NE(r.err.find(why), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(why), r.err.rfind(why)) << "said once\n" << r.err;
    const Picture picture = ReadPng(png);
    EXPECT_TRUE(picture == withoutFaces);
    // The filled box is drawn whatever happens to the text.
    ASSERT_GT(picture.width, 0);
    EXPECT_EQ(picture.at(picture.width * 4 / 10, picture.height * 6 / 10), 0u);
  }
}

// A zip package while minizip cannot be had (another library under its
// name): the open stops with a box saying so, and the package is not read
// as a drawing; a plain drawing opens as always.
TEST_F(PlotwingLibraries, MissingZipLibraryStopsThePackage) {
  const fs::path folder = dir_ / "nozip";
  fs::create_directory(folder);
  const fs::path win32 = fs::path(PW_HOST_PROGRAM).parent_path() / "../../platform/win32";
  fs::copy_file(win32 / "libplotwing_win32_cairo.so", folder / PW_MINIZIP_LIBRARY);
  const std::string package = (dir_ / "pkg.zip").string();
  const std::string inner =
      "BEGMF \"t\";\nMFVERSION 1;\nBEGPIC \"p\";\nBEGPICBODY;\nENDPIC;\nENDMF;\n";
  ASSERT_TRUE(aptest::WriteOneEntryZip(package, "in.cgm", inner));

  const std::vector<std::string> env = {"LD_LIBRARY_PATH=" + folder.string()};
  const HostResult r = Host({"--png", Png("pkg.png"), package}, env);
  EXPECT_NE(r.err.find("[AP_OpenZip] ***minizip lacks a function"), std::string::npos) << r.err;
  EXPECT_EQ(r.status, 1) << r.err;  // the document did not open
  // Said once, in the open's own box; neither the reader nor the browser
  // stand-in is sent after the package.
  const std::string box = "box \"Open File\" \"File '" + package +
                          "' is a zip package and cannot be opened: the zip library is not "
                          "available\"\n";
  EXPECT_EQ(r.out, box);

  const HostResult plain = Host({"--png", Png("plain.png"), Drawing("plain.cgm", 0)}, env);
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(plain.out.find("box "), std::string::npos) << plain.out;
  EXPECT_EQ(plain.err.find("minizip"), std::string::npos) << plain.err;
}

}  // namespace

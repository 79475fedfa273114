// Redline mark-up through the host, headless, in the plug-in's mode 3 over a
// corpus drawing: a line entered with the pointer and a text from a
// command are drawn in red and saved beside the drawing as its first
// numbered file; a second run leaves that file as it was and makes the
// next one.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/host/host_picture.h"
#include "tests/host/host_process.h"
#include "tests/support/corpus.h"

namespace fs = std::filesystem;

namespace {

std::string Bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool Red(uint32_t rgb) {
  return ((rgb >> 16) & 0xFF) > 200 && ((rgb >> 8) & 0xFF) < 60 && (rgb & 0xFF) < 60;
}

TEST(HostRedline, MarkupIsRedAndSavedAsTheNextNumberedFile) {
  PW_REQUIRE_CORPUS();
  char pattern[] = "/tmp/pw-host-redline-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const fs::path dir = pattern;
  fs::create_directory(dir / "pictora");
  const fs::path drawing = dir / "diagram_clear.cgm";
  fs::copy_file(pwtest::CorpusDir() + "/cgm/plotutils/diagram_clear.cgm", drawing);
  auto run = [&](const std::string& png, std::vector<std::string> actions) {
    std::vector<std::string> args = {"--headless", "--plugin", PW_PLUGIN_LIBRARY, "--png",
                                     (dir / png).string()};
    args.insert(args.end(), actions.begin(), actions.end());
    args.push_back(drawing.string());
    HostResult r = RunHost(args, {"PICTORA=" + (dir / "pictora").string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find("box "), std::string::npos) << r.out;
    return ReadPng((dir / png).string());
  };
  const Picture plain = run("plain.png", {});
  const Picture marked =
      run("marked.png", {"--run", "addline", "--press", "100,100", "--release", "100,100",
                         "--press", "300,200", "--release", "300,200", "--run",
                         "addtext -text Hello -xy 10 20 -noloop", "--run", "saveredlining"});
  ASSERT_EQ(marked.width, plain.width);
  // Red along the line (the drawing itself has no red there).
  int red = 0;
  for (int x = 140; x <= 260; x += 20) {
    const int y = 100 + (x - 100) / 2;
    bool near = false;
    for (int dy = -1; dy <= 1; ++dy) near = near || Red(marked.at(x, y + dy));
    red += near;
    EXPECT_FALSE(Red(plain.at(x, y))) << x;
  }
  EXPECT_EQ(red, 7);
  ASSERT_TRUE(fs::exists(dir / "diagram_clear.001"));
  const std::string first = Bytes(dir / "diagram_clear.001");
  EXPECT_NE(first.find("Hello"), std::string::npos);

  run("again.png", {"--run", "addline -xy 0 0 -xy 20 20 -noloop", "--run", "saveredlining"});
  EXPECT_TRUE(fs::exists(dir / "diagram_clear.002"));
  EXPECT_EQ(Bytes(dir / "diagram_clear.001"), first);
  fs::remove_all(dir);
}

}  // namespace

// plotwing writing the window as raster pictures with savewindow, each file
// read back by an independent decoder (netpbm, djpeg, GraphicsMagick) and
// checked by libpng's and libtiff's own tools: the lossless kinds give the
// same pixels, JPEG within a small mean difference, and the sizes, depths,
// compressions and resolutions asked for.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/host/host_process.h"
#include "tests/support/corpus.h"

namespace fs = std::filesystem;

namespace {

// The output of a tool run through posix_spawn; "" when it fails.
std::string Tool(const std::vector<std::string>& args, int* status = nullptr) {
  // The output goes to a file and not a pipe, so a large picture can't fill a pipe and stall the
  // tool while waitpid waits for it.
  char name[] = "/tmp/pw-tool-XXXXXX";
  const int fd = mkstemp(name);
  if (fd < 0) return "";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The tool's standard output becomes the temporary file. Its error output is dropped, so
  // messages don't mix with the picture bytes.
  posix_spawn_file_actions_adddup2(&actions, fd, 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // posix_spawnp wants writable char pointers, so they point into this copy. The copy must not
  // change once argv has been filled.
  std::vector<std::string> words = args;
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  int wstatus = -1;
  if (rc == 0) waitpid(pid, &wstatus, 0);
  close(fd);
  // Opened again by name, because fd shares its file offset with the tool and would stand at the
  // end of what the tool wrote.
  std::ifstream in(name, std::ios::binary);
  std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  unlink(name);
  // A nonzero exit shows only here, and the output is still returned. A tool that was not started
  // or was ended by a signal gives -1.
  if (status) *status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  return rc == 0 ? out : "";
}

// A binary netpbm picture (P4, P5 or P6) as RGB triples.
struct Pixels {
  // A picture that was read has 3 * width * height bytes in rgb; a failed read leaves both sizes 0
  // and rgb empty.
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
};

// The text header is read word by word, then the raster by offset. Empty, cut-off or unsupported
// data gives an empty Pixels, so callers notice a failed tool by the width of 0.
Pixels ReadPnm(const std::string& data) {
  Pixels p;
  size_t at = 0;
  // Skips white space and # comments, then returns the next word. It stops at the white space
  // after the word without consuming it.
  auto token = [&]() {
    while (at < data.size() &&
           (std::isspace(static_cast<unsigned char>(data[at])) || data[at] == '#')) {
      if (data[at] == '#')
        while (at < data.size() && data[at] != '\n') ++at;
      else
        ++at;
    }
    size_t start = at;
    while (at < data.size() && !std::isspace(static_cast<unsigned char>(data[at]))) ++at;
    return data.substr(start, at - start);
  };
  const std::string magic = token();
  p.width = std::atoi(token().c_str());
  p.height = std::atoi(token().c_str());
  // P4 has no maximum value in its header; reading one would eat into the raster.
  const int max = magic == "P4" ? 1 : std::atoi(token().c_str());
  // Exactly one white space byte parts the header from the raster. Skipping more could swallow
  // pixel bytes that happen to look like white space.
  ++at;
  if (p.width <= 0 || p.height <= 0 || max != (magic == "P4" ? 1 : 255)) return Pixels{};
  const size_t n = size_t(p.width) * p.height;
  p.rgb.resize(n * 3);
  for (size_t i = 0; i < n; ++i) {
    unsigned char r, g, b;
    if (magic == "P6") {
      if (at + 3 * i + 2 >= data.size()) return Pixels{};
      r = data[at + 3 * i], g = data[at + 3 * i + 1], b = data[at + 3 * i + 2];
    } else if (magic == "P5") {
      if (at + i >= data.size()) return Pixels{};
      r = g = b = data[at + i];
    } else {
      // P4 rows are padded to whole bytes: a width of 10 takes 2 bytes, so y * row finds the start
      // of a line where i / 8 would not.
      const size_t row = (p.width + 7) / 8, y = i / p.width, x = i % p.width;
      if (at + y * row + x / 8 >= data.size()) return Pixels{};
      // The leftmost pixel is the highest bit, and a set bit is black. For x = 10 that is byte 1
      // of the row, shifted right by 5.
      r = g = b = (data[at + y * row + x / 8] >> (7 - x % 8)) & 1 ? 0 : 255;
    }
    p.rgb[3 * i] = r, p.rgb[3 * i + 1] = g, p.rgb[3 * i + 2] = b;
  }
  return p;
}

// The mean is taken over colour samples, not pixels. Pictures of different size, or empty ones,
// give a value so large that any tolerance check fails.
double MeanDifference(const Pixels& a, const Pixels& b) {
  if (a.rgb.size() != b.rgb.size() || a.rgb.empty()) return 1e9;
  double sum = 0;
  for (size_t i = 0; i < a.rgb.size(); ++i) sum += std::abs(int(a.rgb[i]) - int(b.rgb[i]));
  return sum / a.rgb.size();
}

class HostWindowImage : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/pw-host-image-XXXXXX";
    // mkdtemp writes the chosen name into pattern, which is why it is an array and is copied to
    // dir_ only afterwards.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    fs::create_directory(dir_ / "pictora");
  }
  void TearDown() override { fs::remove_all(dir_); }
  // Runs the commands on the document; the host's output lines.
  std::string Run(const std::string& document, const std::vector<std::string>& commands) {
    std::vector<std::string> args = {"--headless", "--plugin", PW_PLUGIN_LIBRARY, "--size",
                                     "320x240"};
    // Every command gets its own --run in a single host process, so they act in order on the same
    // window.
    for (const std::string& c : commands) args.insert(args.end(), {"--run", c});
    args.push_back(document);
    HostResult r = RunHost(args, {"PICTORA=" + (dir_ / "pictora").string()});
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  fs::path dir_;
};

TEST_F(HostWindowImage, EveryKindReadsBackWithTheRenderedPixels) {
  PW_REQUIRE_CORPUS();
  const pwtest::CorpusCopy copy(pwtest::CorpusFiles("cgm/dia", ".cgm").at(0));
  const std::string& file = copy.path();
  struct Row {
    std::string name, words;
    std::vector<std::string> decode;  // prints a netpbm picture on standard output
    // Below 0 the pixels are not compared, only the size: the 1-bit TIFF and the GIF can't hold
    // all the colours.
    double tolerance;                 // mean difference to the PNG; 0 exact
    int bits;                         // 1 for a bitonal picture
  };
  const std::vector<Row> rows = {
      {"a.png", "-type png", {"pngtopnm"}, 0, 24},
      {"b.tif", "-type tif -compression lzw", {"tifftopnm"}, 0, 24},
      {"c.bmp", "-type bmp", {"bmptopnm"}, 0, 24},
      {"d.jpg", "-type jpg", {"djpeg", "-pnm"}, 12, 24},
      {"e.tif", "-type tif -compression packbits", {"tifftopnm"}, -1, 1},
      {"f.gif", "-type gif", {"giftopnm"}, -1, 8},
      {"g.png", "-type png -resolution 150", {"gm", "convert", "", "ppm:-"}, 0, 24},
  };
  std::vector<std::string> commands;
  for (const Row& r : rows) commands.push_back("savewindow -file " + Path(r.name) + " " + r.words);
  commands.push_back("savewindow -file " + Path("h.png") + " -type png -height 77");
  Run(file, commands);

  // The PNG is the yardstick for the other kinds, so it must decode before anything is compared.
  Pixels reference = ReadPnm(Tool({"pngtopnm", Path("a.png")}));
  ASSERT_GT(reference.width, 0);
  int status = -1;
  Tool({"pngfix", Path("a.png")}, &status);
  EXPECT_EQ(status, 0);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    std::vector<std::string> args = r.decode;
    // gm convert needs its input before the output word, so its row keeps an empty slot for the
    // path. The other tools take the path last, as in djpeg -pnm d.jpg.
    if (args.size() > 2 && args[2].empty())
      args[2] = Path(r.name);
    else
      args.push_back(Path(r.name));
    Pixels p = ReadPnm(Tool(args));
    // This also catches a decoder that failed, since its width is 0 and the reference's is not.
    ASSERT_EQ(p.width, reference.width);
    ASSERT_EQ(p.height, reference.height);
    if (r.tolerance == 0) {
      EXPECT_EQ(p.rgb, reference.rgb);
    } else if (r.tolerance > 0) {
      EXPECT_LT(MeanDifference(p, reference), r.tolerance);
    }
  }
  const std::string lzw = Tool({"tiffinfo", Path("b.tif")});
  EXPECT_NE(lzw.find("LZW"), std::string::npos) << lzw;
  EXPECT_NE(lzw.find("Bits/Sample: 8"), std::string::npos) << lzw;
  EXPECT_NE(lzw.find("Samples/Pixel: 3"), std::string::npos) << lzw;
  const std::string packbits = Tool({"tiffinfo", Path("e.tif")});
  EXPECT_NE(packbits.find("PackBits"), std::string::npos) << packbits;
  EXPECT_NE(packbits.find("Bits/Sample: 1"), std::string::npos) << packbits;
  // 150 per inch is 150 / 2.54 = 59.055 per centimetre, of which the leading digits are looked
  // for.
  EXPECT_NE(Tool({"gm", "identify", "-format", "%x", Path("g.png")}).find("59.05"),
            std::string::npos);
  // -height alone keeps the box's size; both give the size asked for.
  Pixels h = ReadPnm(Tool({"pngtopnm", Path("h.png")}));
  EXPECT_EQ(h.width, reference.width);
  EXPECT_EQ(h.height, reference.height);
  // Twice the box's size, asked for explicitly.
  Run(file,
      {"savewindow -file " + Path("i.png") + " -type png -height " +
       std::to_string(2 * reference.height) + " -width " + std::to_string(2 * reference.width)});
  Pixels i = ReadPnm(Tool({"pngtopnm", Path("i.png")}));
  EXPECT_EQ(i.width, 2 * reference.width);
  EXPECT_EQ(i.height, 2 * reference.height);
}

// A window that shows one picture alone saves it at the picture's own size.
TEST_F(HostWindowImage, OriginalSizeOfALonePicture) {
  const std::string drawing = Path("cells.cgm");
  // One cell array of 3 by 2 colour cells fills the whole drawing, so the picture's own size is 3
  // x 2 whatever the window measures. The temporary stream closes at the end of the statement,
  // before the host reads the file.
  std::ofstream(drawing) << "BEGMF \"c\";\nMFVERSION 1;\nBEGPIC \"p\";\nVDCEXT 0 0 100 100;\n"
                            "BEGPICBODY;\nCELLARRAY (0,0) (100,100) (100,0) 3 2 8 1 2 3 4 5 6;\n"
                            "ENDPIC;\nENDMF;\n";
  Run(drawing, {"savewindow -file " + Path("own.tif") + " -type tif -originalsize"});
  Pixels p = ReadPnm(Tool({"tifftopnm", Path("own.tif")}));
  EXPECT_EQ(p.width, 3);
  EXPECT_EQ(p.height, 2);
}

// A save that runs out of room (a file size limit in a child process) keeps
// the old picture's bytes and mode and leaves no side file.
TEST_F(HostWindowImage, AFailedRasterSaveKeepsTheOldPicture) {
  PW_REQUIRE_CORPUS();
  const pwtest::CorpusCopy copy(pwtest::CorpusFiles("cgm/dia", ".cgm").at(0));
  const std::string& file = copy.path();
  const std::string target = Path("old.png");
  std::ofstream(target) << "the old picture";
  // A mode unlike the usual default, so that a file created anew in its place would show.
  chmod(target.c_str(), 0640);
  // The limit is set in a child because it would otherwise stay on the test process and hamper
  // later tests. The host started from the child inherits it.
  const pid_t child = fork();
  if (child == 0) {
    rlimit limit{64, 64};
    setrlimit(RLIMIT_FSIZE, &limit);
    // Passing the limit raises SIGXFSZ, which ends a process by default. Ignored, which also
    // carries over to the host, the write fails with an error instead and the save can handle it.
    signal(SIGXFSZ, SIG_IGN);
    Run(file, {"savewindow -file " + target + " -type png"});
    // _exit skips destructors and TearDown, so the child doesn't remove the folder the parent is
    // about to check.
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  std::ifstream in(target, std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()),
            "the old picture");
  struct stat st;
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  int others = 0;
  // A name starting with a dot counts as a side file; old.png and pictora do not.
  for (const auto& e : fs::directory_iterator(dir_))
    others += e.path().filename().string()[0] == '.';
  EXPECT_EQ(others, 0);
}

}  // namespace

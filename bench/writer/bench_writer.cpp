// Writing speed of the metafile writer in both encodings, beside the
// reader's speed on the file just written, measured in the same run. The
// records are those of a large technical illustration: pictures with colour
// tables, long polylines, polygons, restricted text, application structures
// with attributes, cell arrays and tiles. Each line prints both speeds in
// MB/s (of the file's bytes) and their ratio (writer / reader).

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "cgmgen/cgmw_core.h"
#include "cgmgen/cgmw_elements.h"
#include "cgmrt/rti/rti.h"
#include "tests/support/cgm_values.h"
#include "tests/support/rti_callbacks.h"

namespace {

// Arithmetic wraps modulo 2^32, so a fixed seed gives the same sequence on every run, and with it
// the same records to write.
struct Lcg {
  uint32_t state;
  uint32_t Next() { return state = state * 1664525u + 1013904223u; }
  // Dropping the low 8 bits, the least random ones of such a generator, leaves 24 bits, so the
  // cast never turns negative. The result lies in 0 to n - 1; n must be positive.
  int Range(int n) { return static_cast<int>(Next() >> 8) % n; }
};

// The parameter records of one picture, kept alive for the writes.
struct Picture {
  // Must hold at least as many non-empty lines as there are texts, because WriteMetafile places
  // text i at the first point of line i.
  std::vector<std::vector<CGM_Point>> lines;
  std::vector<std::vector<CGM_Point>> polygons;
  std::vector<std::string> texts;
  // Flat list of 256 entries with three components each.
  std::vector<int> colours;
  std::vector<unsigned char> cells;
  std::vector<unsigned char> tileData;
};

using pwtest::IntPoint;
using pwtest::Span;

// The generator is taken by reference and goes on from picture to picture, so the pictures differ.
// Adding or reordering a draw changes all the data after it.
Picture MakePicture(Lcg& rng) {
  Picture pic;
  for (int l = 0; l < 300; ++l) {
    std::vector<CGM_Point> pts;
    int x = rng.Range(30000), y = rng.Range(30000);
    for (int k = 0; k < 60; ++k) {
      // Each step moves by -200 to 199. The clamp keeps the walk inside the extent that
      // WriteMetafile declares: from 31900 a step of 150 ends at 32000, not 32050.
      x = std::clamp(x + rng.Range(400) - 200, -32000, 32000);
      y = std::clamp(y + rng.Range(400) - 200, -32000, 32000);
      pts.push_back(IntPoint(x, y));
    }
    pic.lines.push_back(pts);
  }
  for (int g = 0; g < 120; ++g) {
    std::vector<CGM_Point> pts;
    // No clamp is needed here: the largest centre, 29999, plus the largest radius, 549, gives
    // 30548, still within 32000.
    const int cx = rng.Range(30000), cy = rng.Range(30000), r = 50 + rng.Range(500);
    for (int k = 0; k < 16; ++k) {
      // Sixteen corners 22.5 degrees apart; k = 4 gives a quarter turn. The first corner is not
      // repeated at the end.
      const double a = k * 2 * M_PI / 16;
      pts.push_back(
          IntPoint(cx + static_cast<int>(r * std::cos(a)), cy + static_cast<int>(r * std::sin(a))));
    }
    pic.polygons.push_back(pts);
  }
  for (int t = 0; t < 80; ++t)
    pic.texts.push_back("PART-" + std::to_string(rng.Range(100000)) + " bolt M6x20, torque 9 Nm");
  for (int c = 0; c < 3 * 256; ++c) pic.colours.push_back(rng.Range(256));
  pic.cells.resize(64 * 64);
  for (auto& b : pic.cells) b = static_cast<unsigned char>(rng.Range(256));
  pic.tileData.resize(6000);
  for (auto& b : pic.tileData) b = static_cast<unsigned char>(rng.Range(256));
  return pic;
}

// Writes the whole metafile on the current context; 0 when all went well.
int WriteMetafile(const std::vector<Picture>& pictures, int encoding) {
  int failures = 0;
  // A failed call is counted and writing goes on, so the return value is the number of failed
  // calls.
  auto check = [&](int r) { failures += r != 0; };
  CGM_Span name = Span("bench");
  check(CGMW_WriteString(CGM_E_BEGMF, &name));
  check(CGMW_WriteInteger(CGM_E_MFVERSION, 4));
  std::string desc = "illustration";
  CGM_Span d = Span(desc);
  check(CGMW_WriteString(CGM_E_MFDESC, &d));
  int elements[] = {CGM_E_VERSION4, CGM_E_BEGAPS, CGM_E_BEGAPSBODY, CGM_E_ENDAPS, CGM_E_APSATTR};
  RTI_ElementList list{5, elements};
  check(CGMW_WriteElementList(&list));
  check(CGMW_WriteVdcType(0));
  // The three numbers depend on the encoding, and anything other than binary takes the second
  // branch.
  if (encoding == CGMW_BINARY) {
    check(CGMW_WriteRealPrecision(CGM_E_REALPREC, 0, 9, 23));
  } else {
    check(CGMW_WriteRealPrecision(CGM_E_REALPREC, -32767, 32767, 8));
  }
  check(CGMW_WriteInteger(CGM_E_MAXCOLRINDEX, 255));
  for (size_t n = 0; n < pictures.size(); ++n) {
    const Picture& pic = pictures[n];
    std::string title = "picture " + std::to_string(n);
    CGM_Span t = Span(title);
    check(CGMW_WriteString(CGM_E_BEGPIC, &t));
    const CGM_Point extent[2] = {IntPoint(-32000, -32000), IntPoint(32000, 32000)};
    check(CGMW_WritePointPair(CGM_E_VDCEXT, extent));
    check(CGMW_WriteNoParam(CGM_E_BEGPICBODY));
    // The record wants a non-const pointer, hence the cast. The count is in colours, not ints: 256
    // stands for 768 values.
    RTI_ColourTable table{0, 256, const_cast<int*>(pic.colours.data())};
    check(CGMW_WriteColourTable(&table));
    CGM_Colour colour{};
    for (size_t i = 0; i < pic.lines.size(); ++i) {
      colour.index = static_cast<int>(i % 256);
      check(CGMW_WriteColour(CGM_E_LINECOLR, &colour));
      RTI_PointList l{static_cast<int>(pic.lines[i].size()), 0,
                      const_cast<CGM_Point*>(pic.lines[i].data())};
      check(CGMW_WritePoints(CGM_E_LINE, &l));
    }
    check(CGMW_WriteInteriorStyle(1));
    for (const auto& poly : pic.polygons) {
      RTI_PointList l{static_cast<int>(poly.size()), 0, const_cast<CGM_Point*>(poly.data())};
      check(CGMW_WritePoints(CGM_E_POLYGON, &l));
    }
    for (size_t i = 0; i < pic.texts.size(); ++i) {
      std::string id = "hotspot" + std::to_string(i);
      RTI_BeginAps aps{Span(id), Span("grobject"), 0};
      check(CGMW_WriteBeginAps(&aps));
      CGM_Span value = Span(pic.texts[i]);
      // The member points to value and the attribute points to the member, so all of them have to
      // stay alive until the write call below.
      CGM_SdrMember member{13, 1, CGM_SDR_STRING, &value};
      RTI_ApsAttribute attr{Span("name"), 1, &member};
      check(CGMW_WriteApsAttribute(&attr));
      check(CGMW_WriteNoParam(CGM_E_BEGAPSBODY));
      RTI_RestrictedText text{};
      text.width.i = 3000;
      text.height.i = 200;
      text.position = pic.lines[i][0];
      text.final = 1;
      text.text = Span(pic.texts[i]);
      check(CGMW_WriteRestrictedText(&text));
      check(CGMW_WriteNoParam(CGM_E_ENDAPS));
    }
    RTI_CellArray cells{};
    // The corners lie 6400 units apart for 64 cells, so a cell is 100 units wide and high.
    cells.p = IntPoint(0, 0);
    cells.q = IntPoint(6400, 6400);
    cells.r = IntPoint(6400, 0);
    cells.nx = 64;
    cells.ny = 64;
    cells.precision = 8;
    cells.representation = 1;
    cells.length = static_cast<int>(pic.cells.size());
    cells.data = const_cast<unsigned char*>(pic.cells.data());
    cells.rowAlignment = 1;
    check(CGMW_WriteCellArray(&cells));
    // Only the binary file carries the tile, so the two encodings do not hold quite the same
    // records.
    if (encoding == CGMW_BINARY) {
      RTI_Tile tile{0,
                    2,
                    1,
                    8,
                    nullptr,
                    static_cast<int>(pic.tileData.size()),
                    const_cast<unsigned char*>(pic.tileData.data())};
      check(CGMW_WriteTile(&tile));
    }
    check(CGMW_WriteNoParam(CGM_E_ENDPIC));
  }
  check(CGMW_WriteNoParam(CGM_E_ENDMF));
  return failures;
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Callbacks that take every record and do nothing with it.
// Reads the file with a callback for every element; returns the seconds
// taken, or -1 on failure.
double ReadMetafile(const std::string& path) {
  // The measured time covers set-up, opening, registration, interpretation and RTI_Term, as the
  // clock is read again only in the return statement.
  auto start = std::chrono::steady_clock::now();
  RTI_Init(nullptr, nullptr);
  int encoding = 0, flag = 0;
  int file = RTI_OpenCgmFile(path.c_str(), &encoding, &flag);
  if (file < 0) return -1;
  pwtest::RegisterEveryCode(file, pwtest::kAcceptAll);
  int result = RTI_Interpret(file, 1, nullptr);
  RTI_Term();
  return result == 0 ? Seconds(start) : -1;
}

long long FileSize(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return 0;
  std::fseek(f, 0, SEEK_END);
  long long size = std::ftell(f);
  std::fclose(f);
  return size;
}

}  // namespace

// Builds the pictures once, outside the timing, then writes and reads them three times per
// encoding. The fastest write and the fastest read are kept separately and may come from different
// runs.
int main() {
  Lcg rng{2026};
  std::vector<Picture> pictures;
  for (int i = 0; i < 60; ++i) pictures.push_back(MakePicture(rng));
  // The process id keeps benchmarks running at the same time from sharing a file.
  const std::string base = "/tmp/bench_writer_" + std::to_string(getpid());
  for (int encoding : {CGMW_BINARY, CGMW_CLEAR_TEXT}) {
    const std::string path = base + (encoding == CGMW_BINARY ? ".bin.cgm" : ".txt.cgm");
    double bestWrite = 1e9, bestRead = 1e9;
    for (int run = 0; run < 3; ++run) {
      CGMW_Init(nullptr, nullptr);
      auto start = std::chrono::steady_clock::now();
      int context = CGMW_Open(path.c_str(), encoding);
      // Evaluated left to right, stopping at the first failure, so nothing is written without a
      // selected context. Closing is part of the measured time; CGMW_Init is not.
      if (context < 0 || CGMW_Select(context) != 0 || WriteMetafile(pictures, encoding) != 0 ||
          CGMW_Close(context) != 0) {
        std::printf("writing failed: %d\n", CGMW_GetLastError());
        return 1;
      }
      bestWrite = std::min(bestWrite, Seconds(start));
      double read = ReadMetafile(path);
      if (read < 0) {
        std::printf("reading failed: %d\n", RTI_GetLastError());
        return 1;
      }
      bestRead = std::min(bestRead, read);
    }
    const double mb = FileSize(path) / 1e6;
    // The size cancels out of the ratio, leaving read time over write time: 0.5 s to read and 0.25
    // s to write print 2.00, and values above 1 mean the writer is faster.
    std::printf("%-10s %7.1f MB  write %8.1f MB/s  read %8.1f MB/s  write/read %.2f\n",
                encoding == CGMW_BINARY ? "binary" : "clear text", mb, mb / bestWrite,
                mb / bestRead, bestRead / bestWrite);
    std::remove(path.c_str());
  }
  return 0;
}

// Reader throughput: walks corpus files and a large generated metafile in
// each encoding with empty callbacks registered for every element, and
// prints MB/s beside a memcpy of the same bytes measured in the same run.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cgmgen/cgmw_tables.h"
#include "cgmrt/rti/rti.h"
#include "tests/support/rti_callbacks.h"
#include "tests/support/temp_file.h"

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<unsigned char>;

// Walks one file to its end; false when the reader failed.
bool WalkFile(const std::string& path) {
  int encoding, flag;
  int file = RTI_OpenCgmFile(path.c_str(), &encoding, &flag);
  if (file < 0) return false;
  // Registration takes the handle, so it has to come after the open, and before the interpret call
  // that runs the callbacks.
  pwtest::RegisterEveryCode(file, pwtest::kAcceptAll);
  return RTI_Interpret(file, 1, nullptr) == 0;
}

// High byte first, the order of the binary encoding: 258 becomes 1, 2. Only the low 16 bits are
// kept.
void Put16(Bytes& b, int v) {
  b.push_back(static_cast<unsigned char>(v >> 8));
  b.push_back(static_cast<unsigned char>(v));
}

// Packs the class into the top four bits of the header word, the id into the next seven and the
// parameter length into the low five. A length field of 31 means that the real length follows in a
// word of its own, so 30 is the longest short form. RECT has 8 bytes and stays short; LINE has 64
// and takes the long form.
void Element(Bytes& out, int code, const Bytes& params) {
  int head = (CGMW_ElementTable[code].elementClass << 12) | (CGMW_ElementTable[code].id << 5);
  if (params.size() < 31) {
    Put16(out, head | static_cast<int>(params.size()));
  } else {
    Put16(out, head | 31);
    Put16(out, static_cast<int>(params.size()));
  }
  out.insert(out.end(), params.begin(), params.end());
  // Elements start on even offsets. The padding byte is not counted in the length written above.
  if (params.size() & 1) out.push_back(0);
}

Bytes Values(std::initializer_list<int> values) {
  Bytes b;
  for (int v : values) Put16(b, v);
  return b;
}

// A drawing of several MB in both encodings: the same elements (rectangles,
// colours, line types, polylines, text) repeated with changing values.
void Generate(size_t size, Bytes& binary, std::string& clear) {
  // A string parameter is a length byte followed by its characters, so "label text" takes 11
  // bytes. The single length byte suits only short strings like those used here.
  auto name = [](const std::string& s) {
    Bytes b(1, static_cast<unsigned char>(s.size()));
    for (char c : s) b.push_back(static_cast<unsigned char>(c));
    return b;
  };
  Element(binary, CGM_E_BEGMF, name("bench"));
  Element(binary, CGM_E_MFVERSION, Values({1}));
  Element(binary, CGM_E_BEGPIC, name("p"));
  Element(binary, CGM_E_VDCEXT, Values({0, 0, 32000, 32000}));
  Element(binary, CGM_E_BEGPICBODY, {});
  clear = "BEGMF \"bench\";\nMFVERSION 1;\nBEGPIC \"p\";\nVDCEXT 0 0 32000 32000;\nBEGPICBODY;\n";
  char line[512];
  // Only the binary size ends the loop. The clear text gets the same number of rounds and so comes
  // out at its own size. A round adds 110 binary bytes, so the target is passed by less than one
  // round before the closing elements.
  for (int i = 0; binary.size() < size; i++) {
    // Both stay below 30000, which keeps the rectangle's far corner and the polyline's points, at
    // most 255 further on, inside the 32000 extent.
    int a = i % 30000, b = (i * 7) % 30000;
    Element(binary, CGM_E_LINECOLR, {static_cast<unsigned char>(i % 256)});
    Element(binary, CGM_E_LINETYPE, Values({1 + i % 4}));
    Element(binary, CGM_E_EDGEVIS, Values({i % 2}));
    Element(binary, CGM_E_RECT, Values({a, b, a + 100, b + 50}));
    Bytes points;
    for (int k = 0; k < 16; k++) {
      Put16(points, (a + k * 13) % 32000);
      Put16(points, (b + k * 17) % 32000);
    }
    Element(binary, CGM_E_LINE, points);
    // The position, a final flag of 1 and then the string: 17 bytes, so this element is padded.
    Bytes text = Values({a, b, 1});
    Bytes label = name("label text");
    text.insert(text.end(), label.begin(), label.end());
    Element(binary, CGM_E_TEXT, text);
    // Must repeat the values written in binary above; if the two drift apart, the two generated
    // rows no longer measure the same drawing.
    snprintf(line, sizeof line,
             "LINECOLR %d;\nLINETYPE %d;\nEDGEVIS %s;\nRECT (%d,%d) (%d,%d);\nLINE", i % 256,
             1 + i % 4, i % 2 ? "ON" : "OFF", a, b, a + 100, b + 50);
    clear += line;
    for (int k = 0; k < 16; k++) {
      snprintf(line, sizeof line, " (%d,%d)", (a + k * 13) % 32000, (b + k * 17) % 32000);
      clear += line;
    }
    snprintf(line, sizeof line, ";\nTEXT (%d,%d) FINAL \"label text\";\n", a, b);
    clear += line;
  }
  Element(binary, CGM_E_ENDPIC, {});
  Element(binary, CGM_E_ENDMF, {});
  clear += "ENDPIC;\nENDMF;\n";
}

std::string WriteTemp(const void* data, size_t size) {
  return pwtest::WriteTempFile("/tmp/pw_bench_reader_XXXXXX", data, size);
}

// Runs fn repeatedly for at least the given time; seconds of the fastest
// run, the one least disturbed by other work on a shared machine.
template <typename F>
double Measure(F fn, double atLeast = 0.5) {
  auto start = Clock::now();
  // Zero stands for no run yet. The body comes before the test, so a function slower than atLeast
  // still runs once.
  double best = 0, elapsed = 0;
  do {
    auto before = Clock::now();
    fn();
    auto after = Clock::now();
    double run = std::chrono::duration<double>(after - before).count();
    if (best == 0 || run < best) best = run;
    elapsed = std::chrono::duration<double>(after - start).count();
  } while (elapsed < atLeast);
  return best;
}

// Rows whose name holds this text are measured (all when empty): a single
// row can be profiled on its own.
std::string g_only;

void Report(const char* what, const std::vector<std::string>& paths) {
  if (!g_only.empty() && std::string(what).find(g_only) == std::string::npos) return;
  size_t total = 0;
  std::vector<char> all;
  for (const auto& p : paths) {
    // Reading the files first gives the total size and the source for memcpy, and leaves the disk
    // reads outside the timed walks.
    std::ifstream in(p, std::ios::binary);
    std::vector<char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    all.insert(all.end(), data.begin(), data.end());
  }
  total = all.size();
  // An empty list, as from an absent corpus, prints no row and avoids dividing by zero.
  if (total == 0) return;
  bool ok = true;
  double reader = Measure([&] {
    // WalkFile stands before ok so that the remaining files are still walked after a failure; the
    // other way round, && would skip them and shorten the time.
    for (const auto& p : paths) ok = WalkFile(p) && ok;
  });
  std::vector<char> copy(total);
  volatile char sink = 0;
  double memcpyTime = Measure([&] {
    memcpy(copy.data(), all.data(), total);
    // Reading a copied byte into a volatile keeps the compiler from dropping the memcpy as unused.
    sink = sink + copy[total / 2];
  });
  // Megabytes of 10^6 bytes, so the generated binary shows as 8.39. The ratio is the reader's
  // speed as a share of memcpy's: 100 MB/s beside 8000 MB/s prints 0.0125.
  double mb = total / 1e6;
  printf("%-32s %8.2f MB  reader %9.1f MB/s  memcpy %9.1f MB/s  ratio %.4f%s\n", what, mb,
         mb / reader, mb / memcpyTime, memcpyTime / reader, ok ? "" : "  (reader errors)");
}

std::vector<std::string> CorpusFiles(int encoding) {
  std::vector<std::string> out;
  std::error_code ec;
  std::filesystem::path dir = std::filesystem::path(PW_CORPUS_DIR) / "cgm";
  if (!std::filesystem::is_directory(dir, ec)) return out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir, ec)) {
    if (!e.is_regular_file()) continue;
    int found = 0, flag;
    // Files are chosen by the encoding the library reports, not by their extension; those it
    // cannot identify are left out.
    if (RTI_InquireCgmFile(e.path().c_str(), &found, &flag) == 0 && found == encoding)
      out.push_back(e.path().string());
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) g_only = argv[1];
  // Has to precede CorpusFiles as well as the walks, since both call into the library.
  if (RTI_Init(nullptr, nullptr)) return 1;
  Report("corpus binary", CorpusFiles(RTI_ENC_BINARY));
  Report("corpus clear text", CorpusFiles(RTI_ENC_CLEAR_TEXT));
  Bytes binary;
  std::string clear;
  Generate(8u << 20, binary, clear);
  std::string binaryPath = WriteTemp(binary.data(), binary.size());
  std::string clearPath = WriteTemp(clear.data(), clear.size());
  Report("generated binary", {binaryPath});
  Report("generated clear text", {clearPath});
  // Each timed walk opens its file again by path, so the files can go only after both reports.
  unlink(binaryPath.c_str());
  unlink(clearPath.c_str());
  RTI_Term();
  return 0;
}

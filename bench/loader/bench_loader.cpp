// Loading cost: each corpus folder, and a large generated illustration, loaded
// into a sheet, printed beside the reader's bare walk of the same files
// (empty callbacks for every element) measured in the same run, with their
// ratio. An argument restricts the rows to those whose name holds it, so that
// one row can be profiled on its own.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "cgmgen/cgmw_core.h"
#include "cgmgen/cgmw_elements.h"
#include "cgmgen/cgmw_tables.h"
#include "cgmrt/rti/rti.h"
#include "loader/zxk_driver.h"
#include "model/ob_app.h"
#include "model/ob_sheet.h"
#include "tests/support/cgm_values.h"
#include "tests/support/rti_callbacks.h"

namespace {

// Processor time of this thread: the machine is shared with other work, and
// wall time would count the time this thread waits for a processor.
double Now() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

bool Walk(const std::string& path) {
  int encoding = 0, flag = 0;
  int file = RTI_OpenCgmFile(path.c_str(), &encoding, &flag);
  if (file < 0) return false;
  pwtest::RegisterEveryCode(file, pwtest::kAcceptAll);
  return RTI_Interpret(file, 1, nullptr) == 0;
}

bool Load(const std::string& path) {
  OB_SheetProperties props{};
  props.scale = 1.0f;
  OB_Sheet* sheet = OB_NewSheet(&props);
  if (!sheet) return false;
  char* description = nullptr;
  int wide = 0;
  bool ok = ZXK_OpenCgm(path.c_str(), sheet, nullptr, nullptr, &description, &wide) == 0;
  std::free(description);
  for (int kind = 0; ok && kind != 5;) {
    kind = 5;
    char name[256];
    ok = ZXK_ReadPicture(sheet, nullptr, nullptr, nullptr, &kind, name) == 0;
  }
  ZXK_CloseCgm();
  OB_DestroySheet(sheet);
  return ok;
}

// Processor seconds of one run of fn over the files.
template <typename F>
double Run(const std::vector<std::string>& files, F fn, bool* ok) {
  double before = Now();
  for (const auto& f : files) *ok = fn(f) && *ok;
  return Now() - before;
}

// Walks and loads alternate, so that both meet the same load of a shared
// machine; the fastest run of each counts.
void Report(const std::string& name, const std::vector<std::string>& files) {
  bool walked = true, loaded = true;
  double walk = 0, load = 0, spent = 0;
  for (int round = 0; round < 3 || spent < 2.0; ++round) {
    RTI_Init(nullptr, nullptr);
    double w = Run(files, Walk, &walked);
    RTI_Term();
    double l = Run(files, Load, &loaded);
    if (round == 0 || w < walk) walk = w;
    if (round == 0 || l < load) load = l;
    spent += w + l;
  }
  std::printf("%-14s %6zu %12.2f %12.2f %7.2f%s\n", name.c_str(), files.size(), walk * 1e3,
              load * 1e3, load / walk, walked && loaded ? "" : "  (errors)");
}

// ---- the generated illustration ---------------------------------------------

struct Lcg {
  uint32_t state;
  uint32_t Next() { return state = state * 1664525u + 1013904223u; }
  int Range(int n) { return static_cast<int>(Next() >> 8) % n; }
};

using pwtest::IntPoint;
using pwtest::Span;

// TEXT has no element function of its own in the writer: framed here.
int WriteText(const CGM_Point& at, const std::string& text) {
  CGM_Span span = Span(text);
  CGMW_ElementState st{};
  st.code = CGM_E_TEXT;
  st.total = 2 * CGMW_VdcSize() + CGMW_IntegerSize(CGMW_T_ENUM) + CGMW_StringSize(span.length);
  if (CGMW_BeginElement(&st) != 0 || CGMW_PutPoint(&st, &at) != 0 ||
      CGMW_PutEnum(&st, CGMW_SetFinalFlag, CGMW_SetSize(CGMW_SetFinalFlag), 1) != 0 ||
      CGMW_PutString(&st, &span) != 0)
    return 1;
  return CGMW_EndElement(&st);
}

// Writes one part of the illustration at (x, y): a few attribute changes and
// one primitive of each common kind, the way a technical illustration mixes
// outlines, fills, arcs, callout texts and markers. Returns the failures.
int WritePart(Lcg& rng, int n, int x, int y) {
  int failures = 0;
  auto check = [&](int r) { failures += r != 0; };
  CGM_Colour colour{};
  colour.index = 1 + rng.Range(255);
  check(CGMW_WriteColour(CGM_E_LINECOLR, &colour));
  check(CGMW_WriteInteger(CGM_E_LINETYPE, 1 + n % 4));
  RTI_Size width{0, 0, {}};
  width.value.i = 1 + n % 5;
  check(CGMW_WriteSize(CGM_E_LINEWIDTH, &width));
  std::vector<CGM_Point> line;
  int px = x, py = y;
  for (int k = 0; k < 24; ++k) {
    px = std::clamp(px + rng.Range(300) - 150, -32000, 32000);
    py = std::clamp(py + rng.Range(300) - 150, -32000, 32000);
    line.push_back(IntPoint(px, py));
  }
  RTI_PointList polyline{static_cast<int>(line.size()), 0, line.data()};
  check(CGMW_WritePoints(CGM_E_LINE, &polyline));

  colour.index = 1 + rng.Range(255);
  check(CGMW_WriteColour(CGM_E_FILLCOLR, &colour));
  check(CGMW_WriteInteriorStyle(n % 3 == 0 ? 0 : 1));
  check(CGMW_WriteOnOff(CGM_E_EDGEVIS, n % 2));
  std::vector<CGM_Point> outline;
  const int r = 80 + rng.Range(400);
  for (int k = 0; k < 12; ++k) {
    const double a = k * 2 * M_PI / 12;
    outline.push_back(
        IntPoint(x + static_cast<int>(r * std::cos(a)), y + static_cast<int>(r * std::sin(a))));
  }
  RTI_PointList polygon{static_cast<int>(outline.size()), 0, outline.data()};
  check(CGMW_WritePoints(CGM_E_POLYGON, &polygon));
  const CGM_Point box[2] = {IntPoint(x - r, y - r / 2), IntPoint(x + r, y + r / 2)};
  check(CGMW_WritePointPair(CGM_E_RECT, box));

  RTI_Circle circle{IntPoint(x, y), {}};
  circle.radius.i = r / 3 + 1;
  check(CGMW_WriteCircle(&circle));
  RTI_ArcCentre arc{IntPoint(x + r, y),
                    IntPoint(1000, rng.Range(2000) - 1000),
                    IntPoint(-1000, rng.Range(2000) - 1000),
                    {}};
  arc.radius.i = r / 2 + 1;
  check(CGMW_WriteArcCentre(&arc));
  RTI_EllipticalArc ellipse{IntPoint(x, y + r), IntPoint(x + r, y + r), IntPoint(x, y + r + r / 2),
                            IntPoint(1, 0), IntPoint(0, 1)};
  check(CGMW_WriteEllipticalArc(&ellipse));

  const CGM_Point curve[7] = {
      IntPoint(x, y),       IntPoint(x + 50, y + 90),  IntPoint(x + 120, y + 90),
      IntPoint(x + 170, y), IntPoint(x + 220, y - 90), IntPoint(x + 290, y - 90),
      IntPoint(x + 340, y)};
  RTI_Polybezier bezier{2, 7, const_cast<CGM_Point*>(curve)};
  check(CGMW_WritePolybezier(&bezier));

  if (n % 4 == 0) {
    colour.index = 1 + rng.Range(255);
    check(CGMW_WriteColour(CGM_E_MARKERCOLR, &colour));
    check(CGMW_WriteInteger(CGM_E_MARKERTYPE, 1 + n % 5));
    RTI_PointList markers{6, 0, line.data()};
    check(CGMW_WritePoints(CGM_E_MARKER, &markers));
  }

  colour.index = 1 + rng.Range(255);
  check(CGMW_WriteColour(CGM_E_TEXTCOLR, &colour));
  check(CGMW_WriteInteger(CGM_E_TEXTFONTINDEX, 1 + n % 2));
  CGM_VdcValue height{};
  height.i = 60 + n % 40;
  check(CGMW_WriteCharHeight(&height));
  const std::string label = "ITEM " + std::to_string(n) + " bolt M6x20";
  check(WriteText(IntPoint(x, y - r), label));
  if (n % 3 == 0) {
    RTI_RestrictedText text{};
    text.width.i = 1200;
    text.height.i = 100;
    text.position = IntPoint(x, y + r);
    text.final = 1;
    const std::string note = "torque " + std::to_string(5 + n % 20) + " Nm";
    text.text = Span(note);
    check(CGMW_WriteRestrictedText(&text));
  }
  return failures;
}

// Writes the illustration as a binary metafile: a descriptor with fonts and
// a colour table, then pictures of parts, each part an application
// structure with a name attribute around its primitives. Returns the
// failures (writer errors).
int WriteIllustration(const std::string& path, int pictures, int partsPerPicture) {
  if (CGMW_Init(nullptr, nullptr) != 0) return 1;
  int context = CGMW_Open(path.c_str(), CGMW_BINARY);
  if (context < 0 || CGMW_Select(context) != 0) return 1;
  int failures = 0;
  auto check = [&](int r) { failures += r != 0; };
  CGM_Span name = Span("illustration");
  check(CGMW_WriteString(CGM_E_BEGMF, &name));
  check(CGMW_WriteInteger(CGM_E_MFVERSION, 4));
  int elements[] = {CGM_E_VERSION4, CGM_E_BEGAPS, CGM_E_BEGAPSBODY, CGM_E_ENDAPS, CGM_E_APSATTR};
  RTI_ElementList list{5, elements};
  check(CGMW_WriteElementList(&list));
  check(CGMW_WriteInteger(CGM_E_MAXCOLRINDEX, 255));
  const std::string fonts[2] = {"Helvetica", "Times-Roman"};
  CGM_Span fontSpans[2] = {Span(fonts[0]), Span(fonts[1])};
  RTI_StringList fontList{2, fontSpans};
  check(CGMW_WriteStringList(CGM_E_FONTLIST, &fontList));
  Lcg rng{2026};
  std::vector<int> colours(3 * 256);
  for (auto& c : colours) c = rng.Range(256);
  int part = 0;
  for (int p = 0; p < pictures; ++p) {
    const std::string title = "sheet " + std::to_string(p + 1);
    CGM_Span t = Span(title);
    check(CGMW_WriteString(CGM_E_BEGPIC, &t));
    const CGM_Point extent[2] = {IntPoint(-32000, -32000), IntPoint(32000, 32000)};
    check(CGMW_WritePointPair(CGM_E_VDCEXT, extent));
    check(CGMW_WriteNoParam(CGM_E_BEGPICBODY));
    RTI_ColourTable table{0, 256, colours.data()};
    check(CGMW_WriteColourTable(&table));
    for (int i = 0; i < partsPerPicture; ++i, ++part) {
      const std::string id = "part" + std::to_string(part);
      RTI_BeginAps aps{Span(id), Span("grobject"), 0};
      check(CGMW_WriteBeginAps(&aps));
      const std::string value = "P-" + std::to_string(10000 + part);
      CGM_Span valueSpan = Span(value);
      CGM_SdrMember member{13, 1, CGM_SDR_STRING, &valueSpan};
      RTI_ApsAttribute attribute{Span("name"), 1, &member};
      check(CGMW_WriteApsAttribute(&attribute));
      check(CGMW_WriteNoParam(CGM_E_BEGAPSBODY));
      check(WritePart(rng, part, rng.Range(60000) - 30000, rng.Range(60000) - 30000));
      check(CGMW_WriteNoParam(CGM_E_ENDAPS));
    }
    check(CGMW_WriteNoParam(CGM_E_ENDPIC));
  }
  check(CGMW_WriteNoParam(CGM_E_ENDMF));
  check(CGMW_Close(context));
  return failures;
}

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  const std::string only = argc > 1 ? argv[1] : "";
  auto wanted = [&](const std::string& name) {
    return only.empty() || name.find(only) != std::string::npos;
  };
  if (OB_CreateApplication(15) != 0) return 1;
  std::printf("%-14s %6s %12s %12s %7s\n", "folder", "files", "walk ms", "load ms", "ratio");
  fs::path root = fs::path(PW_CORPUS_DIR) / "cgm";
  if (!fs::exists(root)) std::printf("corpus not found at %s\n", root.c_str());
  std::vector<fs::path> folders;
  if (fs::exists(root))
    for (const auto& folder : fs::directory_iterator(root))
      if (folder.is_directory()) folders.push_back(folder.path());
  std::sort(folders.begin(), folders.end());
  for (const auto& folder : folders) {
    if (!wanted(folder.filename().string())) continue;
    std::vector<std::string> files;
    for (const auto& f : fs::recursive_directory_iterator(folder))
      if (f.is_regular_file()) files.push_back(f.path().string());
    std::sort(files.begin(), files.end());
    if (!files.empty()) Report(folder.filename().string(), files);
  }
  if (wanted("generated")) {
    // Four pictures of 1,500 parts: some 45,000 primitives in one file.
    std::string path = "/tmp/pw_bench_loader_XXXXXX";
    int fd = mkstemp(path.data());
    if (fd >= 0) {
      close(fd);
      if (WriteIllustration(path, 4, 1500) == 0) {
        Report("generated", {path});
      } else {
        std::printf("generated illustration: writing failed (%d)\n", CGMW_GetLastError());
      }
      unlink(path.c_str());
    }
  }
  OB_DestroyApplication();
  return 0;
}

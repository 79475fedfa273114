// Every metafile of the corpus loads into one sheet, and the sheet holds as
// many objects of each kind as a tally of the reader's own element records
// predicts.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "cgmgen/cgmw_tables.h"
#include "cgmrt/rti/rti.h"
#include "tests/loader/zxk_load_fixture.h"
#include "tests/model/dump/model_dump.h"
#include "tests/support/corpus.h"
#include "tests/support/rti_callbacks.h"

namespace {

using zxktest::KindCounts;

struct Tally {
  KindCounts kinds{};
  int pendingText = 0;  // a TEXT that is not final waits for APPEND TEXT
  std::map<int, int> skipped;
};

// CountRecord and CountData are given no pointer to the caller's state, so the running tally is a
// global. TallyFile clears it before each file and returns a copy.
Tally gTally;

// Predicts, for one element record, how many objects of which kind the loader should create. It
// returns 1 for every record, including those it does not count.
int CountRecord(RTI_ElementInfo* info, void* record) {
  Tally& t = gTally;
  auto add = [&](int kind, int n) { t.kinds[static_cast<size_t>(kind)] += n; };
  switch (info->code) {
    case CGM_E_LINE:
    case CGM_E_INCRLINE:
    case CGM_E_DISJTLINE:
    case CGM_E_INCRDISJTLINE:
    case CGM_E_POLYGON:
      // One element gives one object however many points it has: five points predict one polyline,
      // a single point predicts none.
      if (static_cast<RTI_PointList*>(record)->count >= 2) add(OB_KIND_POLYLINE, 1);
      break;
    case CGM_E_INCRPOLYGON:
      // The incremental polygon needs three points, although CGM_E_POLYGON above is counted from
      // two.
      if (static_cast<RTI_PointList*>(record)->count >= 3) add(OB_KIND_POLYLINE, 1);
      break;
    case CGM_E_POLYGONSET:
    case CGM_E_INCRPOLYGONSET:
      if (static_cast<RTI_PolygonSet*>(record)->count >= 3) add(OB_KIND_POLYLINE, 1);
      break;
    case CGM_E_RECT:
      add(OB_KIND_POLYLINE, 1);
      break;
    case CGM_E_MARKER:
    case CGM_E_INCRMARKER:
      // All points of a marker element share one object, so only an empty list predicts nothing.
      if (static_cast<RTI_PointList*>(record)->count >= 1) add(OB_KIND_POLYMARKER, 1);
      break;
    case CGM_E_CIRCLE:
    case CGM_E_ELLIPSE:
    case CGM_E_ARC3PT:
    case CGM_E_ARC3PTCLOSE:
    case CGM_E_ARCCTR:
    case CGM_E_ARCCTRREV:
    case CGM_E_ARCCTRCLOSE:
    case CGM_E_ELLIPARC:
    case CGM_E_ELLIPARCCLOSE:
      add(OB_KIND_ARC, 1);
      break;
    case CGM_E_TEXT:
      add(OB_KIND_TEXT, 1);
      t.pendingText = static_cast<RTI_Text*>(record)->final ? 0 : 1;
      break;
    case CGM_E_RESTRTEXT:
      add(OB_KIND_TEXT, 1);
      t.pendingText = static_cast<RTI_RestrictedText*>(record)->final ? 0 : 1;
      break;
    case CGM_E_APNDTEXT:
      // An append counts only while a text is open. A non-final TEXT, a non-final append and a
      // final append predict 1 + 1 + 1 = 3 text objects; a further append then adds none.
      if (t.pendingText) add(OB_KIND_TEXT, 1);
      // A non-final append keeps the flag as it was rather than setting it, so an append with no
      // open text cannot start one.
      t.pendingText = static_cast<RTI_AppendText*>(record)->final ? 0 : t.pendingText;
      break;
    case CGM_E_POLYBEZIER: {
      auto* bezier = static_cast<RTI_Polybezier*>(record);
      if (bezier->count < 4) break;
      // With continuity 2 the whole element is one curve. Otherwise every four points make their
      // own: 8 points predict 2 objects, and integer division ignores a remainder, so 10 also
      // predict 2.
      add(OB_KIND_BEZIER, bezier->continuity == 2 ? 1 : bezier->count / 4);
      break;
    }
    default:
      t.skipped[info->code]++;
      break;
  }
  return 1;
}

// Cell arrays are tallied through the data callback; CountRecord has no case for them.
int CountData(RTI_ElementInfo* info, void*, int*) {
  if (info->code == CGM_E_CELLARRAY) gTally.kinds[OB_KIND_CELL_ARRAY]++;
  return 1;
}

// Interprets the file with the counting callbacks. A file that cannot be opened records a test
// failure and yields an empty tally, since a fatal gtest assertion cannot be used in a function
// that returns a value.
Tally TallyFile(const std::string& path) {
  gTally = Tally{};
  EXPECT_EQ(RTI_Init(nullptr, nullptr), 0);
  int encoding = 0, header = 0;
  int file = RTI_OpenCgmFile(path.c_str(), &encoding, &header);
  EXPECT_GE(file, 0) << path;
  if (file >= 0) {
    // Start from the accepting set and replace just the two counting handlers. They must be
    // registered before RTI_Interpret, or nothing would be counted.
    pwtest::ShapeCallbacks set = pwtest::kAcceptAll;
    set.record = CountRecord;
    set.data = CountData;
    pwtest::RegisterEveryCode(file, set);
    EXPECT_EQ(RTI_Interpret(file, 1, nullptr), 0) << path;
  }
  RTI_Term();
  return gTally;
}

class CorpusLoadTest : public zxktest::LoadTest {};

TEST_F(CorpusLoadTest, EveryFileLoadsWithTheKindsItsElementsPredict) {
  PW_REQUIRE_CORPUS();
  auto files = pwtest::CorpusFiles("cgm", ".cgm");
  ASSERT_FALSE(files.empty());
  std::map<int, int> droppedTotal;
  zxktest::KindCounts made{};
  for (const auto& path : files) {
    SCOPED_TRACE(path);
    // The tally is complete and the reader terminated before the loader opens the same path.
    Tally expected = TallyFile(path);
    OB_SheetProperties props{};
    props.name = const_cast<char*>("corpus");
    props.scale = 1.0f;
    OB_Sheet* sheet = OB_NewSheet(&props);
    // A fatal assertion here ends the whole test, so later files are not tried; the EXPECT checks
    // below let the loop go on.
    ASSERT_NE(sheet, nullptr);
    int pictures = 0;
    EXPECT_EQ(zxktest::LoadAll(path, sheet, &pictures), 0);
    zxktest::KindCounts got = zxktest::CountKinds(sheet);
    for (int kind : {OB_KIND_CELL_ARRAY, OB_KIND_ARC, OB_KIND_POLYLINE, OB_KIND_POLYMARKER,
                     OB_KIND_TEXT, OB_KIND_BEZIER})
      EXPECT_EQ(got[static_cast<size_t>(kind)], expected.kinds[static_cast<size_t>(kind)])
          << "kind " << kind;
    // Totals take in every kind, including those outside the six compared above.
    for (size_t k = 0; k < made.size(); ++k) made[k] += got[k];
    const ZXK_LoadContext* context = ZXK_GetLoadContext();
    for (int code = 0; code < 256; ++code)
      if (context->dropped[code]) droppedTotal[code] += context->dropped[code];
    ZXK_CloseCgm();
    OB_DestroySheet(sheet);
  }
  // Guards against an empty success: if tally and loader both found nothing, each comparison above
  // would pass as 0 == 0.
  EXPECT_GT(made[OB_KIND_POLYLINE], 0);
  std::printf("[corpus load] %zu files; objects by kind:", files.size());
  for (size_t k = 0; k < made.size(); ++k)
    if (made[k]) std::printf(" %zu:%d", k, made[k]);
  std::printf("; elements passed over by code:");
  for (auto& [code, count] : droppedTotal) std::printf(" %d:%d", code, count);
  std::printf("\n");
}

}  // namespace

namespace {

// Two dumps equal but for numbers within a relative 1e-5 of each other:
// the binary file stores its metric scale factor with less precision than
// the clear text writes it, so coordinates differ in their last digits.
// Returns the first line that differs, or "" when they agree.
std::string FirstDifference(const std::string& a, const std::string& b) {
  // Digits inside words match too, so names differing only in a number have the same shape but
  // still fail the numeric check. Being static, the expression is compiled only once.
  static const std::regex number(R"(-?\d+(\.\d+)?(e-?\d+)?)");
  std::istringstream sa(a), sb(b);
  std::string la, lb;
  while (true) {
    bool ga = static_cast<bool>(std::getline(sa, la));
    bool gb = static_cast<bool>(std::getline(sb, lb));
    // When only one dump has ended, the surplus line of the other is the difference.
    if (!ga || !gb) return ga == gb ? "" : (ga ? la : lb);
    // Compare the text with every number masked first, so that the numbers can then be paired by
    // position.
    if (std::regex_replace(la, number, "#") != std::regex_replace(lb, number, "#")) return la;
    auto ia = std::sregex_iterator(la.begin(), la.end(), number);
    auto ib = std::sregex_iterator(lb.begin(), lb.end(), number);
    for (; ia != std::sregex_iterator() && ib != std::sregex_iterator(); ++ia, ++ib) {
      double x = std::stod(ia->str()), y = std::stod(ib->str());
      // The limit scales with the larger magnitude but never drops below 1e-5. 1000 and 1000.005
      // agree (limit about 0.01), while 0 and 0.00002 do not.
      if (std::fabs(x - y) > 1e-5 * std::max(1.0, std::max(std::fabs(x), std::fabs(y))))
        return la + "\n  vs " + lb;
    }
  }
}

// Loads one file into a sheet of its own and dumps it before the sheet is destroyed. An empty
// string means that no sheet could be made.
std::string LoadedDump(const std::string& path) {
  OB_SheetProperties props{};
  props.name = const_cast<char*>("pair");
  props.scale = 1.0f;
  OB_Sheet* sheet = OB_NewSheet(&props);
  EXPECT_NE(sheet, nullptr);
  if (!sheet) return "";
  EXPECT_EQ(zxktest::LoadAll(path, sheet), 0) << path;
  std::string dump = DumpSheet(sheet);
  ZXK_CloseCgm();
  OB_DestroySheet(sheet);
  return dump;
}

TEST_F(CorpusLoadTest, BinaryAndClearTextOfAPairGiveEqualModels) {
  PW_REQUIRE_CORPUS();
  auto files = pwtest::CorpusFiles("cgm/plotutils", ".cgm");
  int pairs = 0;
  for (const auto& binary : files) {
    // Only the binary name starts a comparison, so each pair is handled once: "plot_binary.cgm"
    // leads to "plot_clear.cgm".
    size_t at = binary.rfind("_binary.cgm");
    if (at == std::string::npos) continue;
    std::string clear = binary.substr(0, at) + "_clear.cgm";
    SCOPED_TRACE(binary);
    std::string a = LoadedDump(binary);
    std::string b = LoadedDump(clear);
    // Two empty dumps would compare as equal, so one must be shown to have content.
    EXPECT_FALSE(a.empty());
    EXPECT_EQ(FirstDifference(a, b), "");
    ++pairs;
  }
  EXPECT_GT(pairs, 0);
}

}  // namespace

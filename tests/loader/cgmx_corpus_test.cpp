// Every corpus metafile, loaded and saved in each form of the export
// (version 1 and 4, binary and clear text, 16- and 32-bit VDC), reads back
// to its end, holds one primitive per object and loads again into as many
// objects of each kind.
#include <cstdio>
#include <string>

#include "loader/zxk_driver.h"
#include "tests/loader/cgmx_fixture.h"
#include "tests/loader/zxk_load_fixture.h"
#include "tests/support/corpus.h"

namespace {

using zxktest::KindCounts;

OB_Sheet* NewSheet(const char* name) {
  OB_SheetProperties props{};
  props.name = const_cast<char*>(name);
  props.scale = 1.0f;
  return OB_NewSheet(&props);
}

// Primitive elements of a tally.
int Primitives(const cgmxtest::Tally& t) {
  int n = 0;
  for (int code : {CGM_E_LINE, CGM_E_DISJTLINE, CGM_E_POLYGON, CGM_E_POLYGONSET, CGM_E_MARKER,
                   CGM_E_CIRCLE, CGM_E_ELLIPSE, CGM_E_ARC3PT, CGM_E_ARC3PTCLOSE, CGM_E_ARCCTR,
                   CGM_E_ARCCTRCLOSE, CGM_E_ELLIPARC, CGM_E_ELLIPARCCLOSE, CGM_E_RESTRTEXT,
                   CGM_E_CELLARRAY, CGM_E_BEGTILEARRAY, CGM_E_POLYBEZIER, CGM_E_SYMBOL})
    n += t[code];
  return n;
}

class CorpusExportTest : public zxktest::LoadTest {};

TEST_F(CorpusExportTest, EveryFileSavesInEveryFormAndLoadsBack) {
  PW_REQUIRE_CORPUS();
  auto files = pwtest::CorpusFiles("cgm", ".cgm");
  ASSERT_FALSE(files.empty());
  std::string out = cvttest::TempPath("cgmx_corpus");
  int saves = 0;
  for (const auto& path : files) {
    SCOPED_TRACE(path);
    OB_Sheet* sheet = NewSheet("corpus");
    ASSERT_EQ(zxktest::LoadAll(path, sheet), 0);
    ZXK_CloseCgm();
    KindCounts loaded = zxktest::CountKinds(sheet);
    int objects = 0;
    for (int k : loaded) objects += k;
    for (int version : {1, 4})
      for (int binary : {1, 0})
        for (int wide : {0, 1}) {
          SCOPED_TRACE("version " + std::to_string(version) + " binary " + std::to_string(binary) +
                       " wide " + std::to_string(wide));
          CGMX_ExportOptions options = cgmxtest::Options(version, binary, wide);
          ASSERT_EQ(CGMX_SaveSheet(sheet, out.c_str(), &options, nullptr, nullptr, nullptr), 0);
          ++saves;
          cgmxtest::Tally tally = cgmxtest::TallyFile(out);
          EXPECT_TRUE(tally.ended);
          EXPECT_EQ(tally[CGM_E_BEGPIC], 1);
          EXPECT_EQ(tally[CGM_E_MFVERSION], 1);
          // One primitive per object: the corpus sheets hold no multi-line
          // texts, opaque version-1 texts, symbols or tile arrays.
          OB_Sheet* again = NewSheet("again");
          EXPECT_EQ(zxktest::LoadAll(out, again), 0);
          ZXK_CloseCgm();
          KindCounts reloaded = zxktest::CountKinds(again);
          for (int kind : {OB_KIND_CELL_ARRAY, OB_KIND_ARC, OB_KIND_POLYMARKER, OB_KIND_TEXT})
            EXPECT_EQ(reloaded[kind], loaded[kind]) << "kind " << kind;
          // Version 1 has no Beziers: they go out flattened into polylines.
          int beziers = loaded[OB_KIND_BEZIER];
          EXPECT_EQ(reloaded[OB_KIND_BEZIER], version == 4 ? beziers : 0);
          // A polyline shorter than one VDC unit has no length at the
          // output's resolution and is not written: a few at 16 bits.
          int polylines = loaded[OB_KIND_POLYLINE] + (version == 4 ? 0 : beziers);
          int slack = wide ? 0 : 3;
          EXPECT_LE(reloaded[OB_KIND_POLYLINE], polylines);
          EXPECT_GE(reloaded[OB_KIND_POLYLINE], polylines - slack);
          EXPECT_LE(Primitives(tally), objects);
          EXPECT_GE(Primitives(tally), objects - slack);
          OB_DestroySheet(again);
        }
    OB_DestroySheet(sheet);
  }
  std::remove(out.c_str());
  std::printf("[corpus export] %zu files, %d saves\n", files.size(), saves);
}

}  // namespace

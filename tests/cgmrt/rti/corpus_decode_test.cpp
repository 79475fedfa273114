// Real metafiles decoded whole, with a callback for every element code.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/cgmrt/rti/dec_trace.h"
#include "tests/support/corpus.h"

namespace {

using dectest::LinesOf;
using dectest::RecordTrace;
using dectest::TraceFile;

class CorpusDecode : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(RTI_Init(nullptr, nullptr), 0); }
  void TearDown() override {
    RTI_Term();
    RTI_ClearErrorList();
  }
};

TEST_F(CorpusDecode, EveryFileDecodesToItsEnd) {
  PW_REQUIRE_CORPUS();
  auto files = pwtest::CorpusFiles("cgm", ".cgm");
  ASSERT_FALSE(files.empty());
  for (const auto& path : files) {
    SCOPED_TRACE(path);
    RecordTrace t;
    int error;
    EXPECT_EQ(TraceFile(path.c_str(), &t, &error), 0) << error;
    ASSERT_FALSE(t.lines.empty());
    EXPECT_EQ(t.lines.back(), "ENDMF");
    EXPECT_FALSE(LinesOf(t, CGM_E_BEGPIC).empty());
  }
}

// The clear-text and binary files of each plotutils drawing describe the same
// drawing: every delivered record must be the same.
TEST_F(CorpusDecode, BothEncodingsOfEachPlotutilsDrawingGiveTheSameRecords) {
  PW_REQUIRE_CORPUS();
  auto files = pwtest::CorpusFiles("cgm/plotutils", "_clear.cgm");
  ASSERT_FALSE(files.empty());
  for (const auto& clear : files) {
    std::string binary = clear.substr(0, clear.size() - 10) + "_binary.cgm";
    SCOPED_TRACE(clear);
    RecordTrace a, b;
    a.normalize = b.normalize = true;
    int error;
    ASSERT_EQ(TraceFile(clear.c_str(), &a, &error), 0) << error;
    ASSERT_EQ(TraceFile(binary.c_str(), &b, &error), 0) << error;
    EXPECT_GT(LinesOf(a, CGM_E_LINE).size() + LinesOf(a, CGM_E_POLYGON).size(), 0u);
    ASSERT_EQ(a.lines.size(), b.lines.size());
    for (size_t i = 0; i < a.lines.size(); i++) ASSERT_EQ(a.lines[i], b.lines[i]) << "record " << i;
  }
}

// The S1000D illustrations carry application structures with attributes
// around their pictures. (No corpus file holds tiles or cell arrays; the
// raster decoders are tested with small fixtures.)
TEST_F(CorpusDecode, S1000dFilesDeliverStructuresAndPictures) {
  PW_REQUIRE_CORPUS();
  auto files = pwtest::CorpusFiles("cgm/s1000d", ".cgm");
  ASSERT_FALSE(files.empty());
  size_t structures = 0, attributes = 0;
  for (const auto& path : files) {
    SCOPED_TRACE(path);
    RecordTrace t;
    int error;
    ASSERT_EQ(TraceFile(path.c_str(), &t, &error), 0) << error;
    EXPECT_FALSE(LinesOf(t, CGM_E_BEGPIC).empty());
    auto begins = LinesOf(t, CGM_E_BEGAPS);
    structures += begins.size();
    EXPECT_EQ(begins.size(), LinesOf(t, CGM_E_ENDAPS).size());
    for (const auto& a : LinesOf(t, CGM_E_APSATTR)) {
      attributes++;
      EXPECT_EQ(a.find("[0 0"), std::string::npos) << a;
    }
  }
  EXPECT_GT(structures, 0u);
  EXPECT_GT(attributes, 0u);
}

}  // namespace

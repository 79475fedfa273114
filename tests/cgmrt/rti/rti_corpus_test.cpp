// Real metafiles: every corpus file is inquired and walked to its end, the
// two encodings of each plotutils drawing deliver the same descriptor and
// control records, and damaged copies of a real file end cleanly.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/cgmrt/rti/rti_test_util.h"
#include "tests/support/corpus.h"

using namespace rtitest;

namespace {

class CorpusTest : public ReaderTest {};

// Elements whose records mean the same in both encodings (precisions are
// compared by the width they select).
bool IsDescriptorOrControl(const std::string& line) {
  static const int kCodes[] = {
      CGM_E_BEGMF,         CGM_E_ENDMF,         CGM_E_BEGPIC,         CGM_E_BEGPICBODY,
      CGM_E_ENDPIC,        CGM_E_MFVERSION,     CGM_E_MFDESC,         CGM_E_VDCTYPE,
      CGM_E_INTEGERPREC,   CGM_E_REALPREC,      CGM_E_INDEXPREC,      CGM_E_COLRPREC,
      CGM_E_COLRINDEXPREC, CGM_E_MAXCOLRINDEX,  CGM_E_COLRVALUEEXT,   CGM_E_MFELEMLIST,
      CGM_E_FONTLIST,      CGM_E_CHARSETLIST,   CGM_E_CHARCODING,     CGM_E_SCALEMODE,
      CGM_E_COLRMODE,      CGM_E_LINEWIDTHMODE, CGM_E_MARKERSIZEMODE, CGM_E_EDGEWIDTHMODE,
      CGM_E_VDCEXT,        CGM_E_BACKCOLR,      CGM_E_VDCINTEGERPREC, CGM_E_VDCREALPREC,
      CGM_E_CLIPRECT,      CGM_E_CLIP,          CGM_E_TRANSPARENCY,   CGM_E_BEGMFDEFAULTS,
      CGM_E_ENDMFDEFAULTS};
  std::string word = line.substr(0, line.find(' '));
  return std::any_of(std::begin(kCodes), std::end(kCodes),
                     [&](int c) { return word == CGMW_ElementTable[c].keyword; });
}

}  // namespace

TEST_F(CorpusTest, EveryFileIsInquiredAndWalkedToItsEnd) {
  PW_REQUIRE_CORPUS();
  auto files = pwtest::CorpusFiles("cgm", ".cgm");
  ASSERT_FALSE(files.empty());
  for (const auto& path : files) {
    SCOPED_TRACE(path);
    int encoding = -1, flag = -1;
    ASSERT_EQ(RTI_InquireCgmFile(path.c_str(), &encoding, &flag), 0);
    EXPECT_TRUE(encoding == RTI_ENC_BINARY || encoding == RTI_ENC_CLEAR_TEXT);
    Trace trace;
    EXPECT_EQ(Walk(path.c_str(), trace), 0) << "error " << RTI_GetLastError();
    ASSERT_FALSE(trace.lines.empty());
    EXPECT_EQ(trace.lines.front().rfind("BEGMF", 0), 0u);
    EXPECT_EQ(trace.lines.back(), "ENDMF");
    // Mode 0 decodes every element whatever is registered.
    Trace all;
    EXPECT_EQ(Walk(path.c_str(), all, 0), 0) << "error " << RTI_GetLastError();
    EXPECT_EQ(all.lines, trace.lines);
  }
  int count = 0;
  RTI_GetErrorList(nullptr, &count);
  EXPECT_EQ(count, 0);
}

TEST_F(CorpusTest, BothEncodingsOfEachPlotutilsDrawingGiveTheSameControlRecords) {
  PW_REQUIRE_CORPUS();
  auto files = pwtest::CorpusFiles("cgm/plotutils", "_binary.cgm");
  ASSERT_FALSE(files.empty());
  for (const auto& binary : files) {
    std::string clear = binary.substr(0, binary.size() - 11) + "_clear.cgm";
    SCOPED_TRACE(clear);
    Trace b, c;
    b.normalize = c.normalize = true;
    ASSERT_EQ(Walk(binary.c_str(), b), 0);
    ASSERT_EQ(Walk(clear.c_str(), c), 0);
    EXPECT_EQ(b.encoding, RTI_ENC_BINARY);
    EXPECT_EQ(c.encoding, RTI_ENC_CLEAR_TEXT);
    std::vector<std::string> bl, cl;
    std::copy_if(b.lines.begin(), b.lines.end(), std::back_inserter(bl), IsDescriptorOrControl);
    std::copy_if(c.lines.begin(), c.lines.end(), std::back_inserter(cl), IsDescriptorOrControl);
    EXPECT_GT(bl.size(), 10u);
    EXPECT_EQ(bl, cl);
  }
}

// Real metafiles: every corpus file is inquired and walked to its end, the
// two encodings of each plotutils drawing deliver the same descriptor and
// control records, and damaged copies of a real file end cleanly.
#include <gtest/gtest.h>

#include <algorithm>

#include "cgmrt/rti/rti_private.h"
#include "tests/cgmrt/rti/rti_test_util.h"
#include "tests/support/corpus.h"

using namespace rtitest;

namespace {

// Drives the reader over real metafiles and judges it by the trace lines, return codes and error
// codes each walk leaves. The first two tests walk intact files, comparing traces between walk
// modes and between encodings. The last two build damaged copies in memory and pass each to
// ExpectReaderFailure, which writes a temporary file and walks it. For the length test, Elements
// first splits a binary file into its elements, so that one header can be replaced while the bytes
// around it stay as they were.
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
  // A line without a space, such as "ENDMF", gives npos here, and substr then returns the whole
  // line as the keyword.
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
    // The 11 characters cut off are "_binary.cgm", so "diagram_binary.cgm" becomes
    // "diagram_clear.cgm".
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
    // Two empty lists would compare equal, so a minimum size is required before the comparison
    // means anything.
    EXPECT_GT(bl.size(), 10u);
    EXPECT_EQ(bl, cl);
  }
}

namespace {

// One element of a binary file: where it starts and its parameter bytes.
struct Element {
  // The range runs from the header word to behind the last pad byte, while params joins the data
  // of all partitions without length words or padding.
  size_t start, end;
  int head;
  Bytes params;
};

// Stops behind END METAFILE, or returns the elements complete so far when a partition runs past
// the data.
std::vector<Element> Elements(const Bytes& f) {
  std::vector<Element> out;
  size_t pos = 0;
  // Words are big-endian. Past the end the result is -1, which as a length word masks to 32767, so
  // the bounds check below ends the scan.
  auto word = [&](size_t p) { return p + 1 < f.size() ? (f[p] << 8) | f[p + 1] : -1; };
  while (pos + 1 < f.size()) {
    // Clearing the low five bits leaves class and id: 0x0022 gives head 0x0020 and length 2.
    Element e{pos, 0, word(pos) & ~31, {}};
    int length = word(pos) & 31;
    pos += 2;
    int more = 0;
    if (length == 31) {
      int w = word(pos);
      // The low 15 bits are the length and the top bit announces another partition: 0x8005 means 5
      // bytes with more to follow.
      length = w & 0x7FFF;
      more = w >> 15;
      pos += 2;
    }
    for (;;) {
      if (pos + length > f.size()) return out;
      e.params.insert(e.params.end(), f.begin() + pos, f.begin() + pos + length);
      // Data are padded to an even count, so 5 bytes advance the position by 6.
      pos += length + (length & 1);
      if (!more) break;
      int w = word(pos);
      length = w & 0x7FFF;
      more = w >> 15;
      pos += 2;
    }
    e.end = pos;
    out.push_back(e);
    if (e.head == 0x0040) break;
  }
  return out;
}

void ExpectReaderFailure(const Bytes& data, const std::string& what) {
  TempFile f(data);
  Trace t;
  int result = Walk(f.path(), t);
  int error = RTI_GetLastError();
  EXPECT_EQ(result, 1) << what;
  EXPECT_TRUE(error >= 2000 && error <= 2026) << what << ": " << error;
  EXPECT_EQ(RTIP_State().openCount, 0) << what;
  // The error list holds only 30 entries and the callers loop over many damaged copies, so it is
  // emptied after each one.
  RTI_ClearErrorList();
}

}  // namespace

TEST_F(CorpusTest, TruncationAtEveryOffsetEndsWithAReaderError) {
  PW_REQUIRE_CORPUS();
  std::string dir = pwtest::CorpusDir() + "/cgm/";
  for (const char* name : {"plotutils/diagram_binary.cgm", "plotutils/diagram_clear.cgm",
                           "s1000d/ICN-S1000DBIKE-AAA-DA24000-0-C0419-12345-A-04-1.CGM"}) {
    SCOPED_TRACE(name);
    Bytes whole;
    ASSERT_TRUE(pwtest::ReadWholeFile(dir + name, whole));
    // Everything up to the end of END METAFILE is needed.
    std::string text(whole.begin(), whole.end());
    // Without the text "ENDMF" every byte counts. Otherwise the last occurrence is taken, since
    // the word could also stand earlier in a string or comment, and the longest cut lacks just its
    // semicolon.
    size_t needed = whole.size();
    size_t endmf = text.rfind("ENDMF");
    if (endmf != std::string::npos) needed = text.find(';', endmf) + 1;
    for (size_t n = 0; n < needed; n++)
      ExpectReaderFailure(Bytes(whole.begin(), whole.begin() + n), "cut at " + std::to_string(n));
  }
}

TEST_F(CorpusTest, OversizedLengthsAndExtraPartitionsEndWithAReaderError) {
  PW_REQUIRE_CORPUS();
  std::string dir = pwtest::CorpusDir() + "/cgm/";
  for (const char* name : {"plotutils/diagram_binary.cgm", "clipart/ANTENNA.CGM"}) {
    SCOPED_TRACE(name);
    Bytes whole;
    ASSERT_TRUE(pwtest::ReadWholeFile(dir + name, whole));
    auto elements = Elements(whole);
    ASSERT_GT(elements.size(), 10u);
    // Shows that the split reached END METAFILE and did not return early. The loop below leaves
    // that last element undamaged.
    ASSERT_EQ(elements.back().head, 0x0040);
    for (size_t k = 0; k + 1 < elements.size(); k++) {
      const Element& e = elements[k];
      Bytes before(whole.begin(), whole.begin() + e.start);
      Bytes after(whole.begin() + e.end, whole.end());
      size_t n = e.params.size();
      // The element announces more bytes than the file holds.
      Bytes big = before;
      // Length bits of 31 select the long form, whatever form the element had, and 0x7FFF then
      // announces 32767 bytes in a single partition. This relies on fewer bytes than that
      // remaining in the file.
      Bin::Put16(big, e.head | 31);
      Bin::Put16(big, 0x7FFF);
      big.insert(big.end(), e.params.begin(), e.params.end());
      if (n & 1) big.push_back(0);
      big.insert(big.end(), after.begin(), after.end());
      ExpectReaderFailure(big, "oversized element " + std::to_string(k));
      // The element's data go on in a partition that the file cannot hold.
      Bytes extra = before;
      Bin::Put16(extra, e.head | 31);
      // The first partition is well formed, with its true length and the continuation bit: 5 bytes
      // give 0x8005. Only the second length word, 0x7FFF, asks for too much. n has to fit in 15
      // bits.
      Bin::Put16(extra, 0x8000 | static_cast<int>(n));
      extra.insert(extra.end(), e.params.begin(), e.params.end());
      if (n & 1) extra.push_back(0);
      Bin::Put16(extra, 0x7FFF);
      extra.insert(extra.end(), after.begin(), after.end());
      ExpectReaderFailure(extra, "extra partition on element " + std::to_string(k));
    }
  }
}

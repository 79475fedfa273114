// Files of every decoder's elements cut at every byte: each run ends with a
// reader error, never a crash, under the sanitizers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "tests/cgmrt/rti/dec_trace.h"
#include "tests/cgmrt/rti/rti_test_util.h"

namespace {

using dectest::Cat;
using dectest::Decoded;
using rtitest::Bin;
using rtitest::Bytes;

// Decodes metafiles holding many kinds of element, first whole and then cut to every shorter
// length, and checks how each run fails. Each test builds one file, in binary or clear text, and
// passes it to ExpectEveryCutFails, which first needs that file to decode without error. The stop
// offset belongs to the reader's latest run and not to the Decoded object, so it has to be read
// before the next decode.
class Truncation : public rtitest::ReaderTest {};

void ExpectEveryCutFails(const std::string& whole) {
  Decoded full;
  // The text brings its own BEGMF and ENDMF, so clear text also goes through DecodeBinary, which
  // takes a whole file; DecodeClear would wrap it a second time.
  dectest::DecodeBinary(Bytes(whole.begin(), whole.end()), &full);
  ASSERT_EQ(full.result, 0) << full.error;
  EXPECT_EQ(RTI_GetStopOffset(), -1);
  // Cuts in the blanks after the last element leave the file whole.
  size_t last = whole.find_last_not_of(" \n");
  int64_t stoppedBefore = 0;
  // A cut keeps the first n bytes, from none up to all but the last nonblank one; in the clear
  // text file the longest cut loses only the semicolon of ENDMF.
  for (size_t n = 0; n <= last; n++) {
    Decoded d;
    // Odd cuts take over the delivered blocks, which the trace's destructor then frees; even cuts
    // leave the free-after-callback word alone, so both ownership paths meet cut files.
    d.trace.keepData = n & 1;
    dectest::DecodeBinary(Bytes(whole.begin(), whole.begin() + n), &d);
    EXPECT_EQ(d.result, 1) << "cut at " << n;
    EXPECT_GE(d.error, 2000) << "cut at " << n;
    EXPECT_LE(d.error, 2999) << "cut at " << n;
    // Reading stops at the element the cut runs through, within the bytes
    // present, never before an element a shorter cut already reached.
    const int64_t stopped = RTI_GetStopOffset();
    // A negative offset is accepted only while no shorter cut has got past offset 0; after that
    // every longer cut must report a position.
    if (stopped < 0) {
      // Too short to open: no element was read at all.
      EXPECT_EQ(stoppedBefore, 0) << "cut at " << n;
      continue;
    }
    EXPECT_GE(stopped, stoppedBefore) << "cut at " << n;
    EXPECT_LE(stopped, static_cast<int64_t>(n)) << "cut at " << n;
    stoppedBefore = std::max<int64_t>(stopped, 0);
  }
}

TEST_F(Truncation, BinaryFileCutAtEveryByte) {
  // The length 8 is passed because the bytes contain zeros, and a plain C string would end at the
  // first of them.
  Bytes record = Bin::Str(std::string("\0\x09\0\x02\0\x05\0\x06", 8));
  Bytes file =
      Bin::Begin()
          .Code(CGM_E_BEGPIC, Bin::Str("p"))
          .Code(CGM_E_BEGPICBODY)
          .Code(CGM_E_LINE, Bin::I16({1, 2, 3, 4}))
          .Code(CGM_E_TEXT, Cat({Bin::I16({10, 20, 1}), Bin::Str("abc")}))
          .Code(CGM_E_POLYGONSET, Bin::I16({0, 0, 1, 1, 0, 3}))
          .Code(CGM_E_GDP, Cat({Bin::I16({7, 1, 8, 9}), Bin::Str("raw")}))
          .Code(CGM_E_ARCCTRCLOSE, Bin::I16({5, 5, 1, 0, 0, 1, 7, 1}))
          .Code(CGM_E_TEXTALIGN, Bin::I16({3, 5, 0, 0x4000, 1, 0}))
          .Code(CGM_E_COLRTABLE, Bytes{8, 1, 2, 3, 4, 5, 6})
          .Code(CGM_E_PATTABLE, Cat({Bin::I16({5, 2, 1, 0}), Bytes{9, 8}}))
          .Code(CGM_E_ASF, Bin::I16({0, 1, 506, 0}))
          .Code(CGM_E_CELLARRAY,
                Cat({Bin::I16({0, 0, 3, 2, 3, 0, 3, 2, 8, 1}), Bytes{1, 2, 3, 0, 4, 5, 6, 0}}))
          .Code(CGM_E_BEGTILEARRAY,
                Bin::I16({5, 6, 3, 1, 2, 2, 64, 32, 1, 0, 0, 0x4000, 0, 0, 128, 64}))
          .Code(CGM_E_TILE, Cat({Bin::I16({2, 1, 0}), record, Bytes{0xAA, 0xBB, 0xCC}}))
          .Code(CGM_E_BITONALTILE, Cat({Bin::I16({3, 0}), Bytes{0, 1}, record, Bytes{1, 2}}))
          .Code(CGM_E_ENDTILEARRAY)
          .Code(CGM_E_BEGAPS, Cat({Bin::Str("id"), Bin::Str("ty"), Bin::I16({1})}))
          .Code(CGM_E_APSATTR, Cat({Bin::Str("a"), record}))
          .Code(CGM_E_ESCAPE, Cat({Bin::I16({42}), Bin::Str("e")}))
          .Code(CGM_E_MESSAGE, Cat({Bin::I16({1}), Bin::Str("m")}))
          .Code(CGM_E_ENDPIC)
          .End();
  ExpectEveryCutFails(std::string(file.begin(), file.end()));
}

TEST_F(Truncation, ClearTextFileCutAtEveryByte) {
  ExpectEveryCutFails(
      "BEGMF 't'; BEGPIC 'p'; BEGPICBODY;\n"
      "LINE (1,2) (3,4); TEXT 1 2 FINAL 'x'; GDP 7 1 2 3 4 'd';\n"
      "POLYGONSET 0 0 VIS 1 0 INVIS; ARCCTRCLOSE 5 5 1 0 0 1 7 CHORD;\n"
      "TEXTALIGN CTR HALF 0.0 0.0; ASF ALLLINE BUNDLED; COLRTABLE 4 255 0 0;\n"
      "PATTABLE 1 2 1 65535 1 2; CELLARRAY 0 0 1 1 1 0 2 1 255 1 2;\n"
      "BEGTILEARRAY 0 0 90 270 1 1 8 8 1.0 1.0 0 0 8 8; TILE 1 0 255 ' 9 1 5' 0aFF;\n"
      "BITONALTILE 1 0 0 1 ' 9 1 5'; ENDTILEARRAY; TRANSPCELLCOLR ON 5;\n"
      "BEGAPS 'h' 'g' STLIST; APSATTR 'a' \"13 1 'ab'\"; BEGAPSBODY; ENDAPS;\n"
      "ESCAPE 42 'e'; MESSAGE ACTION 'm'; ENDPIC; ENDMF;\n");
}

}  // namespace

// Point lists and colour tables are read in runs wherever whole values lie in
// one partition and in the parse window, and value by value where a value
// straddles a partition or the end of the window. Both ways must deliver the
// same values: the reference splits the element into one-byte partitions, so
// that every value is put together across partitions.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/cgmrt/rti/rti_test_util.h"

using namespace rtitest;

namespace {

struct Captured {
  std::vector<CGM_Point> points;
  std::vector<int> colours;
  int packedLists = 0;  // lists that came packed
  int result = 0;
  int error = 0;
};

int OnPoints(RTI_ElementInfo* info, void* record) {
  auto* r = static_cast<RTI_PointList*>(record);
  auto* captured = static_cast<Captured*>(info->user);
  if (r->packed) {
    captured->packedLists++;
    if (r->points) return 0;
    RTI_UnpackPoints(r);
    if (r->packed) return 0;
  }
  captured->points.insert(captured->points.end(), r->points, r->points + r->count);
  return 1;
}

int OnColourTable(RTI_ElementInfo* info, void* record) {
  auto* r = static_cast<RTI_ColourTable*>(record);
  auto& out = static_cast<Captured*>(info->user)->colours;
  out.insert(out.end(), r->colours, r->colours + 3 * r->count);
  return 1;
}

// Decodes the file; `packed`: the line callback takes lists packed where
// the reader can hand them so (and unpacks them).
Captured Decode(const Bytes& data, bool packed = false) {
  TempFile f(data);
  Captured c;
  int encoding, flag;
  int file = RTI_OpenCgmFile(f.path(), &encoding, &flag);
  EXPECT_GE(file, 0);
  if (packed)
    RTI_RegisterPackedPointCallback(file, CGM_E_LINE, RTI_AsCallback(OnPoints));
  else
    RTI_RegisterCallback(file, CGM_E_LINE, RTI_AsCallback(OnPoints));
  RTI_RegisterCallback(file, CGM_E_COLRTABLE, RTI_AsCallback(OnColourTable));
  c.result = RTI_Interpret(file, 1, &c);
  c.error = UT_LastError;
  return c;
}

// Bytes that differ from value to value, sign bits and all.
Bytes Noise(size_t n, uint32_t seed) {
  Bytes b(n);
  for (auto& v : b) {
    seed = seed * 1664525u + 1013904223u;
    v = static_cast<unsigned char>(seed >> 24);
  }
  return b;
}

// The parameters cut into partitions of the given sizes in turn.
std::vector<Bytes> Split(const Bytes& params, const std::vector<size_t>& sizes) {
  std::vector<Bytes> parts;
  for (size_t at = 0, k = 0; at < params.size(); k++) {
    size_t n = std::min(sizes[k % sizes.size()], params.size() - at);
    parts.emplace_back(params.begin() + at, params.begin() + at + n);
    at += n;
  }
  return parts;
}

bool SamePoints(const std::vector<CGM_Point>& a, const std::vector<CGM_Point>& b) {
  return a.size() == b.size() && memcmp(a.data(), b.data(), a.size() * sizeof(CGM_Point)) == 0;
}

// VDC settings and the bytes of one VDC under them.
struct VdcForm {
  const char* name;
  Bytes setup;  // the precision elements
  size_t size;
  bool packs;  // a list of one partition comes packed
};

std::vector<VdcForm> VdcForms() {
  auto integer = [](int bits) { return Bin().Code(CGM_E_VDCINTEGERPREC, Bin::I16({bits})).out; };
  auto real = [](int kind, int first, int second) {
    return Bin()
        .Code(CGM_E_VDCTYPE, Bin::I16({1}))
        .Code(CGM_E_VDCREALPREC, Bin::I16({kind, first, second}))
        .out;
  };
  return {{"integer 8", integer(8), 1, false},       {"integer 16", integer(16), 2, true},
          {"integer 24", integer(24), 3, false},     {"integer 32", integer(32), 4, true},
          {"fixed 32", real(1, 16, 16), 4, false},   {"fixed 64", real(1, 32, 32), 8, false},
          {"floating 32", real(0, 9, 23), 4, true}, {"floating 64", real(0, 12, 52), 8, true}};
}

class ValueRuns : public ReaderTest {};

TEST_F(ValueRuns, PointsAndColoursAreTheSameWhereverPartitionsCutThem) {
  const std::vector<std::vector<size_t>> cuts = {{32766}, {3}, {5, 2}, {7, 1, 4}, {9, 6}};
  const CGMW_ElementEntry& line = CGMW_ElementTable[CGM_E_LINE];
  for (const auto& form : VdcForms()) {
    SCOPED_TRACE(form.name);
    Bytes points = Noise(37 * 2 * form.size, static_cast<uint32_t>(form.size));
    auto file = [&](const std::vector<size_t>& sizes) {
      return Bin::Begin()
          .Raw(form.setup)
          .Parts(line.elementClass, line.id, Split(points, sizes))
          .End();
    };
    Captured reference = Decode(file({1}));
    ASSERT_EQ(reference.result, 0) << reference.error;
    ASSERT_EQ(reference.points.size(), 37u);
    for (const auto& sizes : cuts) {
      SCOPED_TRACE(sizes[0]);
      for (bool packed : {false, true}) {
        Captured c = Decode(file(sizes), packed);
        EXPECT_EQ(c.result, 0) << c.error;
        EXPECT_TRUE(SamePoints(c.points, reference.points));
        // Only a list in one partition, in a coding packed lists carry.
        const bool whole = Split(points, sizes).size() == 1;
        EXPECT_EQ(c.packedLists, packed && form.packs && whole ? 1 : 0);
      }
    }
  }
  const CGMW_ElementEntry& table = CGMW_ElementTable[CGM_E_COLRTABLE];
  for (int bits : {8, 16, 24, 32}) {
    SCOPED_TRACE(bits);
    Bytes params = Noise(1 + 29 * 3 * (bits / 8), static_cast<uint32_t>(bits));
    auto file = [&](const std::vector<size_t>& sizes) {
      return Bin::Begin()
          .Code(CGM_E_COLRPREC, Bin::I16({bits}))
          .Parts(table.elementClass, table.id, Split(params, sizes))
          .End();
    };
    Captured reference = Decode(file({1}));
    ASSERT_EQ(reference.result, 0) << reference.error;
    ASSERT_EQ(reference.colours.size(), 29u * 3);
    for (const auto& sizes : cuts) {
      SCOPED_TRACE(sizes[0]);
      Captured c = Decode(file(sizes));
      EXPECT_EQ(c.result, 0) << c.error;
      EXPECT_EQ(c.colours, reference.colours);
    }
  }
}

// A long list in one partition that crosses the end of the parse window, at
// every place a point can meet it: the point that straddles it is read whole.
TEST_F(ValueRuns, PointsAcrossTheEndOfTheWindowAreReadWhole) {
  const CGMW_ElementEntry& line = CGMW_ElementTable[CGM_E_LINE];
  for (const auto& form : VdcForms()) {
    if (form.size < 4) continue;
    SCOPED_TRACE(form.name);
    Bytes points = Noise(1500 * 2 * form.size, 7);
    Captured reference = Decode(
        Bin::Begin().Raw(form.setup).Parts(line.elementClass, line.id, Split(points, {1})).End());
    ASSERT_EQ(reference.points.size(), 1500u);
    for (size_t shift = 0; shift < 2 * form.size; shift += 2) {
      SCOPED_TRACE(shift);
      // Unwanted elements, skipped, bring the list to about 60000 bytes in.
      Bin b = Bin::Begin().Raw(form.setup);
      b.Parts(7, 2, {Bytes(30000, 'x'), Bytes(30000 + shift, 'y')});
      b.Parts(line.elementClass, line.id, {points});
      for (bool packed : {false, true}) {
        Captured c = Decode(b.End(), packed);
        EXPECT_EQ(c.result, 0) << c.error;
        EXPECT_TRUE(SamePoints(c.points, reference.points));
        // Not whole in the window: decoded as for any callback.
        EXPECT_EQ(c.packedLists, 0);
      }
    }
  }
}

}  // namespace

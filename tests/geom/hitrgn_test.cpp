/*
 * Checks how region calls travel through a shared table of operation slots, and what they answer
 * when a slot is empty. The fixture empties the table and the model services around every test,
 * and a test then installs just the slots it needs. Region tests use small fakes that attach and
 * free heap memory, so ownership mistakes show up under the sanitizers. Bezier tests run a chain
 * of fakes: flattening yields raw coordinates, these become a point list, and the polyline slot
 * records what arrives in a shared run record that the assertions read.
 */
#include "geom/hitrgn.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "geom/ob_geometry.h"
#include "tests/support/slot_fake.h"

namespace {

using pwtest::g_slotHit;

// The operation table and the model services outlive a test, so both are reset before and after
// each one; otherwise a fake installed by one test would answer calls in the next.
class HitrgnTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HITRGN_ClearOpTable();
    HITRGN_SetModelServices(nullptr);
    // No slot has index -1, so a hit left by an earlier test cannot pass for one made here.
    g_slotHit = -1;
  }
  void TearDown() override {
    HITRGN_ClearOpTable();
    HITRGN_SetModelServices(nullptr);
  }
};

// Dispatchers whose empty-slot answer is 0 or null (or nothing).
const std::vector<pwtest::SlotCase>& ZeroSlots() {
  // Each number is the slot index expected for the named member. Slots 5 and 10 are left out
  // because their empty answers are 2 and 1, not zero; EmptyTableReportsNoRegionAtAll covers them.
  static const std::vector<pwtest::SlotCase> cases = {
      PW_SLOT_RET(HITRGN_OpTable, HITRGN_, 0, FromConic, nullptr, nullptr),
      PW_SLOT_RET(HITRGN_OpTable, HITRGN_, 1, FromCalloutText, nullptr, nullptr),
      PW_SLOT_RET(HITRGN_OpTable, HITRGN_, 2, FromCellArray, nullptr, nullptr),
      PW_SLOT_VOID(HITRGN_OpTable, HITRGN_, 4, GetBounds, nullptr, nullptr),
      PW_SLOT_RET(HITRGN_OpTable, HITRGN_, 6, FreeMask, nullptr),
      PW_SLOT_RET(HITRGN_OpTable, HITRGN_, 8, ContainsAllPoints, nullptr, nullptr),
      PW_SLOT_RET(HITRGN_OpTable, HITRGN_, 11, Offset, nullptr, 1.0f, 2.0f),
      PW_SLOT_RET(HITRGN_OpTable, HITRGN_, 12, FromPolygon, nullptr, 0, 1),
      PW_SLOT_RET(HITRGN_OpTable, HITRGN_, 13, FromPolyline, nullptr, nullptr),
      PW_SLOT_RET(HITRGN_OpTable, HITRGN_, 17, TestRectangle, nullptr, 0, 0, 1, 1),
      PW_SLOT_RET(HITRGN_OpTable, HITRGN_, 20, FromText, nullptr, nullptr),
      PW_SLOT_RET(HITRGN_OpTable, HITRGN_, 21, FromTileArray, nullptr, nullptr),
  };
  return cases;
}

TEST_F(HitrgnTest, EachOperationIsNeutralWhenEmptyAndReachesItsOwnSlot) {
  pwtest::ExpectEachCallReachesItsSlot(ZeroSlots(), HITRGN_ClearOpTable);
}

TEST_F(HitrgnTest, EmptyTableReportsNoRegionAtAll) {
  HITRGN_Region region{};
  EXPECT_EQ(HITRGN_IsEmpty(&region), 1);
  EXPECT_EQ(HITRGN_IsEmpty(nullptr), 1);

  HITRGN_Mask* mask = reinterpret_cast<HITRGN_Mask*>(&region);  // must be overwritten
  EXPECT_EQ(HITRGN_Rasterize(&region, &mask), 2);
  EXPECT_EQ(mask, nullptr);

  // The bounds call returns nothing, so the distinct starting values serve as evidence that an
  // empty slot leaves the caller's box untouched.
  float box[4] = {1, 2, 3, 4};
  HITRGN_GetBounds(&region, box);
  EXPECT_EQ(box[0], 1.0f);
  EXPECT_EQ(box[3], 4.0f);

  // With the slots filled, the same calls must return the fake's sentinel, which shows that the 1
  // and 2 above are only the answers for an empty slot.
  pwtest::SlotFake<&HITRGN_OpTable::IsEmpty, 10>::Install();
  pwtest::SlotFake<&HITRGN_OpTable::Rasterize, 5>::Install();
  EXPECT_EQ(HITRGN_IsEmpty(&region), pwtest::kSentinel);
  EXPECT_EQ(HITRGN_Rasterize(&region, &mask), pwtest::kSentinel);
}

// The backend's creation slot: fails on demand, otherwise attaches a native handle.
int g_newResult = 0;
// Zero means success. On any other result nothing is attached, so a failed creation leaves no
// native handle to release.
int NewSlot(HITRGN_Region* r) {
  if (g_newResult == 0) r->native = std::malloc(8);
  return g_newResult;
}

// The backend's destroy slot releases everything it attached: the native
// handle and the point copy.
int g_destroyCalls = 0;
void DestroySlot(HITRGN_Region* r) {
  ++g_destroyCalls;
  std::free(r->native);
  std::free(r->points);
}

// Four floats make two x,y pairs, (0,1) and (2,3), which matches the npoints of 2 set by the
// caller. The buffer comes from malloc because it is released with free.
float* PointCopy() {
  auto* points = static_cast<float*>(std::malloc(4 * sizeof(float)));
  for (int i = 0; i < 4; ++i) points[i] = static_cast<float>(i);
  return points;
}

TEST_F(HitrgnTest, NewGivesAZeroedRecordAndHonoursTheBackend) {
  HITRGN_Region* plain = HITRGN_New();
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->native, nullptr);
  EXPECT_EQ(plain->npoints, 0);
  EXPECT_EQ(plain->points, nullptr);
  EXPECT_EQ(plain->nativeWindow, nullptr);
  HITRGN_Destroy(plain);

  // The slots go in only after the plain region is destroyed, so that region is both made and
  // released with an empty table.
  HITRGN_GetOpTable()->New = NewSlot;
  HITRGN_GetOpTable()->Destroy = DestroySlot;
  g_newResult = 0;
  HITRGN_Region* backed = HITRGN_New();
  ASSERT_NE(backed, nullptr);
  EXPECT_NE(backed->native, nullptr);
  HITRGN_Destroy(backed);

  g_newResult = 1;
  EXPECT_EQ(HITRGN_New(), nullptr);  // the half-made record is freed (leak check)
}

// Exactly one owner frees the point copy: the backend's destroy slot when
// present (a second free here would be a double free), this library otherwise
// (not freeing it would leak). The sanitizers catch either fault.
TEST_F(HitrgnTest, DestroyFreesThePointCopyExactlyOnce) {
  for (bool backend : {true, false}) {
    SCOPED_TRACE(backend ? "with backend" : "without backend");
    HITRGN_GetOpTable()->Destroy = backend ? DestroySlot : nullptr;
    g_destroyCalls = 0;
    // The New slot stays empty in both passes, so native is null and the free of it in DestroySlot
    // does nothing; only the point copy is at stake.
    HITRGN_Region* region = HITRGN_New();
    ASSERT_NE(region, nullptr);
    region->points = PointCopy();
    region->npoints = 2;
    HITRGN_Destroy(region);
    EXPECT_EQ(g_destroyCalls, backend ? 1 : 0);
  }
  // A null region must not reach the backend even though its destroy slot is installed.
  g_destroyCalls = 0;
  HITRGN_GetOpTable()->Destroy = DestroySlot;
  HITRGN_Destroy(nullptr);
  EXPECT_EQ(g_destroyCalls, 0);
}

// Recording stand-ins for the object model's flattening and for the
// backend's polyline slot.
struct PolybezierRun {
  std::vector<float> flattened;  // what the fake flattening hands out
  int flattenResult = 1;
  int flattenCalls = 0;
  const UT_Transform* flattenTransform = nullptr;
  int polylineCalls = 0;
  OB_PolylineGeometry seen{};
  // Own copy of the points, since the pointer inside seen is only borrowed for the length of the
  // slot call.
  std::vector<OB_Point> seenPoints;
  const UT_Transform* seenTransform = nullptr;
};
PolybezierRun g_run;

// Hands out a malloc'd buffer that the receiver must free. The count is in points, not floats: six
// floats give a count of 3.
int FakeFlatten(const HV_BezierObject*, const UT_Transform* t, int, float** xy, int* count) {
  ++g_run.flattenCalls;
  g_run.flattenTransform = t;
  *xy = nullptr;
  *count = 0;
  // The outputs are already null and 0 here, so an empty list with result 1 models a flattening
  // that succeeds but yields no points.
  if (!g_run.flattenResult || g_run.flattened.empty()) return g_run.flattenResult;
  *xy = static_cast<float*>(std::malloc(g_run.flattened.size() * sizeof(float)));
  std::copy(g_run.flattened.begin(), g_run.flattened.end(), *xy);
  *count = static_cast<int>(g_run.flattened.size() / 2);
  return 1;
}

int FakeMakePointList(OB_Point** out, int count, const float* xy) {
  *out = static_cast<OB_Point*>(std::calloc(static_cast<size_t>(count), sizeof(OB_Point)));
  for (int i = 0; i < count; ++i) (*out)[i] = {xy[2 * i], xy[2 * i + 1], 0};
  return 1;
}

// The New slot is empty in these tests, so this returns a plain record, which the test must
// destroy.
HITRGN_Region* FakePolyline(const OB_PolylineGeometry* g, const UT_Transform* t) {
  ++g_run.polylineCalls;
  g_run.seen = *g;
  g_run.seenPoints.assign(g->points, g->points + g->npoints);
  g_run.seenTransform = t;
  return HITRGN_New();
}

class PolybezierTest : public HitrgnTest {
 protected:
  void SetUp() override {
    // The base set-up must run first: it clears the table and the services, and would wipe the
    // fakes installed below.
    HitrgnTest::SetUp();
    g_run = {};
    const HITRGN_ModelServices services{FakeFlatten, FakeMakePointList};
    HITRGN_SetModelServices(&services);
    HITRGN_GetOpTable()->FromPolyline = FakePolyline;
  }
  // The fakes never apply this transform; tests only compare its address to see which step
  // received it.
  UT_Transform transform_{2, 0, 0, 2, 5, 5};
};

TEST_F(PolybezierTest, SeveralPointsBecomeAnOpenPolylineRegion) {
  g_run.flattened = {0, 0, 1, 2, 3, 4};
  HITRGN_Region* region = HITRGN_FromPolybezier(nullptr, &transform_);
  ASSERT_NE(region, nullptr);
  EXPECT_EQ(g_run.flattenTransform, nullptr);  // flattened untransformed
  EXPECT_EQ(g_run.polylineCalls, 1);
  // The transform goes to the polyline slot instead of the flattening, so it reaches only one of
  // the two steps.
  EXPECT_EQ(g_run.seenTransform, &transform_);
  EXPECT_EQ(g_run.seen.kind, OB_POLYLINE);
  EXPECT_EQ(g_run.seen.npoints, 3);
  EXPECT_EQ(g_run.seen.edgeFlags, nullptr);
  ASSERT_EQ(g_run.seenPoints.size(), 3u);
  EXPECT_EQ(g_run.seenPoints[2].x, 3.0f);
  EXPECT_EQ(g_run.seenPoints[2].y, 4.0f);
  EXPECT_EQ(g_run.seenPoints[1].flags, 0);
  HITRGN_Destroy(region);
}

TEST_F(PolybezierTest, FewerThanTwoPointsOrAFailureGiveNoRegion) {
  struct Case {
    const char* name;
    std::vector<float> flattened;
    int result;
  };
  const Case cases[] = {
      {"one point", {4, 4}, 1},
      {"no point", {}, 1},
      {"flattening fails", {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_run.flattened = c.flattened;
    g_run.flattenResult = c.result;
    // The run record lasts across the cases, so the counter is reset for each.
    g_run.polylineCalls = 0;
    EXPECT_EQ(HITRGN_FromPolybezier(nullptr, &transform_), nullptr);
    EXPECT_EQ(g_run.polylineCalls, 0);
  }
}

TEST_F(PolybezierTest, NothingIsFlattenedWithoutPolylineSlotOrModel) {
  g_run.flattened = {0, 0, 1, 1};
  HITRGN_GetOpTable()->FromPolyline = nullptr;
  EXPECT_EQ(HITRGN_FromPolybezier(nullptr, nullptr), nullptr);
  EXPECT_EQ(g_run.flattenCalls, 0);

  // The slot is put back so that the missing model services are the only reason left for a null
  // result. flattenCalls is not reset, so the last check covers both calls.
  HITRGN_GetOpTable()->FromPolyline = FakePolyline;
  HITRGN_SetModelServices(nullptr);
  EXPECT_EQ(HITRGN_FromPolybezier(nullptr, nullptr), nullptr);
  EXPECT_EQ(g_run.flattenCalls, 0);
}

}  // namespace

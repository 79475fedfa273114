#include "model/ob_undo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/ut_pool.h"
#include "geom/ob_geometry.h"
#include "model/ob_create.h"
#include "model/ob_object.h"
#include "model/ob_select.h"
#include "model/ob_transform.h"
#include "tests/model/dump/model_dump.h"
#include "tests/model/ob_kind_fixtures.h"
#include "tests/model/window_fixture.h"

namespace {

using obtest::Append;

class UndoTest : public WindowModelTest {
 protected:
  // The sheet's dump with its extent brought up to date, as a repaint
  // would read it.
  std::string Snapshot() {
    OB_RecomputeSheetExtent(sheet);
    return DumpSheet(sheet);
  }
  // Undoes the newest step and checks that the sheet is as it was before it.
  void UndoTo(const std::string& before, const char* step) {
    SCOPED_TRACE(step);
    float min[2], max[2];
    ASSERT_EQ(OB_UndoLastStep(window, min, max, nullptr), 0);
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(OB_IsRedoEmpty(window), 0);
  }
  std::vector<OB_Object*> Order() {
    std::vector<OB_Object*> out;
    for (OB_ListLink* l = sheet->objects.head; l; l = l->next) out.push_back(OB_ObjectOfLink(l));
    return out;
  }
  void Move(OB_Object* o, float dx, float dy) {
    OB_MoveRequest r{o, dx, dy};
    ASSERT_EQ(OB_MoveObject(&r), 0);
  }
  void Delete(OB_Object* o, int mode) {
    ASSERT_EQ(OB_RecordModification(o, OB_UNDO_DELETED, mode), 0);
    ASSERT_EQ(OB_RemoveObject(o), 0);
  }
};

// A scripted session of edits, each step undone in turn back to an empty
// sheet: after every undo the sheet equals its snapshot from before the step.
TEST_F(UndoTest, ScriptedEditsUndoToTheSnapshotBeforeEachStep) {
  std::vector<std::string> before;
  before.push_back(Snapshot());
  // Create three objects in one step.
  OB_Object* a = Append(sheet, OB_KIND_POLYLINE, 0, 0);
  ASSERT_EQ(OB_RecordModification(a, OB_UNDO_CREATED, OB_UNDO_NEW_STEP), 0);
  OB_Object* b = Append(sheet, OB_KIND_ARC, 20, 0);
  ASSERT_EQ(OB_RecordModification(b, OB_UNDO_CREATED, OB_UNDO_SAME_STEP), 0);
  OB_Object* c = Append(sheet, OB_KIND_TEXT, 40, 0);
  ASSERT_EQ(OB_RecordModification(c, OB_UNDO_CREATED, OB_UNDO_SAME_STEP), 0);
  OB_Object* d = Append(sheet, OB_KIND_BEZIER, 60, 0);
  ASSERT_EQ(OB_RecordModification(d, OB_UNDO_CREATED, OB_UNDO_SAME_STEP), 0);

  // Edit the polyline: its geometry and its line width.
  before.push_back(Snapshot());
  ASSERT_EQ(OB_RecordModification(a, OB_UNDO_MODIFIED, OB_UNDO_NEW_STEP), 0);
  HV_PolylineObject* line = nullptr;
  ASSERT_EQ(OB_GetPolylineData(a, &line), 0);
  line->geometry.points[1].x += 7;
  line->line.lineWidth = 3;
  OB_RecomputeObjectExtent(a);

  // Delete two adjacent objects (the arc, then the text after it) in one step.
  before.push_back(Snapshot());
  Delete(b, OB_UNDO_NEW_STEP);
  Delete(c, OB_UNDO_SAME_STEP);
  EXPECT_EQ(Order(), (std::vector<OB_Object*>{a, d}));

  // Delete them the other way round: the text first, then the arc before it.
  OB_UndoStepRecord* step = window->undo.newest;
  float min[2], max[2];
  ASSERT_EQ(OB_UndoLastStep(window, min, max, nullptr), 0);
  EXPECT_NE(window->undo.newest, step);
  ASSERT_EQ(Snapshot(), before.back());
  Delete(c, OB_UNDO_NEW_STEP);
  Delete(b, OB_UNDO_SAME_STEP);

  // Move several objects in one step, and bring the polyline to the top.
  before.push_back(Snapshot());
  ASSERT_EQ(OB_RecordModification(a, OB_UNDO_MODIFIED, OB_UNDO_NEW_STEP), 0);
  ASSERT_EQ(OB_RecordModification(d, OB_UNDO_MODIFIED, OB_UNDO_SAME_STEP), 0);
  Move(a, 5, 5);
  Move(d, -5, 2);
  ASSERT_EQ(OB_RecordModification(a, OB_UNDO_MOVED, OB_UNDO_SAME_STEP), 0);
  ASSERT_EQ(OB_MoveObjectAfter(d, a), 0);
  EXPECT_EQ(Order(), (std::vector<OB_Object*>{d, a}));

  UndoTo(before[3], "multi-object move");
  UndoTo(before[2], "deleting two adjacent objects");
  EXPECT_EQ(Order(), (std::vector<OB_Object*>{a, b, c, d}));
  for (OB_Object* o : Order()) EXPECT_EQ(OB_CheckObjectLinks(o), 0);
  UndoTo(before[1], "edit");
  UndoTo(before[0], "creation");
  EXPECT_EQ(OB_IsUndoEmpty(window), 1);
  float min2[2], max2[2];
  EXPECT_EQ(OB_UndoLastStep(window, min2, max2, nullptr), 1);
  EXPECT_EQ(OB_GetLastError(), 0);
}

// A polyline whose points were carved, as a load makes them: edited and
// undone, deleted and undone, then deleted for good and disposed with the
// window; its lists go back only through the geometry functions (a carved
// list given to free() fails under AddressSanitizer).
TEST_F(UndoTest, CarvedPointsAreEditedUndoneAndDisposed) {
  OB_Object* a = Append(sheet, OB_KIND_POLYLINE, 0, 0);
  HV_PolylineObject* line = nullptr;
  ASSERT_EQ(OB_GetPolylineData(a, &line), 0);
  OB_Point* carved = OB_NewPointList(line->geometry.npoints);
  ASSERT_NE(carved, nullptr);
  std::copy_n(line->geometry.points, line->geometry.npoints, carved);
  OB_FreePointList(line->geometry.points);
  line->geometry.points = carved;
  const std::string loaded = Snapshot();

  ASSERT_EQ(OB_RecordModification(a, OB_UNDO_MODIFIED, OB_UNDO_NEW_STEP), 0);
  line->geometry.points[1].x += 7;
  OB_RecomputeObjectExtent(a);
  EXPECT_NE(Snapshot(), loaded);
  UndoTo(loaded, "edit");
  Delete(a, OB_UNDO_NEW_STEP);
  UndoTo(loaded, "deletion");
  ASSERT_EQ(OB_GetPolylineData(a, &line), 0);
  ASSERT_EQ(OB_RecordModification(a, OB_UNDO_MODIFIED, OB_UNDO_NEW_STEP), 0);
  line->geometry.points[0].y -= 3;
  Delete(a, OB_UNDO_NEW_STEP);
}

// Created objects are removed again; the area covers both, widened by six
// device pixels on every side and placed in the window.
TEST_F(UndoTest, UndoingACreationGivesTheWidenedArea) {
  sheet->properties.scale = 2;
  sheet->properties.xOffset = 100;
  OB_Object* a = Append(sheet, OB_KIND_POLYLINE, 0, 0);  // (0,0) .. (8,4)
  OB_Object* b = Append(sheet, OB_KIND_POLYLINE, 10, 10);
  ASSERT_EQ(OB_RecordModification(a, OB_UNDO_CREATED, OB_UNDO_NEW_STEP), 0);
  ASSERT_EQ(OB_RecordModification(b, OB_UNDO_CREATED, OB_UNDO_SAME_STEP), 0);
  const float* ea = OB_KindRecordExtent(a->kind, OB_KindRecord(a));
  const float* eb = OB_KindRecordExtent(b->kind, OB_KindRecord(b));
  const float x0 = std::min(ea[0], eb[0]), y0 = std::min(ea[1], eb[1]);
  const float x1 = std::max(ea[2], eb[2]), y1 = std::max(ea[3], eb[3]);
  float margin = 0;
  ASSERT_EQ(OB_LengthFromDevice(sheet, &margin, 6), 0);
  float min[2], max[2];
  ASSERT_EQ(OB_UndoLastStep(window, min, max, nullptr), 0);
  EXPECT_EQ(sheet->objects.count, 0);
  EXPECT_FLOAT_EQ(min[0], x0 * 2 + 100 - margin);
  EXPECT_FLOAT_EQ(min[1], y0 * 2 - margin);
  EXPECT_FLOAT_EQ(max[0], x1 * 2 + 100 + margin);
  EXPECT_FLOAT_EQ(max[1], y1 * 2 + margin);
}

// Eleven steps keep the newest ten; the object only the dropped step held
// is disposed of (its handle goes back to the pool).
std::vector<int32_t> freed;
void NoteFreed(int32_t handle) {
  freed.push_back(handle);
}

TEST_F(UndoTest, ElevenStepsKeepTenAndDisposeTheOrphans) {
  freed.clear();
  OB_GetApplication()->objectFreeCallback = NoteFreed;
  OB_Object* first = Append(sheet, OB_KIND_POLYLINE);
  ASSERT_EQ(OB_SetObjectExternalHandle(first, 42), 1);
  Delete(first, OB_UNDO_NEW_STEP);
  EXPECT_EQ(first->references, 1);
  OB_Object* kept = Append(sheet, OB_KIND_POLYLINE);
  for (int i = 0; i < 10; ++i)
    ASSERT_EQ(OB_RecordModification(kept, OB_UNDO_MODIFIED, OB_UNDO_NEW_STEP), 0);
  EXPECT_EQ(window->undo.stepCount, 10);
  EXPECT_EQ(freed, std::vector<int32_t>{42});
  EXPECT_EQ(kept->references, 11);
  // The first step went with its entry's reference: the removed object is
  // gone, and only the sheet's list and ten entries hold the other.
  for (OB_UndoStepRecord* s = window->undo.newest; s; s = s->older)
    for (OB_UndoEntry* e = s->first; e; e = e->next) EXPECT_EQ(e->object, kept);
  ASSERT_EQ(OB_ClearUndoHistory(window), 0);
  EXPECT_EQ(kept->references, 1);
  EXPECT_EQ(OB_IsUndoEmpty(window), 1);
}

TEST_F(UndoTest, LastChangedAfterModifyThenDeleteIsNull) {
  OB_Object* a = Append(sheet, OB_KIND_POLYLINE);
  OB_Object* b = Append(sheet, OB_KIND_ARC);
  ASSERT_EQ(OB_RecordModification(a, OB_UNDO_MODIFIED, OB_UNDO_NEW_STEP), 0);
  Delete(a, OB_UNDO_SAME_STEP);
  ASSERT_EQ(OB_RecordModification(b, OB_UNDO_MOVED, OB_UNDO_SAME_STEP), 0);
  OB_Object** changed = nullptr;
  int count = -1;
  ASSERT_EQ(OB_SelectLastChanged(window, &changed, &count), 0);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(changed[0], nullptr);
  EXPECT_EQ(changed[1], b);
  std::free(changed);
  ASSERT_EQ(OB_ClearUndoHistory(window), 0);
  ASSERT_EQ(OB_SelectLastChanged(window, &changed, &count), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(changed, nullptr);
}

TEST_F(UndoTest, RecordingRefusals) {
  OB_Object* a = Append(sheet, OB_KIND_POLYLINE);
  struct Case {
    void* object;
    int kind, mode, code;
  } cases[] = {
      {a, 4, OB_UNDO_NEW_STEP, OB_ERR_UNDO_KIND},
      {a, OB_UNDO_CREATED, 3, OB_ERR_UNDO_MODE},
      {a, OB_UNDO_CREATED, OB_UNDO_SAME_STEP, OB_ERR_NO_MEMORY},  // no step to add to
      {nullptr, OB_UNDO_CREATED, OB_UNDO_NEW_STEP, OB_ERR_BAD_OBJECT},
      {sheet, OB_UNDO_CREATED, OB_UNDO_NEW_STEP, OB_ERR_BAD_OBJECT},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OB_RecordModification(static_cast<OB_Object*>(c.object), c.kind, c.mode), 1);
    EXPECT_EQ(OB_GetLastError(), c.code);
  }
  EXPECT_EQ(OB_IsUndoEmpty(window), 1);
  EXPECT_EQ(a->references, 1);
  // An object of a sheet in no window has no history to go to.
  OB_SheetProperties props{};
  props.scale = 1;
  OB_Sheet* loose = OB_NewSheet(&props);
  OB_Object* o = Append(loose, OB_KIND_POLYLINE);
  EXPECT_EQ(OB_RecordModification(o, OB_UNDO_CREATED, OB_UNDO_NEW_STEP), 1);
  EXPECT_EQ(OB_GetLastError(), OB_ERR_BAD_OBJECT);
  OB_DestroySheet(loose);
  float min[2], max[2];
  EXPECT_EQ(OB_UndoLastStep(nullptr, min, max, nullptr), 1);
  EXPECT_EQ(OB_GetLastError(), OB_ERR_BAD_OBJECT);
  EXPECT_EQ(OB_IsRedoEmpty(reinterpret_cast<OB_Window*>(sheet)), 1);
  EXPECT_EQ(OB_GetLastError(), OB_ERR_BAD_OBJECT);
}

// A step that does not match the model (a deletion recorded for an object
// still listed) is refused before anything changes, reported, and dropped.
TEST_F(UndoTest, AFailedUndoSaysSoAndChangesNothing) {
  OB_Object* a = Append(sheet, OB_KIND_POLYLINE, 0, 0);
  OB_Object* b = Append(sheet, OB_KIND_ARC, 20, 0);
  ASSERT_EQ(OB_RecordModification(a, OB_UNDO_MODIFIED, OB_UNDO_NEW_STEP), 0);
  Move(a, 3, 3);
  ASSERT_EQ(OB_RecordModification(b, OB_UNDO_DELETED, OB_UNDO_SAME_STEP), 0);
  const std::string before = Snapshot();
  float min[2], max[2];
  testing::internal::CaptureStderr();
  EXPECT_EQ(OB_UndoLastStep(window, min, max, nullptr), 1);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(OB_GetLastError(), OB_ERR_BAD_OBJECT);
  EXPECT_NE(said.find("[OB_UndoLastStep] ***"), std::string::npos) << said;
  EXPECT_EQ(Snapshot(), before);
  EXPECT_EQ(OB_IsUndoEmpty(window), 1);
  EXPECT_EQ(a->references, 1);
  EXPECT_EQ(b->references, 1);
}

// A deletion's old neighbour that has left the list since is not linked to:
// the object goes before its old next neighbour instead.
TEST_F(UndoTest, ReinsertionNeverFollowsAnUnlistedNeighbour) {
  OB_Object* a = Append(sheet, OB_KIND_POLYLINE, 0, 0);
  OB_Object* b = Append(sheet, OB_KIND_ARC, 20, 0);
  OB_Object* c = Append(sheet, OB_KIND_TEXT, 40, 0);
  Delete(b, OB_UNDO_NEW_STEP);
  // An edit outside the history takes the old previous neighbour away.
  OB_RetainObject(a, 0);
  ASSERT_EQ(OB_RemoveObject(a), 0);
  float min[2], max[2];
  ASSERT_EQ(OB_UndoLastStep(window, min, max, nullptr), 0);
  std::vector<OB_Object*> order = Order();
  EXPECT_EQ(order, (std::vector<OB_Object*>{b, c}));
  EXPECT_EQ(OB_CheckObjectLinks(b), 0);
  OB_RetainObject(a, 1);
}

}  // namespace

namespace {

// A step whose objects belonged to a sheet that has been closed since is
// refused without reading the closed sheet.
TEST_F(UndoTest, AStepOfAClosedSheetIsRefused) {
  OB_Sheet* overlay = AddSheet("notes", OB_SHEET_OVERLAY);
  OB_Object* a = Append(overlay, OB_KIND_POLYLINE);
  ASSERT_EQ(OB_RecordModification(a, OB_UNDO_MODIFIED, OB_UNDO_NEW_STEP), 0);
  Delete(a, OB_UNDO_SAME_STEP);
  OB_DestroySheet(overlay);
  float min[2], max[2];
  testing::internal::CaptureStderr();
  EXPECT_EQ(OB_UndoLastStep(window, min, max, nullptr), 1);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("[OB_UndoLastStep]"), std::string::npos);
  EXPECT_EQ(OB_GetLastError(), OB_ERR_BAD_OBJECT);
  EXPECT_EQ(OB_IsUndoEmpty(window), 1);
}

}  // namespace

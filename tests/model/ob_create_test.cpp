/*
 * Objects are made on sheets by the creator functions, and a text dump of the whole sheet is
 * compared before and after, or with a second sheet, which shows a change in other objects too. A
 * test record comes from obtest::NewRecord, goes through CreateOfKind to the creator for its kind,
 * and is released by FreeRecord, because the creators copy and the caller keeps what it passed in.
 * The later tests work largely on objects that obtest::Append has put on a sheet: they read copies
 * back, move callout texts and leaders, and then turn to polygon rotations, hotspots and fonts.
 */
#include "model/ob_create.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "fonts/font_list.h"
#include "loader/ob_load.h"
#include "model/ob_access.h"
#include "model/ob_app.h"
#include "model/ob_color.h"
#include "model/ob_hotspot.h"
#include "model/ob_object.h"
#include "model/ob_sheet.h"
#include "model/ob_window.h"
#include "raster/img_colormap.h"
#include "tests/model/dump/model_dump.h"
#include "tests/model/model_fixture.h"
#include "tests/model/ob_kind_fixtures.h"

namespace {

using CreateTest = SheetModelTest;

// Frees a caller's record of any kind made by obtest::NewRecord.
void FreeRecord(int kind, void* record) {
  // OB_FreeKindRecord works on an object, so the record is wrapped in one on the stack. A heap
  // kind is handed over as the pointer it is; the others are stored inside the object, so their
  // bytes are copied in and the outer block is freed here.
  OB_Object scratch{};
  scratch.kind = kind;
  if (OB_IsHeapKind(kind)) {
    scratch.record.heap = record;
  } else {
    // The size has to match the kind, since the block holds just one record of it and a larger
    // copy would read past its end. Polygon is the last choice and takes whatever is not named
    // before it.
    const size_t size = kind == OB_KIND_ARC        ? sizeof(HV_ArcObject)
                        : kind == OB_KIND_POLYLINE ? sizeof(HV_PolylineObject)
                        : kind == OB_KIND_TEXT     ? sizeof(HV_TextObject)
                                                   : sizeof(HV_PolygonObject);
    std::memcpy(static_cast<void*>(&scratch.record), record, size);
    std::free(record);
  }
  OB_FreeKindRecord(&scratch);
}

// Calls the creator that belongs to kind with the record cast to its type. The record must really
// be of that kind, as the cast checks nothing. -1 marks a kind without a case here and differs
// from the 0 and 1 that the tests expect of the creators.
int CreateOfKind(int kind, void* container, void* record, OB_Object** out) {
  switch (kind) {
    case OB_KIND_CALLOUT:
      return OB_NewCallout(container, static_cast<HV_CalloutObject*>(record), out);
    case OB_KIND_CELL_ARRAY:
      return OB_NewCellArray(container, nullptr, static_cast<HV_CellArrayObject*>(record), out);
    case OB_KIND_ARC:
      return OB_NewArc(container, static_cast<HV_ArcObject*>(record), out);
    case OB_KIND_POLYLINE:
      return OB_NewPolyline(container, static_cast<HV_PolylineObject*>(record), out);
    case OB_KIND_POLYMARKER:
      return OB_NewPolymarker(container, static_cast<HV_PolymarkerObject*>(record), out);
    case OB_KIND_TEXT:
      return OB_NewText(container, static_cast<HV_TextObject*>(record), out);
    case OB_KIND_TILE_ARRAY:
      return OB_NewTileArray(container, static_cast<HV_TileArrayObject*>(record), out);
    case OB_KIND_REGULAR_POLYGON:
      return OB_NewPolygon(container, static_cast<HV_PolygonObject*>(record), out);
    default:
      return -1;
  }
}

// These are the kinds CreateOfKind has a case for; one added here without a case there fails with
// -1.
constexpr int kCreatorKinds[] = {OB_KIND_CALLOUT,    OB_KIND_CELL_ARRAY,     OB_KIND_ARC,
                                 OB_KIND_POLYLINE,   OB_KIND_POLYMARKER,     OB_KIND_TEXT,
                                 OB_KIND_TILE_ARRAY, OB_KIND_REGULAR_POLYGON};

TEST_F(CreateTest, EachCreatorGivesTheObjectItsRecordDescribes) {
  for (int kind : kCreatorKinds) {
    // Two new sheets per kind: one is filled by the plain append and the other by the creator,
    // from records built with the same arguments, so that the dumps can be set side by side.
    OB_Sheet* expected = NewSheet();
    OB_Sheet* made = NewSheet();
    // Expected: the record handed over as it is.
    OB_Object* reference = obtest::Append(expected, kind, 2, 3);
    ASSERT_NE(reference, nullptr);
    // The two image kinds are also noted as the sheet's first image object when a creator makes
    // them; the plain append does not do this, so it is done by hand.
    if (kind == OB_KIND_CELL_ARRAY || kind == OB_KIND_TILE_ARRAY)
      OB_OwnSheetMore(expected)->firstImageObject = reference;
    void* record = obtest::NewRecord(made, kind, 2, 3);
    OB_Object* object = nullptr;
    ASSERT_EQ(CreateOfKind(kind, made, record, &object), 0) << kind;
    ASSERT_NE(object, nullptr);
    // A copied cell array never owns the caller's pixel buffer.
    std::string want = DumpSheet(expected);
    // flags 0x1 is 9 characters long, the length that is replaced, so the word release after it
    // stays.
    const size_t owns = want.find("flags 0x1 release");
    if (owns != std::string::npos) want.replace(owns, 9, "flags 0x0");
    EXPECT_EQ(DumpSheet(made), want) << kind;
    // The caller keeps its record.
    FreeRecord(kind, record);
    // Dumped again with the caller's record gone: an object that shared a buffer with it would now
    // read freed memory.
    EXPECT_EQ(DumpSheet(made), want) << kind;
  }
}

// A record spoiled by one change; the spoiling gives back what undoes it,
// so that the record can be freed.
struct Refusal {
  const char* what;
  int kind;
  std::function<std::function<void()>(void*)> spoil;
};

// The closure refers to field itself, so it may run only while the record lives. Both parameters
// share T, so a null pointer needs the type written out, as in Swap<OB_Point*>; nullptr alone
// would be deduced as another type.
template <typename T>
std::function<void()> Swap(T& field, T value) {
  T old = field;
  field = value;
  return [&field, old] { field = old; };
}

TEST_F(CreateTest, MalformedRecordsAreRefusedAndLeaveTheSheetUnchanged) {
  obtest::Append(sheet, OB_KIND_ARC, 1, 1);
  auto line = [](void* r) -> HV_PolylineObject& { return *static_cast<HV_PolylineObject*>(r); };
  auto cells = [](void* r) -> OB_CellArrayGeometry& {
    return static_cast<HV_CellArrayObject*>(r)->geometry;
  };
  auto tiles = [](void* r) -> OB_TileArrayGeometry& {
    return static_cast<HV_TileArrayObject*>(r)->geometry;
  };
  auto polygon = [](void* r) -> OB_PolygonGeometry& {
    return static_cast<HV_PolygonObject*>(r)->geometry;
  };
  // Polygons without a vertex list, so that a creator would compute one.
  auto sides = [polygon](int32_t n) {
    // The vertex list holds one point more than the polygon has sides, so with n at INT32_MAX the
    // count overflows 32 bits, and with 0 there is no polygon to compute. Both fields are changed,
    // so their two undo steps are returned as one.
    return [polygon, n](void* r) {
      auto list = Swap<OB_Point*>(polygon(r).vertices, nullptr);
      auto count = Swap(polygon(r).sides, n);
      return std::function<void()>([list, count] {
        list();
        count();
      });
    };
  };
  const std::vector<Refusal> cases = {
      {"negative point count", OB_KIND_POLYLINE,
       [&](void* r) { return Swap(line(r).geometry.npoints, -1); }},
      {"points missing", OB_KIND_POLYLINE,
       [&](void* r) { return Swap<OB_Point*>(line(r).geometry.points, nullptr); }},
      {"leader missing", OB_KIND_CALLOUT,
       [](void* r) {
         return Swap<OB_Point*>(static_cast<HV_CalloutObject*>(r)->leader.points, nullptr);
       }},
      {"negative marker count", OB_KIND_POLYMARKER,
       [](void* r) { return Swap(static_cast<HV_PolymarkerObject*>(r)->npoints, INT32_MIN); }},
      {"no cells", OB_KIND_CELL_ARRAY, [&](void* r) { return Swap(cells(r).nx, 0); }},
      {"cell count beyond 32 bits", OB_KIND_CELL_ARRAY,
       [&](void* r) {
         // Either factor fits in 32 bits, but 2^20 times 2^20 is 2^40, whose low 32 bits are zero;
         // a product cut to 32 bits would look like no cells at all.
         auto nx = Swap(cells(r).nx, 1 << 20);
         auto ny = Swap(cells(r).ny, 1 << 20);
         return std::function<void()>([nx, ny] {
           nx();
           ny();
         });
       }},
      {"outline missing", OB_KIND_CELL_ARRAY,
       [&](void* r) { return Swap<OB_Point*>(cells(r).outline, nullptr); }},
      {"negative tile table", OB_KIND_TILE_ARRAY,
       [&](void* r) { return Swap(tiles(r).tableCount, -2); }},
      {"tile data missing", OB_KIND_TILE_ARRAY,
       [&](void* r) { return Swap<uint8_t*>(tiles(r).tiles[1].data, nullptr); }},
      {"no sides", OB_KIND_REGULAR_POLYGON, sides(0)},
      {"too many sides", OB_KIND_REGULAR_POLYGON, sides(INT32_MAX)},
  };
  const std::string before = DumpSheet(sheet);
  for (const Refusal& c : cases) {
    void* record = obtest::NewRecord(sheet, c.kind, 0, 0);
    std::function<void()> undo = c.spoil(record);
    OB_Object* object = reinterpret_cast<OB_Object*>(sheet);  // must come back null
    EXPECT_EQ(CreateOfKind(c.kind, sheet, record, &object), 1) << c.what;
    EXPECT_EQ(OB_GetLastError(), OB_ERR_BAD_OBJECT) << c.what;
    EXPECT_EQ(object, nullptr) << c.what;
    EXPECT_EQ(DumpSheet(sheet), before) << c.what;
    // The true counts and pointers have to be back before FreeRecord, which releases what the
    // record points at.
    undo();
    FreeRecord(c.kind, record);
  }
}

TEST_F(CreateTest, ContainerOutAndRecordChecks) {
  void* record = obtest::NewRecord(sheet, OB_KIND_POLYLINE, 0, 0);
  auto* line = static_cast<HV_PolylineObject*>(record);
  OB_Object* out = nullptr;
  OB_Window* window = nullptr;
  ASSERT_EQ(OB_CreateWindow(&window), 0);
  struct Row {
    const char* what;
    std::function<int()> call;
    int code;
  };
  // A missing record or out pointer is reported as OB_ERR_NULL_ARGUMENT by the polyline and
  // callout creators, but the arc and text creators fail with OB_ERR_NONE, so for them the return
  // value is the one sign of failure.
  const std::vector<Row> rows = {
      {"null container", [&] { return OB_NewPolyline(nullptr, line, &out); },
       OB_ERR_WRONG_CONTAINER},
      {"window container", [&] { return OB_NewPolyline(window, line, &out); },
       OB_ERR_WRONG_CONTAINER},
      {"no out", [&] { return OB_NewPolyline(sheet, line, nullptr); }, OB_ERR_NULL_ARGUMENT},
      {"no record", [&] { return OB_NewPolyline(sheet, nullptr, &out); }, OB_ERR_NULL_ARGUMENT},
      {"callout without record", [&] { return OB_NewCallout(sheet, nullptr, &out); },
       OB_ERR_NULL_ARGUMENT},
      {"arc without record", [&] { return OB_NewArc(sheet, nullptr, &out); }, OB_ERR_NONE},
      {"text without out", [&] { return OB_NewText(sheet, nullptr, nullptr); }, OB_ERR_NONE},
  };
  for (const Row& r : rows) {
    // 99 is put in first so that the code read afterwards must come from the call, also where
    // OB_ERR_NONE is expected.
    OB_SetLastError(99);
    EXPECT_EQ(r.call(), 1) << r.what;
    EXPECT_EQ(OB_GetLastError(), r.code) << r.what;
  }
  EXPECT_EQ(sheet->objects.count, 0);
  OB_DestroyWindow(window);
  FreeRecord(OB_KIND_POLYLINE, record);
}

TEST_F(CreateTest, CellArrayPlacementAndFirstImageObject) {
  OB_Sheet* other = NewSheet();
  OB_Object* a = obtest::Append(sheet, OB_KIND_POLYLINE);
  OB_Object* b = obtest::Append(sheet, OB_KIND_TEXT);
  OB_Object* foreign = obtest::Append(other, OB_KIND_ARC);
  auto* cells =
      static_cast<HV_CellArrayObject*>(obtest::NewRecord(sheet, OB_KIND_CELL_ARRAY, 0, 0));
  auto* tiles =
      static_cast<HV_TileArrayObject*>(obtest::NewRecord(sheet, OB_KIND_TILE_ARRAY, 0, 0));
  OB_Object *first = nullptr, *second = nullptr, *third = nullptr, *tile = nullptr;
  // The second argument is the object to go behind. From a, b this call gives a, first, b; an
  // object of another sheet then puts second at the front, and null puts third at the end.
  ASSERT_EQ(OB_NewCellArray(sheet, a, cells, &first), 0);
  ASSERT_EQ(OB_NewCellArray(sheet, foreign, cells, &second), 0);
  ASSERT_EQ(OB_NewCellArray(sheet, nullptr, cells, &third), 0);
  ASSERT_EQ(OB_NewTileArray(sheet, tiles, &tile), 0);
  std::vector<OB_Object*> order;
  for (OB_ListLink* l = sheet->objects.head; l; l = l->next) order.push_back(OB_ObjectOfLink(l));
  EXPECT_EQ(order, (std::vector<OB_Object*>{second, a, first, b, third, tile}));
  // The first cell array made stays the first image object.
  EXPECT_EQ(OB_SheetMoreOf(sheet)->firstImageObject, first);
  // On a sheet without an image object a tile array takes that place as well. On the first sheet,
  // first kept it although second stands before it in the list: the order of making counts.
  OB_Object* otherTile = nullptr;
  ASSERT_EQ(OB_NewTileArray(other, tiles, &otherTile), 0);
  EXPECT_EQ(OB_SheetMoreOf(other)->firstImageObject, otherTile);
  FreeRecord(OB_KIND_CELL_ARRAY, cells);
  FreeRecord(OB_KIND_TILE_ARRAY, tiles);
}

TEST_F(CreateTest, KindAccessAndCopies) {
  OB_Object* polygon = obtest::Append(sheet, OB_KIND_REGULAR_POLYGON, 5, 5);
  OB_Object* callout = obtest::Append(sheet, OB_KIND_CALLOUT, 0, 0);
  OB_Object* arc = obtest::Append(sheet, OB_KIND_ARC, 1, 1);

  HV_PolygonObject* data = nullptr;
  ASSERT_EQ(OB_GetPolygonData(polygon, &data), 0);
  // The pointer leads into the object itself, so changes made through data below alter the object,
  // and data is not freed.
  EXPECT_EQ(data, &polygon->record.polygon);
  HV_ArcObject* wrong = nullptr;
  EXPECT_EQ(OB_GetArcData(polygon, &wrong), 1);
  EXPECT_EQ(OB_GetLastError(), OB_ERR_BAD_OBJECT);
  EXPECT_EQ(OB_GetArcData(arc, nullptr), 1);
  EXPECT_EQ(OB_GetLastError(), OB_ERR_NULL_ARGUMENT);

  // A polygon without vertex list gets a computed one in its copy.
  std::free(data->geometry.vertices);
  data->geometry.vertices = nullptr;
  OB_PolygonGeometry* g = nullptr;
  ASSERT_EQ(OB_GetPolygon(polygon, &g), 0);
  ASSERT_NE(g->vertices, nullptr);
  std::vector<OB_Point> computed(7);
  OB_ComputePolygonVertices(computed.data(), &data->geometry);
  for (int i = 0; i <= 6; ++i) {
    EXPECT_FLOAT_EQ(g->vertices[i].x, computed[i].x);
    EXPECT_FLOAT_EQ(g->vertices[i].y, computed[i].y);
  }
  OB_FreePolygonGeometry(g, OB_POLYGON_ALL, 1);

  OB_TextContent* content = nullptr;
  ASSERT_EQ(OB_GetText(callout, &content), 0);
  EXPECT_EQ(content->text[0], 'n');
  // The text is a copy with a buffer of its own, so it can be freed without harm to the callout.
  EXPECT_NE(content->text, static_cast<HV_CalloutObject*>(callout->record.heap)->content.text);
  OB_FreeTextContent(content, OB_CONTENT_ALL, 1);
  // A null object fails without an error code, unlike an object whose kind has no text.
  EXPECT_EQ(OB_GetText(nullptr, &content), 1);
  EXPECT_EQ(OB_GetLastError(), 0);
  EXPECT_EQ(OB_GetText(arc, &content), 1);
  EXPECT_EQ(OB_GetLastError(), OB_ERR_BAD_OBJECT);

  HV_CalloutObject* leader = nullptr;
  ASSERT_EQ(OB_GetCalloutLeader(callout, &leader), 0);
  EXPECT_EQ(leader->leader.npoints, 2);
  EXPECT_STREQ(leader->name, "callout");
  EXPECT_EQ(leader->text.fontName, nullptr);
  OB_FreeCalloutGeometry(leader, OB_CALLOUT_GEOMETRY_ALL, 1);

  OB_ArcGeometry buffer{};
  ASSERT_EQ(OB_GetArcInto(arc, &buffer), 0);
  EXPECT_EQ(buffer.radius1, 5);
  EXPECT_EQ(OB_GetArcInto(arc, nullptr), 1);
  EXPECT_EQ(OB_GetLastError(), OB_ERR_NULL_ARGUMENT);
}

// ---- text attributes, text puts and callout placement ----------------------

HV_CalloutObject* CalloutOf(OB_Object* o) {
  // Valid for callouts only: the record member is read as a heap pointer without a look at the
  // kind. The object keeps ownership.
  return static_cast<HV_CalloutObject*>(o->record.heap);
}

bool Finite(const OB_Point& p) {
  return std::isfinite(p.x) && std::isfinite(p.y);
}

TEST_F(CreateTest, CalloutAnchorCycle) {
  OB_Object* o = obtest::Append(sheet, OB_KIND_CALLOUT, 0, 0);
  HV_CalloutObject* c = CalloutOf(o);
  const float h = c->text.height;
  ASSERT_GT(h, 0);
  c->content.location = {40, 20, 0};
  const OB_Point from = c->leader.points[0];

  // Centred: anchor 4, the leader stops where it meets the text's box.
  OB_SetCalloutAnchorMode(c, 1);
  EXPECT_EQ(c->text.anchor, 4);
  const OB_Point end = c->leader.points[1];
  // The cross product of the leader's direction and the direction to the text location; it is 0
  // when the cut end lies on the straight line between start and text.
  const float cross = (end.x - from.x) * (20 - from.y) - (end.y - from.y) * (40 - from.x);
  EXPECT_NEAR(cross, 0, 1e-2);
  // The end keeps at least 0.3 h from the text location, less 1 percent for rounding, and the
  // leader must be shorter than the 44.7 from the origin to (40, 20).
  EXPECT_GT(std::hypot(40 - end.x, 20 - end.y), 0.3f * h * 0.99f);
  EXPECT_LT(std::hypot(end.x - from.x, end.y - from.y), std::hypot(40.f, 20.f));
  int32_t h4, v4;
  OB_AnchorToAlignment(4, &h4, &v4);
  EXPECT_EQ(c->text.hAlign, h4);
  EXPECT_EQ(c->text.vAlign, v4);
  OB_SetCalloutAnchorMode(c, 1);  // already centred: nothing moves
  EXPECT_EQ(c->leader.points[1].x, end.x);

  // Not centred: the leader reaches the old text location, the text moves
  // 0.3 h beyond it and takes a side anchor.
  OB_SetCalloutAnchorMode(c, 0);
  EXPECT_EQ(c->leader.points[1].x, 40);
  EXPECT_EQ(c->leader.points[1].y, 20);
  // With a leader starting at the origin and h = 10, the direction is (0.894, 0.447) and the text
  // lands 3 further on, at about (42.7, 21.3).
  const float len = std::hypot(40 - from.x, 20 - from.y);
  EXPECT_NEAR(c->content.location.x, 40 + 0.3f * h * (40 - from.x) / len, 1e-3);
  EXPECT_NEAR(c->content.location.y, 20 + 0.3f * h * (20 - from.y) / len, 1e-3);
  EXPECT_EQ(c->text.anchor, 1);

  // A leader pointing left puts the text on the right half anchor.
  c->leader.points[0] = {100, 20, 0};
  // Set back by hand to the centred state, so that the call has a centred text to move aside.
  c->text.anchor = 4;
  OB_SetCalloutAnchorMode(c, 0);
  EXPECT_EQ(c->text.anchor, 7);
  int32_t h7, v7;
  OB_AnchorToAlignment(7, &h7, &v7);
  EXPECT_EQ(c->text.hAlign, h7);

  // Text puts go back to a side anchor.
  c->text.anchor = 4;
  OB_TextContent content{obtest::Wide("x"), {0, 0, 0}, 0, 0};
  // The leader still points left, which gave 7 above, yet 4 becomes 1 here: the text put goes by
  // the old anchor and not by the leader's direction. In the same way 8 becomes 7.
  ASSERT_EQ(OB_PutText(o, &content, OB_CONTENT_TEXT), 0);
  EXPECT_EQ(c->text.anchor, 1);
  c->text.anchor = 8;
  ASSERT_EQ(OB_PutText(o, &content, OB_CONTENT_TEXT), 0);
  EXPECT_EQ(c->text.anchor, 7);
  EXPECT_EQ(c->content.text[0], 'x');
  EXPECT_TRUE(sheet->flags & OB_SHEET_EXTENT_DIRTY);
  std::free(content.text);
  EXPECT_EQ(OB_PutText(o, nullptr, 1), 1);
  EXPECT_EQ(OB_GetLastError(), OB_ERR_NULL_ARGUMENT);
}

TEST_F(CreateTest, ZeroLengthLeaderSegmentsPlaceTheTextWithoutNaN) {
  OB_Object* o = obtest::Append(sheet, OB_KIND_CALLOUT, 0, 0);
  HV_CalloutObject* c = CalloutOf(o);
  // Last segment of no length, text at the leader's end.
  c->leader.points[0] = {5, 5, 0};
  // Start and end coincide, so the direction has length 0, and dividing by that length would give
  // NaN.
  c->leader.points[1] = {5, 5, 0};
  c->content.location = {5, 5, 0};
  for (int centred : {1, 0}) {
    // The anchor is first set to something other than what the mode asks for, so that the call has
    // something to change.
    c->text.anchor = centred ? 0 : 4;
    OB_SetCalloutAnchorMode(c, centred);
    EXPECT_TRUE(Finite(c->leader.points[1])) << centred;
    EXPECT_TRUE(Finite(c->content.location)) << centred;
    EXPECT_TRUE(std::isfinite(c->extent[0]) && std::isfinite(c->extent[3])) << centred;
  }
  OB_PlaceCalloutTextAtLeaderEnd(c);
  EXPECT_EQ(c->content.location.x, 5);
  EXPECT_EQ(c->content.location.y, 5);

  // One leader point: nothing is re-placed.
  c->leader.npoints = 1;
  c->content.location = {9, 9, 0};
  // With one point there is no last segment to take a direction from, so both calls leave the
  // location at (9, 9).
  OB_PlaceCalloutLeader(c, 0);
  OB_PlaceCalloutTextAtLeaderEnd(c);
  EXPECT_EQ(c->content.location.x, 9);
  c->leader.npoints = 2;
}

TEST_F(CreateTest, PutTextAttributesOnACallout) {
  OB_Object* o = obtest::Append(sheet, OB_KIND_CALLOUT, 0, 0);
  HV_CalloutObject* c = CalloutOf(o);
  c->text.anchor = 2;
  const OB_Point last = c->leader.points[1];
  const OB_Point from = c->leader.points[0];
  OB_TextAttributes attributes{};
  attributes.anchor = 4;
  attributes.hAlign = 3;
  // Only the anchor bit: nothing copied, the text re-placed at the leader end.
  ASSERT_EQ(OB_PutTextAttributes(o, &attributes, OB_TEXT_ANCHOR | OB_TEXT_HALIGN), 0);
  EXPECT_EQ(c->text.anchor, 2);
  const float h = c->text.height;
  const float len = std::hypot(last.x - from.x, last.y - from.y);
  EXPECT_NEAR(c->content.location.x, last.x + 0.3f * h * (last.x - from.x) / len, 1e-3);
  EXPECT_NEAR(c->content.location.y, last.y + 0.3f * h * (last.y - from.y) / len, 1e-3);

  // A colour from another table is bound to the sheet's entry of its name.
  OB_Sheet* other = NewSheet();
  // foreign belongs to the other sheet's table. Storing that pointer would tie this callout to a
  // table its own sheet does not hold, so the put has to end up with an entry named slate in the
  // sheet's own table.
  OB_ColorEntry* foreign = nullptr;
  ASSERT_EQ(OB_ColorTableAdd(OB_SheetColorsToWrite(other), 10, 20, 30, "slate", &foreign), 1);
  attributes.color = foreign;
  attributes.height = 25;
  ASSERT_EQ(OB_PutTextAttributes(o, &attributes, OB_TEXT_COLOR | OB_TEXT_HEIGHT), 0);
  OB_ColorEntry* own = nullptr;
  ASSERT_EQ(OB_ColorTableFind(sheet->colorTable, "slate", &own), 1);
  EXPECT_EQ(c->text.color, own);
  EXPECT_EQ(c->text.height, 25);

  // In a window with centred text the leader is cut at the text instead.
  OB_Window* window = nullptr;
  ASSERT_EQ(OB_CreateWindow(&window), 0);
  // Just the pointer is set, without adding the sheet to the window, and it is cleared again
  // before the window is destroyed so that the sheet does not point at freed memory.
  sheet->window = window;
  window->properties.centerText = 1;
  c->content.location = {60, 30, 0};
  ASSERT_EQ(OB_PutTextAttributes(o, &attributes, OB_TEXT_HEIGHT), 0);
  EXPECT_EQ(c->content.location.x, 60);
  EXPECT_NE(c->leader.points[1].x, last.x);
  sheet->window = nullptr;
  OB_DestroyWindow(window);

  // Defaults: null is the default sheet; kinds without text refuse.
  attributes.height = 33;
  // Without an object the values go to the text defaults of the default sheet, and the getter
  // called with null below reads them from there.
  ASSERT_EQ(OB_PutTextAttributes(nullptr, &attributes, OB_TEXT_HEIGHT), 0);
  EXPECT_EQ(OB_SheetDefaultsOf(OB_GetDefaultSheet())->text.height, 33);
  OB_Object* arc = obtest::Append(sheet, OB_KIND_ARC);
  EXPECT_EQ(OB_PutTextAttributes(arc, &attributes, OB_TEXT_HEIGHT), 1);
  EXPECT_EQ(OB_GetLastError(), OB_ERR_BAD_OBJECT);
  OB_TextAttributes* copy = nullptr;
  ASSERT_EQ(OB_GetTextAttributes(nullptr, &copy, OB_TEXT_HEIGHT), 0);
  EXPECT_EQ(copy->height, 33);
  EXPECT_EQ(copy->fontName, nullptr);
  OB_FreeTextAttributes(copy, OB_TEXT_ALL, 1);
  ASSERT_EQ(OB_GetTextAttributes(o, &copy, OB_TEXT_ALL), 0);
  EXPECT_EQ(copy->height, 25);
  EXPECT_STREQ(copy->fontName, c->text.fontName);
  OB_FreeTextAttributes(copy, OB_TEXT_ALL, 1);
  EXPECT_EQ(OB_GetTextAttributes(arc, &copy, OB_TEXT_ALL), 1);
  EXPECT_EQ(OB_GetLastError(), OB_ERR_BAD_OBJECT);
  OB_CalloutAttributes* callout = nullptr;
  ASSERT_EQ(OB_GetCalloutAttributes(o, &callout), 0);
  EXPECT_EQ(callout->arrowSize, 2.5f);
  std::free(callout);
}

TEST_F(CreateTest, CopiedCalloutTakesTheWindowsAnchorMode) {
  OB_Window* window = nullptr;
  ASSERT_EQ(OB_CreateWindow(&window), 0);
  // The mode comes from the window of the sheet that receives the copy, so it has to be set before
  // the callout is made.
  window->properties.centerText = 1;
  OB_Sheet* shown = nullptr;
  OB_SheetProperties props{};
  props.scale = 1;
  ASSERT_EQ(OB_AddSheet(window, nullptr, &props, &shown), 0);
  auto* record = static_cast<HV_CalloutObject*>(obtest::NewRecord(shown, OB_KIND_CALLOUT, 0, 0));
  OB_Object* centred = nullptr;
  ASSERT_EQ(OB_NewCallout(shown, record, &centred), 0);
  EXPECT_EQ(CalloutOf(centred)->text.anchor, 4);
  record->text.anchor = 4;
  OB_Object* side = nullptr;
  // sheet is not in that window, so a record that arrives centred is moved to side anchor 1, while
  // the caller's record keeps its 4.
  ASSERT_EQ(OB_NewCallout(sheet, record, &side), 0);
  EXPECT_EQ(CalloutOf(side)->text.anchor, 1);
  EXPECT_EQ(record->text.anchor, 4);
  FreeRecord(OB_KIND_CALLOUT, record);
  OB_DestroyWindow(window);
}

// Vertices of a polygon about the origin with the rotation, in sheet
// coordinates.
std::vector<OB_Point> Vertices(int sides, float rotation) {
  // The centre stays at the zeros of g, so a vertex is also its own direction from the centre, 10
  // long. The list needs room for one point more than there are sides.
  OB_PolygonGeometry g{};
  g.radius = 10;
  g.sides = sides;
  g.rotation = rotation;
  std::vector<OB_Point> v(static_cast<size_t>(sides) + 1);
  OB_ComputePolygonVertices(v.data(), &g);
  return v;
}

TEST_F(CreateTest, SnappedRotationPutsAVertexTowardsTheDevicePoint) {
  const UT_Point centre{100, 100};
  float rotation = -1;
  // A square and a point straight to the right: a quarter turn's half.
  const UT_Point right{150, 100};
  ASSERT_EQ(OB_SnapPolygonRotation(&centre, &right, 4, &rotation), 0);
  EXPECT_NEAR(rotation, 0.785398f, 1e-5);
  // Points above, below-left and right of the centre on the screen (device
  // y downwards): a vertex lies on the ray towards each, seen in sheet
  // coordinates (y upwards).
  const UT_Point points[] = {{100, 40}, {70, 130}, {160, 100}, {130, 60}};
  for (int sides : {3, 5, 6}) {
    for (const UT_Point& p : points) {
      ASSERT_EQ(OB_SnapPolygonRotation(&centre, &p, sides, &rotation), 0);
      // The device point (100, 40) lies above the centre, so dx = 0 and dy = 60, the length is 60,
      // and a vertex is looked for at (0, 10).
      const float dx = p.x - centre.x, dy = -(p.y - centre.y);
      const float len = std::hypot(dx, dy);
      bool onRay = false;
      for (const OB_Point& v : Vertices(sides, rotation))
        onRay = onRay ||
                (std::fabs(v.x - 10 * dx / len) < 1e-3 && std::fabs(v.y - 10 * dy / len) < 1e-3);
      EXPECT_TRUE(onRay) << sides << " sides towards " << p.x << "," << p.y;
    }
  }
  EXPECT_EQ(OB_SnapPolygonRotation(&centre, &right, 0, &rotation), 1);
  EXPECT_EQ(OB_SnapPolygonRotation(&centre, nullptr, 3, &rotation), 1);
  EXPECT_EQ(OB_GetLastError(), OB_ERR_NULL_ARGUMENT);
}

TEST_F(CreateTest, BlankTexts) {
  struct Row {
    const char* text;
    int blank;
  };
  // Spaces and line breaks count as blank and a tab does not; a missing text is as blank as an
  // empty one.
  for (const Row& r :
       {Row{nullptr, 1}, Row{"", 1}, Row{" \n \n", 1}, Row{" a ", 0}, Row{"\t", 0}}) {
    HV_TextObject text{};
    text.content.text = r.text ? obtest::Wide(r.text) : nullptr;
    EXPECT_EQ(OB_IsTextBlank(&text), r.blank) << (r.text ? r.text : "(null)");
    std::free(text.content.text);
  }
}

TEST_F(CreateTest, HotspotDefaultsAndApplicationAccessors) {
  OB_HotspotProperties defaults{};
  defaults.name = const_cast<char*>("spot");
  defaults.word5 = 3;
  ASSERT_EQ(
      OB_CopyHotspotProperties(&OB_OwnSheetExtras(OB_GetDefaultSheet())->defaultHotspot, &defaults,
                               OB_HOTSPOT_ALL),
      1);
  OB_HotspotProperties* copy = nullptr;
  // A null hotspot stands for the default hotspot of the default sheet, filled just before. The
  // copy has a name buffer of its own, hence the comparison of addresses below.
  ASSERT_EQ(OB_GetHotspotProperties(nullptr, &copy), 0);
  EXPECT_STREQ(copy->name, "spot");
  EXPECT_NE(copy->name, OB_SheetExtrasOf(OB_GetDefaultSheet())->defaultHotspot.name);
  EXPECT_EQ(copy->word5, 3);
  EXPECT_EQ(OB_FreeHotspotProperties(copy), 0);
  EXPECT_EQ(OB_GetHotspotProperties(reinterpret_cast<OB_Hotspot*>(sheet), &copy), 1);
  EXPECT_EQ(OB_GetLastError(), OB_ERR_BAD_OBJECT);

  // hotspots starts as a pointer to something else, so the null found after the call must have
  // been written by it. group and map below are set up in the same way.
  OB_Hotspot** hotspots = reinterpret_cast<OB_Hotspot**>(&copy);
  int count = -1;
  ASSERT_EQ(OB_ListHotspots(sheet, &hotspots, &count), 0);
  EXPECT_EQ(hotspots, nullptr);
  EXPECT_EQ(count, 0);
  OB_Object* line = obtest::Append(sheet, OB_KIND_POLYLINE);
  EXPECT_EQ(OB_ListHotspots(reinterpret_cast<OB_Sheet*>(line), &hotspots, &count), 1);

  OB_Group* group = reinterpret_cast<OB_Group*>(line);
  ASSERT_EQ(OB_GetTargetGroup(sheet, &group), 0);
  EXPECT_EQ(group, nullptr);
  EXPECT_EQ(OB_GetTargetGroup(reinterpret_cast<OB_Sheet*>(line), &group), 1);
  IMG_ColorMap* map = reinterpret_cast<IMG_ColorMap*>(line);
  ASSERT_EQ(OB_GetSheetMetafileColorMap(sheet, &map), 0);
  ASSERT_NE(map, nullptr);  // the built-in table of a new sheet's metafile state
  EXPECT_EQ(IMG_GetColorMapSize(map), 256);
  IMG_DestroyColorMap(map);
  OB_Sheet* profile = sheet;
  EXPECT_EQ(OB_GetProfileSheet(&profile), 0);
  EXPECT_EQ(profile, nullptr);
  int loaded = -1;
  EXPECT_EQ(OB_HasProfileSheet(&loaded), 0);
  EXPECT_EQ(loaded, 0);
  EXPECT_STREQ(OB_GetTextEncodingFont(), "");
  EXPECT_EQ(OB_GetUnicodeTextMode(), 0);
  OB_SetScaleMode(1);
  EXPECT_EQ(OB_GetApplication()->scaleMode, 1);
}

TEST_F(CreateTest, FontNamesAreSortedAndUnknownFontsAdded) {
  char** names = nullptr;
  int count = 0;
  ASSERT_EQ(OB_ListFontNames(&names, &count), 0);
  for (int i = 1; i < count; ++i) EXPECT_LE(std::strcmp(names[i - 1], names[i]), 0);
  OB_FreeStringArray(names, count);
  // Without a known font the rest is not checked; the list is freed before the skip, which leaves
  // the test at once.
  if (count == 0) GTEST_SKIP() << "no font known";
  FONT_Entry* entry = nullptr;
  ASSERT_EQ(OB_GetFont("Plotwing Test Face", &entry), 0);
  ASSERT_NE(entry, nullptr);
  FONT_Entry* again = nullptr;
  // The lookup ignores case: the spelling in capitals finds the entry made just before, and the
  // list below still shows the first spelling.
  ASSERT_EQ(OB_GetFont("PLOTWING TEST FACE", &again), 0);
  EXPECT_EQ(again, entry);
  ASSERT_EQ(OB_ListFontNames(&names, &count), 0);
  bool listed = false;
  for (int i = 0; i < count; ++i)
    listed = listed || std::strcmp(names[i], "Plotwing Test Face") == 0;
  EXPECT_TRUE(listed);
  OB_FreeStringArray(names, count);
  EXPECT_EQ(OB_GetFont(nullptr, &entry), 1);
}

}  // namespace

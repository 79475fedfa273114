// Primitive element callbacks: each graphical primitive becomes one or more
// graphic objects of the target sheet, with attributes from the sheet's
// metafile state.
#include "loader/zxk_prim.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "cgmgen/cgmw_tables.h"
#include "cgmrt/rti/rti.h"
#include "loader/cvt_cells.h"
#include "loader/cvt_conic.h"
#include "loader/cvt_points.h"
#include "loader/cvt_text.h"
#include "loader/zxk_aps.h"
#include "loader/zxk_bundles.h"
#include "loader/zxk_decoration.h"
#include "loader/zxk_driver.h"
#include "loader/zxk_shape.h"
#include "loader/zxk_state.h"
#include "loader/zxk_tile.h"
#include "model/ob_app.h"
#include "model/ob_append.h"
#include "model/ob_color.h"
#include "model/ob_create.h"
#include "model/ob_extent.h"
#include "model/ob_kinds.h"
#include "model/ob_object.h"
#include "model/ob_sheet.h"
#include "model/ob_symbol.h"
#include "model/ob_window.h"

namespace {

constexpr unsigned kWholeRecord = 0xFFFFFFFFu;

ZXK_LoadContext* Ctx(RTI_ElementInfo* info) {
  return static_cast<ZXK_LoadContext*>(info->user);
}

// Conversion parameters of the current picture.
struct Params {
  int realVdc;
  int scaleFlag;
  double scale;
  UT_Transform transform;
};

Params ParamsOf(const ZXK_LoadContext* context, const ZXK_MetafileState* state) {
  Params p{state->vdcType, state->scaleFlag, state->metricScale, {}};
  ZXK_PictureTransformOf(context, &p.transform);
  return p;
}

// Makes an object of the kind at the end of the sheet's list from the
// record: a deep copy, or (copy 0) the record's own blocks taken over. The
// figure part (1 first object of a figure, 2 a later one, 0 none) is what
// drawing and saving use to keep the figure's objects together.
OB_Object* Create(ZXK_LoadContext* context, int kind, void* record, int copy, int figurePart) {
  OB_Application* app = OB_GetApplication();
  OB_Sheet* sheet = context->sheet;
  if (!app || !sheet) return nullptr;
  OB_Object* made = nullptr;
  if (OB_CreateObject(&made, 1, sheet, kind, sheet->objects.tail, 0, record, copy, 1, figurePart) !=
      0)
    return nullptr;
  return made;
}

// Stamps an object just made with the load's pending name. Its state bits
// stay clear: a figure's place is its figure part, and the state word's
// bits mean selection and visibility (a later figure part written there
// would load as selected).
int Stamp(ZXK_LoadContext* context, OB_Object* made) {
  if (context->pendingName[0]) {
    char* name = strdup(context->pendingName);
    if (name) made->name = name;
  }
  OB_Sheet* sheet = context->sheet;
  if ((made->kind == OB_KIND_CELL_ARRAY || made->kind == OB_KIND_TILE_ARRAY) &&
      !OB_SheetMoreOf(sheet)->firstImageObject) {
    if (OB_SheetMore* more = OB_OwnSheetMore(sheet)) more->firstImageObject = made;
  }
  context->lastObject = made;
  // Ungrouped objects after a hotspot ask for the sheet to be reordered.
  if (!context->currentGroup && context->hotspotSeen) sheet->flags |= OB_SHEET_LOAD_FLAG;
  return 1;
}

// Appends a deep copy of the record as a new object of the kind and stamps
// it with the load's pending name; the object state, the figure state of
// the primitive, becomes its figure part.
int Append(ZXK_LoadContext* context, int kind, void* record, int objectState) {
  OB_Object* made = Create(context, kind, record, 1, objectState);
  return made ? Stamp(context, made) : 0;
}

// The figure state an object of a figure carries; advances 1 to 2.
int TakeFigureState(ZXK_MetafileState* state) {
  int figure = state->figureState;
  if (figure == 1) state->figureState = 2;
  return figure;
}

// Line or edge bundle and fill of an outline; the open fill rule hollows
// every fill but a figure's first. `bound` (may be null) tells whether the
// bundles' colour and pattern entries are the sheet's own, so that
// inserting the object needs no rebind nor the check for one. Inlined in
// each builder, with the bundles taken inline.
[[gnu::always_inline]] inline int FillBundles(OB_Sheet* sheet, const ZXK_MetafileState* state,
                                              OB_LineAttributes* line, OB_FillAttributes* fill,
                                              bool edgeMode, bool openFillRule,
                                              bool* bound = nullptr) {
  if (!ZXK_OutlineBundlesInline(sheet, state, line, fill, edgeMode ? 1 : 2, bound)) return 0;
  if (edgeMode) ZXK_AreaInterior(state->fill.interiorStyle, fill);
  if (openFillRule && state->figureState != 1) {
    fill->interiorStyle = 0;
    fill->edgeVisibility = 1;
  }
  return 1;
}

int Finish(int conversion) {
  return conversion == 2 ? 1 : 0;
}

// ---- lines and polygons ----------------------------------------------------

[[gnu::noinline]] int BuildPolyline(ZXK_LoadContext* context, ZXK_MetafileState* state, int code,
                                    const void* element) {
  Params p = ParamsOf(context, state);
  // The record is built in the object that keeps it, each field written
  // once (the block is not cleared first); an object not listed is freed
  // with whatever its geometry holds.
  OB_Sheet* sheet = context->sheet;
  OB_Object* made = nullptr;
  // Without an application the allocation fails.
  if (!sheet || OB_AllocObjectToFill(&made, OB_KIND_POLYLINE) != 0) [[unlikely]]
    return 0;
  HV_PolylineObject& record = made->record.polyline;
  record.geometry = OB_PolylineGeometry{};
  int r = 0;
  bool edge = false, open = false, boxed = true;
  int objectState = 0;
  // The points' box is gathered as they are converted, for the extent.
  OB_PointsBox box;
  switch (code) {
    // Points of the record only: they are carved, not heap blocks.
    case CGM_E_LINE:
    case CGM_E_INCRLINE:
      r = CVT_CgmPointList2CarvedGeometry(&record.geometry, OB_POLYLINE, code == CGM_E_INCRLINE,
                                          static_cast<const RTI_PointList*>(element), p.realVdc,
                                          p.scaleFlag, p.scale, &p.transform, &box);
      open = true;
      break;
    case CGM_E_DISJTLINE:
    case CGM_E_INCRDISJTLINE:
      r = CVT_CgmPointList2CarvedGeometry(&record.geometry, OB_DISJOINT_PAIRS,
                                          code == CGM_E_INCRDISJTLINE,
                                          static_cast<const RTI_PointList*>(element), p.realVdc,
                                          p.scaleFlag, p.scale, &p.transform, &box);
      open = true;
      break;
    case CGM_E_POLYGON:
    case CGM_E_INCRPOLYGON:
      r = CVT_CgmPointList2CarvedGeometry(&record.geometry, OB_CLOSED_POLYGON,
                                          code == CGM_E_INCRPOLYGON,
                                          static_cast<const RTI_PointList*>(element), p.realVdc,
                                          p.scaleFlag, p.scale, &p.transform, &box);
      edge = true;
      break;
    case CGM_E_POLYGONSET:
    case CGM_E_INCRPOLYGONSET:
      r = CVT_CgmPolygonSet2Polyline(&record.geometry, code == CGM_E_INCRPOLYGONSET,
                                     static_cast<const RTI_PolygonSet*>(element), p.realVdc,
                                     p.scaleFlag, p.scale, &p.transform);
      edge = true, boxed = false;
      break;
    default:
      r = 1;
      break;
  }
  bool bound = false;
  if (r != 0 || !FillBundles(sheet, state, &record.line, &record.fill, edge, open, &bound))
      [[unlikely]] {
    OB_RemoveObject(made);
    return r != 0 ? Finish(r) : 0;
  }
  if (code != CGM_E_POLYGON && code != CGM_E_INCRPOLYGON) objectState = TakeFigureState(state);
  record.group = context->currentGroup;
  const int rebind = bound ? 0 : 1;
  // The extent worked out here, the bundles (line width) being final: from
  // the box gathered, or from the points of a polygon set.
  if (boxed) {
    OB_SetPolylineExtent(&record, box);
  } else {
    OB_UpdatePolylineExtent(&record);
  }
  if (OB_AppendMeasuredObject(&made, made, rebind, sheet, record.extent, objectState) != 0)
      [[unlikely]]
    return 0;
  return Stamp(context, made);
}

int BuildRectangle(ZXK_LoadContext* context, ZXK_MetafileState* state, const RTI_Rectangle* rect) {
  // The rectangle as a closed five-point polygon.
  CGM_Point corners[5] = {rect->first,
                          {rect->second.x, rect->first.y},
                          rect->second,
                          {rect->first.x, rect->second.y},
                          rect->first};
  RTI_PointList list{5, 0, corners};
  return BuildPolyline(context, state, CGM_E_POLYGON, &list);
}

// ---- arcs ------------------------------------------------------------------

[[gnu::noinline]] int BuildArc(ZXK_LoadContext* context, ZXK_MetafileState* state, int code,
                               const void* e) {
  Params p = ParamsOf(context, state);
  // Built in its object as polylines are, each field written once: the
  // conversions leave the fields they do not set as an empty geometry has
  // them, and an extent that cannot be worked out stays empty.
  OB_Sheet* sheet = context->sheet;
  OB_Object* made = nullptr;
  // Without an application the allocation fails.
  if (!sheet || OB_AllocObjectToFill(&made, OB_KIND_ARC) != 0) [[unlikely]]
    return 0;
  HV_ArcObject& record = made->record.arc;
  record.geometry = OB_ArcGeometry{};
  std::fill(record.extent, record.extent + 4, 0.0f);
  int r = 0;
  bool edge = true, open = false, figure = true;
  switch (code) {
    case CGM_E_CIRCLE:
      r = CVT_CgmCircle2Conic(&record.geometry, static_cast<const RTI_Circle*>(e), p.realVdc,
                              p.scaleFlag, p.scale, &p.transform);
      figure = false;
      break;
    case CGM_E_ELLIPSE:
      r = CVT_CgmEllipse2Conic(&record.geometry, static_cast<const RTI_ThreePoints*>(e), p.realVdc,
                               p.scaleFlag, p.scale, &p.transform);
      figure = false;
      break;
    case CGM_E_ARC3PT:
      r = CVT_CgmArc3Point2Conic(&record.geometry, static_cast<const RTI_ThreePoints*>(e),
                                 p.realVdc, p.scaleFlag, p.scale, &p.transform);
      edge = false, open = true;
      break;
    case CGM_E_ARCCTR:
      r = CVT_CgmArcCentre2Conic(&record.geometry, static_cast<const RTI_ArcCentre*>(e), p.realVdc,
                                 p.scaleFlag, p.scale, &p.transform);
      edge = false, open = true;
      break;
    case CGM_E_ARCCTRREV:
      r = CVT_CgmArcCentreReversed2Conic(&record.geometry, static_cast<const RTI_ArcCentre*>(e),
                                         p.realVdc, p.scaleFlag, p.scale, &p.transform);
      edge = false, open = true;
      break;
    case CGM_E_ELLIPARC:
      r = CVT_CgmEllipticalArc2Conic(&record.geometry, static_cast<const RTI_EllipticalArc*>(e),
                                     p.realVdc, p.scaleFlag, p.scale, &p.transform);
      edge = false, open = true;
      break;
    case CGM_E_ARC3PTCLOSE:
      r = CVT_CgmArc3PointClose2Conic(&record.geometry, static_cast<const RTI_Arc3PointClose*>(e),
                                      p.realVdc, p.scaleFlag, p.scale, &p.transform);
      break;
    case CGM_E_ARCCTRCLOSE:
      r = CVT_CgmArcCentreClose2Conic(&record.geometry, static_cast<const RTI_ArcCentreClose*>(e),
                                      p.realVdc, p.scaleFlag, p.scale, &p.transform);
      break;
    case CGM_E_ELLIPARCCLOSE:
      r = CVT_CgmEllipticalArcClose2Conic(&record.geometry,
                                          static_cast<const RTI_EllipticalArcClose*>(e), p.realVdc,
                                          p.scaleFlag, p.scale, &p.transform);
      break;
    default:
      r = 1;
      break;
  }
  bool bound = false;
  if (r != 0 || !FillBundles(sheet, state, &record.line, &record.fill, edge, open, &bound))
      [[unlikely]] {
    OB_RemoveObject(made);
    return r != 0 ? Finish(r) : 0;
  }
  record.group = context->currentGroup;
  const int objectState = figure ? TakeFigureState(state) : 0;
  // The extent (with its line ends) worked out here, the bundles being final,
  // and the arc appended at the sheet's end with it.
  OB_UpdateArcExtent(&record, nullptr, 0);
  if (OB_AppendMeasuredObject(&made, made, bound ? 0 : 1, sheet, record.extent, objectState) != 0)
      [[unlikely]]
    return 0;
  return Stamp(context, made);
}

// ---- markers, Beziers, texts -------------------------------------------------

[[gnu::noinline]] int BuildMarker(ZXK_LoadContext* context, ZXK_MetafileState* state, int code,
                                  const RTI_PointList* element) {
  Params p = ParamsOf(context, state);
  // The record is made where its object keeps it (on the heap) and handed
  // over, each field written once, rather than made aside and copied in.
  OB_Sheet* sheet = context->sheet;
  if (!OB_GetApplication() || !sheet) return 0;
  auto* record = static_cast<HV_PolymarkerObject*>(std::malloc(sizeof(HV_PolymarkerObject)));
  if (!record) return 0;
  record->npoints = 0;
  record->points = nullptr;
  int r = CVT_CgmPolymarker2Polymarker(record, code == CGM_E_INCRMARKER, element, p.realVdc,
                                       p.scaleFlag, p.scale, &p.transform);
  if (r != 0) {
    OB_FreePolymarkerGeometry(record, OB_POLYMARKER_ALL, 1);
    return Finish(r);
  }
  // Without points the list is none, as a copy of the record has it.
  if (record->npoints <= 0) {
    std::free(record->points);
    record->points = nullptr;
  }
  // The extent is worked out as the object goes into the sheet.
  OB_CopyMarkerAttributes(&record->marker, &state->marker, OB_MARKER_ALL);
  record->group = context->currentGroup;
  OB_Object* made = nullptr;
  if (OB_AllocObjectToFill(&made, OB_KIND_POLYMARKER) != 0) {
    OB_FreePolymarkerRecord(record, kWholeRecord, 1);
    return 0;
  }
  made->record.heap = record;
  if (OB_AddFilledObject(&made, made, 1, sheet, sheet->objects.tail, 1, 0) != 0) return 0;
  Stamp(context, made);
  try {
    context->polymarkers.push_back(made);
  } catch (...) {
    return 0;
  }
  return 1;
}

int MakeBezier(ZXK_LoadContext* context, ZXK_MetafileState* state, HV_BezierObject* record,
               int objectState) {
  if (!FillBundles(context->sheet, state, &record->line, &record->fill, false, true)) return 0;
  record->group = context->currentGroup;
  return Append(context, OB_KIND_BEZIER, record, objectState);
}

[[gnu::noinline]] int BuildBezier(ZXK_LoadContext* context, ZXK_MetafileState* state,
                                  const RTI_Polybezier* e) {
  Params p = ParamsOf(context, state);
  if (e->continuity == 2) {
    // Built in its object as polylines are, each field written once; an
    // extent that cannot be worked out stays empty.
    OB_Sheet* sheet = context->sheet;
    OB_Object* made = nullptr;
    if (!OB_GetApplication() || !sheet || OB_AllocObjectToFill(&made, OB_KIND_BEZIER) != 0)
        [[unlikely]]
      return 0;
    HV_BezierObject& record = made->record.bezier;
    record.continuity = 0;
    record.nanchors = 0;
    record.anchors = nullptr;
    std::fill(record.extent, record.extent + 4, 0.0f);
    int r = CVT_CgmContinuousBezier2Bezier(&record, 0, e, p.realVdc, p.scaleFlag, p.scale,
                                           &p.transform);
    if (r != 0) [[unlikely]] {
      OB_RemoveObject(made);
      return Finish(r);
    }
    // The figure state is taken before the bundles, which see it advanced.
    const int objectState = TakeFigureState(state);
    bool bound = false;
    if (!FillBundles(sheet, state, &record.line, &record.fill, false, true, &bound)) [[unlikely]] {
      OB_RemoveObject(made);
      return 0;
    }
    // Without anchors the list is none, as a copy of the record has it.
    if (record.nanchors <= 0) {
      std::free(record.anchors);
      record.anchors = nullptr;
    }
    record.group = context->currentGroup;
    // The extent worked out here, the bundles being final, and the curve
    // appended with it, as lines and arcs are.
    OB_UpdateBezierExtent(&record);
    if (OB_AppendMeasuredObject(&made, made, bound ? 0 : 1, sheet, record.extent, objectState) != 0)
      return 0;
    return Stamp(context, made);
  }
  // Discontinuous: one object for every group of four points.
  int groups = e->count / 4;
  if (groups <= 0) return 1;
  auto* segments = static_cast<OB_BezierSegment*>(
      std::calloc(static_cast<size_t>(groups) * 2, sizeof(OB_BezierSegment)));
  if (!segments) return 0;
  int r = CVT_CgmDiscontinuousBezier2Segments(segments, 0, e, p.realVdc, p.scaleFlag, p.scale,
                                              &p.transform);
  int ok = r == 2 ? 1 : 0;
  if (r == 0) {
    ok = 1;
    int objectState = TakeFigureState(state);
    for (int g = 0; g < groups && ok; ++g) {
      HV_BezierObject record{};
      record.continuity = 1;
      record.nanchors = 2;
      record.anchors = &segments[g * 2];
      ok = MakeBezier(context, state, &record, objectState);
      record.anchors = nullptr;
      record.nanchors = 0;
      OB_FreeBezierRecord(&record, kWholeRecord, 0);
    }
  }
  std::free(segments);
  return ok;
}

[[gnu::noinline]] int BuildText(ZXK_LoadContext* context, ZXK_MetafileState* state, int code,
                                const void* e) {
  Params p = ParamsOf(context, state);
  // Built inside the object that keeps it, as polylines are, each field
  // written once (the block is not cleared first): the characters are none
  // until converted, the conversion writes the rest of the content, the
  // completion every attribute and the extent is stored as the object is
  // listed. An object not listed is freed with whatever its record holds.
  OB_Sheet* sheet = context->sheet;
  OB_Object* made = nullptr;
  if (!OB_GetApplication() || !sheet || OB_AllocObjectToFill(&made, OB_KIND_TEXT) != 0) [[unlikely]]
    return 0;
  HV_TextObject& record = made->record.text;
  record.content.text = nullptr;
  float boxWidth = 0, boxHeight = 0;
  int r = 0, restricted = 0, final = 1, characterClass = -1;
  const ZXK_CharsetList* charsets = &state->charsets;
  if (code == CGM_E_TEXT) {
    r = CVT_CgmText2Text(&record.content, static_cast<const RTI_Text*>(e), p.realVdc, p.scaleFlag,
                         p.scale, &p.transform, charsets, state->charsetIndex,
                         state->altCharsetIndex, &characterClass, 1);
    final = static_cast<const RTI_Text*>(e)->final;
  } else if (code == CGM_E_RESTRTEXT) {
    r = CVT_CgmRestrictedText2Text(&record.content, static_cast<const RTI_RestrictedText*>(e),
                                   p.realVdc, p.scaleFlag, p.scale, &p.transform, &boxWidth,
                                   &boxHeight, charsets, state->charsetIndex,
                                   state->altCharsetIndex, 1);
    restricted = 1;
    final = static_cast<const RTI_RestrictedText*>(e)->final;
  } else {
    r = CVT_CgmAppendText2Text(&record.content, static_cast<const RTI_AppendText*>(e), charsets,
                               state->charsetIndex, state->altCharsetIndex, 1);
    final = static_cast<const RTI_AppendText*>(e)->final;
  }
  if (r != 0 ||
      !CVT_TextAttributesOfState(&record.attributes, &state->text, &record.content, characterClass,
                                 restricted, boxWidth, boxHeight, state->restrictedTextType)) {
    OB_RemoveObject(made);
    return r != 0 ? Finish(r) : 0;
  }
  if (!final) CVT_MarkTextContinuation(&record.content, &record.attributes);
  record.group = context->currentGroup;
  // The extent worked out here (the group is set: a property reference is
  // measured with its value), and the text appended with it.
  OB_UpdateTextExtent(&record);
  if (OB_AppendMeasuredObject(&made, made, 1, sheet, record.extent, 0) != 0) [[unlikely]]
    return 0;
  return Stamp(context, made);
}

// ---- cell arrays -------------------------------------------------------------

[[gnu::noinline]] int BuildCellArray(ZXK_LoadContext* context, ZXK_MetafileState* state,
                                     RTI_CellArray* cells) {
  Params p = ParamsOf(context, state);
  int32_t foreground[3] = {0, 0, 0}, background[3] = {255, 255, 255};
  if (cells->colourMode == 0) {
    ZXK_IndexColor(state, 1, foreground);
    ZXK_IndexColor(state, 0, background);
  }
  ZXK_CgmColorTable table{state->colorCount, state->colorTable, ZXK_ColorTablesEdits()};
  // Built inside the new object: its raster is made once and handed over,
  // not cloned into a copy.
  OB_Sheet* sheet = context->sheet;
  OB_Object* made = nullptr;
  if (!OB_GetApplication() || !sheet || OB_AllocObject(&made, OB_KIND_CELL_ARRAY) != 0) return 0;
  HV_CellArrayObject& record = made->record.cells;
  int r = CVT_CgmCellArray2CellArray(&record, foreground, background, OB_SheetColorsToWrite(sheet),
                                     cells, p.realVdc, &table, p.scaleFlag, p.scale, &p.transform,
                                     state->colorScale, state->colorOffset);
  if (r != 0) {
    OB_RemoveObject(made);
    return Finish(r);
  }
  record.transparencyFlag = state->transparentCellIndicator;
  record.transparentColor = state->transparentCellColor;
  record.group = context->currentGroup;
  if (OB_AddFilledObject(&made, made, 1, sheet, sheet->objects.tail, 1, 0) != 0) return 0;
  return Stamp(context, made);
}

}  // namespace

// The builders are kept out of line (noinline), so that this dispatch,
// which every primitive passes, holds no registers of theirs.
int ZXK_BuildPrimitive(ZXK_LoadContext* context, int code, void* element) {
  if (context->progress) context->progress();
  ZXK_StructureEntry* top = ZXK_TopStructure(context->stack);
  if (!top) return 0;
  // Open tile arrays and groups take no primitives; the structure reader
  // places those inside marker and shaping structures.
  if (top->kind != ZXK_ENTRY_SHEET) return ZXK_BuildInStructure(context, code, element);
  ZXK_MetafileState* state = ZXK_CurrentState(context);
  if (!state) return 0;
  switch (code) {
    case CGM_E_LINE:
    case CGM_E_INCRLINE:
    case CGM_E_DISJTLINE:
    case CGM_E_INCRDISJTLINE:
    case CGM_E_POLYGON:
    case CGM_E_INCRPOLYGON:
    case CGM_E_POLYGONSET:
    case CGM_E_INCRPOLYGONSET:
      return BuildPolyline(context, state, code, element);
    case CGM_E_RECT:
      return BuildRectangle(context, state, static_cast<const RTI_Rectangle*>(element));
    case CGM_E_CIRCLE:
    case CGM_E_ELLIPSE:
    case CGM_E_ARC3PT:
    case CGM_E_ARCCTR:
    case CGM_E_ARCCTRREV:
    case CGM_E_ELLIPARC:
    case CGM_E_ARC3PTCLOSE:
    case CGM_E_ARCCTRCLOSE:
    case CGM_E_ELLIPARCCLOSE:
      return BuildArc(context, state, code, element);
    case CGM_E_MARKER:
    case CGM_E_INCRMARKER:
      return BuildMarker(context, state, code, static_cast<const RTI_PointList*>(element));
    case CGM_E_POLYBEZIER:
      return BuildBezier(context, state, static_cast<const RTI_Polybezier*>(element));
    case CGM_E_TEXT:
    case CGM_E_RESTRTEXT:
    case CGM_E_APNDTEXT:
      return BuildText(context, state, code, element);
    case CGM_E_CELLARRAY:
      return BuildCellArray(context, state, static_cast<RTI_CellArray*>(element));
    case CGM_E_BEGTILEARRAY:
      return ZXK_BeginTileArray(context, static_cast<const RTI_TileArray*>(element));
    default:
      context->dropped[code & 255]++;
      return 1;
  }
}

namespace {

// Point-count guards: elements with fewer points are passed over.
int Guarded(RTI_ElementInfo* info, void* record, int count, int least) {
  if (count < least) {
    Ctx(info)->dropped[info->code & 255]++;
    return 1;
  }
  return ZXK_BuildPrimitive(Ctx(info), info->code, record);
}

// True when a packed list (only lines and polygons take them) goes to the
// sheet, whose conversion reads the bytes; inside a structure the list is
// decoded first.
bool TakesPackedList(ZXK_LoadContext* context) {
  const ZXK_StructureEntry* top = ZXK_TopStructure(context->stack);
  return top && top->kind == ZXK_ENTRY_SHEET;
}

int PointListCallback(RTI_ElementInfo* info, void* record) {
  auto* list = static_cast<RTI_PointList*>(record);
  if (list->packed && !TakesPackedList(Ctx(info))) RTI_UnpackPoints(list);
  int least = info->code == CGM_E_INCRPOLYGON                                  ? 3
              : (info->code == CGM_E_MARKER || info->code == CGM_E_INCRMARKER) ? 1
                                                                               : 2;
  return Guarded(info, record, static_cast<RTI_PointList*>(record)->count, least);
}

int PolygonSetCallback(RTI_ElementInfo* info, void* record) {
  return Guarded(info, record, static_cast<RTI_PolygonSet*>(record)->count, 3);
}

int BezierCallback(RTI_ElementInfo* info, void* record) {
  return Guarded(info, record, static_cast<RTI_Polybezier*>(record)->count, 4);
}

// SYMBOL and INCRSYMBOL: one instance of the library sheet named by the
// symbol library index per point; nothing without a library list or sheet.
// Inside a Decoration structure the symbol decorates the end of a line
// instead; inside an HV_SymbolStringIndirect structure the instances are
// bound to the structure's property.
int SymbolCallback(RTI_ElementInfo* info, void* record) {
  ZXK_LoadContext* context = Ctx(info);
  auto* element = static_cast<RTI_Symbol*>(record);
  if (element->count < 1) return 1;
  ZXK_StructureEntry* top = ZXK_TopStructure(context->stack);
  if (!top) return 0;
  if (ZXK_IsShapeEntry(top)) return ZXK_BuildInShape(context, info->code, record);
  const int marker = top->kind == ZXK_ENTRY_MARKER ? top->markerId : 0;
  if (top->kind != ZXK_ENTRY_SHEET && marker != ZXK_MARKER_TEXT_STRING_INDIRECT &&
      marker != ZXK_MARKER_SYMBOL_STRING_INDIRECT && marker != ZXK_MARKER_DECORATION)
    return 0;
  if (context->progress) context->progress();
  ZXK_MetafileState* state = ZXK_CurrentState(context);
  if (!state || !context->sheet) return 0;
  OB_Sheet* library = nullptr;
  int listed = 0;
  while (context->symbolLibraryList && context->symbolLibraryList[listed]) ++listed;
  OB_Window* window = nullptr;
  if (state->symbolLibraryIndex >= listed || OB_FindWindowByName("main_app_window", &window) != 0 ||
      OB_FindLibrarySheet(window, nullptr, context->symbolLibraryList[state->symbolLibraryIndex],
                          &library) != 0) {
    context->dropped[info->code & 255]++;
    return 1;
  }
  Params p = ParamsOf(context, state);
  auto* points =
      static_cast<OB_Point*>(std::calloc(static_cast<size_t>(element->count), sizeof(OB_Point)));
  if (!points) return 0;
  int r = CVT_CgmPointsInto(points, info->code == CGM_E_INCRSYMBOL, element, p.realVdc, p.scaleFlag,
                            p.scale, &p.transform);
  int ok = r == 2 ? 1 : 0;
  if (r == 0 && ZXK_InDecoration(context)) {
    // One line-end decoration of the line the symbol stands on.
    HV_SymbolInstanceObject scale{};
    scale.xScale = state->symbolWidth;
    scale.yScale = state->symbolHeight;
    OB_ScaleToSheetExtent(&scale, library);
    ok = ZXK_Decorate(context, library, scale.xScale, points[0].x, points[0].y);
    r = 1;
  }
  // Inside an HV_SymbolStringIndirect structure the instances show the
  // value of the structure's property.
  const char* property =
      marker == ZXK_MARKER_SYMBOL_STRING_INDIRECT ? static_cast<const char*>(top->record) : nullptr;
  for (int i = 0; r == 0 && i < element->count; ++i) {
    HV_SymbolInstanceObject instance{};
    instance.symbol = library;
    instance.insertX = points[i].x;
    instance.insertY = points[i].y;
    instance.xScale = state->symbolWidth;
    instance.yScale = state->symbolHeight;
    OB_ScaleToSheetExtent(&instance, library);
    std::memcpy(instance.upVector, state->symbolUp, sizeof instance.upVector);
    std::memcpy(instance.baseVector, state->symbolBase, sizeof instance.baseVector);
    std::memcpy(instance.extent, library->extent, sizeof instance.extent);
    if (state->symbolColor[0]) instance.display.color = state->symbolColorEntry;
    if (property) {
      instance.display.propertyName = const_cast<char*>(property);
      instance.display.display2 = 1;
    }
    instance.group = context->currentGroup;
    ok = Append(context, OB_KIND_SYMBOL_INSTANCE, &instance, 0);
    if (!ok) break;
  }
  std::free(points);
  state->symbolColor[0] = 0;
  return ok;
}

int PlainCallback(RTI_ElementInfo* info, void* record) {
  return ZXK_BuildPrimitive(Ctx(info), info->code, record);
}

}  // namespace

int ZXK_CellArrayCallback(RTI_ElementInfo* info, void* record, int*) {
  auto* cells = static_cast<RTI_CellArray*>(record);
  ZXK_MetafileState* state = ZXK_CurrentState(Ctx(info));
  if (!state) return 0;
  // Packed cells of one or eight bits are built from the reader's data as
  // it is (the raster keeps a copy); others are normalised first.
  RTI_CellArray normal = *cells;
  const bool asRead = cells->representation && (cells->precision == 1 || cells->precision == 8);
  // The raster keeps a byte a cell (three in direct colour). Cells that are
  // expanded on the way (normalised, or one bit a cell through an image)
  // hold a second copy until the raster has taken its own: that counts too.
  // Packed bytes are copied straight from the reader's data into the raster.
  const bool oneCopy = asRead && cells->precision == 8;
  const int64_t bytes = ZXK_ImageBytes(double(std::max(cells->nx, 0)) * std::max(cells->ny, 0) *
                                       (cells->colourMode ? 3 : 1) * (oneCopy ? 1 : 2));
  if (!ZXK_SpendImageBudget(Ctx(info), bytes, "ZXK_CellArrayCallback", "Cell array", "left out")) {
    Ctx(info)->dropped[CGM_E_CELLARRAY]++;
    return 1;
  }
  if (asRead && !CVT_PackedCellsFit(cells)) return 0;
  if (!asRead) {
    int r =
        cells->representation
            ? CVT_CgmPackedCells2Bytes(cells, &normal, state->colorScale, state->colorOffset)
            : CVT_CgmRunLengthCells2Packed(cells, &normal, state->colorScale, state->colorOffset);
    if (r != 0) return 0;
  }
  ZXK_BuildPrimitive(Ctx(info), info->code, &normal);
  if (!asRead) std::free(normal.data);
  return 1;
}

void ZXK_RegisterPrimitiveCallbacks(int file) {
  // Lines and polygons take their points as they stand in a binary file,
  // converted straight into the model.
  for (int code : {CGM_E_LINE, CGM_E_INCRLINE, CGM_E_DISJTLINE, CGM_E_INCRDISJTLINE, CGM_E_POLYGON,
                   CGM_E_INCRPOLYGON})
    RTI_RegisterPackedPointCallback(file, code, RTI_AsCallback(PointListCallback));
  for (int code : {CGM_E_MARKER, CGM_E_INCRMARKER})
    RTI_RegisterCallback(file, code, RTI_AsCallback(PointListCallback));
  RTI_RegisterCallback(file, CGM_E_POLYGONSET, RTI_AsCallback(PolygonSetCallback));
  RTI_RegisterCallback(file, CGM_E_INCRPOLYGONSET, RTI_AsCallback(PolygonSetCallback));
  RTI_RegisterCallback(file, CGM_E_POLYBEZIER, RTI_AsCallback(BezierCallback));
  RTI_RegisterCallback(file, CGM_E_SYMBOL, RTI_AsCallback(SymbolCallback));
  RTI_RegisterCallback(file, CGM_E_INCRSYMBOL, RTI_AsCallback(SymbolCallback));
  for (int code :
       {CGM_E_TEXT, CGM_E_RESTRTEXT, CGM_E_APNDTEXT, CGM_E_RECT, CGM_E_CIRCLE, CGM_E_ARC3PT,
        CGM_E_ARC3PTCLOSE, CGM_E_ARCCTR, CGM_E_ARCCTRREV, CGM_E_ARCCTRCLOSE, CGM_E_ELLIPSE,
        CGM_E_ELLIPARC, CGM_E_ELLIPARCCLOSE, CGM_E_BEGTILEARRAY})
    RTI_RegisterCallback(file, code, RTI_AsCallback(PlainCallback));
  RTI_RegisterCallback(file, CGM_E_CELLARRAY, RTI_AsCallback(ZXK_CellArrayCallback));
}

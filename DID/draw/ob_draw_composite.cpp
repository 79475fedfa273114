// Composite drawing of the traversal: callouts with leader, arrow head and
// halos; texts with group-property substitution and halo boxes; closed
// figures drawn once as one outline; line-end symbols; symbol instances
// drawn from their library sheets; placeholder sheets; the region filter.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "DID/draw/did_clip.h"
#include "DID/draw/did_device.h"
#include "DID/draw/did_draw_kind.h"
#include "DID/draw/did_text.h"
#include "DID/draw/did_view.h"
#include "DID/draw/ob_draw_internal.h"
#include "geom/hitrgn.h"
#include "model/ob_access.h"
#include "model/ob_app.h"
#include "model/ob_color.h"
#include "model/ob_drawstate.h"
#include "model/ob_extent.h"
#include "model/ob_group.h"
#include "model/ob_lineend.h"
#include "model/ob_object.h"
#include "model/ob_outline.h"
#include "model/ob_select.h"
#include "model/ob_sheet.h"
#include "model/ob_transform.h"
#include "model/ob_window.h"

namespace {

// Symbol instances nested deeper than this (a library that holds an
// instance of itself) are not drawn.
constexpr int kSymbolDepthLimit = 32;
// Number of symbol instances open on the call stack: 0 while a top-level instance passes the limit
// check in OB_DrawSymbolInstance. Depths 0 to 31 draw, and an instance met at depth 32 answers 1.
int g_symbolDepth = 0;
// The object transform of the symbol instance being drawn, so that a nested
// instance is placed within its enclosing one.
UT_Transform g_symbolTransform{1, 0, 0, 1, 0, 0};
// The record of that instance, whose vectors turn the texts drawn in it.
const HV_SymbolInstanceObject* g_symbolRecord = nullptr;

// Cull argument for the drawing calls below. It is read afresh at each call because
// OB_DrawSymbolInstance switches inSymbol to 1 for a library's members and puts the former value
// back afterwards.
int NoCull() {
  return OB_GetDrawingState()->inSymbol;
}

// The object transform of a symbol placement, composed with the view without
// mapping the clip rectangles again.
void OB_SetSymbolTransform(DID_Context* ctx, const UT_Transform& t) {
  // Preset to the identity so that the context receives a defined matrix even if the inversion
  // stores nothing.
  UT_Transform inverse{1, 0, 0, 1, 0, 0};
  OB_InvertTransform(&t, &inverse);
  DID_ComposeTransform(ctx, &t, &inverse, 0);
}

// The text layout's extra matrix from a symbol's base and up vectors.
void SetSymbolTextMatrix(const HV_SymbolInstanceObject* record) {
  // Each vector goes in second component first. An unturned instance with base (1, 0) and up (0,
  // 1) gives 0, 1, 1, 0, the same four values OB_DrawSymbolInstance uses to reset the matrix,
  // where the last argument is 0 instead of 1.
  DID_SetTextMatrix(record->baseVector[1], record->baseVector[0], record->upVector[1],
                    record->upVector[0], 1);
}

// Widens byte by byte, without decoding multi-byte characters, and appends the terminator. The
// cast through unsigned char keeps byte 0xE9 at 0x00E9; a signed char would be extended to 0xFFE9.
// The text must not be null.
std::vector<uint16_t> Wide(const char* text) {
  std::vector<uint16_t> out;
  for (const char* c = text; *c; ++c) out.push_back(static_cast<unsigned char>(*c));
  out.push_back(0);
  return out;
}

}  // namespace

// ---- callouts and texts -----------------------------------------------------

int OB_DrawText(const OB_DrawArgs& args, HV_TextObject* text, OB_Window* window, int haloSwitch,
                bool boxMet) {
  // An empty text counts as success, so a callout whose text is empty does not fail after its
  // leader has been drawn.
  if (text == nullptr || text->content.text == nullptr || text->content.text[0] == 0) return 0;
  DID_Context* ctx = args.context;
  OB_DrawingState* state = OB_GetDrawingState();
  // A group-property reference shows the property's current value for this
  // drawing.
  uint16_t* const stored = text->content.text;
  // Substituted string, owned by this function. It hangs in the text record during drawing, and if
  // the replacement fails the stored string is drawn instead.
  uint16_t* replaced = nullptr;
  if (text->group != nullptr) {
    OB_PropertyReference request{stored, text->group, nullptr, &replaced};
    if (OB_ReplacePropertyReference(&request) == 0 && replaced != nullptr)
      text->content.text = replaced;
  }
  HV_TextObject* lines = nullptr;
  int count = 0;
  int result = 0;
  if (!DID_SplitTextLines(state->inSymbol || boxMet ? nullptr : ctx, text, &lines, &count)) {
    result = 1;
  } else {
    // The box goes down before the text so that the text lies on top of it. The blank test and the
    // box both see the substituted string, because the record already points to it.
    if (haloSwitch == 1 && !OB_IsTextBlank(text)) {
      HV_PolylineObject box{};
      OB_MakeTextBoxPolygon(OB_GetBackgroundColorEntry(ctx, window), state->haloMode,
                            state->haloWidth, text, &box);
      DID_DrawPolyline(ctx, &box, NoCull(), 3, args.modeFlag, 0);
    }
    // Success without a line array means the text is drawn as it stands. DID_DrawText answers 1
    // for success, so its answer is turned into the object model's 0. With a line array the result
    // stays 0.
    if (lines == nullptr) {
      const int cull = boxMet ? DID_TEXT_BOX_MET : NoCull();
      result = DID_DrawText(ctx, text, cull, 3, args.modeFlag, 0) == 1 ? 0 : 1;
    } else {
      for (int i = 0; i < count; ++i) DID_DrawText(ctx, &lines[i], NoCull(), 3, args.modeFlag, 0);
      DID_FreeTextLines(lines, count);
    }
  }
  // The stored string goes back before the substitute is freed, so the record does not keep a
  // dangling pointer. Freeing a null substitute does nothing.
  text->content.text = stored;
  std::free(replaced);
  return result;
}

// Builds temporary polyline and text records from the callout and draws them from back to front:
// leader halo, arrow head halo, leader, arrow head, then text with its own box. A failed leader or
// arrow head ends the callout with 1 before the text. A callout outside a window, or with neither
// leader nor text, also answers 1.
int OB_DrawCallout(const OB_DrawArgs& args, OB_Object* object) {
  auto* callout = static_cast<HV_CalloutObject*>(OB_KindRecord(object));
  OB_Sheet* sheet = OB_OwnerSheetOfRecord(object);
  OB_Window* window = sheet != nullptr ? sheet->window : nullptr;
  if (callout == nullptr || window == nullptr) return 1;
  DID_Context* ctx = args.context;
  // The window's text placement is applied when the callout is drawn; the
  // moved extent must reach the sheet's extent and box index.
  if (OB_SetCalloutAnchorMode(callout, window->properties.centerText))
    OB_MarkSheetExtentDirty(sheet);

  // A leader needs at least two points; with one point the callout is treated as text alone.
  const bool hasLeader = callout->leader.npoints > 1 && callout->leader.points != nullptr;
  const bool hasText = callout->content.text != nullptr;
  if (!hasLeader && !hasText) return 1;
  // The leader shares the callout's points; its first point is moved to the
  // arrow's base while drawing and always put back.
  HV_PolylineObject leader{};
  if (hasLeader) {
    // Copies the pointer, not the points: moving the first point through the callout below
    // therefore also moves it in this record, and in the halo made from it.
    leader.geometry = callout->leader;
    leader.geometry.edgeFlags = nullptr;
    std::memcpy(leader.extent, callout->extent, sizeof leader.extent);
    leader.line = callout->line;
    leader.fill.interiorStyle = 0;
    leader.fill.color = callout->line.color;
    leader.fill.edgeVisibility = 1;
    leader.group = callout->group;
  }
  HV_TextObject text{};
  text.content = callout->content;
  text.attributes = callout->text;
  text.group = callout->group;
  if (hasText) OB_UpdateTextExtent(&text);

  OB_Point head[4]{};
  OB_Point savedFirst{};
  // A callout with a line-end symbol gets no arrow head, since OB_DrawLineEndSymbols puts the
  // symbol at that end.
  const bool arrow = hasLeader && window->properties.calloutArrows != 0 &&
                     !OB_GetLineEndSymbolSheet(object, nullptr);
  if (hasLeader) savedFirst = callout->leader.points[0];
  if (arrow) {
    OB_Point start{};
    OB_MakeCalloutArrowHead(&leader, &text, head, &start);
    callout->leader.points[0].x = start.x;
    callout->leader.points[0].y = start.y;
  }

  bool ok = true;
  if (window->properties.calloutHalos != 0) {
    // Limited to this block, so that the background override set for the halos no longer applies
    // when the leader, arrow head and text are drawn.
    OB_OverrideSaver saved(ctx);
    OB_ColorEntry* background = OB_GetBackgroundColorEntry(ctx, window);
    if (background != nullptr && hasLeader) {
      OB_SetOverride(ctx, OB_OVERRIDE_BACKGROUND, background);
      HV_PolylineObject halo{};
      OB_HaloRequest request{sheet, background, &callout->line, &leader, &halo};
      if (OB_MakeHaloPolyline(&request) == 0) {
        DID_DrawPolyline(ctx, &halo, NoCull(), 3, args.modeFlag, 0);
        if (arrow) {
          // The arrow halo works on the same four head points from which the real arrow head is
          // built further down, so both barbs are saved here and put back after the halo is drawn.
          const OB_Point barb1 = head[1], barb2 = head[2];
          OB_MakeArrowHeadHalo(sheet, head, &halo);
          DID_DrawPolyline(ctx, &halo, NoCull(), 3, args.modeFlag, 0);
          halo.geometry.points = nullptr;  // borrowed head points
          head[1] = barb1;
          head[2] = barb2;
        }
        OB_FreePolylineGeometry(&halo.geometry, OB_POLYLINE_ALL_MASK, 0);
      }
    }
  }
  if (hasLeader) {
    ok = DID_DrawPolyline(ctx, &leader, NoCull(), 3, args.modeFlag, 0) == 1;
    if (ok && arrow) {
      OB_MakeArrowHeadPolygon(head, callout->line.color, &leader);
      ok = DID_DrawPolyline(ctx, &leader, NoCull(), 3, args.modeFlag, 0) == 1;
    }
  }
  // Stands before the failure exit so that a failed draw also leaves the callout unchanged. It
  // writes through the callout because the leader record may by now have been handed over to
  // become the arrow head.
  if (hasLeader) callout->leader.points[0] = savedFirst;
  if (!ok) return 1;
  // The text record is a local copy, so the string swap in OB_DrawText does not touch the
  // callout's own content.
  if (hasText) return OB_DrawText(args, &text, window, window->properties.calloutHalos);
  return 0;
}

// ---- closed figures ---------------------------------------------------------

OB_Object* OB_FindFigureStart(OB_Object* object) {
  if (object == nullptr) return nullptr;
  if (object->figurePart == OB_FIGURE_FIRST) return object;
  if (object->figurePart != OB_FIGURE_MORE) return nullptr;
  // Walks back over the parts marked MORE to the FIRST that opens the figure. In a list FIRST,
  // MORE, MORE the third object goes back two links. A record of a non-graphic kind, or an object
  // that is no figure part, breaks the chain and gives null.
  for (OB_ListLink* l = object->link.prev; l != nullptr; l = l->prev) {
    void* record = OB_RecordOfLink(l);
    if (!OB_IsGraphicKind(OB_RecordKind(record))) return nullptr;
    auto* o = static_cast<OB_Object*>(record);
    if (o->figurePart == OB_FIGURE_FIRST) return o;
    if (o->figurePart != OB_FIGURE_MORE) return nullptr;
  }
  return nullptr;
}

// Collects the first part and the MORE parts that directly follow it, so FIRST, MORE, MORE, FIRST
// gives three parts. Answers 0 for success; the caller frees the array with free, but not the
// objects in it. On failure the outputs stay null and 0.
int OB_ListFigureParts(OB_Object* start, OB_Object*** parts, int* count) {
  *parts = nullptr;
  *count = 0;
  if (start == nullptr || start->figurePart != OB_FIGURE_FIRST) return 1;
  std::vector<OB_Object*> list{start};
  for (OB_ListLink* l = start->link.next; l != nullptr; l = l->next) {
    void* record = OB_RecordOfLink(l);
    if (!OB_IsGraphicKind(OB_RecordKind(record))) break;
    auto* o = static_cast<OB_Object*>(record);
    if (o->figurePart != OB_FIGURE_MORE) break;
    list.push_back(o);
  }
  *parts = static_cast<OB_Object**>(std::malloc(list.size() * sizeof(OB_Object*)));
  if (*parts == nullptr) return 1;
  std::memcpy(*parts, list.data(), list.size() * sizeof(OB_Object*));
  *count = static_cast<int>(list.size());
  return 0;
}

// Strings the outlines together in record order and closes the result. Unlike OB_ListFigureParts
// it answers 1 for success and 0 for failure; the caller frees the points. Records of 3 and 2
// points give 6 points when the last differs from the first, otherwise 5. Equal points where two
// records meet are both kept.
int OB_JoinOutlines(const OB_PolylineGeometry* records, int count, OB_Point** points, int* total) {
  *points = nullptr;
  *total = 0;
  int64_t n = 0;
  for (int i = 0; i < count; ++i) n += std::max(0, static_cast<int>(records[i].npoints));
  // The upper limit keeps the byte size, including the extra closing point, within a 32-bit int.
  // The sum is 64-bit so that it cannot wrap before this test.
  if (n < 2 || n >= INT32_MAX / int64_t(sizeof(OB_Point)) - 1) return 0;
  auto* out = static_cast<OB_Point*>(std::calloc(size_t(n + 1), sizeof(OB_Point)));
  if (out == nullptr) return 0;
  int k = 0;
  for (int i = 0; i < count; ++i)
    for (int p = 0; p < records[i].npoints && records[i].points != nullptr; ++p)
      out[k++] = records[i].points[p];
  // Counted again because a record with a point count but no point array was included in the sum
  // and contributes nothing here.
  if (k < 2) {
    std::free(out);
    return 0;
  }
  // The comparison is exact and ignores the third coordinate. The closing point fits because one
  // more point than the sum was allocated.
  if (out[k - 1].x != out[0].x || out[k - 1].y != out[0].y) out[k++] = out[0];
  *points = out;
  *total = k;
  return 1;
}

// Joins the parts of a figure into one closed outline so that the fill covers the whole figure
// instead of each part. Line, fill and group come from the first part, whichever part was passed
// in.
int OB_DrawFigure(const OB_DrawArgs& args, OB_Object* object, int selectColourFlag) {
  OB_DrawingState* state = OB_GetDrawingState();
  OB_Object* start = OB_FindFigureStart(object);
  // Each figure is drawn once per traversal, whichever of its parts comes first.
  if (start == nullptr || start == state->lastFigure) return 0;
  // Noted before the remaining checks, so a figure that fails or is refused is not tried again for
  // its next part. One pointer is enough because the parts of a figure are neighbours in the list.
  state->lastFigure = start;
  OB_LineAttributes* line = OB_ObjectLineBundle(start);
  OB_FillAttributes* fill = OB_ObjectFillBundle(start);
  if (line == nullptr || fill == nullptr) return 0;
  if (start->kind != OB_KIND_ARC && start->kind != OB_KIND_POLYLINE &&
      start->kind != OB_KIND_BEZIER)
    return 0;
  OB_Object** parts = nullptr;
  int count = 0;
  if (OB_ListFigureParts(start, &parts, &count) != 0) return 1;
  // In sheet coordinates: the context's transform places them.
  OB_PolylineGeometry* records = nullptr;
  int nrecords = 0;
  const int got = OB_GetObjectOutlines(args.context, parts, count, &records, &nrecords, 0);
  std::free(parts);
  if (got != 0) return 1;
  OB_Point* points = nullptr;
  int npoints = 0;
  const int joined = OB_JoinOutlines(records, nrecords, &points, &npoints);
  OB_FreePolylineArray(records, nrecords);
  // Outlines that cannot be joined, for instance with fewer than two points in total, draw nothing
  // and count as success.
  if (!joined) return 0;
  HV_PolylineObject figure{};
  figure.geometry = {OB_POLYLINE, npoints, points, nullptr};
  figure.line = *line;
  figure.fill = *fill;
  // Changes the temporary record alone; the first part keeps its own interior style.
  if (selectColourFlag && figure.fill.interiorStyle == 7) figure.fill.interiorStyle = 2;
  figure.group = OB_GetObjectGroupRef(start);
  OB_UpdatePolylineExtent(&figure);
  const int drawn = DID_DrawPolyline(args.context, &figure, NoCull(), 3, args.modeFlag, 0);
  std::free(points);
  return drawn == 1 ? 0 : 1;
}

// ---- line-end symbols and symbol instances ---------------------------------

int OB_DrawLineEndSymbols(const OB_DrawArgs& args, OB_Object* object) {
  OB_Sheet* library = nullptr;
  // The answer does not follow the 0 for success rule: 1 without a symbol sheet and after the ends
  // were handled, 0 for a kind without line ends or when the instances could not be made.
  if (!OB_GetLineEndSymbolSheet(object, &library)) return 1;
  const int kind = object->kind;
  if (kind != OB_KIND_CALLOUT && kind != OB_KIND_ARC && kind != OB_KIND_POLYLINE &&
      kind != OB_KIND_BEZIER)
    return 0;
  // One instance per line end. Either may stay null, and those made are freed in the loop below.
  HV_SymbolInstanceObject* ends[2] = {nullptr, nullptr};
  if (OB_MakeLineEndSymbols(object, &ends[0], &ends[1]) != 0) return 0;
  OB_Sheet* sheet = OB_OwnerSheetOfRecord(object);
  OB_Window* window = sheet != nullptr ? sheet->window : nullptr;
  int flags = 0, rgb[3] = {0, 0, 0};
  DID_GetOverrideColor(args.context, &flags, rgb);
  // The copy drops the mode and the clip corners for the symbols; the other settings pass through
  // and the caller's arguments stay as they were.
  OB_DrawArgs endArgs = args;
  endArgs.mode = 0;
  endArgs.corner1 = endArgs.corner2 = nullptr;
  for (HV_SymbolInstanceObject* end : ends) {
    if (end == nullptr) continue;
    // The symbol takes the line's highlight colour.
    if (flags != 0 && window != nullptr) {
      OB_ColorEntry* entry = nullptr;
      // If the window's table has no entry for the colour, the symbol keeps its own. The entry
      // takes effect through symbolColor, which OB_DrawSymbolInstance sets from the record for
      // each member.
      if (OB_ColorTableFindRGB(window->colorTable, rgb[0], rgb[1], rgb[2], &entry))
        end->display.color = entry;
    }
    // A temporary instance in the line's sheet: never listed, never freed
    // through the object pools.
    OB_Object instance{};
    // Zeroed first, so the instance does not count as selected and the library's members are drawn
    // unselected.
    instance.kind = OB_KIND_SYMBOL_INSTANCE;
    instance.parent = sheet;
    instance.record.instance = *end;
    OB_DrawSymbolInstance(endArgs, end->symbol, 0, &instance.record.instance, &instance);
    // The temporary instance is a shallow copy that shares this string, so it is freed once,
    // through the original, and after the drawing.
    std::free(end->display.propertyName);
    std::free(end);
  }
  return 1;
}

// Draws the members of a library sheet at the placement of one instance, calling itself for
// instances inside the library. Answers 0, 1 for failure or 2 when interrupted; otherwise the last
// member drawn decides the result. A nonzero nested means the caller has already set the context's
// transform, so it is not set here.
int OB_DrawSymbolInstance(const OB_DrawArgs& args, OB_Sheet* library, int nested,
                          HV_SymbolInstanceObject* record, OB_Object* instance) {
  DID_Context* ctx = args.context;
  OB_DrawingState* state = OB_GetDrawingState();
  if (library == nullptr || record == nullptr || instance == nullptr) return 0;
  if (library->properties.visibility != 1 || (library->flags & OB_SHEET_NO_DRAW) != 0) return 0;
  // The extent of an instance inside a library is in that library's coordinates, so the visibility
  // test is made for top-level instances alone.
  if (!state->inSymbol && !DID_IsBoxVisible(ctx, record->extent)) return 0;
  if (record->display.display == 1) return 0;
  if (library->window == nullptr) return 1;
  if (g_symbolDepth >= kSymbolDepthLimit) return 1;
  OB_Sheet* home = OB_OwnerSheetOfRecord(instance);
  OB_ColorEntry* selectColour = nullptr;
  if (home != nullptr && home->window != nullptr) OB_GetSelectColor(home->window, &selectColour);
  OB_ColorEntry* background = OB_GetBackgroundColorEntry(ctx, library->window);
  if (ctx->boxDisplay) DID_DrawBoxOutline(ctx, record->extent);

  // The placement: the instance matrix, then the enclosing instance's
  // placement (nested) or the sheet placement of the instance's sheet.
  const UT_Transform outer = g_symbolTransform;
  // Saved with the outer placement and inSymbol. After the depth is raised below there is no
  // return until these are put back, and a new exit in between would misplace whatever is drawn
  // next.
  const HV_SymbolInstanceObject* outerRecord = g_symbolRecord;
  const int outerInSymbol = state->inSymbol;
  UT_Transform m;
  OB_SymbolInstanceMatrix(record, &m);
  // The instance matrix applies first, then the enclosing placement. With an inner shift of 2 and
  // an outer scale of 3 plus shift of 10, the library's origin goes to 2 and then to 16; the
  // reverse order would give 12.
  UT_Transform placed = m;
  if (outerInSymbol)
    placed = OB_ThenTransform(m, outer);
  else if (home != nullptr)
    placed = OB_ThenTransform(m, OB_SheetPlacement(home));
  if (!nested) OB_SetSymbolTransform(ctx, placed);
  // Set even when the context's transform is left alone, because instances among the members are
  // composed with it.
  g_symbolTransform = placed;
  g_symbolRecord = record;
  ++g_symbolDepth;

  int last = 0;
  if (OB_IsPlaceholderSheet(library)) {
    last = OB_DrawSheetFrame(args, library, background);
  } else {
    state->inSymbol = 1;
    SetSymbolTextMatrix(record);
    OB_Group* group = record->group;
    // Members show as selected when the instance is selected and the draw mode is not 0.
    const bool follow = (instance->state & OB_OBJECT_SELECTED) != 0 && args.drawMode != 0;
    OB_InterruptCounter interrupt;
    for (OB_ListLink* l = library->objects.head; l != nullptr; l = l->next) {
      void* memberRecord = OB_RecordOfLink(l);
      if (!OB_IsGraphicKind(OB_RecordKind(memberRecord))) continue;
      if (interrupt.Stop(args)) {
        // Leaves by break, so the state saved above is still restored.
        last = 2;
        break;
      }
      auto* member = static_cast<OB_Object*>(memberRecord);
      // The members are shared by the instances of this library, so the flag is set or cleared
      // before each draw; otherwise a member would keep the state left by the instance drawn
      // before.
      if (follow)
        OB_SelectObject(member);
      else
        OB_UnselectObject(member);
      // Set again for each member, because a nested instance clears it while walking its own
      // members.
      state->symbolColor = record->display.color;
      OB_Group* own = OB_GetObjectGroupRef(member);
      // The instance's group, if it has one, stands in for the member's own during this draw. The
      // own group is put back right afterwards, since other instances use the same member.
      OB_SetObjectGroupRef(member, group != nullptr ? group : own);
      if (member->kind == OB_KIND_SYMBOL_INSTANCE) {
        auto* inner = static_cast<HV_SymbolInstanceObject*>(OB_KindRecord(member));
        last = OB_DrawSymbolInstance(args, inner->symbol, 0, inner, member);
      } else {
        last = OB_DrawGraphicObject(args, member, selectColour);
      }
      OB_SetObjectGroupRef(member, own);
      state->symbolColor = nullptr;
    }
  }
  --g_symbolDepth;
  g_symbolTransform = outer;
  g_symbolRecord = outerRecord;
  state->inSymbol = outerInSymbol;
  if (outerInSymbol) {
    // Inside an enclosing instance: its placement and text matrix again.
    OB_SetSymbolTransform(ctx, outer);
    if (outerRecord != nullptr) SetSymbolTextMatrix(outerRecord);
    return last;
  }
  DID_SetTextMatrix(0, 1, 1, 0, 0);
  // Gives the objects that follow in the home sheet their placement back. It is skipped when the
  // caller set the transform itself.
  if (!nested && home != nullptr) OB_SetSheetTransform(ctx, home);
  return last;
}

// ---- placeholder sheets -----------------------------------------------------

int OB_DrawSheetFrame(const OB_DrawArgs& args, OB_Sheet* sheet, OB_ColorEntry* background) {
  if (!OB_SheetHasObjects(sheet)) return 0;
  DID_Context* ctx = args.context;
  // Must come before the corners are read, or the frame would follow an outdated extent.
  if (sheet->flags & OB_SHEET_EXTENT_DIRTY) OB_RecomputeSheetExtent(sheet);
  const float x1 = sheet->extent[0], y1 = sheet->extent[1], x2 = sheet->extent[2],
              y2 = sheet->extent[3];
  // The extent as a rectangle with both diagonals.
  OB_Point frame[8] = {{x1, y1, 0}, {x1, y2, 0}, {x2, y2, 0}, {x2, y1, 0},
                       {x1, y1, 0}, {x2, y2, 0}, {x1, y2, 0}, {x2, y1, 0}};
  OB_ColorEntry* black = nullptr;
  OB_ColorTableFind(sheet->colorTable, "black", &black);
  HV_PolylineObject lines{};
  // Eight points make one stroke of seven segments: the four sides, the first diagonal, the side
  // at y2 a second time to reach the other corner, then the second diagonal.
  lines.geometry = {OB_POLYLINE, 8, frame, nullptr};
  lines.line.lineType = 1;
  lines.line.lineWidth = 1.0f;
  lines.line.widthMode = 1;
  lines.line.capCode = 2;
  lines.line.joinCode = 4;
  lines.line.color = black;
  lines.line.auxColor = black;
  lines.fill.interiorStyle = 0;
  lines.fill.color = black;
  lines.fill.edgeVisibility = 1;
  OB_UpdatePolylineExtent(&lines);
  if (DID_DrawPolyline(ctx, &lines, NoCull(), 3, args.modeFlag, 0) != 1) return 1;

  // The sheet's name centred in a background box.
  OB_TextAttributes* attributes = nullptr;
  if (OB_GetTextAttributes(OB_GetDefaultSheet(), &attributes, OB_TEXT_ALL) != 0) return 1;
  const char* name = sheet->properties.name != nullptr && sheet->properties.name[0] != 0
                         ? sheet->properties.name
                         : "NO NAME";
  // Must outlive the text record, which points into this buffer.
  std::vector<uint16_t> wide = Wide(name);
  HV_TextObject text{};
  text.content.text = wide.data();
  // The middle of the extent: 0 to 200 by 0 to 100 gives (100, 50).
  text.content.location = {(x1 + x2) / 2, (y1 + y2) / 2, 0};
  text.attributes = *attributes;
  text.attributes.color = black;
  float height = 0.0f;
  // Converts 10 device units to a sheet length, so the name's size follows the device and not the
  // size of the sheet.
  OB_DeviceLengthToSheet(sheet, &height, 10.0f);
  text.attributes.height = height;
  text.attributes.anchor = 4;
  OB_AnchorToAlignment(4, &text.attributes.hAlign, &text.attributes.vAlign);
  // Comes after position, height and alignment are set, because the background box is built from
  // this extent.
  OB_UpdateTextExtent(&text);
  OB_Point box[5];
  OB_BoxToPoints(text.extent, nullptr, 0, box);
  HV_PolylineObject back{};
  back.geometry = {OB_CLOSED_POLYGON, 5, box, nullptr};
  back.line.lineType = 1;
  // A wide edge in the same colour as the fill makes the box reach beyond the text on every side.
  back.line.lineWidth = 10.0f;
  back.line.widthMode = 1;
  back.line.color = background;
  back.line.auxColor = background;
  back.fill.interiorStyle = 2;
  back.fill.color = background;
  back.fill.edgeVisibility = 1;
  OB_UpdatePolylineExtent(&back);
  {
    // Ends with the box, so the name that follows is not drawn under the background override.
    OB_OverrideSaver saved(ctx);
    OB_SetOverride(ctx, OB_OVERRIDE_BACKGROUND, background);
    DID_DrawPolyline(ctx, &back, NoCull(), 3, args.modeFlag, 0);
  }
  const int drawn = DID_DrawText(ctx, &text, NoCull(), 3, args.modeFlag, 0);
  // Freed after the drawing, because the text record holds a shallow copy of these attributes.
  OB_FreeTextAttributes(attributes, OB_TEXT_ALL, 1);
  return drawn == 1 ? 0 : 1;
}

// ---- region filter ----------------------------------------------------------

int OB_InsideRegionFilter(OB_Object* object, void* data) {
  // Turns the object into a hit region in device pixels and tests that region's points against the
  // filter's region. An object that cannot be judged, for lack of a sheet, a filter, a suitable
  // kind or a region, answers 1 and is drawn.
  auto* filter = static_cast<OB_RegionFilterData*>(data);
  OB_Sheet* sheet = OB_OwnerSheetOfRecord(object);
  if (filter == nullptr || sheet == nullptr) return 1;
  // Sheet placement first, then the device mapping, so both regions are compared in the same
  // pixels.
  const UT_Transform t = OB_ThenTransform(OB_SheetPlacement(sheet), filter->device);
  void* record = OB_KindRecord(object);
  HITRGN_Region* region = nullptr;
  switch (object->kind) {
    case OB_KIND_CALLOUT:
      // A callout is judged by its text alone; its leader may reach outside the region.
      region = HITRGN_FromCalloutText(static_cast<HV_CalloutObject*>(record), &t);
      break;
    case OB_KIND_ARC:
      region = HITRGN_FromConic(static_cast<HV_ArcObject*>(record), &t);
      break;
    case OB_KIND_POLYLINE:
      region = HITRGN_FromPolyline(&static_cast<HV_PolylineObject*>(record)->geometry, &t);
      break;
    case OB_KIND_REGULAR_POLYGON: {
      auto& g = static_cast<HV_PolygonObject*>(record)->geometry;
      if (g.vertices == nullptr) return 1;
      // Takes one vertex more than there are sides, so that the outline closes: a square passes
      // five points. The record borrows the vertices, which must hold that many.
      const OB_PolylineGeometry sides{OB_POLYLINE, g.sides + 1, g.vertices, nullptr};
      region = HITRGN_FromPolyline(&sides, &t);
      break;
    }
    default:
      return 1;
  }
  if (region == nullptr) return 1;
  std::vector<UT_Point> points;
  // The region stores its coordinates as a flat row of pairs: point 3 is at positions 6 and 7.
  for (int i = 0; i < region->npoints && region->points != nullptr; ++i)
    points.push_back({region->points[2 * i], region->points[2 * i + 1]});
  const HITRGN_PointList list{static_cast<int>(points.size()), points.data()};
  const int inside = HITRGN_ContainsAllPoints(filter->region, &list);
  HITRGN_Destroy(region);
  return inside;
}

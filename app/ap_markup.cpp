/*
 * Adds objects to a drawing (text, callouts, lines, circles, arcs, images) and changes the
 * attributes of existing ones. Most adders follow one path: MarkupSheet finds the sheet,
 * Attributes supplies the attribute bundles, the model creates the object from a filled record,
 * and Finish groups, records and draws it. AP_AddImageObject is given its sheet and does these
 * last steps itself. AP_ChangeObjects sorts the objects by kind and runs the changes through
 * ChangeEach, which gathers one repaint box and ties the undo entries together. The window's
 * redline mode decides which colours, group and undo handling apply.
 */
#include "app/ap_markup.h"

#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/ap_group.h"
#include "app/ap_object_edit.h"
#include "app/ap_records.h"
#include "app/ap_reply.h"
#include "app/ap_resource.h"
#include "app/ap_sheet.h"
#include "app/ap_state.h"
#include "app/ap_symbol.h"
#include "app/ap_target.h"
#include "app/ap_undo.h"
#include "app/ap_view.h"
#include "app/ap_window.h"
#include "DID/draw/did_context.h"
#include "app/ap_coords.h"
#include "loader/ob_load.h"
#include "model/ob_access.h"
#include "model/ob_app.h"
#include "model/ob_attr.h"
#include "model/ob_color.h"
#include "model/ob_create.h"
#include "model/ob_extent.h"
#include "model/ob_group.h"
#include "model/ob_kinds.h"
#include "model/ob_lookup.h"
#include "model/ob_object.h"
#include "model/ob_select.h"
#include "model/ob_sheet.h"
#include "model/ob_transform.h"
#include "model/ob_undo.h"
#include "model/ob_window.h"
#include "raster/img_colormap.h"
#include "raster/img_fill.h"
#include "raster/img_image.h"
#include "raster/ras_raster.h"

namespace {

// One shared entry, handed out by address through AP_GetRedlineColor. Its name is a string
// literal, so it must be neither written to nor freed.
OB_ColorEntry g_redline{const_cast<char*>("red"), 255, 0, 0};

// The place in this table plus one is the line type code, so the order is part of the data:
// "Solid" is 1 and "Breakline2" is 15. AP_LineStyleName has the length 15 written into its loop
// and its range test.
const char* const kLineStyles[] = {"Solid",       "Dashed",     "Dotted",      "Centerline",
                                   "Phantom",     "SingleArrow", "SingleDot",  "DoubleArrow",
                                   "Stitch",      "Chain",      "Center",      "Hidden",
                                   "Phantomline", "Breakline1", "Breakline2"};

// AP_ChangeObjects collects objects by this test and ChangeEdges admits them by the same one. The
// count of changed objects relies on that agreement, because it adds the whole list when the
// change succeeds.
bool EdgedKind(int kind) {
  return kind == OB_KIND_ARC || kind == OB_KIND_BEZIER || kind == OB_KIND_CALLOUT ||
         kind == OB_KIND_REGULAR_POLYGON || kind == OB_KIND_POLYLINE;
}

// The kinds that AP_ChangeObjects may rename; objects of other kinds in its list are passed over.
bool GraphicKind(int kind) {
  return kind == OB_KIND_CALLOUT || kind == OB_KIND_CELL_ARRAY || kind == OB_KIND_ARC ||
         kind == OB_KIND_POLYLINE || kind == OB_KIND_POLYMARKER || kind == OB_KIND_TEXT ||
         kind == OB_KIND_TILE_ARRAY || kind == OB_KIND_REGULAR_POLYGON ||
         kind == OB_KIND_SYMBOL_INSTANCE || kind == OB_KIND_BEZIER;
}

// Widens byte by byte without decoding, so a multi-byte character becomes several units. Reading
// the bytes as unsigned keeps 0xE9 at 0x00E9 instead of sign-extending it. Null gives an empty,
// terminated text. The records built from the result point into it, so the vector must outlive the
// call that creates or changes the object.
std::vector<uint16_t> Wide(const char* text) {
  std::vector<uint16_t> wide;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text ? text : ""); *p; ++p)
    wide.push_back(*p);
  wide.push_back(0);
  return wide;
}

// `out` starts at 0, so a conversion that stores nothing gives a zero margin.
float DeviceToWorld(OB_Window* window, float pixels) {
  float out = 0;
  AP_DeviceToWorldLength(window, 1, &out, pixels);
  return out;
}

// A running repaint box in window coordinates.
struct Box {
  UT_Point min{}, max{};
  bool any = false;
  int repaint = 0;
  // The first box replaces `min` and `max` and later ones are merged. Merging from the start would
  // stretch the area to the origin, where both points begin. An object without an extent leaves
  // the box as it was.
  void Add(OB_Object* object, float margin) {
    if (AP_AccumulateObjectBox(object, any ? 1 : 0, &min, &max, margin, &repaint)) any = true;
  }
  // Draws nothing unless AP_AccumulateObjectBox raised `repaint`, which it does only while
  // modifications are to be displayed.
  void Flush(OB_Window* window, int erase) {
    if (any && repaint && window) AP_RedrawWindow(window, 1, &min, &max, erase);
  }
};

// The attributes a new mark-up object takes: the default sheet's bundles,
// or in a redline mode fresh defaults in red with the default width and
// text height.
struct Attributes {
  OB_LineAttributes* line = nullptr;
  OB_FillAttributes* fill = nullptr;
  OB_TextAttributes* text = nullptr;
  bool ok = false;
  // Callers must test `ok` before using the bundles. On a partial failure it stays false, and the
  // destructor still frees what was obtained.
  Attributes(OB_Window* window, bool redline) {
    if (redline) {
      if (OB_NewDefaultAttributes(&line, &fill, &text) != 0) return;
      if (OB_Sheet* sheet = OB_GetDefaultSheet()) {
        const OB_SheetDefaults* defaults = OB_SheetDefaultsOf(sheet);
        // Only the width and the text height come from the default sheet. Without a default sheet
        // the fresh values stand.
        line->lineWidth = defaults->line.lineWidth;
        line->widthMode = defaults->line.widthMode;
        text->height = defaults->text.height;
      }
      line->color = AP_GetRedlineColor();
      text->color = AP_GetRedlineColor();
    } else {
      if (OB_GetLineAttributes(nullptr, &line) != 0 || OB_GetFillAttributes(nullptr, &fill) != 0 ||
          OB_GetTextAttributes(nullptr, &text, OB_TEXT_ALL) != 0)
        return;
    }
    (void)window;
    ok = line && fill && text;
  }
  ~Attributes() {
    // Shallow bundles: only the font name is owned.
    std::free(line);
    std::free(fill);
    if (text) OB_FreeTextAttributes(text, OB_TEXT_ALL, 1);
  }
  // A copy would free the same bundles a second time.
  Attributes(const Attributes&) = delete;
  Attributes& operator=(const Attributes&) = delete;
};

// Steps shared by every adder: the window record (and in a redline mode the
// naming state) and a container that lies in a sheet.
OB_Sheet* MarkupSheet(OB_Window* window) {
  AP_WindowData* data = window ? AP_GetWindowData(window) : nullptr;
  if (!data) return nullptr;
  if (AP_IsRedlineMode(window) && !data->RedlineNaming) return nullptr;
  void* container = nullptr;
  AP_GetTargetContainer(window, &container);
  if (!container) return nullptr;
  OB_Sheet* sheet = nullptr;
  // The target container may be an object inside a sheet or the sheet itself. The kind test covers
  // a sheet for which the lookup gives no answer.
  if (OB_GetObjectSheet(container, &sheet) != 0 || !sheet) {
    if (OB_RecordKind(container) == OB_KIND_SHEET) sheet = static_cast<OB_Sheet*>(container);
  }
  return sheet;
}

// The end of every adder: the object joins its group, records its undo
// entry outside the redline modes, marks the sheet and is drawn.
int Finish(OB_Window* window, OB_Object* object, OB_Group* group, int stepMode, bool always,
           const UT_Transform* matrix) {
  if (!object) return 0;
  if (group) OB_SetObjectGroup(object, group);
  if (matrix) OB_ApplyMatrix(object, matrix);
  if (always || !AP_IsRedlineMode(window)) AP_RecordUndo(object, OB_UNDO_CREATED, stepMode);
  AP_SheetChanged(object, 8);
  UT_Point min{}, max{};
  if (OB_GetObjectExtentInWindow(object, &min, &max) == 0) {
    // The area drawn is the object's extent widened by six device pixels, expressed in world
    // units.
    const float m = DeviceToWorld(window, 6);
    min.x -= m, min.y -= m, max.x += m, max.y += m;
    AP_RedrawWindow(window, 1, &min, &max, 0);
  }
  AP_UpdateScrollBars(window, 1, 1);
  AP_UpdateMenus(window);
  return 1;
}

// Callers pass the line bundle of their own record, which is a copy, so the sheet's defaults keep
// their end symbol.
void DropLineEnd(OB_LineAttributes* line) {
  line->endSymbol = nullptr;
  line->endSymbolEnds = 0;
}

// The decoration named, loaded from the decoration directory; null when it
// cannot be loaded.
OB_Sheet* LoadDecoration(const char* name) {
  if (!name || !*name) return nullptr;
  char path[AP_RESOURCE_PATH_SIZE];
  // The two calls report in opposite ways: the path lookup succeeds with 0, the library load with
  // a nonzero value.
  if (AP_ResolveResourcePath(name, AP_RESOURCE_DECORATION, path, sizeof path) != 0) return nullptr;
  OB_Sheet* sheet = nullptr;
  return AP_LoadSymbolLibrary(path, sizeof path, nullptr, &sheet) ? sheet : nullptr;
}

// Derives the ends that carry a symbol from what the user selected. Select state 1 gives 3, or 1
// for a callout. State 2 looks at the end points: the last point gives 2, otherwise the first
// gives 1, otherwise 0. When both are selected the last point wins.
int EndsFromSelection(OB_Object* object) {
  int state = 0;
  OB_GetSelectState(object, &state);
  if (state == 1) return object->kind == OB_KIND_CALLOUT ? 1 : 3;
  if (state != 2) return 0;
  int first = 0, last = 0;
  OB_IsPointSelected(object, OB_POINT_FIRST, &first);
  OB_IsPointSelected(object, OB_POINT_LAST, &last);
  return last ? 2 : first ? 1 : 0;
}

}  // namespace

// The entry is shared and stays owned here; callers must not free it.
OB_ColorEntry* AP_GetRedlineColor(void) {
  return &g_redline;
}

int AP_IsRedlineMode(OB_Window* window) {
  AP_WindowData* data = window ? AP_GetWindowData(window) : nullptr;
  return data && (data->WindowMode == AP_MODE_RUNTIME_REDLINE ||
                  data->WindowMode == AP_MODE_AUTHOR_REDLINE)
             ? 1
             : 0;
}

// A target container is needed in every mode. A redline mode also requires that the window's
// magnifier is closed and the redline is editable.
int AP_CanAddMarkup(OB_Window* window) {
  AP_WindowData* data = window ? AP_GetWindowData(window) : nullptr;
  if (!data) return 0;
  void* container = nullptr;
  AP_GetTargetContainer(window, &container);
  if (!container) return 0;
  if (!AP_IsRedlineMode(window)) return 1;
  return !data->MagnifierOpen && data->RedlineEditable ? 1 : 0;
}

// The search runs through the whole list, so with several sheets of type 2 the last one is taken.
// Besides reporting the sheet it makes it the target sheet, which is where later additions go.
int AP_FindRedlineSheet(OB_Window* window, OB_Sheet** sheet) {
  if (sheet) *sheet = nullptr;
  if (!window || !AP_IsRedlineMode(window)) return 0;
  OB_Sheet* found = nullptr;
  for (OB_ListLink* l = window->sheets.head; l; l = l->next) {
    OB_Sheet* s = OB_ListRecord<OB_Sheet>(l);
    if (s->properties.type == 2) found = s;
  }
  if (!found) return 0;
  OB_SetTargetSheet(found);
  if (sheet) *sheet = found;
  return 1;
}

// In a redline mode each successful call creates a new group with a unique name, so call it once
// for what belongs together. Outside those modes it answers 1 even when there is no target group;
// `group` is then null and Finish leaves the object ungrouped.
int AP_GetMarkupGroup(OB_Window* window, OB_Group** group) {
  if (!group) return 0;
  *group = nullptr;
  if (!window) return 0;
  if (AP_IsRedlineMode(window)) {
    OB_Sheet* sheet = nullptr;
    if (!AP_FindRedlineSheet(window, &sheet)) return 0;
    char* name = nullptr;
    if (!AP_MakeUniqueGroupName(sheet, "group", &name)) return 0;
    const int made = AP_CreateGroup(sheet, name, nullptr, group);
    // The name buffer is released whether or not the group was made.
    std::free(name);
    return made;
  }
  OB_Sheet* sheet = AP_GetTargetSheet(window);
  if (sheet) *group = AP_GetTargetGroup(sheet);
  return 1;
}

// The text is created untransformed at (x, y), and Finish then applies the matrix to the finished
// object.
int AP_AddMarkupText(OB_Window* window, const char* text, float x, float y, OB_Group* group,
                     const UT_Transform* matrix) {
  OB_Sheet* sheet = MarkupSheet(window);
  if (!sheet || !text) return 0;
  Attributes a(window, AP_IsRedlineMode(window));
  if (!a.ok) return 0;
  // `wide` and `a` must stay alive until OB_NewText returns, because the record borrows the text
  // and the font name from them.
  std::vector<uint16_t> wide = Wide(text);
  HV_TextObject r{};
  r.content.text = wide.data();
  r.content.location = {x, y, 0};
  r.attributes = *a.text;
  OB_Object* object = nullptr;
  if (OB_NewText(sheet, &r, &object) != 0) return 0;
  return Finish(window, object, group, OB_UNDO_NEW_STEP, false, matrix);
}

// Needs at least two leader points, since the text is placed from the last two. The matrix is
// applied to the parts before the text is placed, unlike in the other adders, so Finish is given
// none and it is not applied twice.
int AP_AddMarkupCallout(OB_Window* window, const char* text, const float* points, int count,
                        OB_Group* group, const UT_Transform* matrix) {
  OB_Sheet* sheet = MarkupSheet(window);
  if (!sheet || !text || !points || count < 2) return 0;
  Attributes a(window, AP_IsRedlineMode(window));
  if (!a.ok) return 0;
  OB_Point* leader = nullptr;
  if (!OB_MakePointList(&leader, count, points)) return 0;
  std::vector<uint16_t> wide = Wide(text);
  HV_CalloutObject r{};
  r.leader = {OB_POLYLINE, count, leader, nullptr};
  r.content.text = wide.data();
  r.line = *a.line;
  r.text = *a.text;
  OB_Sheet* defaults = OB_GetDefaultSheet();
  if (defaults) r.callout = OB_SheetExtrasOf(defaults)->defaultCallout;
  if (matrix) {
    float length = 1;
    OB_TransformDirection(r.text.upVector, &length, matrix);
    // The length is passed by address and may have been changed by the first call, so it is set to
    // 1 again.
    length = 1;
    OB_TransformDirection(r.text.baseVector, &length, matrix);
    for (int i = 0; i < count; ++i) {
      // Both old coordinates are saved, because y is computed after x has been overwritten. A
      // matrix that moves by (10, 5) takes the point (2, 3) to (12, 8).
      const float px = leader[i].x, py = leader[i].y;
      leader[i].x = matrix->a * px + matrix->c * py + matrix->e;
      leader[i].y = matrix->b * px + matrix->d * py + matrix->f;
    }
  }
  int32_t anchor = 0;
  // The text is placed from the direction of the last leader segment, with a gap of 0.3 of the
  // text height: 3 units for a height of 10.
  OB_PlaceCalloutText(&leader[count - 2], &leader[count - 1], 0.3f * r.text.height,
                      &r.content.location, &anchor);
  // The anchor found is reduced to two cases: 6, 7 and 8 become 7, and everything else becomes 1.
  // The alignments are then derived from that anchor so that the two agree.
  anchor = anchor == 6 || anchor == 7 || anchor == 8 ? 7 : 1;
  r.text.anchor = anchor;
  OB_AnchorToAlignment(anchor, &r.text.hAlign, &r.text.vAlign);
  OB_Object* object = nullptr;
  const int failed = OB_NewCallout(sheet, &r, &object);
  // The list is released before the result is examined, so neither outcome leaks it.
  std::free(leader);
  if (failed) return 0;
  return Finish(window, object, group, OB_UNDO_NEW_STEP, false, nullptr);
}

// `points` holds 2 * count floats as x, y pairs. `object` works both ways: outside the redline
// modes an object passed in lends its line and fill to the new one, and on success it is replaced
// by the new object.
int AP_AddMarkupLine(OB_Window* window, const float* points, int count, int stepMode,
                     OB_Group* group, OB_Object** object, const UT_Transform* matrix, int closed) {
  OB_Sheet* sheet = MarkupSheet(window);
  if (!sheet || !points || count < 2) return 0;
  Attributes a(window, AP_IsRedlineMode(window));
  if (!a.ok) return 0;
  HV_PolylineObject r{};
  r.line = *a.line;
  r.fill = *a.fill;
  if (object && *object && !AP_IsRedlineMode(window)) {
    OB_LineAttributes* line = nullptr;
    OB_FillAttributes* fill = nullptr;
    if (OB_GetLineAttributes(*object, &line) == 0 && line) r.line = *line;
    if (OB_GetFillAttributes(*object, &fill) == 0 && fill) r.fill = *fill;
    // The records took the values by copy, so the bundles can go at once.
    std::free(line);
    std::free(fill);
  }
  std::vector<UT_Point> world(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) world[i] = {points[2 * i], points[2 * i + 1]};
  // A line closed on its first point keeps no arrow heads.
  bool coincide = false;
  // A line of two points is not tested; it needs a third point to come back to its start.
  if (count > 2) {
    const UT_Point ends[2] = {world[0], world[count - 1]};
    coincide = AP_LastPointsCoincide(window, ends, 2) != 0;
  }
  // Coinciding ends only cost the line its end symbols. The geometry becomes a polygon just when
  // `closed` is given.
  if (closed || coincide) DropLineEnd(&r.line);
  OB_Point* list = nullptr;
  if (!OB_MakePointList(&list, count, points)) return 0;
  r.geometry = {closed ? OB_CLOSED_POLYGON : OB_POLYLINE, count, list, nullptr};
  OB_Object* made = nullptr;
  const int failed = OB_NewPolyline(sheet, &r, &made);
  std::free(list);
  if (failed) return 0;
  if (object) *object = made;
  return Finish(window, made, group, stepMode, false, matrix);
}

// The negated comparison also refuses a radius that is not a number, and the second test refuses
// an infinite one.
int AP_AddMarkupCircle(OB_Window* window, float radius, float cx, float cy, OB_Group* group) {
  OB_Sheet* sheet = MarkupSheet(window);
  if (!sheet || !(radius > 0) || !std::isfinite(radius)) return 0;
  Attributes a(window, AP_IsRedlineMode(window));
  if (!a.ok) return 0;
  HV_ArcObject r{};
  // A full circle starts and ends at the same point, to the right of the centre: centre (5, 5)
  // with radius 2 gives (7, 5) for both.
  r.geometry = {OB_ARC_CLOSED, {cx, cy, 0}, radius, radius, 0, {cx + radius, cy, 0},
                {cx + radius, cy, 0}};
  r.line = *a.line;
  r.fill = *a.fill;
  DropLineEnd(&r.line);
  OB_Object* object = nullptr;
  if (OB_NewArc(sheet, &r, &object) != 0) return 0;
  return Finish(window, object, group, OB_UNDO_NEW_STEP, false, nullptr);
}

namespace {

// Largest blank image made: rows x columns cells.
constexpr long long kMaxImageCells = 1LL << 26;

// The 8-bit colour map of a blank image: the first 256 entries of the
// sheet's metafile colour table, with the fill colour added at the end when
// the table lacks it and has room. Null when the sheet has no table.
IMG_ColorMap* BlankImageMap(OB_Sheet* sheet, const uint8_t* rgb) {
  // The caller owns the map returned. The sheet's table is a temporary of this function and is
  // destroyed on the paths that leave after it was obtained.
  IMG_ColorMap* table = nullptr;
  if (OB_GetSheetMetafileColorMap(sheet, &table) != 0 || !table) return nullptr;
  const int size = IMG_GetColorMapSize(table);
  // The copy below reads three planes, so a table with fewer or with a missing plane is refused.
  if (size < 1 || table->ComponentCount < 3 || !table->Planes[0] || !table->Planes[1] ||
      !table->Planes[2]) {
    IMG_DestroyColorMap(table);
    return nullptr;
  }
  // An 8-bit pixel addresses at most 256 entries.
  int entries = size < 256 ? size : 256;
  // Three planes of 256 bytes lie one after another: entry i has its red at i, green at 256 + i
  // and blue at 512 + i. The full length is reserved even for a short table, which leaves room for
  // the added colour.
  std::vector<uint8_t> planes(3 * 256);
  for (int k = 0; k < 3; ++k)
    std::memcpy(&planes[static_cast<size_t>(k) * 256], table->Planes[k],
                static_cast<size_t>(entries));
  IMG_DestroyColorMap(table);
  bool found = false;
  for (int i = 0; i < entries && !found; ++i)
    found = planes[i] == rgb[0] && planes[256 + i] == rgb[1] && planes[512 + i] == rgb[2];
  // In a table of 16 entries a missing colour goes to index 16 and the size becomes 17. A table
  // that already has 256 entries stays as it is.
  if (!found && entries < 256) {
    for (int k = 0; k < 3; ++k) planes[static_cast<size_t>(k) * 256 + entries] = rgb[k];
    ++entries;
  }
  const uint8_t* planeList[3] = {&planes[0], &planes[256], &planes[512]};
  const IMG_Attr attrs[] = {
      IMG_AttrInt(IMG_CMTAG_COMPONENTS, 3), IMG_AttrInt(IMG_CMTAG_ENTRY_BITS, 8),
      IMG_AttrInt(IMG_CMTAG_SIZE, entries), IMG_AttrPtr(IMG_CMTAG_PLANES, planeList),
      IMG_AttrInt(IMG_CMTAG_LOOKUP, 0)};
  IMG_ColorMap* map = nullptr;
  if (IMG_CreateColorMap(&map, attrs, 5) != 0 || !map) return nullptr;
  return map;
}

}  // namespace

// Depth 1 gives a bitonal image and 24 a true-colour one; any other depth gives 8-bit indexed. The
// caller owns the result.
IMG_Image* AP_MakeBlankImage(OB_Sheet* sheet, int rows, int columns, int bitsPerPixel,
                             const uint8_t* fill, int sharedColors) {
  // The product is formed in 64 bits, so large sizes cannot wrap around the limit. 8192 x 8192
  // cells are exactly 2^26 and pass; one more row is refused.
  if (rows <= 0 || columns <= 0 || static_cast<long long>(rows) * columns > kMaxImageCells)
    return nullptr;
  const uint8_t white[3] = {255, 255, 255};
  const uint8_t* rgb = fill ? fill : white;
  const int format = bitsPerPixel == 1    ? IMG_FMT_BITONAL
                     : bitsPerPixel == 24 ? IMG_FMT_RGB24
                                          : IMG_FMT_INDEXED8;
  // An 8-bit image indexes the sheet's metafile colour table under shared
  // colours, as the drawing's own cells do, else the default colour cube.
  IMG_ColorMap* own = nullptr;
  const IMG_ColorMap* map = nullptr;
  if (format == IMG_FMT_INDEXED8) {
    // `own` is set only when a map was built here and must be destroyed here. The default map is
    // borrowed, which is why `map` is kept apart from it.
    if (sharedColors == 1) own = BlankImageMap(sheet, rgb);
    map = own ? own : IMG_DefaultColorMap();
    if (!map) return nullptr;
  }
  IMG_Image* blank = nullptr;
  const IMG_Attr attrs[] = {IMG_AttrInt(IMG_TAG_ALLOCATE, 1), IMG_AttrPtr(IMG_TAG_COLORMAP, map)};
  // The colour map is the last attribute, so a count of 1 leaves it out for the formats that have
  // none.
  const int made =
      IMG_CreateImage(&blank, &IMG_StandardFormats[format], columns, rows, attrs, map ? 2 : 1);
  IMG_DestroyColorMap(own);
  if (made != 0 || !blank || !blank->Pixels) {
    IMG_DestroyImage(blank);
    return nullptr;
  }
  // Bitonal images get an ordered dither of the colour's grey level, 8-bit
  // ones the map's index for it, 24-bit ones the colour itself.
  IMG_FillColor(blank, rgb);
  return blank;
}

namespace {

// Frees a decoded raster handle that is not placed.
void DropHandle(int handle) {
  // A negative handle stands for "none", so callers can drop without testing first.
  if (handle >= 0) RAS_Release(RAS_FromHandle(handle, 0));
}

// The sheet's colour entry for the triple, added when missing.
OB_ColorEntry* SheetColor(OB_Sheet* sheet, const int32_t rgb[3]) {
  OB_ColorEntry* entry = nullptr;
  return OB_FindColorByRGB(sheet, rgb, &entry) == 0 ? entry : nullptr;
}

}  // namespace

// The pixels come from `image` if given, else from the raster handle, else from a new blank image
// of rows x columns. `image` is copied and stays the caller's, whereas the handle is taken over.
int AP_AddImageObject(OB_Sheet* sheet, const UT_Point* corners, int count, int undoStep,
                      int /*spare*/, int rows, int columns, int bitsPerPixel, int typeWord,
                      const uint8_t* fill, IMG_Image* image, int rasterHandle, int redraw,
                      OB_Object* after, OB_Object** out) {
  if (out) *out = nullptr;
  // The handle is ours from here on, placed or not.
  const int handle = image ? -1 : rasterHandle;
  // With an image the handle is not needed and is released at once. `handle` is then -1, which
  // turns the later DropHandle calls into no-ops.
  if (image) DropHandle(rasterHandle);
  if (!sheet || !corners || count < 4) {
    DropHandle(handle);
    return 0;
  }
  float left = corners[0].x, right = left, bottom = corners[0].y, top = bottom;
  // Reduces the first four corners to their upright bounding box, so a rotated outline loses its
  // angle. The corners (4, 0), (0, 3), (0, 0), (4, 3) give corner 1 at (0, 3) and corner 2 at (4,
  // 0).
  for (int i = 0; i < 4; ++i) {
    if (!std::isfinite(corners[i].x) || !std::isfinite(corners[i].y)) {
      DropHandle(handle);
      return 0;
    }
    left = std::fmin(left, corners[i].x);
    right = std::fmax(right, corners[i].x);
    bottom = std::fmin(bottom, corners[i].y);
    top = std::fmax(top, corners[i].y);
  }
  HV_CellArrayObject cells{};
  OB_CellArrayGeometry& c = cells.geometry;
  c.compression = typeWord;
  // The corners in whatever order they come: 1 top left, 2 bottom right,
  // 3 top right, 4 bottom left, so that the first row is the top one.
  c.corner1 = {left, top, 0};
  c.corner2 = {right, bottom, 0};
  c.corner3 = {right, top, 0};
  c.corner4 = {left, bottom, 0};
  if (image) {
    if (IMG_CopyImage(image, &c.image) != 0 || !c.image) return 0;
    // The cell counts follow the picture actually used; `rows` and `columns` matter for a blank
    // image alone.
    c.nx = c.image->Width;
    c.ny = c.image->Height;
  } else if (handle >= 0) {
    int h = 0, w = 0, b = 0, xd = 0, yd = 0;
    // Until the raster is placed in the record it has to be dropped by hand on failure; afterwards
    // OB_FreeCellArrayRecord takes care of the record.
    if (RAS_GetHandleInfo(handle, &h, &w, &b, &xd, &yd) != 0 || h <= 0 || w <= 0) {
      DropHandle(handle);
      return 0;
    }
    c.raster = RAS_FromHandle(handle, 0);
    if (!c.raster) return 0;
    RAS_SetCompression(c.raster, typeWord);
    c.nx = w;
    c.ny = h;
  } else {
    c.image = AP_MakeBlankImage(sheet, rows, columns, bitsPerPixel, fill, AP_GetSharedColorsFlag());
    if (!c.image) return 0;
    c.nx = columns;
    c.ny = rows;
  }
  c.flags = OB_CELL_OWNS_PIXELS;
  // Bitonal cells show black on the window's background.
  int32_t background[3] = {255, 255, 255};
  // White stands in when the sheet has no window or the window has no drawing context.
  if (AP_WindowData* data = sheet->window ? AP_GetWindowData(sheet->window) : nullptr)
    if (DID_Context* ctx = data->DrawingContext)
      for (int i = 0; i < 3; ++i) background[i] = ctx->backgroundColor[i];
  const int32_t black[3] = {0, 0, 0};
  c.color1 = SheetColor(sheet, background);
  c.color2 = SheetColor(sheet, black);
  OB_Object* made = nullptr;
  const int failed = OB_NewCellArray(sheet, after, &cells, &made);
  // The local record is released whether or not the object was made, so the code after this must
  // use `made` and not `cells`.
  OB_FreeCellArrayRecord(&cells, 0xFFFFFFFFu, 0);
  if (failed || !made) return 0;
  // An undoStep of 1 opens a new undo step; any other value joins the current one, so that several
  // additions can be undone together. The entry is recorded in the redline modes too.
  AP_RecordUndo(made, OB_UNDO_CREATED, undoStep == 1 ? OB_UNDO_NEW_STEP : OB_UNDO_SAME_STEP);
  AP_SheetChanged(made, 8);
  // A sheet without a window still gets the object and its undo entry, just no display work.
  if (OB_Window* window = sheet->window) {
    if (redraw) {
      UT_Point min{}, max{};
      if (OB_GetObjectExtentInWindow(made, &min, &max) == 0)
        AP_RedrawWindow(window, 1, &min, &max, 0);
    }
    AP_UpdateScrollBars(window, 1, 1);
    AP_UpdateMenus(window);
  }
  if (out) *out = made;
  return 1;
}

// Without an end point the arc is closed; with one it is open. A missing start point becomes (cx +
// rx, cy). The negated comparisons refuse radii that are too small and those that are not numbers.
int AP_AddMarkupArc(OB_Window* window, float rx, float ry, float rotation, float cx, float cy,
                    const UT_Point* start, const UT_Point* end, OB_Group* group) {
  if (!(rx >= 0.00001f) || !(ry >= 0.00001f)) return 0;
  OB_Sheet* sheet = MarkupSheet(window);
  if (!sheet) return 0;
  // Arcs take the sheet's attributes in every mode.
  Attributes a(window, false);
  if (!a.ok) return 0;
  HV_ArcObject r{};
  const OB_Point s = start ? OB_Point{start->x, start->y, 0} : OB_Point{cx + rx, cy, 0};
  const OB_Point e = end ? OB_Point{end->x, end->y, 0} : s;
  r.geometry = {end ? OB_ARC_OPEN : OB_ARC_CLOSED, {cx, cy, 0}, rx, ry, rotation, s, e};
  r.line = *a.line;
  r.fill = *a.fill;
  // An open arc is made hollow, and a hollow object needs its edge visible to be seen at all.
  if (end) {
    r.fill.interiorStyle = 0;
    r.fill.edgeVisibility = 1;
  }
  // A full ellipse has no ends to decorate. A given start or end point keeps the symbols.
  if (!start && !end) DropLineEnd(&r.line);
  OB_UpdateArcEndpoints(&r);
  OB_Object* object = nullptr;
  if (OB_NewArc(sheet, &r, &object) != 0) return 0;
  // `always` is set, so the arc gets its undo entry in a redline mode as well.
  return Finish(window, object, group, OB_UNDO_NEW_STEP, true, nullptr);
}

// ---- changes ----------------------------------------------------------------

namespace {

// Changes each object that `takes` admits: its box before and after joins
// the repaint box and it records its undo entry (the first opens a step,
// the others join it). Then the box is repainted and the sheet of the first
// object told. 1 when any object was changed.
template <typename Takes, typename Change>
int ChangeEach(OB_Window* window, OB_Object** objects, int count, Takes takes, Change change) {
  const float margin = DeviceToWorld(window, 6);
  Box box;
  OB_Sheet* first = nullptr;
  int step = OB_UNDO_NEW_STEP;
  for (int i = 0; i < count; ++i) {
    OB_Object* o = objects[i];
    if (!o || !takes(o)) continue;
    if (!first) OB_GetObjectSheet(o, &first);
    // The old box has to be taken before the change and the new one after it, or a shrinking
    // object would leave its old outline on the screen. The undo entry also comes first, while the
    // object still has its old state.
    box.Add(o, margin);
    AP_RecordUndo(o, OB_UNDO_MODIFIED, step);
    step = OB_UNDO_SAME_STEP;
    change(o);
    box.Add(o, margin);
  }
  // When no object was admitted there is nothing to repaint and no undo step was opened.
  if (!first) return 0;
  box.Flush(window, 1);
  AP_SheetChanged(first, 0x40);
  return 1;
}

// Edges and fills of arcs, Bezier curves, callouts, polygons and polylines.
int ChangeEdges(OB_Window* window, OB_Object** objects, int count, OB_LineAttributes* line,
                uint32_t lineMask, OB_FillAttributes* fill, uint32_t fillMask, int endsFromSelection) {
  auto takes = [](OB_Object* o) { return EdgedKind(o->kind); };
  return ChangeEach(window, objects, count, takes, [&](OB_Object* o) {
    OB_FillAttributes* own = nullptr;
    // Bezier curves are skipped here, so a fill change reaches the other edged kinds only.
    if (fill && fillMask && o->kind != OB_KIND_BEZIER && OB_GetFillAttributes(o, &own) == 0 && own) {
      // Hollow objects keep a visible edge.
      OB_FillAttributes change = *fill;
      // Hollow means style 0 after the change: either the style is not being changed and the
      // object already has 0, or the change sets it to 0. Asking a hollow object to hide its edge
      // therefore leaves the edge visible.
      const bool hollow = (!(fillMask & OB_FILL_STYLE) && own->interiorStyle == 0) ||
                          ((fillMask & OB_FILL_STYLE) && fill->interiorStyle == 0);
      if (hollow && (fillMask & OB_FILL_EDGE_VISIBILITY)) change.edgeVisibility = 1;
      OB_PutFillAttributes(o, &change, fillMask);
    }
    std::free(own);
    if (line && lineMask) {
      OB_LineAttributes change = *line;
      // The ends are worked out for each object from its own selection, and override the value in
      // the change record.
      if (endsFromSelection && (lineMask & OB_LINE_END_SYMBOL_ENDS))
        change.endSymbolEnds = EndsFromSelection(o);
      OB_PutLineAttributes(o, &change, lineMask);
    }
  });
}

int ChangeTexts(OB_Window* window, OB_Object** objects, int count, OB_TextAttributes* text,
                uint32_t textMask, const char* newText) {
  // Returning early keeps a change without content from opening an undo step. An empty new text
  // counts as "not given", so a text cannot be emptied this way.
  if (!textMask && !(newText && *newText)) return 0;
  std::vector<uint16_t> wide = Wide(newText);
  auto takes = [](OB_Object* o) { return o->kind == OB_KIND_TEXT || o->kind == OB_KIND_CALLOUT; };
  return ChangeEach(window, objects, count, takes, [&](OB_Object* o) {
    if (newText && *newText) {
      OB_TextContent content{};
      content.text = wide.data();
      OB_PutText(o, &content, OB_CONTENT_TEXT);
    }
    if (textMask && text) OB_PutTextAttributes(o, text, textMask);
  });
}

// Cell arrays: compression, size along the width and height (the bottom
// left corner stays), transparency and the transparent colour.
int ChangeImages(OB_Window* window, OB_Object** objects, int count, AP_ChangeObjectRecord* r) {
  // Tested before ChangeEach runs, so images without a requested change get no undo entry and no
  // repaint.
  const bool given = (r->compression.flags & AP_CHANGE_GIVEN) ||
                     (r->transparency.flags & AP_CHANGE_GIVEN) ||
                     (r->imageWidth.flags & AP_CHANGE_GIVEN) ||
                     (r->imageHeight.flags & AP_CHANGE_GIVEN) || r->transColorFlags;
  if (!given) return 0;
  auto takes = [](OB_Object* o) { return o->kind == OB_KIND_CELL_ARRAY; };
  return ChangeEach(window, objects, count, takes, [&](OB_Object* o) {
    HV_CellArrayObject* cells = nullptr;
    OB_Sheet* sheet = nullptr;
    // The record is edited in place; nothing is written back afterwards.
    if (OB_GetCellArrayData(o, &cells) != 0 || !cells || OB_GetObjectSheet(o, &sheet) != 0) return;
    OB_CellArrayGeometry& g = cells->geometry;
    if (r->compression.flags & AP_CHANGE_GIVEN) g.compression = r->compression.value;
    if (r->transparency.flags & AP_CHANGE_GIVEN) cells->transparencyFlag = r->transparency.value;
    if (r->transColorFlags && sheet) {
      const int32_t rgb[3] = {r->transColor[0], r->transColor[1], r->transColor[2]};
      OB_ColorEntry* entry = nullptr;
      if (OB_FindColorByRGB(sheet, rgb, &entry) == 0 && entry) cells->transparentColor = entry;
    }
    // Corner 1 is the top left, 3 the top right, 4 the bottom left, 2 the
    // bottom right.
    const double ux = double(g.corner3.x) - g.corner1.x, uy = double(g.corner3.y) - g.corner1.y;
    const double vx = double(g.corner1.x) - g.corner4.x, vy = double(g.corner1.y) - g.corner4.y;
    // The sides are measured along the image's own axes, so a rotated image has its true width and
    // height.
    const double w = std::hypot(ux, uy), h = std::hypot(vx, vy);
    // An image with a side of zero length has no direction to scale along, and dividing by it
    // would spoil the corners.
    if (w > 0 && h > 0 &&
        ((r->imageWidth.flags & AP_CHANGE_GIVEN) || (r->imageHeight.flags & AP_CHANGE_GIVEN))) {
      const double nw = (r->imageWidth.flags & AP_CHANGE_GIVEN) ? r->imageWidth.value : w;
      const double nh = (r->imageHeight.flags & AP_CHANGE_GIVEN) ? r->imageHeight.value : h;
      const double bx = g.corner4.x, by = g.corner4.y;
      // Each side vector is scaled to its new length and keeps its direction. An upright 4 x 2
      // image with its bottom left at (1, 1) and a new width of 8 gets its top left at (1, 3), top
      // right at (9, 3) and bottom right at (9, 1). A side that is not given keeps its length, so
      // the proportions may change.
      const double wx = ux / w * nw, wy = uy / w * nw, hx = vx / h * nh, hy = vy / h * nh;
      g.corner1.x = float(bx + hx), g.corner1.y = float(by + hy);
      g.corner3.x = float(bx + hx + wx), g.corner3.y = float(by + hy + wy);
      g.corner2.x = float(bx + wx), g.corner2.y = float(by + wy);
      // The corners were written directly, so the extents of the object and its sheet have to be
      // brought up to date here.
      OB_RecomputeObjectExtent(o);
      OB_MarkSheetExtentDirty(sheet);
    }
  });
}

// The bundles of a change record with its colours, pattern and decoration
// (loaded by name) in place: "None" takes the decoration away, a name that
// cannot be loaded is left out of the change.
struct Bundles {
  // The attribute bundles below point at these entries inside the same object. They are valid only
  // while it lives, and a copy would point into the original.
  OB_ColorEntry lineColour, fillColour, textColour;
  OB_PatternEntry pattern;
  OB_LineAttributes line;
  // A copy of the record's mask, because a decoration that fails to load removes its bit. Callers
  // must use this one for lines; the fill and text masks are read from the record.
  uint32_t lineMask;
  OB_FillAttributes fill;
  OB_TextAttributes text;
  // The colour entries carry a name and zero components. A pointer is set only for a bit present
  // in its mask; the font name is always set and stays the record's.
  explicit Bundles(AP_ChangeObjectRecord* r)
      : lineColour{r->lineColor, 0, 0, 0},
        fillColour{r->fillColor, 0, 0, 0},
        textColour{r->textColor, 0, 0, 0},
        pattern{r->patternName, 0, 0, nullptr},
        line(r->line),
        lineMask(r->lineMask),
        fill(r->fill),
        text(r->text) {
    if (lineMask & OB_LINE_COLOR) line.color = &lineColour;
    if (lineMask & OB_LINE_END_SYMBOL) {
      if (strcasecmp(r->lineEndSymbol, "None") == 0)
        line.endSymbol = nullptr;
      else if (!(line.endSymbol = LoadDecoration(r->lineEndSymbol)))
        lineMask &= ~uint32_t(OB_LINE_END_SYMBOL);
    }
    if (r->fillMask & OB_FILL_COLOR) fill.color = &fillColour;
    if (r->fillMask & OB_FILL_PATTERN) fill.pattern = &pattern;
    text.fontName = r->fontName;
    if (r->textMask & OB_TEXT_COLOR) text.color = &textColour;
  }
};

}  // namespace

// Applies one change record to objects of mixed kinds and answers how many were changed. The
// rename, the edges, the texts and the images each open an undo step of their own, so a combined
// change can take several undos. A set `skip` ends it with 0 and no message.
int AP_ChangeObjects(OB_Window* window, int count, OB_Object** objects, int skip,
                     AP_ChangeObjectRecord* r) {
  if (!window || !r) return 0;
  const int none = 0;
  if (count == 0) {
    AP_ShowStatusCount(window, "# object& changed", &none);
    return 0;
  }
  if (!objects) return 0;
  if (skip) return 0;
  int changed = 0;
  if (r->name[0]) {
    char name[sizeof r->name];
    int step = OB_UNDO_NEW_STEP;
    for (int i = 0; i < count; ++i) {
      if (!objects[i] || !GraphicKind(objects[i]->kind)) continue;
      AP_RecordUndo(objects[i], OB_UNDO_MODIFIED, step);
      step = OB_UNDO_SAME_STEP;
      // The name is copied afresh for each object, because OB_SetObjectName is given a writable
      // buffer.
      std::memcpy(name, r->name, sizeof name);
      if (OB_SetObjectName(objects[i], name) == 0) ++changed;
    }
  }
  // The lists overlap: a callout goes into both `edged` and `texts`, since it has a line and a
  // text.
  std::vector<OB_Object*> edged, cells, symbols, texts;
  for (int i = 0; i < count; ++i) {
    OB_Object* o = objects[i];
    if (!o) continue;
    if (EdgedKind(o->kind)) edged.push_back(o);
    if (o->kind == OB_KIND_CELL_ARRAY) cells.push_back(o);
    if (o->kind == OB_KIND_SYMBOL_INSTANCE) symbols.push_back(o);
    if (o->kind == OB_KIND_TEXT || o->kind == OB_KIND_CALLOUT) texts.push_back(o);
  }
  if (!edged.empty() && (r->lineMask || r->fillMask)) {
    Bundles b(r);
    if (ChangeEdges(window, edged.data(), static_cast<int>(edged.size()), &b.line, b.lineMask,
                    &b.fill, r->fillMask, r->endsFromSelection))
      changed += static_cast<int>(edged.size());
  }
  if (!symbols.empty() && r->symbolGiven &&
      AP_ApplySymbolChange(window, r, symbols.data(), static_cast<int>(symbols.size()), 1))
    changed += static_cast<int>(symbols.size());
  if (!texts.empty()) {
    Bundles b(r);
    if (ChangeTexts(window, texts.data(), static_cast<int>(texts.size()), &b.text, r->textMask,
                    r->newText))
      changed += static_cast<int>(texts.size());
  }
  if (!cells.empty() && ChangeImages(window, cells.data(), static_cast<int>(cells.size()), r))
    changed += static_cast<int>(cells.size());
  // A callout whose line and text both change is counted twice, and renamed objects are counted
  // again with their attributes. The cap keeps the message from naming more objects than were
  // given.
  if (changed > count) changed = count;
  if (changed > 0)
    AP_ShowStatusCount(window, "# object& changed", &changed);
  else
    AP_ShowStatusCount(window, "no objects changed", nullptr);
  return changed;
}

// Passing null instead of an object directs the attribute calls to the defaults that new objects
// take. The line colour is set for markers as well, so both start out alike.
int AP_SetDefaultAttributes(AP_ChangeObjectRecord* r) {
  if (!r) return 0;
  Bundles b(r);
  if (b.lineMask) {
    OB_PutLineAttributes(nullptr, &b.line, b.lineMask);
    if (b.lineMask & OB_LINE_COLOR) {
      OB_MarkerAttributes marker{};
      marker.color = &b.lineColour;
      OB_PutMarkerAttributes(nullptr, &marker, OB_MARKER_COLOR);
    }
  }
  if (r->fillMask) OB_PutFillAttributes(nullptr, &b.fill, r->fillMask);
  if (r->textMask) OB_PutTextAttributes(nullptr, &b.text, r->textMask);
  if (r->name[0]) OB_SetDefaultObjectName(r->name);
  return 1;
}

// `merge` 0 starts a new box and anything else widens the one in `min` and `max`, which must then
// already be valid. `repaint` is raised but not cleared, so the caller sets it to 0 before the
// first object. An extent of (0, 0) to (2, 1) with margin 0.5 gives (-0.5, -0.5) to (2.5, 1.5).
int AP_AccumulateObjectBox(OB_Object* object, int merge, UT_Point* min, UT_Point* max,
                           float margin, int* repaint) {
  if (!object || !min || !max) return 0;
  UT_Point a{}, b{};
  if (OB_GetObjectExtentInWindow(object, &a, &b) != 0) return 0;
  const UT_Point lo{std::fmin(a.x, b.x) - margin, std::fmin(a.y, b.y) - margin};
  const UT_Point hi{std::fmax(a.x, b.x) + margin, std::fmax(a.y, b.y) + margin};
  if (merge) {
    min->x = std::fmin(min->x, lo.x), min->y = std::fmin(min->y, lo.y);
    max->x = std::fmax(max->x, hi.x), max->y = std::fmax(max->y, hi.y);
  } else {
    *min = lo;
    *max = hi;
  }
  if (repaint && AP_GetDisplayModifications() == 1) *repaint = 1;
  return 1;
}

// Indexed by the compression code, with a null at the end. The unused places keep the later names
// at their codes, such as "lzw" at 9 and "png" at 11.
const char* const AP_ImageCompressionNames[] = {
    "rle",  "none", "not used", "not used", "g4",  "not used", "not used",
    "none", "rle",  "lzw",      "jpeg",     "png", nullptr};

// Direction 1 turns a name into a code, ignoring case: "dashed" gives 2, and an unknown name gives
// 0 with the answer still 1. Any other direction turns the code into a name and answers 0 with
// "Unknown" when it is outside 1 to 15. The copy is unbounded, so `name` needs room for at least
// 12 bytes, the longest name with its terminator.
int AP_LineStyleName(OB_LineAttributes* line, char* name, int direction) {
  if (!line || !name) return 0;
  if (direction == 1) {
    line->lineType = 0;
    for (int i = 0; i < 15; ++i)
      if (strcasecmp(name, kLineStyles[i]) == 0) line->lineType = i + 1;
    return 1;
  }
  if (line->lineType < 1 || line->lineType > 15) {
    std::strcpy(name, "Unknown");
    return 0;
  }
  std::strcpy(name, kLineStyles[line->lineType - 1]);
  return 1;
}

// Works in both directions like AP_LineStyleName, but names must match in case: "JPEG" gives 10,
// while "jpeg" gives 1, the code for no compression. In the other direction a code outside the
// table reads "None". `name` is taken to have room for 64 bytes.
int AP_CompressionName(int* code, char* name, int direction) {
  static const struct {
    const char* name;
    int code;
  } kNames[] = {{"RLE", 0}, {"CCITT-4", 4}, {"LZW", 9}, {"JPEG", 10}, {"PNG", 11}};
  if (!code || !name) return 0;
  if (direction == 1) {
    *code = 1;
    for (const auto& n : kNames)
      if (std::strcmp(name, n.name) == 0) *code = n.code;
    return 1;
  }
  const char* found = "None";
  for (const auto& n : kNames)
    if (*code == n.code) found = n.name;
  std::snprintf(name, 64, "%s", found);
  return 1;
}

// `code` is left untouched when the object has no cell array data, so the caller has to test the
// answer.
int AP_GetCellArrayCompression(OB_Object* object, int* code) {
  HV_CellArrayObject* cells = nullptr;
  if (!code || !object || OB_GetCellArrayData(object, &cells) != 0 || !cells) return 0;
  *code = cells->geometry.compression;
  return 1;
}

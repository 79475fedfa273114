/*
 * Answers queries about windows, sheets and graphic objects, and carries out view changes such as
 * rotation, background colour and clipping. Name and size queries fill output parameters and
 * return 1, or 0 when there is nothing to give, while AP_QueryCount needs -1 for failure because 0
 * is a valid count. GraphicObjects is the shared filter, so counts, name lists, rotation and text
 * extents work on the same set of objects. Two things outlive a call: the located point of a
 * window and the last exported cursor position. The point array functions at the end return 0 for
 * success instead.
 */
#include "app/ap_query.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "app/ap_command_support.h"
#include "app/ap_dialogs.h"
#include "app/ap_group.h"
#include "app/ap_records.h"
#include "app/ap_reply.h"
#include "app/ap_resource.h"
#include "app/ap_sheet.h"
#include "app/ap_state.h"
#include "app/ap_target.h"
#include "app/ap_view.h"
#include "app/ap_window.h"
#include "DID/draw/did_clip.h"
#include "foundation/host_event.h"
#include "foundation/ut_namedlist.h"
#include "foundation/ut_string.h"
#include "foundation/wsys.h"
#include "geom/ob_geometry.h"
#include "model/ob_access.h"
#include "model/ob_app.h"
#include "model/ob_color.h"
#include "model/ob_drawstate.h"
#include "model/ob_hotspot.h"
#include "model/ob_kinds.h"
#include "model/ob_object.h"
#include "model/ob_sheet.h"
#include "model/ob_transform.h"
#include "model/ob_undo.h"
#include "model/ob_window.h"
#include "raster/ras_raster.h"

namespace {

constexpr float kDegree = 0.017453292f;

// Null text is copied as an empty string. Callers test the result, so a copy that could not be
// made is reported as 0.
char* Copy(const char* text) {
  return UT_StrDup(text ? text : "");
}

// The range test comes first because kind is used as an index; it keeps the index within 0 to 16.
bool IsGraphic(const OB_Object* object) {
  return object && object->kind >= 0 && object->kind < 17 &&
         (OB_KindMaskTable[object->kind] & AP_GRAPHIC_KINDS) != 0;
}

// Every graphic object of the sheet in drawing order.
std::vector<OB_Object*> GraphicObjects(OB_Sheet* sheet) {
  std::vector<OB_Object*> out;
  void** array = nullptr;
  int count = 0;
  if (sheet && OB_ListObjects(sheet, &array, &count) == 0) {
    for (int i = 0; i < count; ++i) {
      OB_Object* o = static_cast<OB_Object*>(array[i]);
      if (IsGraphic(o)) out.push_back(o);
    }
  }
  // Also reached when the listing failed or there was no sheet; freeing a null pointer does
  // nothing, and the result is then empty.
  std::free(array);
  return out;
}

// Brings an angle into the range 0 to 360. fmod keeps the sign, so -450 becomes -90 and the
// addition makes it 270; 730 becomes 10. Infinite and NaN angles give 0.
float ReduceDegrees(float degrees) {
  if (!std::isfinite(degrees)) return 0;
  degrees = std::fmod(degrees, 360.0f);
  while (degrees > 360) degrees -= 360;
  while (degrees < 0) degrees += 360;
  return degrees;
}

// Keyed by the window's address. An entry stays until AP_SetLocatedPoint replaces it.
std::map<OB_Window*, UT_Point>& LocatedPoints() {
  static std::map<OB_Window*, UT_Point> points;
  return points;
}

// The written mark tells whether x and y mean anything. Without it a first export at 0, 0 would
// look like a repeat and be skipped.
struct ExportMemory {
  bool written = false;
  float x = 0, y = 0;
};
ExportMemory g_export;

// The export file's path: a plain base name with ".tmp" in the install
// directory; false when there is none or the name is not plain.
bool ExportPath(std::string* path) {
  // Refusing a leading dot and both kinds of slash keeps the file inside the install directory:
  // "../a" and "a/b" fail, while "pos" becomes "pos.tmp". The name is appended directly, so the
  // resolved directory has to end with its separator.
  const char* name = AP_GetExportName();
  if (!name || !*name || name[0] == '.' || std::strchr(name, '/') || std::strchr(name, '\\'))
    return false;
  char dir[AP_RESOURCE_PATH_SIZE];
  if (AP_ResolveResourcePath(nullptr, AP_RESOURCE_INSTALL, dir, sizeof dir) != 0) return false;
  *path = std::string(dir) + name + ".tmp";
  return true;
}

}  // namespace

int AP_QueryTargetSheet(OB_Window* window, char** name) {
  OB_Sheet* sheet = window ? AP_GetTargetSheet(window) : nullptr;
  if (!sheet || !name || !sheet->properties.name) return 0;
  *name = Copy(sheet->properties.name);
  return *name ? 1 : 0;
}

// Kind 0 counts windows, 1 sheets of the window, 2 selected and 3 all graphic objects of the
// target sheet. With five graphic objects, two of them selected, kind 2 gives 2 and kind 3 gives
// 5. Failures and unknown kinds give -1.
int AP_QueryCount(OB_Window* window, int kind) {
  // The object model counts windows without the main one.
  int windows = 0;
  if (OB_GetWindowCount(&windows) != 0) return -1;
  // Answered before the window is tested, so kind 0 works with a null window.
  if (kind == 0) return windows;
  if (kind < 1 || kind > 3 || !window) return -1;
  if (kind == 1) {
    int count = 0;
    return windows > 0 && OB_GetSheetCount(window, &count) == 0 ? count : -1;
  }
  OB_Sheet* sheet = AP_GetTargetSheet(window);
  if (!sheet) return -1;
  int count = 0;
  for (OB_Object* o : GraphicObjects(sheet))
    if (kind == 3 || (o->state & OB_OBJECT_SELECTED)) ++count;
  return count;
}

int AP_QueryDisplayCenter(OB_Window* window, float* x, float* y) {
  if (!window || !x || !y) return 0;
  *x = window->properties.viewCenter[0];
  *y = window->properties.viewCenter[1];
  return 1;
}

int AP_QueryDisplayWidth(OB_Window* window, float* width) {
  if (!window || !width) return 0;
  *width = window->properties.viewWidth;
  return 1;
}

int AP_QueryPixelWidth(OB_Window* window, int* width) {
  if (!window || !width) return 0;
  *width = window->properties.pixelWidth;
  return 1;
}

int AP_QueryPixelHeight(OB_Window* window, int* height) {
  if (!window || !height) return 0;
  *height = window->properties.pixelHeight;
  return 1;
}

// A window without sheets gives 0, not an empty text. The count is optional and is left untouched
// if the function returns before the join.
int AP_QuerySheets(OB_Window* window, char** text, int* count) {
  if (!window || !text) return 0;
  OB_Sheet** sheets = nullptr;
  int n = 0;
  if (OB_ListWindowSheets(window, &sheets, &n) != 0) return 0;
  const int ok = n > 0 && AP_JoinObjectNames(reinterpret_cast<void**>(sheets), n, text);
  // Freed after the join, which reads the objects through this array.
  std::free(sheets);
  if (count) *count = ok ? n : 0;
  return ok;
}

int AP_QueryHotspots(OB_Window* window, const char* sheetName, char** text, int* count) {
  OB_Sheet* sheet = nullptr;
  if (!text || !AP_FindSheet(window, sheetName, &sheet)) return 0;
  OB_Hotspot** hotspots = nullptr;
  int n = 0;
  if (OB_ListHotspots(sheet, &hotspots, &n) != 0) return 0;
  const int ok = n > 0 && AP_JoinObjectNames(reinterpret_cast<void**>(hotspots), n, text);
  std::free(hotspots);
  if (count) *count = ok ? n : 0;
  return ok;
}

int AP_QueryLinks(OB_Window* window, const char* sheetName, const char*, char**, int*) {
  OB_Sheet* sheet = nullptr;
  AP_FindSheet(window, sheetName, &sheet);
  return 0;
}

int AP_QueryAction(OB_Window* window, const char* sheetName, const char*, const char*, char**) {
  OB_Sheet* sheet = nullptr;
  AP_FindSheet(window, sheetName, &sheet);
  return 0;
}

// A window alone is not enough: the mode must lie between 2 and 8, otherwise no name is given.
int AP_QueryTargetWindow(char** name) {
  OB_Window* window = nullptr;
  const int mode = AP_GetTargetWindow(&window, nullptr);
  if (!name || !window || mode < 2 || mode > 8 || !window->properties.name) return 0;
  *name = Copy(window->properties.name);
  return *name ? 1 : 0;
}

// The cast goes through unsigned int so that a negative int id is not sign-extended when long is
// wider.
int AP_QueryWindowId(OB_Window* window, unsigned long* id) {
  AP_WindowData* data = AP_GetWindowData(window);
  if (!data || !id) return 0;
  *id = static_cast<unsigned long>(static_cast<unsigned>(WSYS_GetWindowId(data)));
  return 1;
}

int AP_QueryWindows(char** text, int* count) {
  if (!text) return 0;
  OB_Window** windows = nullptr;
  int n = 0;
  if (OB_ListWindows(&windows, &n) != 0) return 0;
  // The main window is in the listing but not in the answer, so the count comes from this vector
  // and not from n. Three listed windows including the main one give 2.
  std::vector<void*> named;
  OB_Window* main = AP_GetMainWindow();
  for (int i = 0; i < n; ++i)
    if (windows[i] != main) named.push_back(windows[i]);
  std::free(windows);
  if (named.empty()) return 0;
  const int ok = AP_JoinObjectNames(named.data(), static_cast<int>(named.size()), text);
  if (count) *count = ok ? static_cast<int>(named.size()) : 0;
  return ok;
}

int AP_QueryZoomBox(OB_Window* window, float* x1, float* y1, float* x2, float* y2) {
  if (!window || !x1 || !y1 || !x2 || !y2) return 0;
  // These sizes stand if AP_GetWindowPixelSize leaves them unchanged.
  int width = 400, height = 400;
  AP_GetWindowPixelSize(window, &width, &height);
  // Device y grows downwards, so the lower left corner has y equal to the height and the upper
  // right has y 0.
  const UT_Point lowerLeft{0, static_cast<float>(height)};
  const UT_Point upperRight{static_cast<float>(width), 0};
  UT_Point a{}, b{};
  if (OB_DeviceToWindowPoint(window, &a, &lowerLeft) != 0 ||
      OB_DeviceToWindowPoint(window, &b, &upperRight) != 0)
    return 0;
  *x1 = a.x, *y1 = a.y, *x2 = b.x, *y2 = b.y;
  return 1;
}

// The factor is the view's width over the drawing's width: a view 50 wide on a drawing 200 wide
// gives 0.25.
int AP_QueryZoomFactor(OB_Window* window, float* factor) {
  float min[2], max[2];
  if (!window || !factor || !AP_GetDrawingExtent(window, min, max)) return 0;
  const float width = std::fabs(max[0] - min[0]);
  // Written as a negated test so that a NaN width is refused along with zero, before the division.
  if (!(width > 0)) return 0;
  *factor = window->properties.viewWidth / width;
  return 1;
}

// The increment is one value for all windows; the window just has to have window data.
int AP_QueryZoomIncrement(OB_Window* window, float* increment) {
  if (!AP_GetWindowData(window) || !increment) return 0;
  *increment = AP_GetZoomInc();
  return 1;
}

int AP_QuerySheetObjectNames(OB_Sheet* sheet, char** text, int* count) {
  if (!sheet || !text) return 0;
  std::vector<OB_Object*> objects = GraphicObjects(sheet);
  if (objects.empty()) return 0;
  const int ok = AP_JoinObjectNames(reinterpret_cast<void**>(objects.data()),
                                    static_cast<int>(objects.size()), text);
  if (count) *count = ok ? static_cast<int>(objects.size()) : 0;
  return ok;
}

void AP_SetLocatedPoint(OB_Window* window, float x, float y) {
  if (window) LocatedPoints()[window] = UT_Point{x, y};
}

// A window with no stored point still succeeds and gives 0, 0.
int AP_GetLocatedPoint(OB_Window* window, UT_Point* point) {
  if (!window || !point) return 0;
  auto it = LocatedPoints().find(window);
  *point = it == LocatedPoints().end() ? UT_Point{0, 0} : it->second;
  return 1;
}

int AP_QueryLocation(OB_Window* window, AP_PointConverter convert) {
  if (!AP_GetWindowData(window)) return 0;
  UT_Point p{};
  AP_GetLocatedPoint(window, &p);
  // The converter changes p in place. As p is a copy, the stored point keeps its original
  // coordinates.
  if (convert) convert(window, &p, 1);
  return AP_ReplyPoint(window, p.x, p.y);
}

// With a name, replies with the elements of that list; with null, replies with the names of the
// lists themselves.
int AP_ReplyNamedList(OB_Window* window, const char* listName) {
  const char** items = nullptr;
  if (listName) {
    if (!UT_FindNamedList(listName) || UT_GetNamedListElements(listName, &items) != 0) return 0;
  } else if (UT_GetNamedListNames(&items) != 0) {
    return 0;
  }
  for (int i = 0; items && items[i]; ++i) {
    std::string line = items[i];
    // The newline goes between items and not after the last, so two replies join up as "a\nb".
    if (items[i + 1]) line += "\n";
    AP_Reply(window, line.c_str());
  }
  UT_FreeNameArray(&items);
  return 1;
}

// Turns the objects of all sheets about one common centre, so the sheets keep their position
// relative to each other. The busy cursor must be taken back on each way out, which is why the
// early returns restore it too.
int AP_RotateWindow(OB_Window* window, float degrees) {
  if (!window) return 0;
  AP_ShowBusyCursor(window);
  if (!window->sheets.head) {
    AP_RestoreCursor(window);
    return 1;
  }
  const float reduced = ReduceDegrees(degrees);
  float min[2], max[2];
  // Without a drawing extent the origin serves as the centre.
  UT_Point centre{0, 0};
  if (AP_GetDrawingExtent(window, min, max))
    centre = {(min[0] + max[0]) / 2, (min[1] + max[1]) / 2};
  for (OB_ListLink* l = window->sheets.head; l; l = l->next) {
    for (OB_Object* o : GraphicObjects(OB_ListRecord<OB_Sheet>(l))) {
      if (OB_RotateObject(o, &centre, reduced * kDegree) != 0) {
        AP_RestoreCursor(window);
        return 0;
      }
      // A cell array also has a raster whose pixels must be turned. This call takes degrees,
      // whereas OB_RotateObject takes radians.
      if (o->kind == OB_KIND_CELL_ARRAY) AP_RotateCellArrayRaster(o, reduced);
    }
  }
  // Done after the last object has turned, so that undo steps recorded before the rotation are not
  // applied to turned objects.
  OB_ClearUndoHistory(window);
  AP_ZoomToFit(window, 0);
  // The groups that take pointer events keep their boxes in the active
  // lists: they are where the turned groups now lie, not where they were.
  if (AP_GetHostType() != AP_HOST_AUTHOR) AP_BuildActiveGroupLists(window);
  AP_RestoreCursor(window);
  return 1;
}

int AP_RotateCellArrayRaster(OB_Object* cellArray, float degrees) {
  if (!cellArray || cellArray->kind != OB_KIND_CELL_ARRAY) return 0;
  auto* cell = static_cast<HV_CellArrayObject*>(OB_KindRecord(cellArray));
  if (!cell || !cell->geometry.raster) return 0;
  OB_CellArrayGeometry& g = cell->geometry;
  // The angle is passed in hundredths of a degree as an integer: 90 becomes 9000, and finer
  // fractions are cut off.
  if (!RAS_Rotate(nullptr, g.raster, static_cast<int>(degrees * 100))) return 0;
  int height = 0, width = 0, bits = 0;
  // Turning can change the raster's size, so the cell counts are read back: 100 by 50 turned by 90
  // degrees becomes 50 by 100.
  if (RAS_GetInfo(g.raster, &height, &width, &bits, nullptr, nullptr, nullptr)) {
    g.nx = width;
    g.ny = height;
  }
  const OB_Point* c[4] = {&g.corner1, &g.corner2, &g.corner3, &g.corner4};
  // The turned corners may form a tilted shape, so they are replaced by the upright box around
  // them. Corners at (1, 0), (0, 1), (-1, 0) and (0, -1) give corner1 (-1, 1) and corner2 (1, -1).
  // All four are read before the first is overwritten, because c points into the geometry itself.
  float x0 = c[0]->x, x1 = c[0]->x, y0 = c[0]->y, y1 = c[0]->y;
  for (const OB_Point* p : c) {
    x0 = std::fmin(x0, p->x), x1 = std::fmax(x1, p->x);
    y0 = std::fmin(y0, p->y), y1 = std::fmax(y1, p->y);
  }
  g.corner1 = {x0, y1, 0};
  g.corner2 = {x1, y0, 0};
  g.corner3 = {x1, y1, 0};
  g.corner4 = {x0, y0, 0};
  return 1;
}

// Rotates in place about (cx, cy); the formulas are the usual rotation with the centre's shift
// multiplied out. Point (2, 0) about (1, 0) by a quarter turn lands on (1, 1). The flags of the
// points are cleared as well.
int AP_RotatePointList(void* points, int count, float cx, float cy, float radians) {
  if (!points || count <= 0) return 0;
  auto* p = static_cast<OB_Point*>(points);
  const float c = std::cos(radians), s = std::sin(radians);
  for (int i = 0; i < count; ++i) {
    // Both coordinates are saved first, since the new y still needs the old x.
    const float x = p[i].x, y = p[i].y;
    p[i].x = x * c - y * s + cx - cx * c + cy * s;
    p[i].y = x * s + y * c + cy - cy * c - cx * s;
    p[i].flags = 0;
  }
  return 1;
}

// Gives two unit vectors at right angles: 90 degrees gives (0, 1) and (-1, 0), apart from
// rounding. Either output may be null; otherwise it needs room for two floats.
void AP_RotationVectors(float degrees, float* first, float* second) {
  const float r = ReduceDegrees(degrees) * kDegree;
  if (first) first[0] = std::cos(r), first[1] = std::sin(r);
  if (second) second[0] = -std::sin(r), second[1] = std::cos(r);
}

// Plugin and ActiveX hosts get the position as an event for the target window; other hosts get it
// through the export file. The event route does not touch the remembered position.
int AP_ExportCursorPosition(float x, float y) {
  const int host = AP_GetHostType();
  if (host == AP_HOST_PLUGIN || host == AP_HOST_ACTIVEX) {
    OB_Window* window = nullptr;
    AP_GetTargetWindow(&window, nullptr);
    if (!window) return 0;
    float point[2] = {x, y};
    HostEvent event{};
    event.id = 3;
    event.data = point;
    event.window = window;
    return WSYS_PostHotspotEvent(&event);
  }
  std::string path;
  if (!ExportPath(&path)) return 0;
  // An unchanged position succeeds without touching the disk.
  if (g_export.written && g_export.x == x && g_export.y == y) return 1;
  // Written beside the file and renamed over it, so that a link in its place
  // is replaced rather than followed.
  std::string temp = path + ".XXXXXX";
  // mkstemp fills in the X characters in place, so temp names the real file from here on. It lies
  // in the same directory, which lets rename swap it in as one step.
  const int fd = mkstemp(temp.data());
  if (fd < 0) return 0;
  // Large enough for two floats of the greatest size, which take up to 47 characters each with
  // sign and six decimals.
  char line[128];
  const int n = std::snprintf(line, sizeof line, "%f %f", x, y);
  // A short write counts as a failure, so a partly written file is not renamed into place.
  const bool ok = n > 0 && write(fd, line, static_cast<size_t>(n)) == n;
  close(fd);
  if (!ok || rename(temp.c_str(), path.c_str()) != 0) {
    unlink(temp.c_str());
    return 0;
  }
  // Remembered after the rename has succeeded, so a failed export is tried again even at the same
  // position.
  g_export = {true, x, y};
  return 1;
}

int AP_RemoveExportFile(void) {
  std::string path;
  if (!ExportPath(&path)) return 0;
  // Forgetting the last position makes the next export write the file again, even if the cursor
  // has not moved.
  g_export = {};
  return unlink(path.c_str()) == 0 ? 1 : 0;
}

// The colour is stored for the window before the window system gets it, and the redraw follows
// both. The result is that of the window system call.
int AP_SetBackgroundColor(OB_Window* window, const char* name) {
  OB_ColorEntry* entry = nullptr;
  if (!window || !name || OB_FindColor(nullptr, name, &entry) != 0 || !entry) return 0;
  if (!AP_SetWindowBackground(window, entry)) return 0;
  const WSYS_Rgb rgb{entry->red, entry->green, entry->blue};
  const int result = WSYS_SetBackgroundColor(window, rgb);
  AP_RedrawWindow(window, 1, nullptr, nullptr, 0);
  return result;
}

void AP_ShowMenuBarErrors(OB_Window* window) {
  int count = 0;
  const char* const* lines = AP_GetMenuBarErrors(&count);
  if (!lines || count <= 0) return;
  std::vector<const char*> list(lines, lines + count);
  // The list is passed without a count, so the null entry marks its end.
  list.push_back(nullptr);
  AP_ShowMessageLines(window, list.data(), "Load Menubar Error", 2);
  // Freed after the message is shown, because the list holds pointers to these lines and not
  // copies.
  AP_FreeMenuBarErrors();
}

// The clip box is the area common to the sheets' rectangles: the larger of the minimums and the
// smaller of the maximums. Boxes 0, 0, 10, 10 and 5, 5, 20, 20 give 5, 5, 10, 10.
void AP_UpdateClipFromSheets(OB_Window* window) {
  AP_WindowData* data = AP_GetWindowData(window);
  if (!window || !data || !data->DrawingContext) return;
  bool any = false;
  float clip[4] = {0, 0, 0, 0};
  for (OB_ListLink* l = window->sheets.head; l; l = l->next) {
    float box[4];
    // A sheet that yields no rectangle does not narrow the result; if none does, a null box is
    // passed at the end.
    if (OB_GetSheetClipRectangle(OB_ListRecord<OB_Sheet>(l), box) != 0) continue;
    if (!any) {
      std::memcpy(clip, box, sizeof clip);
      any = true;
      continue;
    }
    clip[0] = std::fmax(clip[0], box[0]);
    clip[1] = std::fmax(clip[1], box[1]);
    clip[2] = std::fmin(clip[2], box[2]);
    clip[3] = std::fmin(clip[3], box[3]);
  }
  DID_SetClipBox(data->DrawingContext, any ? clip : nullptr);
}

void AP_UpdateTextExtents(void) {
  OB_Window** windows = nullptr;
  int n = 0;
  if (OB_ListWindows(&windows, &n) != 0) return;
  // The main window is included here, unlike in AP_QueryWindows. An object is updated when the
  // mask of its kind has bit 1 or bit 64.
  for (int i = 0; i < n; ++i)
    for (OB_ListLink* l = windows[i]->sheets.head; l; l = l->next)
      for (OB_Object* o : GraphicObjects(OB_ListRecord<OB_Sheet>(l)))
        if (OB_KindMaskTable[o->kind] & 65) OB_UpdateObjectExtent(o);
  std::free(windows);
}

int AP_LookupTextFont(const char* name, void** font) {
  if (!name || !font) return 0;
  char** names = nullptr;
  int count = 0;
  if (OB_ListFontNames(&names, &count) != 0) return 0;
  // The name must be in the font list before OB_GetFont is asked, so an unknown name fails here.
  bool known = false;
  for (int i = 0; i < count && !known; ++i) known = names[i] && std::strcmp(names[i], name) == 0;
  OB_FreeStringList(names);
  if (!known) return 0;
  FONT_Entry* entry = nullptr;
  if (OB_GetFont(name, &entry) != 0 || !entry) return 0;
  *font = entry;
  return 1;
}

// UsePlane values 1 to 5 become modes 0, 1, 3, 2 and 4. Anything else leaves mode 5 with the set
// mark at 0, and entry 0 of the table is not reached.
AP_WindowData* AP_MapCircleMode(OB_Window* window) {
  AP_WindowData* data = AP_GetWindowData(window);
  if (!data) return nullptr;
  static const int kModes[6] = {5, 0, 1, 3, 2, 4};
  data->CircleModeSet = 0;
  data->CircleMode = 5;
  if (data->UsePlane >= 1 && data->UsePlane <= 5) {
    data->CircleMode = kModes[data->UsePlane];
    data->CircleModeSet = 1;
  }
  return data;
}

int AP_SetWindowKeyFlag(OB_Window* window, int value) {
  if (AP_WindowData* data = AP_GetWindowData(window)) data->KeyWord = value;
  return 1;
}

int AP_NewMagnifierSpec(OB_Window* window, int width, int height, WSYS_MagnifierSpec** out) {
  return WSYS_NewMagnifierSpec(window, width, height, out);
}

// A null object and a failed count both give 0, so callers cannot tell them from an empty object.
int AP_GetObjectCount(void* object) {
  int count = 0;
  return object && OB_GetCount(object, &count) == 0 ? count : 0;
}

// A token is counted at its first character, so runs of delimiters add nothing: "a,,b" split at
// commas gives 2. Without delimiters the whole text is one token.
int AP_CountTokens(const char* text, const char* delimiters) {
  if (!text || !*text) return 0;
  const std::string d = delimiters ? delimiters : "";
  int count = 0;
  bool inToken = false;
  for (const char* p = text; *p; ++p) {
    const bool delimiter = d.find(*p) != std::string::npos;
    if (!delimiter && !inToken) ++count;
    inToken = !delimiter;
  }
  return count;
}

// Cuts line ends and blanks in place and returns the index of the last character left: "ab \r\n"
// becomes "ab" and gives 1. Empty and null text give -1. Tabs are kept.
int AP_TrimLineEnd(char* text) {
  if (!text) return -1;
  int n = static_cast<int>(std::strlen(text));
  while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r' || text[n - 1] == ' '))
    text[--n] = '\0';
  return n - 1;
}

// Overwrites the array without freeing it, so it must not hold points already. A capacity of zero
// or less becomes 50. If the allocation fails, capacity is 0 and a later append tries again.
int AP_NewPointArray(int capacity, AP_PointArray* array) {
  if (!array) return 1;
  if (capacity <= 0) capacity = 50;
  array->items =
      static_cast<UT_Point*>(std::calloc(static_cast<size_t>(capacity), sizeof(UT_Point)));
  array->count = 0;
  array->capacity = array->items ? capacity : 0;
  return array->items ? 0 : 1;
}

int AP_AppendPoint(AP_PointArray* array, float x, float y) {
  if (!array) return 1;
  if (array->count >= array->capacity) {
    // Grows in steps of 50, so the 51st point in an array of 50 moves it to room for 100. The old
    // block is kept until the new one exists, and a failed allocation leaves the stored points
    // intact.
    const int grown = array->capacity + 50;
    auto* items = static_cast<UT_Point*>(std::calloc(static_cast<size_t>(grown), sizeof(UT_Point)));
    if (!items) return 1;
    if (array->items && array->count > 0)
      std::memcpy(items, array->items, static_cast<size_t>(array->count) * sizeof(UT_Point));
    std::free(array->items);
    array->items = items;
    array->capacity = grown;
  }
  array->items[array->count++] = UT_Point{x, y};
  return 0;
}

// The array is reset after the release, so freeing it twice is harmless.
void AP_FreePointArray(AP_PointArray* array) {
  if (!array) return;
  std::free(array->items);
  *array = AP_PointArray{};
}

/*
 * Manages symbol libraries, which are sheets of the library type in a window's sheet list, and the
 * symbol instances that place their pictures elsewhere. An instance record points at its library
 * sheet and carries its own placement, from which a matrix is built whenever the instance is asked
 * for it or broken up. Exploding an instance copies the library's members into the sheet through
 * that matrix and then deletes the instance. The public calls mostly clear the last error first
 * and return 0 for success and 1 for failure; some failures return 1 without setting a code.
 */
#include "model/ob_symbol.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "model/ob_app.h"
#include "model/ob_color.h"
#include "model/ob_extent.h"
#include "model/ob_group.h"
#include "model/ob_hotspot.h"
#include "model/ob_lineend.h"
#include "model/ob_list.h"
#include "model/ob_object.h"
#include "model/ob_select.h"
#include "model/ob_sheet.h"
#include "model/ob_transform.h"
#include "model/ob_window.h"

namespace {

// Null and records of another kind give false before the type is read, so callers can pass on
// whatever they were given.
bool IsLibrary(const OB_Sheet* sheet) {
  return sheet && sheet->kind == OB_KIND_SHEET && sheet->properties.type == OB_SHEET_LIBRARY;
}

// The symbol's extent, recomputed first when changes left it out of date.
const float* SymbolExtent(OB_Sheet* library) {
  if (library->flags & OB_SHEET_EXTENT_DIRTY) OB_RecomputeSheetExtent(library);
  // The result points into the library's record and changes when its extent is recomputed, so
  // callers copy or use it at once.
  return library->extent;
}

// Every listed sheet of the window, in order (caller frees the array).
std::pair<OB_Sheet**, int> Sheets(OB_Window* window) {
  OB_Sheet** sheets = nullptr;
  int count = 0;
  // A failed listing looks like a window without sheets: loops over it run zero times, and freeing
  // the null array does nothing.
  if (OB_ListWindowSheets(window, &sheets, &count) != 0) return {nullptr, 0};
  return {sheets, count};
}

// The instance record of a symbol-instance object; null with code 5 for
// anything else.
HV_SymbolInstanceObject* InstanceRecord(OB_Object* object) {
  void* r = object && object->kind == OB_KIND_SYMBOL_INSTANCE ? OB_KindRecord(object) : nullptr;
  if (!r) OB_SetLastError(OB_ERR_BAD_OBJECT);
  return static_cast<HV_SymbolInstanceObject*>(r);
}

}  // namespace

// Both names are set before the sheet is linked, so a failure leaves it unlisted, though its file
// name may already have changed. The type is not checked: a sheet whose type is not
// OB_SHEET_LIBRARY is listed here but passed over by OB_FindLibrarySheet and OB_CloseLibraries.
int OB_AttachLibrarySheet(OB_Window* window, OB_Sheet* sheet, const char* fileName,
                          const char* name) {
  OB_SetLastError(OB_ERR_NONE);
  if (!window || !sheet) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  if (OB_SetSheetFileName(sheet, fileName) != 0) return 1;
  if (OB_SetSheetName(sheet, name ? name : "") != 0) return OB_Fail(OB_ERR_NO_MEMORY);
  // Library sheets are listed by this call only; attaching other sheets
  // passes them over.
  OB_ListAppend(&window->sheets, &sheet->link);
  sheet->window = window;
  return 0;
}

// The name must match exactly, case included; a null or empty file name matches any file. The
// first match in list order wins: with "valve" listed from file a and then from file b, a search
// without a file name gives a's sheet, and one naming b gives the second. Finding nothing returns
// 1 with no error code.
int OB_FindLibrarySheet(OB_Window* window, const char* fileName, const char* name,
                        OB_Sheet** sheet) {
  OB_SetLastError(OB_ERR_NONE);
  if (sheet) *sheet = nullptr;
  if (!window) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  if (!sheet || !name) return 1;
  auto [sheets, count] = Sheets(window);
  for (int i = 0; i < count; ++i) {
    OB_Sheet* s = sheets[i];
    if (!IsLibrary(s) || !s->properties.name || std::strcmp(s->properties.name, name) != 0)
      continue;
    if (fileName && *fileName &&
        (!s->properties.fileName || std::strcmp(s->properties.fileName, fileName) != 0))
      continue;
    *sheet = s;
    break;
  }
  std::free(sheets);
  return *sheet ? 0 : 1;
}

// A `which` of 1 asks for the file name, any other value for the sheet's name. The caller frees
// the string, which is empty rather than null when the sheet has none.
int OB_GetLibrarySheetName(OB_Sheet* sheet, int which, char** out) {
  OB_SetLastError(OB_ERR_NONE);
  if (!out) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  *out = nullptr;
  if (!IsLibrary(sheet)) return 1;
  const char* value = which == 1 ? sheet->properties.fileName : sheet->properties.name;
  *out = strdup(value ? value : "");
  return *out ? 0 : OB_Fail(OB_ERR_NO_MEMORY);
}

int OB_CloseLibraries(OB_Window* window) {
  if (!window) return 0;
  // The array is taken before the first deletion, so the walk does not follow links of sheets
  // already gone.
  auto [sheets, count] = Sheets(window);
  for (int i = 0; i < count; ++i)
    if (IsLibrary(sheets[i])) OB_DeleteObject(sheets[i]);
  std::free(sheets);
  return 0;
}

int OB_NewSymbolInstance(void* container, const HV_SymbolInstanceObject* data, OB_Object** out) {
  OB_SetLastError(OB_ERR_NONE);
  if (!out || !data) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  *out = nullptr;
  const int kind = OB_RecordKind(container);
  if (kind != OB_KIND_SHEET && kind != OB_KIND_HOTSPOT) return OB_Fail(OB_ERR_WRONG_CONTAINER);
  OB_Application* app = OB_GetApplication();
  if (!app) return OB_Fail(OB_ERR_NO_MEMORY);
  // The caller's data is const, so the extent is filled in on a copy. An instance without a symbol
  // keeps the extent the caller gave.
  HV_SymbolInstanceObject record = *data;
  if (record.symbol) std::memcpy(record.extent, SymbolExtent(record.symbol), sizeof record.extent);
  OB_ListHead* list = kind == OB_KIND_SHEET ? &static_cast<OB_Sheet*>(container)->objects
                                            : &static_cast<OB_Hotspot*>(container)->objects;
  if (OB_CreateObject(out, 1, container, OB_KIND_SYMBOL_INSTANCE, list->tail, 0, &record, 1, 1,
                      0) != 0)
    return 1;
  if (kind == OB_KIND_HOTSPOT) {
    // A hotspot's members take the entries of its sheet's tables, and both
    // the hotspot and its sheet grow by the instance.
    auto* hotspot = static_cast<OB_Hotspot*>(container);
    const float* box = static_cast<HV_SymbolInstanceObject*>(OB_KindRecord(*out))->extent;
    OB_ExtendHotspotExtent(hotspot, box);
    if (OB_Sheet* sheet = OB_OwnerSheetOfRecord(hotspot)) {
      OB_RebindColorRefsToSheet(*out, sheet);
      OB_ExtendSheetExtent(sheet, box);
    }
  }
  return 0;
}

// Expects the scales to hold the wanted size and turns them into factors: an xScale of 50 with a
// symbol 200 wide becomes 0.25. Call it once per instance, since a second call would divide again.
int OB_ScaleToSheetExtent(HV_SymbolInstanceObject* instance, OB_Sheet* library) {
  if (!instance || !library) return 1;
  const float* extent = SymbolExtent(library);
  float width = std::fabs(extent[2] - extent[0]);
  float height = std::fabs(extent[3] - extent[1]);
  // A symbol without width or height keeps its scale rather than dividing by 0.
  if (width > 0) instance->xScale /= width;
  if (height > 0) instance->yScale /= height;
  return 0;
}

int OB_ListSymbolInstances(OB_Sheet* sheet, OB_Object*** array, int* count) {
  OB_SetLastError(OB_ERR_NONE);
  if (array) *array = nullptr;
  if (count) *count = 0;
  if (!sheet || !array || !count) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  void** all = nullptr;
  int n = 0;
  if (OB_ListObjects(sheet, &all, &n) != 0) return 1;
  int found = 0;
  // Packs the instances to the front of the same array; `found` never passes `i`, so no unread
  // entry is overwritten. For text, instance, instance, slots 0 and 1 end up holding the two
  // instances.
  for (int i = 0; i < n; ++i)
    if (static_cast<OB_Object*>(all[i])->kind == OB_KIND_SYMBOL_INSTANCE) all[found++] = all[i];
  // A sheet without instances is a success with a null array and a count of 0; otherwise the
  // caller frees the array.
  if (found == 0) {
    std::free(all);
    return 0;
  }
  *array = reinterpret_cast<OB_Object**>(all);
  *count = found;
  return 0;
}

// Copies one library member into a sheet and places it as the instance is placed. A return of 0
// does not by itself promise a copy: when creation fails, *made stays null, so callers test the
// pointer as well.
int OB_InstantiateSymbolMember(const OB_InstantiateRequest* request) {
  OB_SetLastError(OB_ERR_NONE);
  if (!request || !request->member || !request->made || !request->instance)
    return OB_Fail(OB_ERR_NULL_ARGUMENT);
  *request->made = nullptr;
  OB_Object* member = request->member;
  switch (member->kind) {
    case OB_KIND_CALLOUT:
    case OB_KIND_CELL_ARRAY:
    case OB_KIND_ARC:
    case OB_KIND_POLYLINE:
    case OB_KIND_POLYMARKER:
    case OB_KIND_TEXT:
    case OB_KIND_TILE_ARRAY:
    case OB_KIND_REGULAR_POLYGON:
    case OB_KIND_SYMBOL_INSTANCE:
      break;
    default:
      return OB_Fail(OB_ERR_WRONG_CONTAINER);
  }
  if (OB_RecordKind(request->container) != OB_KIND_SHEET) return OB_Fail(OB_ERR_WRONG_CONTAINER);
  OB_Application* app = OB_GetApplication();
  if (!app) return OB_Fail(OB_ERR_NO_MEMORY);
  auto* sheet = static_cast<OB_Sheet*>(request->container);
  OB_Object* made = nullptr;
  if (OB_CreateObject(&made, 1, sheet, member->kind, sheet->objects.tail, 0, OB_KindRecord(member),
                      1, 1, 0) != 0 ||
      !made)
    return 0;
  // Callouts and texts join the given group; no copy keeps a group of the
  // library sheet, which lives elsewhere.
  const bool joins = member->kind == OB_KIND_CALLOUT || member->kind == OB_KIND_TEXT;
  OB_SetObjectGroupRef(made, joins ? request->group : nullptr);
  // The member's geometry is in the library's coordinates; only the copy is transformed, so the
  // library stays fit for other instances.
  UT_Transform matrix;
  OB_SymbolInstanceMatrix(request->instance, &matrix);
  OB_TransformObject(made, &matrix, 1, 1, 0, 3, 0);
  *request->made = made;
  return 0;
}

// Members that cannot be copied are skipped: if 3 of 5 succeed, the instance is still replaced and
// the call returns 0. If none can, as when the instance's parent is not a sheet, it stays and the
// call returns 1.
int OB_ExplodeSymbolInstance(OB_Object* instance) {
  OB_SetLastError(OB_ERR_NONE);
  if (!instance || instance->kind != OB_KIND_SYMBOL_INSTANCE) return OB_Fail(OB_ERR_BAD_OBJECT);
  auto* data = static_cast<HV_SymbolInstanceObject*>(OB_KindRecord(instance));
  if (!data) return OB_Fail(OB_ERR_BAD_OBJECT);
  HV_SymbolInstanceObject geometry = *data;  // the placement only; nothing owned is used
  void* owner = instance->parent;
  void** members = nullptr;
  int count = 0;
  if (geometry.symbol && OB_ListObjects(geometry.symbol, &members, &count) != 0) return 1;
  // Each copy goes after the one before it, starting from the instance, so members A and B give
  // instance, A, B, and then A, B in the instance's old place.
  OB_Object* previous = instance;
  int made = 0;
  for (int i = 0; i < count; ++i) {
    OB_Object* copy = nullptr;
    OB_InstantiateRequest request{owner, static_cast<OB_Object*>(members[i]), &copy, &geometry,
                                  geometry.group};
    if (OB_InstantiateSymbolMember(&request) != 0 || !copy) continue;
    OB_SelectObject(copy);
    OB_MoveObjectAfter(previous, copy);
    previous = copy;
    ++made;
  }
  std::free(members);
  // The instance goes only once something stands in its place.
  if (made == 0) return 1;
  OB_DeleteObject(instance);
  // Clears codes left by skipped members, so that a success does not report their errors.
  OB_SetLastError(OB_ERR_NONE);
  return 0;
}

// Hands out the object's live record, not a copy: the caller must not free it, and writing to it
// updates no extent. OB_GetSymbolInstance gives a separate block, and OB_PutSymbolInstance stores
// changes with the extents looked after.
int OB_GetSymbolInstanceData(OB_Object* object, HV_SymbolInstanceObject** out) {
  OB_SetLastError(OB_ERR_NONE);
  if (!out) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  *out = nullptr;
  if (!object) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  *out = InstanceRecord(object);
  return *out ? 0 : 1;
}

int OB_GetSymbolInstance(OB_Object* object, HV_SymbolInstanceObject** copy) {
  OB_SetLastError(OB_ERR_NONE);
  if (!copy) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  *copy = nullptr;
  if (!object) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  const HV_SymbolInstanceObject* record = InstanceRecord(object);
  if (!record) return 1;
  // Zeroed first, so that no field the copy leaves alone holds stray bytes.
  auto* block =
      static_cast<HV_SymbolInstanceObject*>(std::calloc(1, sizeof(HV_SymbolInstanceObject)));
  if (!block) return OB_Fail(OB_ERR_NO_MEMORY);
  OB_CopySymbolInstanceGeometry(block, record, OB_INSTANCE_ALL);
  *copy = block;
  return 0;
}

int OB_PutSymbolInstance(OB_Object* object, const HV_SymbolInstanceObject* geometry) {
  OB_SetLastError(OB_ERR_NONE);
  if (!object || !geometry) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  HV_SymbolInstanceObject* record = InstanceRecord(object);
  if (!record) return 1;
  OB_CopySymbolInstanceGeometry(record, geometry, OB_INSTANCE_ALL);
  // Must follow the copy, since the object's extent depends on the new placement.
  OB_RecomputeObjectExtent(object);
  // The sheet's extent no longer follows from the old placement.
  OB_MarkSheetExtentDirty(OB_OwnerSheetOfRecord(object));
  return 0;
}

// Null arguments return 1 without an error code, whereas an object of another kind sets
// OB_ERR_BAD_OBJECT.
int OB_GetSymbolInstancePosition(OB_Object* object, OB_Point* out) {
  OB_SetLastError(OB_ERR_NONE);
  if (!object || !out) return 1;
  const HV_SymbolInstanceObject* record = InstanceRecord(object);
  if (!record) return 1;
  *out = {record->insertX, record->insertY, record->insertFlags};
  return 0;
}

int OB_GetSymbolInstanceMatrix(OB_Object* object, UT_Transform* matrix) {
  OB_SetLastError(OB_ERR_NONE);
  if (!matrix) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  const HV_SymbolInstanceObject* record = InstanceRecord(object);
  if (!record) return 1;
  OB_SymbolInstanceMatrix(record, matrix);
  return 0;
}

int OB_SetSymbolInstanceColor(const OB_SymbolColorRequest* request) {
  OB_SetLastError(OB_ERR_NONE);
  if (!request || !request->instance || !request->colorName) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  HV_SymbolInstanceObject* record = InstanceRecord(request->instance);
  if (!record) return 1;
  // "native" clears the colour without a table lookup, so it works even for an instance that has
  // no owner sheet.
  if (std::strcmp(request->colorName, "native") == 0) {
    record->display.color = nullptr;
    return 0;
  }
  // The instance's sheet, reached through its group when it is grouped.
  OB_Sheet* sheet = OB_OwnerSheetOfRecord(request->instance);
  OB_ColorEntry* entry = nullptr;
  // A name the sheet's table does not hold returns 1 and leaves the colour as it was. The record
  // keeps a pointer to the table's entry, so the entry must come from the table of the instance's
  // own sheet.
  if (!sheet || !OB_ColorTableFind(sheet->colorTable, request->colorName, &entry) || !entry)
    return 1;
  record->display.color = entry;
  return 0;
}

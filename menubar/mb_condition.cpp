// Menu conditions: the condition trees of menus and items, their evaluation
// for a window, and the named tests. A test whose data cannot be read is
// false; the sheet-type tests take type 5 for "no target sheet".
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/ap_execute.h"
#include "app/ap_group.h"
#include "app/ap_magnifier.h"
#include "app/ap_pagesetup.h"
#include "app/ap_picklist.h"
#include "app/ap_records.h"
#include "app/ap_resource.h"
#include "app/ap_sheet.h"
#include "app/ap_state.h"
#include "app/ap_structure_view.h"
#include "app/ap_target.h"
#include "app/ap_window.h"
#include "app/rl_files.h"
#include "foundation/ut_file.h"
#include "menubar/mb_menubar.h"
#include "model/ob_access.h"
#include "model/ob_app.h"
#include "model/ob_create.h"
#include "model/ob_group.h"
#include "model/ob_kinds.h"
#include "model/ob_object.h"
#include "model/ob_select.h"
#include "model/ob_sheet.h"
#include "model/ob_undo.h"
#include "model/ob_window.h"

namespace {

OB_Sheet* TargetSheet(OB_Window* window) {
  OB_Sheet* sheet = nullptr;
  if (OB_GetTargetSheet(window, &sheet) != 0) return nullptr;
  return sheet;
}

// Both a missing sheet and an unreadable type give 5, so each test on the type needs just one
// comparison.
int SheetType(OB_Window* window) {
  OB_Sheet* sheet = TargetSheet(window);
  int type = 5;
  if (sheet == nullptr || OB_GetSheetType(sheet, &type) != 0) return 5;
  return type;
}

AP_WindowData* Data(OB_Window* window) {
  return AP_GetWindowData(window);
}

// The window's selected objects: those of its target container.
struct Selection {
  OB_Object** objects = nullptr;
  int count = 0;
  explicit Selection(OB_Window* window) {
    count = AP_GetSelectedObjects(window, 0, &objects);
    // Forces the count to 0 when no array came back, so loops over the objects need no null check
    // of their own.
    if (objects == nullptr) count = 0;
  }
  ~Selection() { std::free(objects); }
  Selection(const Selection&) = delete;
  Selection& operator=(const Selection&) = delete;
};

int ObjectKind(OB_Object* object) {
  int kind = -1;
  OB_GetObjectKind(object, &kind);
  return kind;
}

int ActiveHotspotIsSet(OB_Window* w) {
  OB_Group* group = nullptr;
  OB_Sheet* sheet = TargetSheet(w);
  return sheet != nullptr && OB_GetTargetGroup(sheet, &group) == 0 && group != nullptr;
}
int ActiveSheetHasGeometry(OB_Window* w) {
  int count = 0;
  OB_Sheet* sheet = TargetSheet(w);
  return sheet != nullptr && OB_GetCount(sheet, &count) == 0 && count > 0;
}
int ActiveSheetIsBase(OB_Window* w) {
  OB_Sheet* sheet = TargetSheet(w);
  if (sheet == nullptr) return 0;
  // Also true for a sheet that cannot be written: a read-only sheet of type 2 passes both this
  // test and ActiveSheetIsRedline.
  return SheetType(w) == 0 || !AP_IsSheetWritable(sheet);
}
int ActiveSheetIsCallout(OB_Window* w) {
  return SheetType(w) == 1;
}
int ActiveSheetIsRedline(OB_Window* w) {
  return SheetType(w) == 2;
}
int ActiveSheetIsSet(OB_Window* w) {
  return SheetType(w) != 5;
}
int BackupExists(OB_Window* w) {
  OB_WindowProperties* props = nullptr;
  if (OB_GetWindowProperties(w, &props, OB_WP_NAME) != 0 || props == nullptr) return 0;
  char* user = UT_GetUserName();
  // Joins user name, window name and suffix with nothing between, a null part counting as empty:
  // "guest" and "plan" give guestplan.bak. The string is a copy, so the properties can be freed
  // before it is used.
  std::string name = std::string(user ? user : "") + (props->name ? props->name : "") + ".bak";
  std::free(user);
  OB_FreeWindowProperties(props, OB_WP_NAME);
  // A name that is not a plain file name is no backup of ours.
  if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos) return 0;
  char path[AP_RESOURCE_PATH_SIZE];
  if (AP_ResolveResourcePath(name.c_str(), AP_RESOURCE_BACKUP, path, sizeof path) == 0)
    return access(path, R_OK) == 0;
  return access(("./" + name).c_str(), R_OK) == 0;
}
int FileMenuIsOn(OB_Window* w) {
  AP_WindowData* d = Data(w);
  return d != nullptr && d->FileMenuOn != 0;
}
int GroupsSelected(OB_Window* w) {
  Selection s(w);
  // The first object in a group settles it, but an object whose group cannot be read ends the
  // search as false, even if a later one is grouped.
  for (int i = 0; i < s.count; ++i) {
    OB_Group* group = nullptr;
    if (OB_GetObjectGroup(s.objects[i], &group) != 0) return 0;
    if (group != nullptr) return 1;
  }
  return 0;
}
int ImageRegionDefined(OB_Window* w) {
  Selection s(w);
  // Other kinds are skipped and the first cell array decides alone; a second one with an image
  // does not help if the first has none.
  for (int i = 0; i < s.count; ++i) {
    if (ObjectKind(s.objects[i]) != OB_KIND_CELL_ARRAY) continue;
    HV_CellArrayObject* cells = nullptr;
    if (OB_GetCellArrayData(s.objects[i], &cells) != 0 || cells == nullptr) return 0;
    return cells->geometry.image != nullptr || cells->geometry.raster != nullptr;
  }
  return 0;
}
int MagnifyInRange(OB_Window* w) {
  float factor = AP_GetMagnification();
  // Clamps a local copy, so the current magnification is untouched. The margin above 1 absorbs
  // float rounding: a factor of 1.0 is false, one of 1.5 left as it is by the clamp is true.
  AP_ClampMagnification(w, &factor);
  return factor > 1.00001f;
}
int Never(OB_Window*) {
  return 0;
}
int ModeIsAuthor(OB_Window* w) {
  AP_WindowData* d = Data(w);
  return d == nullptr || d->Hosted == 0;
}
int ModeIsTest(OB_Window* w) {
  return !ModeIsAuthor(w);
}
int MultipleWindowsOpen(OB_Window*) {
  OB_Window** windows = nullptr;
  int count = 0;
  if (OB_ListWindows(&windows, &count) != 0) return 0;
  std::free(windows);
  return count > 2;
}
int ObjectsPartiallySelected(OB_Window* w) {
  void* container = nullptr;
  int any = 0;
  AP_GetTargetContainer(w, &container);
  return container != nullptr && OB_HasPartlySelectedObjects(container, &any) == 0 && any != 0;
}
int ObjectsSelected(OB_Window* w) {
  void* container = nullptr;
  int any = 0;
  AP_GetTargetContainer(w, &container);
  return container != nullptr && OB_HasSelectedObjects(container, &any) == 0 && any != 0;
}
int OneDrawingFileLoaded(OB_Window* w) {
  int count = 0;
  // Here 1 is the success value, unlike OB_GetSheetCount, which answers 0 for success.
  return AP_GetLoadedFileCount(w, &count) == 1 && count == 1;
}
int OneGroupSelected(OB_Window* w) {
  Selection s(w);
  if (s.count == 0) return 0;
  OB_Group* first = nullptr;
  for (int i = 0; i < s.count; ++i) {
    OB_Group* group = nullptr;
    if (OB_GetObjectGroup(s.objects[i], &group) != 0 || group == nullptr) return 0;
    // The first object sets the group that the others must match: groups A, A, B fail at the
    // third, and an ungrouped object fails at once.
    if (i == 0)
      first = group;
    else if (group != first)
      return 0;
  }
  return 1;
}
int OneObjectSelected(OB_Window* w) {
  int count = 0;
  OB_Sheet* sheet = TargetSheet(w);
  return sheet != nullptr && OB_CountSelected(sheet, OB_ALL_KINDS, OB_STATE_EITHER, &count) == 0 &&
         count == 1;
}
int OneSheetLoaded(OB_Window* w) {
  int count = 0;
  return OB_GetSheetCount(w, &count) == 0 && count == 1;
}
int PasteIsAvailable(OB_Window*) {
  return OB_IsPasteBufferEmpty() == 0;
}
int RegroupIsAvailable(OB_Window* w) {
  OB_Sheet* sheet = TargetSheet(w);
  const AP_SheetData* data = sheet != nullptr ? AP_PeekSheetData(sheet) : nullptr;
  return data != nullptr && data->objectCount > 0;
}
int RedoIsAvailable(OB_Window* w) {
  return OB_IsRedoEmpty(w) == 0;
}
int UndoIsAvailable(OB_Window* w) {
  return OB_IsUndoEmpty(w) == 0;
}
int RedliningIsEnabled(OB_Window* w) {
  AP_WindowData* d = Data(w);
  return d != nullptr && (d->WindowMode == 3 || d->WindowMode == 6);
}
int RedliningExists(OB_Window* w) {
  if (!RedliningIsEnabled(w) || OB_RecordKind(w) != OB_KIND_WINDOW) return 0;
  return AP_HoldsModifiedRedline(w);
}
int RedliningIsActive(OB_Window* w) {
  AP_WindowData* d = Data(w);
  return d != nullptr && d->RedlineEditable != 0;
}
int SheetIsLoaded(OB_Window* w) {
  int count = 0;
  return OB_GetSheetCount(w, &count) == 0 && count > 0;
}
int TargetGroupIsSet(OB_Window* w) {
  OB_Sheet* sheet = TargetSheet(w);
  return sheet != nullptr && AP_GetTargetGroup(sheet) != nullptr;
}
int TargetImageIsSet(OB_Window* w) {
  Selection s(w);
  return s.count == 1 && ObjectKind(s.objects[0]) == OB_KIND_CELL_ARRAY;
}
int UsePlaneOrtho(OB_Window* w) {
  AP_WindowData* d = Data(w);
  return d != nullptr && d->UsePlane == 0;
}
int StructureViewIsActive(OB_Window* w) {
  return AP_IsStructureViewShown(w) != 0;
}
int Submode(OB_Window* w, int value) {
  AP_WindowData* d = Data(w);
  // A window without a record fails for all three submodes, including drag, whose value is 0.
  return d != nullptr && d->SelectionSubmode == value;
}
int SubmodeIsDrag(OB_Window* w) {
  return Submode(w, 0);
}
int SubmodeIsRotate(OB_Window* w) {
  return Submode(w, 1);
}
int SubmodeIsScale(OB_Window* w) {
  return Submode(w, 2);
}
int ToolIs(const char* name) {
  const char* tool = AP_GetToolName();
  return tool != nullptr && std::strcmp(tool, name) == 0;
}
int ToolIsSelectObject(OB_Window*) {
  return ToolIs("selectobject");
}
int ToolIsSelectPoint(OB_Window*) {
  return ToolIs("selectpoint");
}
int TargetSheetIsModified(OB_Window* w) {
  int modified = 0;
  OB_Sheet* sheet = TargetSheet(w);
  return sheet != nullptr && OB_IsSheetModified(sheet, &modified) == 0 && modified != 0;
}
int ToolboxIsEnabled(OB_Window*) {
  return AP_GetToolbox() != nullptr;
}
int PageBorderExists(OB_Window* w) {
  const AP_PageSetup* page = AP_GetPageSetup(w);
  return page != nullptr && page->Active == 1;
}
// A MenuTest receives the window alone, so each numbered condition needs a small function of its
// own to carry its number.
int User1(OB_Window* w) {
  return MB_RunUserCondition(w, 1);
}
int User2(OB_Window* w) {
  return MB_RunUserCondition(w, 2);
}
int User3(OB_Window* w) {
  return MB_RunUserCondition(w, 3);
}
int User4(OB_Window* w) {
  return MB_RunUserCondition(w, 4);
}
int User5(OB_Window* w) {
  return MB_RunUserCondition(w, 5);
}
int User6(OB_Window* w) {
  return MB_RunUserCondition(w, 6);
}

struct NamedTest {
  const char* name;
  MenuTest test;
};
// Maps condition names to tests. Names match exactly, case included, and the search is linear, so
// order has no effect while names stay distinct. A new test becomes reachable by name once it has
// a line here.
const NamedTest kTests[] = {
    {"ACTIVE_HOTSPOT_IS_SET", ActiveHotspotIsSet},
    {"ACTIVE_SHEET_HAS_GEOMETRY", ActiveSheetHasGeometry},
    {"ACTIVE_SHEET_IS_BASE", ActiveSheetIsBase},
    {"ACTIVE_SHEET_IS_CALLOUT", ActiveSheetIsCallout},
    {"ACTIVE_SHEET_IS_REDLINE", ActiveSheetIsRedline},
    {"ACTIVE_SHEET_IS_SET", ActiveSheetIsSet},
    {"BACKUP_EXISTS", BackupExists},
    {"FILE_MENU_IS_ON", FileMenuIsOn},
    {"GROUPS_SELECTED", GroupsSelected},
    {"IMAGE_REGION_DEFINED", ImageRegionDefined},
    {"MAGNIFY_IN_RANGE", MagnifyInRange},
    {"MAGNIFIER_IS_ACTIVE", Never},
    {"MODE_IS_AUTHOR", ModeIsAuthor},
    {"MODE_IS_TEST", ModeIsTest},
    {"MULTIPLE_WINDOWS_OPEN", MultipleWindowsOpen},
    {"OBJECTS_PARTIALLY_SELECTED", ObjectsPartiallySelected},
    {"OBJECTS_SELECTED", ObjectsSelected},
    {"ONE_DRAWING_FILE_LOADED", OneDrawingFileLoaded},
    {"ONE_GROUP_SELECTED", OneGroupSelected},
    {"ONE_OBJECT_SELECTED", OneObjectSelected},
    {"ONE_SHEET_LOADED", OneSheetLoaded},
    {"PASTE_IS_AVAILABLE", PasteIsAvailable},
    {"REGROUP_IS_AVAILABLE", RegroupIsAvailable},
    {"REDO_IS_AVAILABLE", RedoIsAvailable},
    {"REDLINING_EXISTS", RedliningExists},
    {"REDLINING_IS_ACTIVE", RedliningIsActive},
    {"REDLINING_IS_ENABLED", RedliningIsEnabled},
    {"SHEET_IS_LOADED", SheetIsLoaded},
    {"TARGET_GROUP_IS_SET", TargetGroupIsSet},
    {"TARGET_IMAGE_IS_SET", TargetImageIsSet},
    {"UNDO_IS_AVAILABLE", UndoIsAvailable},
    {"USEPLANE_ORTHO", UsePlaneOrtho},
    {"STRUCTUREVIEW_IS_ACTIVE", StructureViewIsActive},
    {"SUBMODE_IS_DRAG", SubmodeIsDrag},
    {"SUBMODE_IS_ROTATE", SubmodeIsRotate},
    {"SUBMODE_IS_SCALE", SubmodeIsScale},
    {"TOOL_IS_SELECT_OBJECT", ToolIsSelectObject},
    {"TOOL_IS_SELECT_POINT", ToolIsSelectPoint},
    {"TARGET_SHEET_IS_MODIFIED", TargetSheetIsModified},
    {"OS_IS_UNIX", Never},
    {"TOOLBOX_IS_ENABLED", ToolboxIsEnabled},
    {"PAGE_BORDER_EXISTS", PageBorderExists},
    {"USER_DEFINED_CONDITION1", User1},
    {"USER_DEFINED_CONDITION2", User2},
    {"USER_DEFINED_CONDITION3", User3},
    {"USER_DEFINED_CONDITION4", User4},
    {"USER_DEFINED_CONDITION5", User5},
    {"USER_DEFINED_CONDITION6", User6},
};

}  // namespace

// Null means an unknown name; MB_MakeCondition in turn refuses a leaf without a test, so an
// unknown name cannot become a node.
MenuTest MB_FindConditionTest(const char* name) {
  if (name == nullptr) return nullptr;
  for (const NamedTest& t : kTests)
    if (std::strcmp(t.name, name) == 0) return t.test;
  return nullptr;
}

// Accepts one name that has no entry in the table, so a true result does not promise that
// MB_FindConditionTest returns a test.
int MB_IsConditionKeyword(const char* name) {
  return MB_FindConditionTest(name) != nullptr ||
         (name != nullptr && std::strcmp(name, "TARGET_SHEET_HAS_IMAGE") == 0);
}

// Walks the tree recursively. A null node gives 0, so callers that take a missing condition as
// true, such as the menu update, must test for null themselves.
int MB_EvaluateCondition(const MenuCondition* node, OB_Window* window) {
  if (node == nullptr) return 0;
  switch (node->kind) {
    case MB_COND_AND:
      // The second side is skipped once the first decides, which matters because a user condition
      // runs a command and can have effects.
      if (MB_EvaluateCondition(node->first, window) == 0) return 0;
      return MB_EvaluateCondition(node->second, window);
    case MB_COND_OR: {
      // Hands on the value of the side that decided, so any nonzero number means true and should
      // not be compared with 1; a first side of 4 gives 4. NOT reduces its operand to 0 or 1.
      int first = MB_EvaluateCondition(node->first, window);
      if (first != 0) return first;
      return MB_EvaluateCondition(node->second, window);
    }
    case MB_COND_NOT:
      return MB_EvaluateCondition(node->first, window) == 0 ? 1 : 0;
    case MB_COND_LEAF:
      return node->test != nullptr ? node->test(window) : 0;
    default:
      return 0;
  }
}

// Builds a node that takes over its children on success only. When it returns null, for a missing
// child, a missing test, an unknown kind or no memory, the children still belong to the caller,
// who must free them as MB_CopyCondition does.
MenuCondition* MB_MakeCondition(int kind, MenuTest test, MenuCondition* first,
                                MenuCondition* second) {
  switch (kind) {
    case MB_COND_AND:
    case MB_COND_OR:
      if (first == nullptr || second == nullptr) return nullptr;
      break;
    case MB_COND_NOT:
      if (first == nullptr) return nullptr;
      break;
    case MB_COND_LEAF:
      if (test == nullptr) return nullptr;
      break;
    default:
      return nullptr;
  }
  auto* node = static_cast<MenuCondition*>(std::calloc(1, sizeof(MenuCondition)));
  if (node == nullptr) return nullptr;
  node->kind = kind;
  node->test = kind == MB_COND_LEAF ? test : nullptr;
  node->first = first;
  // A second child passed with NOT is not stored, so it stays with the caller; likewise a test
  // given to an AND, OR or NOT node is dropped.
  node->second = kind == MB_COND_NOT ? nullptr : second;
  return node;
}

// Copies the whole tree, so the copy can be freed independently of the source; only the test
// function pointers are shared. An unknown kind or a null node gives null.
MenuCondition* MB_CopyCondition(const MenuCondition* node) {
  if (node == nullptr) return nullptr;
  MenuCondition* first = nullptr;
  MenuCondition* second = nullptr;
  switch (node->kind) {
    case MB_COND_AND:
    case MB_COND_OR:
      first = MB_CopyCondition(node->first);
      second = MB_CopyCondition(node->second);
      break;
    case MB_COND_NOT:
      first = MB_CopyCondition(node->first);
      break;
    case MB_COND_LEAF:
      break;
    default:
      return nullptr;
  }
  MenuCondition* copy = MB_MakeCondition(node->kind, node->test, first, second);
  // A child that failed to copy arrives as null and makes the parent fail: for an AND whose second
  // copy failed, the first copy is freed here and null goes up to the next level.
  if (copy == nullptr) {
    MB_FreeCondition(first);
    MB_FreeCondition(second);
  }
  return copy;
}

void MB_FreeCondition(MenuCondition* node) {
  if (node == nullptr) return;
  // Children go before the node because their pointers are stored in it. Each node must belong to
  // one tree, or a shared part would be freed twice. Null children, as in a leaf, end the
  // recursion.
  MB_FreeCondition(node->first);
  MB_FreeCondition(node->second);
  std::free(node);
}

int MB_MagnifierIsOpen(OB_Window*) {
  return AP_IsMagnifierOpen();
}

// Runs a command named after the number and treats any nonzero result as true: n = 3 executes
// MB_UserDefinedCondition3. The command may close the window or replace the bar, so callers
// walking menus must check for that after the evaluation.
int MB_RunUserCondition(OB_Window* window, int n) {
  BshContext* context = AP_GetCommandContext();
  if (context == nullptr || window == nullptr) return 0;
  // The name is 23 characters, so with one digit and the terminator 25 of the 32 bytes are used.
  char text[32];
  std::snprintf(text, sizeof text, "MB_UserDefinedCondition%d", n);
  int result = AP_ExecuteCommand(context, text);
  return result != 0 ? 1 : 0;
}

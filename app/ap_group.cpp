// Groups of a sheet (see ap_group.h).
#include "app/ap_group.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "app/ap_command_support.h"
#include "app/ap_dialogs.h"
#include "app/ap_floors.h"
#include "app/ap_markup.h"
#include "app/ap_profile.h"
#include "app/ap_records.h"
#include "app/ap_reply.h"
#include "app/ap_sheet.h"
#include "app/ap_state.h"
#include "app/ap_structure_view.h"
#include "app/ap_symbol.h"
#include "app/ap_target.h"
#include "app/ap_undo.h"
#include "app/ap_view.h"
#include "app/ap_window.h"
#include "app/rl_files.h"
#include "DID/draw/did_target.h"
#include "foundation/ut_error.h"
#include "foundation/wsys.h"
#include "model/ob_access.h"
#include "model/ob_color.h"
#include "model/ob_drawstate.h"
#include "model/ob_extent.h"
#include "model/ob_group.h"
#include "model/ob_group_property.h"
#include "model/ob_kinds.h"
#include "model/ob_lookup.h"
#include "model/ob_object.h"
#include "model/ob_sheet.h"
#include "model/ob_transform.h"
#include "model/ob_undo.h"
#include "model/ob_window.h"

namespace {

// The copy comes from malloc, so every string handed out through it is released with std::free. A
// null text stays null instead of becoming "", which lets AP_QueryGroups keep a missing group type
// apart from an empty one. Null also comes back when memory runs out.
char* Dup(const char* text) {
  if (!text) return nullptr;
  const size_t n = std::strlen(text) + 1;
  char* copy = static_cast<char*>(std::malloc(n));
  if (copy) std::memcpy(copy, text, n);
  return copy;
}

// A null string and "" count as equal here, so a property that was never set matches an empty one.
bool Same(const char* a, const char* b) {
  return (a ? a : std::string()) == std::string(b ? b : "");
}

// The group's box in window coordinates, grown by the world length of six
// device pixels; false for a group without objects.
bool GroupBox(OB_Window* window, OB_Group* group, UT_Point* low, UT_Point* high) {
  UT_Point min{}, max{};
  if (OB_GetObjectExtentInWindow(group, &min, &max) != 0) return false;
  // An extent of all zeros is taken as no extent. Callers then skip the repaint instead of
  // redrawing a small patch around the origin.
  if (min.x == 0 && min.y == 0 && max.x == 0 && max.y == 0) return false;
  float margin = 0;
  if (window) {
    // Two device points six pixels apart are mapped to the window, and the difference of their x
    // values is the margin for both axes. If they map to x = 10 and x = 13, the margin is 3 and a
    // box from 0 to 20 becomes -3 to 23. Without a window, or when a mapping fails, the margin
    // stays 0.
    UT_Point a{0, 0}, b{6, 0}, wa{}, wb{};
    if (OB_DeviceToWindowPoint(window, &wa, &a) == 0 &&
        OB_DeviceToWindowPoint(window, &wb, &b) == 0)
      margin = std::fabs(wb.x - wa.x);
  }
  *low = {min.x - margin, min.y - margin};
  *high = {max.x + margin, max.y + margin};
  return true;
}

// Repaints the area the group covers, so whatever else lies in that box is included, in contrast
// to RedrawGroupNow, which draws the group's own objects and nothing around them. Without a window
// or a usable box it does nothing.
void RepaintGroup(OB_Window* window, OB_Group* group, int immediate, int erase) {
  UT_Point low{}, high{};
  if (window && GroupBox(window, group, &low, &high))
    AP_RedrawWindow(window, immediate, &low, &high, erase);
}

// Draws the group's objects at once.
void RedrawGroupNow(OB_Group* group) {
  // Both start empty so that the loop and the free also hold when the listing fails. Only the
  // array is released here; the objects still belong to the sheet.
  OB_Object** objects = nullptr;
  int count = 0;
  if (OB_ListGroupObjects(group, &objects, &count) == 0)
    for (int i = 0; i < count; ++i)
      WSYS_RedrawObject(group->sheet, objects[i], 0, 0, nullptr, nullptr);
  std::free(objects);
}

// Null means that the word is not one of the three preference words, and AP_ApplyGroupColor then
// takes it as a plain colour name. For the three words the result is never null: without a named
// entry the word itself is returned.
const char* PreferenceColorName(OB_Window* window, const char* word) {
  OB_ColorEntry* entry = nullptr;
  if (std::strcmp(word, "hover") == 0)
    entry = AP_GetHoverColor(window);
  else if (std::strcmp(word, "highlight") == 0)
    entry = AP_GetHighlightColor(window);
  else if (std::strcmp(word, "link") == 0)
    entry = AP_GetLinkColor(window);
  else
    return nullptr;
  return entry && entry->name ? entry->name : word;
}

// The groups named in the list of the sheet, or all of them; false at the
// first unknown name.
bool SelectGroups(OB_Sheet* sheet, const char* const* names, std::vector<OB_Group*>* out) {
  if (!sheet) return false;
  // A null list and an empty list differ: null selects every group in sheet order, while a list
  // whose first entry is null selects none and still succeeds.
  if (!names) {
    for (OB_ListLink* l = OB_SheetMoreOf(sheet)->groups.head; l; l = l->next)
      out->push_back(OB_ListRecord<OB_Group>(l));
    return true;
  }
  for (const char* const* n = names; *n; ++n) {
    OB_Group* g = OB_FindGroup(sheet, *n);
    if (!g) {
      // Groups found before the unknown name stay in the vector. The callers that pass names
      // return on false before applying anything, so one bad name leaves all the groups unchanged.
      UT_LastError = AP_ERR_GROUP_MISSING;
      return false;
    }
    out->push_back(g);
  }
  return true;
}

// The comparison is case-sensitive, so "None" is accepted. AP_GetSelectionGroupName answers "none"
// for objects outside any group, and a group of that name could not be told apart from that
// answer.
bool LegalName(const char* name) {
  return name && *name && std::strcmp(name, "none") != 0;
}

// A null sheet or name sets the same error as an unknown name, so callers can pass on the result
// of AP_GroupSheet without testing it first.
OB_Group* Lookup(OB_Sheet* sheet, const char* name) {
  OB_Group* group = sheet && name ? OB_FindGroup(sheet, name) : nullptr;
  if (!group) UT_LastError = AP_ERR_GROUP_MISSING;
  return group;
}

}  // namespace

OB_Window* AP_GetGroupWindow(OB_Group* group) {
  OB_Window* window = nullptr;
  if (group && group->sheet) window = group->sheet->window;
  return window;
}

OB_Sheet* AP_GroupSheet(OB_Window* window, const char* sheetName) {
  if (!window) return nullptr;
  if (!sheetName) return AP_GetTargetSheet(window);
  // The result of AP_FindSheet is not examined; the pointer, which starts null, carries the
  // outcome. Callers rely on null meaning no such sheet.
  OB_Sheet* sheet = nullptr;
  AP_FindSheet(window, sheetName, &sheet);
  return sheet;
}

// ---- creating and changing -------------------------------------------------------

int AP_CreateGroup(OB_Sheet* sheet, const char* name, const char* groupType, OB_Group** group) {
  // Resets the error first, so that a code found after a failure comes from this call. Failures
  // without a code of their own, such as a null sheet, leave -1.
  UT_LastError = -1;
  if (group) *group = nullptr;
  if (!sheet || !name) return 0;
  if (!LegalName(name)) {
    UT_LastError = AP_ERR_GROUP_NAME_ILLEGAL;
    return 0;
  }
  if (OB_FindGroup(sheet, name)) {
    UT_LastError = AP_ERR_GROUP_EXISTS;
    return 0;
  }
  OB_Window* window = sheet->window;
  AP_WindowData* data = window ? AP_GetWindowData(window) : nullptr;
  const int mode = data ? data->WindowMode : 0;
  const bool redline = mode == AP_MODE_RUNTIME_REDLINE || mode == AP_MODE_AUTHOR_REDLINE;
  // A group type must be one the profile definitions know.
  if (groupType && *groupType && !AP_FindGroupType(groupType)) {
    // This test comes before the redline branch, so an unknown type is refused in the redline
    // modes too, even though no type is stored there.
    UT_LastError = AP_ERR_GROUP_TYPE_UNKNOWN;
    return 0;
  }
  OB_GroupProperties p{};
  p.name = const_cast<char*>(name);
  // Redline groups carry who made them and when, and no group type.
  char* tag = nullptr;
  if (redline) {
    // The tag is allocated for this call. p.comment only points at it, so it has to live until
    // OB_AddGroup has returned.
    if (!AP_NewRedlineTag(&tag)) return 0;
    p.comment = tag;
    p.commentWord = 1;
  } else if (groupType && *groupType) {
    // The group type is kept in the description property. AP_QueryGroups reads it back from there
    // as the type of the pair.
    p.description = const_cast<char*>(groupType);
  }
  // A new group starts active, with the same sensitivity value AP_SetGroupActive writes for on,
  // and in visibility state 1, which AP_BlinkStep leaves alone.
  p.sensitivity = 1;
  p.visibility = 1;
  p.flashColor = const_cast<char*>("red");
  OB_Group* made = nullptr;
  const int added = OB_AddGroup(sheet, &p, &made);
  // Released before the result is tested, so the success and the failure path both free it. For
  // groups outside redline it is null, which free accepts.
  std::free(tag);
  if (added != 0 || !made) return 0;
  if (group) *group = made;
  AP_SheetChanged(sheet, 512);
  if (window) WSYS_NotifyGroupsChanged(window);
  return 1;
}

int AP_RenameGroup(OB_Window* window, OB_Group* group, const char* name) {
  if (!group || !name) return 0;
  // This has to come before the search for an existing name: OB_FindGroup would find the group
  // itself, and renaming it to its present name would fail as a duplicate.
  if (Same(group->properties.name, name)) return 1;
  // "none" stands for no group and "" for no name: neither may name one.
  if (!LegalName(name)) {
    UT_LastError = AP_ERR_GROUP_NAME_ILLEGAL;
    return 0;
  }
  if (OB_FindGroup(group->sheet, name)) {
    UT_LastError = AP_ERR_GROUP_EXISTS;
    return 0;
  }
  // Only the name is filled in; the mask OB_GP_NAME tells the model which field of the otherwise
  // zeroed record to take.
  OB_GroupProperties p{};
  p.name = const_cast<char*>(name);
  if (OB_PutGroupProperties(group, &p, OB_GP_NAME) != 0) return 0;
  AP_SheetChanged(group->sheet, 16);
  if (window) WSYS_NotifyGroupsChanged(window);
  return 1;
}

// Deletes the group together with its objects. Everything that needs the live group, such as its
// box, its visibility and the target and hover tests, is worked out before OB_DeleteGroup; the
// target references are cleared after it.
int AP_DeleteGroup(OB_Sheet* sheet, const char* name) {
  UT_LastError = -1;
  OB_Group* group = Lookup(sheet, name);
  if (!group) return 0;
  const bool wasTarget = AP_GetTargetGroup(sheet) == group;
  // The deletion goes on and returns 1 all the same. The code lets a caller see that the group
  // just deleted was the target group.
  if (wasTarget) UT_LastError = AP_ERR_TARGET_GROUP;
  OB_Window* window = sheet->window;
  // The box must be taken while the objects exist, since afterwards there is no extent left to
  // tell which area to repaint.
  UT_Point low{}, high{};
  const bool boxed = window && GroupBox(window, group, &low, &high);
  const bool visible = group->properties.visibility != 0;
  OB_Object** objects = nullptr;
  int count = 0;
  OB_ListGroupObjects(group, &objects, &count);
  for (int i = 0; i < count; ++i) {
    // The sheet's own references to the object are dropped while the pointer is still valid; the
    // order of these two calls matters.
    AP_ForgetSheetObject(sheet, objects[i]);
    OB_DeleteObject(objects[i]);
  }
  std::free(objects);
  // A hidden group or one without a box leaves nothing to erase on screen, so only the scroll bars
  // are brought up to date.
  if (window) {
    if (boxed && visible)
      AP_RedrawWindow(window, 1, &low, &high, 1);
    else
      AP_UpdateScrollBars(window, 1, 1);
  }
  // The active lists and the hover state refer to the group by pointer, so both let go of it
  // before it is deleted.
  OB_UpdateActiveGroup(nullptr, group, OB_ACTIVE_REMOVE, AP_GetGroupPickMode());
  if (AP_GetHoverGroup() == group) {
    AP_SetHoverGroup(nullptr);
    AP_SetHoverGroupMember(nullptr);
  }
  OB_DeleteGroup(group);
  if (wasTarget) {
    // The window's own target sheet goes through the target-group setter,
    // so that the structure view hears of it; another sheet is cleared here.
    if (window && AP_GetTargetSheet(window) == sheet) {
      AP_SetTargetGroup(window, nullptr, AP_WindowAllowsAuthoring(window));
    } else {
      // The target group is held in two places, the application's sheet data and the sheet's
      // optional extra record. Both are cleared, as AP_SetTargetGroup does for the window's target
      // sheet; either record may be absent.
      if (AP_SheetData* d = AP_GetSheetData(sheet)) d->targetGroup = nullptr;
      if (sheet->more) sheet->more->targetGroup = nullptr;
    }
  }
  AP_SheetChanged(sheet, 4096);
  if (window) {
    // The objects were deleted without an undo record, and earlier steps may have been recorded
    // for objects that are now gone. The whole history is therefore dropped, and deleting a group
    // cannot be undone.
    OB_ClearUndoHistory(window);
    AP_UpdateMenus(window);
    WSYS_NotifyGroupsChanged(window);
  }
  return 1;
}

int AP_MoveGroup(OB_Group* group, float dx, float dy, int redisplay) {
  (void)redisplay;  // the caller redraws
  OB_Object** objects = nullptr;
  int count = 0;
  if (!group || OB_ListGroupObjects(group, &objects, &count) != 0) return 0;
  // The loop stops at the first object that cannot be moved. Objects before it stay moved, so the
  // active lists are still refreshed and the change still reported before 0 is returned.
  int ok = 1;
  // One undo step for the whole group: the first object opens it.
  for (int i = 0; i < count && ok; ++i) {
    // Recorded before the move so that the step holds the old position. With three objects the
    // calls are new step, same step, same step, and a single undo takes all three back.
    AP_RecordUndo(objects[i], OB_UNDO_MODIFIED, i == 0 ? OB_UNDO_NEW_STEP : OB_UNDO_SAME_STEP);
    OB_MoveRequest r{objects[i], dx, dy};
    if (OB_MoveObject(&r) != 0) ok = 0;
  }
  OB_UpdateActiveGroup(nullptr, group, OB_ACTIVE_REFRESH, AP_GetGroupPickMode());
  // An empty group reports no change and still counts as a success.
  if (count > 0) AP_SheetChanged(objects[0], 0x10000000);
  std::free(objects);
  return ok;
}

// A null name takes the objects out of their group: the group pointer then stays null and is what
// OB_SetObjectGroup receives. With a name, the group is found or, unless mustExist is set, created
// with the given type.
int AP_GroupObjects(OB_Window* window, const char* name, const char* groupType, int mustExist,
                    void** objects, int count) {
  const int grouped = name ? 1 : 0;
  auto report = [&](int n) {
    const int counts[1] = {n};
    AP_ShowStatusCount(window, grouped ? "# object& grouped" : "# object& ungrouped", counts);
  };
  // An empty selection is a success that shows a count of 0, not an error.
  if (count <= 0 || !objects) {
    report(0);
    return 1;
  }
  OB_Sheet* sheet = nullptr;
  // The sheet of the first object decides where the group is looked up or created, so all the
  // objects passed in are expected to lie on that one sheet.
  if (OB_GetObjectSheet(objects[0], &sheet) != 0 || !sheet) return 0;
  OB_Group* group = nullptr;
  if (name) {
    group = OB_FindGroup(sheet, name);
    if (!group) {
      if (mustExist) {
        UT_LastError = AP_ERR_GROUP_MISSING;
        return 0;
      }
      if (!AP_CreateGroup(sheet, name, groupType, &group)) return 0;
    }
  }
  // The box each object covered before and after: texts and callouts may
  // show a property of their group, and symbol instances may take their
  // library from one, so both change with the group.
  UT_Point low{}, high{};
  int repaint = 0;
  for (int i = 0; i < count; ++i) {
    auto* object = static_cast<OB_Object*>(objects[i]);
    AP_RecordUndo(object, OB_UNDO_MODIFIED, i == 0 ? OB_UNDO_NEW_STEP : OB_UNDO_SAME_STEP);
    // The first call starts the box and later calls extend it. Taking the box before the group
    // changes keeps the old area in the repaint, so a text that shrinks leaves no remains.
    AP_AccumulateObjectBox(object, i == 0 ? 0 : 1, &low, &high, 0, &repaint);
    if (OB_SetObjectGroup(object, group) != 0) return 0;
    // The extent has to be renewed after the group is set and before the box is taken again, or
    // the second box would still describe the old look.
    if (object->kind == OB_KIND_TEXT || object->kind == OB_KIND_CALLOUT)
      OB_RecomputeObjectExtent(object);
    else if (object->kind == OB_KIND_SYMBOL_INSTANCE)
      AP_RebindSymbolInstance(object);
    AP_AccumulateObjectBox(object, 1, &low, &high, 0, &repaint);
  }
  // Done once after the loop, when every object has its final extent.
  OB_RecomputeSheetExtent(sheet);
  AP_SheetChanged(sheet, 0x8000);
  if (window && repaint) AP_RedrawWindow(window, 0, &low, &high, 1);
  report(count);
  return 1;
}

// Returns the stem alone if no group name begins with it, otherwise the stem followed by one more
// than the highest number in use. With "group", "group2", "group7" and "groupA" the result for the
// stem "group" is "group8"; with only "groupA" it is "group1". The caller frees the name.
int AP_MakeUniqueGroupName(OB_Sheet* sheet, const char* base, char** name) {
  if (!name) return 0;
  *name = nullptr;
  if (!sheet) return 0;
  const std::string stem = base && *base ? base : "group";
  bool seen = false;
  unsigned long long highest = 0;
  for (OB_ListLink* l = OB_SheetMoreOf(sheet)->groups.head; l; l = l->next) {
    const char* n = OB_ListRecord<OB_Group>(l)->properties.name;
    if (!n || std::strncmp(n, stem.c_str(), stem.size()) != 0) continue;
    seen = true;
    const char* rest = n + stem.size();
    // A name equal to the stem marks it as seen but adds no number, so "group" alone leads to
    // "group1".
    if (!*rest) continue;
    // Only a rest of decimal digits counts. A number too large to read
    // cannot equal any name made here, so it is passed over rather than
    // read as a wrapped value.
    bool digits = true;
    // strtoull would also take leading blanks or a sign, so the characters are checked first.
    // Leading zeros pass: "group007" counts as 7.
    for (const char* c = rest; *c; ++c) digits = digits && *c >= '0' && *c <= '9';
    if (!digits) continue;
    // strtoull sets errno on overflow but does not clear it on success, so an old ERANGE would
    // make a good number look too large.
    errno = 0;
    const unsigned long long v = std::strtoull(rest, nullptr, 10);
    if (errno == ERANGE) continue;
    if (v > highest) highest = v;
  }
  std::string out = stem;
  if (seen) {
    // The largest value itself can be read without ERANGE, and adding 1 would wrap to 0 and could
    // produce a name already in use.
    if (highest == ULLONG_MAX) return 0;  // no number above it
    out += std::to_string(highest + 1);
  }
  *name = Dup(out.c_str());
  return *name ? 1 : 0;
}

int AP_ListGroupNames(OB_Sheet* sheet, char*** names) {
  if (!names) return 0;
  *names = nullptr;
  if (!sheet) return 0;
  std::vector<char*> list;
  for (OB_ListLink* l = OB_SheetMoreOf(sheet)->groups.head; l; l = l->next)
    list.push_back(Dup(OB_ListRecord<OB_Group>(l)->properties.name));
  // One entry more than there are groups, zeroed by calloc, gives the null that ends the list. A
  // sheet without groups therefore yields an array holding only that null. The caller owns the
  // array and the strings in it.
  char** array = static_cast<char**>(std::calloc(list.size() + 1, sizeof(char*)));
  if (!array) {
    for (char* s : list) std::free(s);
    return 0;
  }
  for (size_t i = 0; i < list.size(); ++i) array[i] = list[i];
  *names = array;
  return 1;
}

// Stops at the first unknown name and sets a different error from Lookup, so a bad list can be
// told from a bad single name. An empty list passes.
int AP_CheckGroupNames(OB_Sheet* sheet, const char* const* names) {
  if (!sheet || !names) return 0;
  for (const char* const* n = names; *n; ++n)
    if (!OB_FindGroup(sheet, *n)) {
      UT_LastError = AP_ERR_LISTED_GROUP_MISSING;
      return 0;
    }
  return 1;
}

// ---- display states -----------------------------------------------------------------

int AP_ApplyGroupColor(OB_Window* window, OB_Group* group, const char* color, int redraw,
                       int immediate) {
  // Works on two properties, the colour and, in the field named further, the colour to return to.
  // Take a red group and a hover colour of yellow: "hover" gives yellow and keeps red, a second
  // "hover" changes nothing, and "previous" gives red and empties the kept colour. A plain colour
  // name or "native" leaves the kept colour as it is.
  if (!group || !color) return 0;
  const char* current = group->properties.color;
  const char* previous = group->properties.further;
  // The values are copied because p must not point into the group's own strings while
  // OB_PutGroupProperties is replacing them.
  std::string newColor, newPrevious = previous ? previous : "";
  bool hasColor = true, hasPrevious = previous != nullptr;
  if (std::strcmp(color, "native") == 0) {
    hasColor = false;
  } else if (std::strcmp(color, "previous") == 0) {
    // With nothing kept, "previous" ends up without a colour, just like "native". The kept colour
    // is used up, so it works once.
    hasColor = previous != nullptr;
    if (previous) newColor = previous;
    hasPrevious = false;
  } else if (const char* pref = PreferenceColorName(window, color)) {
    newColor = pref;
    // Hover, highlight and link are passing states: the colour they
    // replace is kept so that "previous" brings it back. Setting the same
    // state twice keeps the first colour it replaced.
    if (!Same(current, pref)) {
      // A group without a colour keeps nothing, and a later "previous" takes it back to having no
      // colour.
      hasPrevious = current != nullptr;
      newPrevious = current ? current : "";
    }
  } else {
    newColor = color;
  }
  OB_GroupProperties p{};
  // A null pointer together with its mask bit stands for no colour, which is not the same as an
  // empty name. The strings must live until the call below returns.
  p.color = hasColor ? newColor.data() : nullptr;
  p.further = hasPrevious ? newPrevious.data() : nullptr;
  if (OB_PutGroupProperties(group, &p, OB_GP_COLOR | AP_GP_PREVIOUS_COLOR) != 0) return 0;
  if (redraw && window) {
    if (immediate) {
      RedrawGroupNow(group);
    } else {
      RepaintGroup(window, group, 0, 1);
    }
  }
  return 1;
}

int AP_SetGroupColor(OB_Window* window, const char* sheetName, OB_Group* group, const char* color,
                     int redraw, int immediate) {
  (void)sheetName;
  if (!AP_ApplyGroupColor(window, group, color, redraw, immediate)) return 0;
  // The change is reported here and not in AP_ApplyGroupColor, so that AP_SetGroupsColor can
  // report once for a whole list of groups.
  AP_SheetChanged(group->sheet, 16);
  return 1;
}

int AP_SetGroupsColor(OB_Window* window, const char* sheetName, const char* color,
                      const char* const* names, int redraw, int immediate) {
  OB_Sheet* sheet = AP_GroupSheet(window, sheetName);
  std::vector<OB_Group*> groups;
  if (!SelectGroups(sheet, names, &groups)) return 0;
  for (OB_Group* g : groups)
    if (!AP_ApplyGroupColor(window, g, color, redraw, immediate)) return 0;
  AP_SheetChanged(sheet, 16);
  return 1;
}

namespace {
// Matches the exact name, including case. Only the flash colour setters check against this list;
// AP_ApplyGroupFlashColor itself takes any name it is given.
bool WindowHasColor(OB_Window* window, const char* color) {
  char** names = nullptr;
  int count = 0;
  if (!window || !color || OB_ListColorNames(window, &names, &count) != 0) return false;
  bool found = false;
  for (int i = 0; i < count && !found; ++i) found = names[i] && std::strcmp(names[i], color) == 0;
  OB_FreeStringList(names);
  return found;
}
}  // namespace

int AP_ApplyGroupFlashColor(OB_Window* window, OB_Group* group, const char* color, int redraw) {
  if (!group || !color) return 0;
  OB_GroupProperties p{};
  p.flashColor = const_cast<char*>(color);
  if (OB_PutGroupProperties(group, &p, OB_GP_FLASH_COLOR) != 0) return 0;
  // Visibility state 3 is the only one for which a new flash colour is repainted; in the other
  // states the property just changes.
  if (redraw && group->properties.visibility == 3) RepaintGroup(window, group, 0, 0);
  return 1;
}

int AP_SetGroupFlashColor(OB_Window* window, const char* sheetName, OB_Group* group,
                          const char* color, int redraw) {
  (void)sheetName;
  if (!WindowHasColor(window, color)) return 0;
  return AP_ApplyGroupFlashColor(window, group, color, redraw);
}

int AP_SetGroupsFlashColor(OB_Window* window, const char* sheetName, const char* color,
                           const char* const* names, int redraw) {
  if (!WindowHasColor(window, color)) return 0;
  std::vector<OB_Group*> groups;
  if (!SelectGroups(AP_GroupSheet(window, sheetName), names, &groups)) return 0;
  for (OB_Group* g : groups)
    if (!AP_ApplyGroupFlashColor(window, g, color, redraw)) return 0;
  return 1;
}

int AP_ApplyGroupVisibility(OB_Window* window, OB_Sheet* sheet, OB_Group* group, int value,
                            int redraw, int immediate) {
  // Accepts the four states 0 to 3. Elsewhere in this code 0 counts as hidden when a group is
  // deleted, and 2 and 3 are the states AP_BlinkStep keeps redrawing.
  if (!group || value < 0 || value > 3) return 0;
  OB_GroupProperties p{};
  p.visibility = value;
  if (OB_PutGroupProperties(group, &p, OB_GP_VISIBILITY) != 0) return 0;
  if (redraw && window) {
    if (immediate) {
      RedrawGroupNow(group);
    } else {
      RepaintGroup(window, group, 1, 1);
    }
  }
  // Falls back to the group's own sheet when the caller's sheet name led to none. The report is
  // made for each group, so AP_SetGroupsVisibility adds none of its own.
  AP_SheetChanged(sheet ? sheet : group->sheet, 16);
  return 1;
}

int AP_SetGroupVisibility(OB_Window* window, const char* sheetName, OB_Group* group, int value,
                          int redraw, int immediate) {
  return AP_ApplyGroupVisibility(window, AP_GroupSheet(window, sheetName), group, value, redraw,
                                 immediate);
}

int AP_SetGroupsVisibility(OB_Window* window, const char* sheetName, int value,
                           const char* const* names, int redraw, int immediate) {
  OB_Sheet* sheet = AP_GroupSheet(window, sheetName);
  std::vector<OB_Group*> groups;
  if (!SelectGroups(sheet, names, &groups)) return 0;
  for (OB_Group* g : groups)
    if (!AP_ApplyGroupVisibility(window, sheet, g, value, redraw, immediate)) return 0;
  return 1;
}

// Always writes the property, but touches the pointer-event lists only when asked to and only for
// a hosted window. It does not report the sheet as changed; the hotspot functions do that once
// after their calls.
int AP_SetGroupActive(OB_Window* window, OB_Group* group, int on, int updateLists) {
  if (!group) return 0;
  OB_GroupProperties p{};
  p.sensitivity = on ? 1 : 0;
  if (OB_PutGroupProperties(group, &p, OB_GP_SENSITIVITY) != 0) return 0;
  AP_WindowData* data = window ? AP_GetWindowData(window) : nullptr;
  if (updateLists && data && data->Hosted) {
    if (OB_UpdateActiveGroup(nullptr, group, on ? OB_ACTIVE_ADD : OB_ACTIVE_REMOVE,
                             AP_GetGroupPickMode()) != 0)
      return 0;
  }
  return 1;
}

int AP_SetHotspotActive(OB_Window* window, const char* sheetName, const char* groupName, int on) {
  OB_Sheet* sheet = AP_GroupSheet(window, sheetName);
  OB_Group* group = Lookup(sheet, groupName);
  if (!group || !AP_SetGroupActive(window, group, on, 1)) return 0;
  AP_SheetChanged(sheet, 2);
  return 1;
}

int AP_SetHotspotsActive(OB_Window* window, const char* sheetName, int on,
                         const char* const* names) {
  OB_Sheet* sheet = AP_GroupSheet(window, sheetName);
  std::vector<OB_Group*> groups;
  if (!SelectGroups(sheet, names, &groups)) return 0;
  for (OB_Group* g : groups)
    if (!AP_SetGroupActive(window, g, on, 1)) return 0;
  AP_SheetChanged(sheet, 2);
  return 1;
}

// ---- target group and tests ------------------------------------------------------------

OB_Group* AP_GetTargetGroup(OB_Sheet* sheet) {
  OB_Group* group = nullptr;
  if (sheet) OB_GetTargetGroup(sheet, &group);
  return group;
}

int AP_GetTargetGroupName(OB_Sheet* sheet, char** name) {
  if (!name) return 0;
  // Without a target group the result is 0, yet *name still receives an allocated "", so the
  // caller has a string to free in both cases.
  OB_Group* group = AP_GetTargetGroup(sheet);
  *name = Dup(group && group->properties.name ? group->properties.name : "");
  return group ? 1 : 0;
}

int AP_HasTargetGroup(OB_Sheet* sheet) {
  return AP_GetTargetGroup(sheet) ? 1 : 0;
}

int AP_SetTargetGroup(OB_Window* window, const char* name, int refresh) {
  OB_Sheet* sheet = window ? AP_GetTargetSheet(window) : nullptr;
  if (!sheet) return 0;
  // A null or empty name leaves this null, which clears the target group. Only a name that is
  // given but unknown raises the message, and then nothing has been changed.
  OB_Group* group = nullptr;
  if (name && *name) {
    group = OB_FindGroup(sheet, name);
    if (!group) {
      AP_ShowMessage(window, "Group does not exist", "Target Group", 2);
      return 0;
    }
  }
  // A new target group starts without the selection made under the old one.
  if (refresh == 1 && group != OB_SheetMoreOf(sheet)->targetGroup) AP_FloorClearSelection(window);
  // The extra record is written only if there is a group to store or an old one to clear, so
  // clearing an already empty target does not ask for a record of its own.
  if (group || OB_SheetMoreOf(sheet)->targetGroup) {
    OB_SheetMore* more = OB_OwnSheetMore(sheet);
    if (!more) return 0;
    more->targetGroup = group;
  }
  if (AP_SheetData* d = AP_GetSheetData(sheet)) d->targetGroup = group;
  // The structure view is told last, when both stored references already agree.
  AP_StructureViewNotify(window, nullptr, 0x4000000);
  return 1;
}

int AP_SheetHasGroup(OB_Sheet* sheet, const char* name) {
  return sheet && name && OB_FindGroup(sheet, name) ? 1 : 0;
}

int AP_TargetSheetHasGroup(OB_Window* window, const char* name) {
  return AP_SheetHasGroup(window ? AP_GetTargetSheet(window) : nullptr, name);
}

// Two selected objects in group A give "A", one in A and one in B or in no group give "", and two
// outside any group give "none". An empty selection also gives "" but returns 0. In every case the
// caller frees the string.
int AP_GetSelectionGroupName(OB_Window* window, char** name) {
  if (!name) return 0;
  *name = Dup("");
  OB_Sheet* sheet = window ? AP_GetTargetSheet(window) : nullptr;
  if (!sheet) return 0;
  // The selected objects carry the selection bit in their state word.
  bool any = false, mixed = false;
  // Null is a real value here, meaning that the first selected object has no group. That is why
  // any, and not this pointer, tells whether an object has been seen.
  OB_Group* shared = nullptr;
  for (OB_ListLink* l = sheet->objects.head; l && !mixed; l = l->next) {
    OB_Object* o = OB_ObjectOfLink(l);
    if (!(o->state & OB_OBJECT_SELECTED)) continue;
    OB_Group* g = OB_GetObjectGroupRef(o);
    if (!any)
      shared = g;
    else if (g != shared)
      mixed = true;
    any = true;
  }
  if (!any) return 0;
  std::free(*name);
  *name = Dup(mixed ? "" : shared ? shared->properties.name : "none");
  return 1;
}

// ---- queries ----------------------------------------------------------------------

int AP_QueryGroupSensitivity(OB_Sheet* sheet, const char* name, int* value) {
  OB_Group* g = Lookup(sheet, name);
  if (!g || !value) return 0;
  *value = g->properties.sensitivity;
  return 1;
}

int AP_QueryGroupColor(OB_Sheet* sheet, const char* name, char** color) {
  OB_Group* g = Lookup(sheet, name);
  if (!g || !color) return 0;
  *color = Dup(g->properties.color ? g->properties.color : "");
  return 1;
}

int AP_QueryGroupFlashColor(OB_Sheet* sheet, const char* name, char** color) {
  OB_Group* g = Lookup(sheet, name);
  if (!g || !color) return 0;
  *color = Dup(g->properties.flashColor ? g->properties.flashColor : "");
  return 1;
}

int AP_QueryGroupVisibility(OB_Sheet* sheet, const char* name, int* value) {
  OB_Group* g = Lookup(sheet, name);
  if (!g || !value) return 0;
  *value = g->properties.visibility;
  return 1;
}

// Gives the plain extent as least x, least y, greatest x, greatest y. Unlike GroupBox it adds no
// margin and does not turn down an all-zero extent.
int AP_QueryGroupExtent(OB_Sheet* sheet, const char* name, float box[4]) {
  OB_Group* g = Lookup(sheet, name);
  UT_Point min{}, max{};
  if (!g || !box || OB_GetObjectExtentInWindow(g, &min, &max) != 0) return 0;
  box[0] = min.x, box[1] = min.y, box[2] = max.x, box[3] = max.y;
  return 1;
}

int AP_GetGroupViewContext(OB_Group* group, UT_Point* first, UT_Point* second) {
  return OB_GetGroupPropertyPoints(group, "viewcontext", first, second);
}

// Overwrites the pointers without freeing what they hold, so it is meant for a fresh record. A
// filled one goes through AP_FreeGroupQuery.
void AP_InitGroupQuery(AP_GroupQuery* query) {
  if (!query) return;
  *query = AP_GroupQuery{};
  query->capacity1 = query->capacity2 = 257;
  query->flag = 1;
}

void AP_FreeGroupQuery(AP_GroupQuery* query) {
  if (!query) return;
  std::free(query->group);
  std::free(query->text1);
  std::free(query->text2);
  for (int i = 0; i < query->pairCount; ++i) {
    std::free(query->pairs[i].name);
    std::free(query->pairs[i].type);
  }
  std::free(query->pairs);
  for (int i = 0; i < query->textCount; ++i) std::free(query->texts[i]);
  std::free(query->texts);
  // Resetting the record clears its pointers and counts, so it can be used again, and a second
  // call finds nothing to free.
  AP_InitGroupQuery(query);
}

int AP_QueryGroups(OB_Sheet* sheet, AP_GroupQuery* query, OB_Group** group) {
  if (group) *group = nullptr;
  if (!sheet || !query) return 0;
  // Only the results of an earlier query are released; the group name and the other fields stay,
  // so the same record can be run repeatedly.
  for (int i = 0; i < query->pairCount; ++i) {
    std::free(query->pairs[i].name);
    std::free(query->pairs[i].type);
  }
  std::free(query->pairs);
  query->pairs = nullptr;
  query->pairCount = 0;
  std::vector<OB_Group*> groups;
  if (query->group) {
    OB_Group* g = OB_FindGroup(sheet, query->group);
    if (!g) {
      // An unknown name still returns 1. The caller recognises it by the error code, the null
      // *group and a pair count of 0.
      UT_LastError = AP_ERR_GROUP_MISSING;
      return 1;
    }
    groups.push_back(g);
    if (group) *group = g;
  } else {
    SelectGroups(sheet, nullptr, &groups);
  }
  // A sheet without groups is a success with no pairs; returning here also avoids a calloc of size
  // zero, which may return null and look like a failure.
  if (groups.empty()) return 1;
  query->pairs = static_cast<AP_GroupPair*>(std::calloc(groups.size(), sizeof(AP_GroupPair)));
  if (!query->pairs) return 0;
  for (OB_Group* g : groups) {
    AP_GroupPair& p = query->pairs[query->pairCount++];
    p.name = Dup(g->properties.name ? g->properties.name : "");
    // The type may stay null, unlike the name. AP_FormatGroupQuery prints a null type as "none".
    p.type = Dup(g->properties.description);
  }
  return 1;
}

int AP_FormatGroupQuery(int kind, const AP_GroupQuery* query, char** text) {
  if (!query || !text || (kind != 1 && kind != 2)) return 0;
  // The result is appended to what *text already holds, with no separator before the first entry.
  // For pairs (A, x) and (B, no type) and a null separator, kind 1 adds "A", a line break and "B";
  // kind 2 adds "x", a line break and "none".
  std::string out = *text ? *text : "";
  const char* separator = AP_GetQuerySeparator();
  for (int i = 0; i < query->pairCount; ++i) {
    const AP_GroupPair& p = query->pairs[i];
    out += kind == 1 ? (p.name ? p.name : "") : (p.type ? p.type : "none");
    if (i + 1 < query->pairCount) out += separator ? separator : "\n";
  }
  // The new string is made before the old one is freed, so on failure *text is still valid. As it
  // is freed here, *text must be null or come from malloc.
  char* copy = Dup(out.c_str());
  if (!copy) return 0;
  std::free(*text);
  *text = copy;
  return 1;
}

// ---- pointer-event lists and blinking --------------------------------------------------

int AP_BuildActiveGroupLists(OB_Window* window) {
  if (!window) return 0;
  OB_Sheet* sheet = AP_GetTargetSheet(window);
  OB_ActiveBuild request{nullptr, window, sheet, AP_GetTargetGroup(sheet), AP_GetGroupPickMode()};
  // The model calls return 0 for success while the functions here return 1, so the result is
  // turned round.
  return OB_BuildActiveGroupLists(&request) == 0 ? 1 : 0;
}

int AP_ClearActiveGroupLists(OB_Window* window) {
  return window && OB_ClearActiveGroupLists(window) == 0 ? 1 : 0;
}

int AP_UpdateActiveGroup(DID_Context* context, OB_Group* group, int flags) {
  return OB_UpdateActiveGroup(context, group, flags, AP_GetGroupPickMode()) == 0 ? 1 : 0;
}

int AP_BlinkStep(int phase) {
  // A guard timer keeps the step from being re-entered while it draws.
  AP_StartHighlightTimer(100000, 3, 0, nullptr);
  const std::time_t start = std::time(nullptr);
  // Cleared before the walk, so that whatever is read from it later was set by the drawing of this
  // step.
  OB_SetBlinkPending(0);
  OB_Window** windows = nullptr;
  int count = 0;
  OB_ListWindows(&windows, &count);
  OB_Window* first = count > 0 ? windows[0] : nullptr;
  if (first) WSYS_BeginDraw(first, 0);
  bool blinking = false;
  for (int i = 0; i < count; ++i) {
    OB_Window* w = windows[i];
    AP_WindowData* data = AP_GetWindowData(w);
    if (!data || !data->Hosted) continue;
    OB_WindowProperties p{};
    // The phase picks one of two display modes for this step. The next timer is started with the
    // opposite phase, so successive steps alternate between them.
    p.displayMode = phase == 1 ? 1 : 2;
    OB_PutWindowProperties(w, &p, OB_WP_DISPLAY_MODE);
    // Blinking groups are drawn over a cleared back buffer, so that the look
    // they leave does not show through the one they take.
    DID_Context* context = data->DrawingContext;
    if (context) DID_SetClearOffscreenFlag(context, 1);
    for (OB_ListLink* s = w->sheets.head; s; s = s->next) {
      OB_Sheet* sheet = OB_ListRecord<OB_Sheet>(s);
      if (sheet->properties.visibility != 1) continue;
      for (OB_ListLink* l = OB_SheetMoreOf(sheet)->groups.head; l; l = l->next) {
        OB_Group* g = OB_ListRecord<OB_Group>(l);
        if (g->properties.visibility != 2 && g->properties.visibility != 3) continue;
        RepaintGroup(w, g, 0, 1);
        // Once a blinking group is drawn, the rest of the walk draws over it.
        if (context && OB_GetBlinkPending()) DID_SetClearOffscreenFlag(context, 0);
        // A group in the blink or flash state keeps the timer going even
        // while it lies outside the part of the window being painted.
        blinking = true;
      }
    }
    if (OB_GetBlinkPending()) blinking = true;
    if (context) DID_SetClearOffscreenFlag(context, 1);
  }
  if (first) WSYS_EndDraw(first, 0);
  // The guard timer is stopped on both paths. Only this one starts another, so blinking ends by
  // itself at the first step that finds nothing left to blink.
  if (blinking) {
    AP_StopHighlightTimer();
    // One second is taken off the drawing time and the rest, never below 0, is passed on in
    // milliseconds: a step of 3 seconds gives 2000, one of 1 second or less gives 0. The cap keeps
    // the product within an int, as 1000000 seconds already make 1000000000.
    long elapsed = static_cast<long>(std::difftime(std::time(nullptr), start)) - 1;
    if (elapsed < 0) elapsed = 0;
    const int ms = elapsed > 1000000 ? 1000000000 : static_cast<int>(elapsed * 1000);
    AP_StartHighlightTimer(0, phase == 0 ? 1 : 0, ms, nullptr);
  } else {
    AP_StopHighlightTimer();
    // Puts every window back to display mode 0, including those the walk skipped, so none stays in
    // the look of the last phase.
    for (int i = 0; i < count; ++i) {
      OB_WindowProperties p{};
      p.displayMode = 0;
      OB_PutWindowProperties(windows[i], &p, OB_WP_DISPLAY_MODE);
    }
  }
  std::free(windows);
  return 1;
}

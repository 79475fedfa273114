// Group extensions (see ap_group_ext.h).
#include "app/ap_group_ext.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/ap_coords.h"
#include "app/ap_group.h"
#include "app/ap_markup.h"
#include "app/ap_profile.h"
#include "app/ap_sheet.h"
#include "app/ap_state.h"
#include "app/ap_symbol.h"
#include "app/ap_view.h"
#include "foundation/ut_error.h"
#include "foundation/ut_namedlist.h"
#include "model/ob_extent.h"
#include "model/ob_group.h"
#include "model/ob_group_property.h"
#include "model/ob_object.h"
#include "model/ob_sheet.h"

namespace {

// A null text stays null here, so an unset name remains distinct from an empty one.
char* Dup(const char* text) {
  return text ? strdup(text) : nullptr;
}

// The old text is freed before the new one is copied, so text must not point into *slot.
void Replace(char** slot, const char* text) {
  std::free(*slot);
  *slot = Dup(text);
}

// Each node owns its group name and its definition, so both go before the array. Pointer and count
// are reset together, which lets the query be filled or freed again.
void FreeNodes(AP_ExtensionQuery* q) {
  for (int i = 0; i < q->valueCount; ++i) {
    std::free(q->values[i].groupName);
    TA_FreeDefinition(q->values[i].definition, TA_MASK_ALL, 1);
  }
  std::free(q->values);
  q->values = nullptr;
  q->valueCount = 0;
}

// Keeps only the text that the selection uses and drops the other. With AP_EXT_LIST, for example,
// groupName becomes null even when the caller passed one.
void SetSelector(AP_ExtensionQuery* q, const char* groupName, const char* listName, int selection) {
  q->selection = selection;
  Replace(&q->groupName, selection == AP_EXT_ONE_GROUP ? groupName : nullptr);
  Replace(&q->listName, selection == AP_EXT_LIST ? listName : nullptr);
}

// The selected groups, every one of which must exist (code `missing`).
bool Groups(OB_Sheet* sheet, const AP_ExtensionQuery* q, int missing, std::vector<OB_Group*>* out) {
  // Names are resolved first and looked up second, so a list that names a deleted group fails
  // here. On failure *out may already hold the groups found before the missing one, so callers use
  // it only after success.
  char** names = nullptr;
  if (!AP_SelectQueryGroups(sheet, q->groupName, q->selection, q->listName, &names)) {
    UT_LastError = missing;
    return false;
  }
  // An empty selection counts as a failure, except for all groups: a sheet without groups gives
  // success and an empty *out.
  bool ok = names[0] != nullptr || q->selection == AP_EXT_ALL_GROUPS;
  for (char** n = names; *n && ok; ++n) {
    OB_Group* g = OB_FindGroup(sheet, *n);
    if (!g)
      ok = false;
    else
      out->push_back(g);
  }
  // This runs over the whole array even when the lookup stopped early, since every name is a copy
  // owned here.
  for (char** n = names; *n; ++n) std::free(*n);
  std::free(names);
  if (!ok) UT_LastError = missing;
  return ok;
}

// Null when the group or the name is null or the group has no such property. The result points
// into the group's own property, so it lasts only as long as that property does.
OB_GroupProperty* Extension(OB_Group* group, const char* name) {
  OB_GroupProperty* p = nullptr;
  if (group && name) OB_FindGroupProperty(group, name, &p);
  return p;
}

// Turns the value errors of the definition layer into the codes of ap_group.h: out of range and
// not in set both become 12005, a fixed value becomes 12008, and other codes pass unchanged.
int MapValueError(int code) {
  if (code == TA_ERR_OUT_OF_RANGE || code == TA_ERR_NOT_IN_SET) return AP_ERR_VALUE_CONSTRAINT;
  if (code == TA_ERR_FIXED) return AP_ERR_VALUE_NOT_IN_SET;
  return code;
}

}  // namespace

// Overwrites the fields without freeing them, so it is for a new query or one whose contents were
// just released. A query in use goes through AP_FreeExtensionQuery.
void AP_InitExtensionQuery(AP_ExtensionQuery* query) {
  if (!query) return;
  *query = AP_ExtensionQuery{};
  TA_InitValue(&query->value);
}

// Ends by initialising the query again, so no freed pointer stays behind and the same record can
// be reused or freed once more.
void AP_FreeExtensionQuery(AP_ExtensionQuery* query) {
  if (!query) return;
  std::free(query->groupName);
  std::free(query->listName);
  std::free(query->templateName);
  std::free(query->extensionName);
  FreeNodes(query);
  TA_ClearValue(&query->value);
  if (query->definition) TA_FreeDefinition(query->definition, TA_MASK_ALL, 1);
  AP_InitExtensionQuery(query);
}

// The query keeps its own deep copy of the definition, so the caller still owns the one passed in.
// With a template name, AP_AddGroupExtension takes only the value from this definition, and only
// if valueFlag is set; without one, the definition is the whole extension.
int AP_SetAddExtensionQuery(const char* templateName, const char* extensionName, int valueFlag,
                            const TA_Definition* definition, const char* groupName,
                            const char* listName, int selection, AP_ExtensionQuery* query) {
  if (!query) return 0;
  Replace(&query->templateName, templateName);
  Replace(&query->extensionName, extensionName);
  query->valueFlag = valueFlag;
  if (query->definition) TA_FreeDefinition(query->definition, TA_MASK_ALL, 1);
  query->definition = nullptr;
  if (definition) {
    query->definition = static_cast<TA_Definition*>(std::calloc(1, sizeof(TA_Definition)));
    if (!query->definition || !TA_CopyDefinition(query->definition, definition, TA_MASK_ALL))
      return 0;
  }
  SetSelector(query, groupName, listName, selection);
  return 1;
}

// A null value skips the copy and leaves the query's value just cleared. AP_ChangeGroupExtension
// takes an unset value as a request to empty the extension's value.
int AP_SetChangeExtensionQuery(const char* extensionName, const TA_Value* value,
                               const char* groupName, const char* listName, int selection,
                               AP_ExtensionQuery* query) {
  if (!query) return 0;
  Replace(&query->extensionName, extensionName);
  TA_ClearValue(&query->value);
  if (value && !TA_CopyValue(value, &query->value)) return 0;
  SetSelector(query, groupName, listName, selection);
  return 1;
}

int AP_SetDeleteExtensionQuery(const char* extensionName, const char* groupName,
                               const char* listName, int selection, AP_ExtensionQuery* query) {
  if (!query) return 0;
  Replace(&query->extensionName, extensionName);
  SetSelector(query, groupName, listName, selection);
  return 1;
}

// Unlike SetSelector, this stores the group name whatever the selection is and leaves listName as
// it was, so a list selection here relies on a list name set by an earlier call.
int AP_SetExtensionQuery(const char* extensionName, const char* groupName, int selection,
                         AP_ExtensionQuery* query) {
  if (!query) return 0;
  Replace(&query->extensionName, extensionName);
  query->selection = selection;
  Replace(&query->groupName, groupName);
  return 1;
}

// Gives a null-ended array of copies; the caller frees each name and then the array. Names from
// the first two selections are not checked against the sheet, which Groups does afterwards. Any
// other selection value means all groups, and only that case needs a sheet.
int AP_SelectQueryGroups(OB_Sheet* sheet, const char* groupName, int selection,
                         const char* listName, char*** names) {
  if (!names) return 0;
  *names = nullptr;
  std::vector<std::string> list;
  if (selection == AP_EXT_ONE_GROUP) {
    if (!groupName) return 0;
    list.push_back(groupName);
  } else if (selection == AP_EXT_LIST) {
    const char** elements = nullptr;
    if (!listName || UT_GetNamedListElements(listName, &elements) != 0 || !elements) return 0;
    // The elements are copied into strings here because the array they come from is released on
    // the next line.
    for (const char** e = elements; *e; ++e) list.push_back(*e);
    UT_FreeNameArray(&elements);
  } else {
    if (!sheet) return 0;
    for (OB_ListLink* l = OB_SheetMoreOf(sheet)->groups.head; l; l = l->next) {
      const char* n = OB_ListRecord<OB_Group>(l)->properties.name;
      list.push_back(n ? n : "");
    }
  }
  // The extra zeroed slot ends the array. An empty list therefore still gives a valid array whose
  // first entry is null, which is what Groups tests for.
  char** array = static_cast<char**>(std::calloc(list.size() + 1, sizeof(char*)));
  if (!array) return 0;
  for (size_t i = 0; i < list.size(); ++i) array[i] = Dup(list[i].c_str());
  *names = array;
  return 1;
}

// Tells the two failures apart by code: 12004 when the group is not found, 12000 when the group
// exists but lacks the extension.
int AP_GroupHasExtension(OB_Sheet* sheet, const char* groupName, const char* extensionName) {
  OB_Group* g = sheet && groupName ? OB_FindGroup(sheet, groupName) : nullptr;
  if (!g) {
    UT_LastError = AP_ERR_GROUP_MISSING;
    return 0;
  }
  if (!Extension(g, extensionName)) {
    UT_LastError = AP_ERR_EXTENSION_MISSING;
    return 0;
  }
  return 1;
}

// The first group that carries the extension decides the answer. This is enough because
// AP_AddGroupExtension uses AP_CheckExtensionKind to refuse a second kind under the same name on
// one sheet.
int AP_GetExtensionKind(OB_Sheet* sheet, const char* extensionName, int* kind) {
  if (!sheet || !extensionName || !kind) return 0;
  for (OB_ListLink* l = OB_SheetMoreOf(sheet)->groups.head; l; l = l->next)
    if (OB_GroupProperty* p = Extension(OB_ListRecord<OB_Group>(l), extensionName)) {
      *kind = p->definition.kind;
      return 1;
    }
  UT_LastError = AP_ERR_EXTENSION_MISSING;
  return 0;
}

// Looks at all groups of the sheet, not just the selected ones. A name that no group uses yet
// passes with any kind.
int AP_CheckExtensionKind(OB_Sheet* sheet, const char* extensionName, int kind) {
  if (!sheet || !extensionName) return 0;
  for (OB_ListLink* l = OB_SheetMoreOf(sheet)->groups.head; l; l = l->next) {
    OB_GroupProperty* p = Extension(OB_ListRecord<OB_Group>(l), extensionName);
    if (p && p->definition.kind != kind) {
      UT_LastError = AP_ERR_EXTENSION_KIND;
      return 0;
    }
  }
  return 1;
}

// The names come in the order of the group's property list, and the caller frees each one and the
// array. A group without extensions gives success and an array holding only the end mark.
int AP_ListGroupExtensionNames(OB_Group* group, char*** names) {
  if (!names) return 0;
  *names = nullptr;
  if (!group) return 0;
  std::vector<const char*> list;
  for (OB_ListLink* l = group->propertyList.head; l; l = l->next)
    list.push_back(OB_ListRecord<OB_GroupProperty>(l)->definition.name);
  char** array = static_cast<char**>(std::calloc(list.size() + 1, sizeof(char*)));
  if (!array) return 0;
  for (size_t i = 0; i < list.size(); ++i) array[i] = Dup(list[i]);
  *names = array;
  return 1;
}

// Call this after the property has changed: the objects that depend on it are found by name and
// brought up to date from the new value. It returns 1 even when nothing uses the property.
int AP_RefreshPropertyUsers(OB_Group* group, const char* extensionName, int redraw) {
  if (!group || !extensionName) return 0;
  OB_Window* window = group->sheet ? group->sheet->window : nullptr;
  // The repaint box covers each user before and after, grown by six device
  // pixels as every group repaint is.
  float margin = 0;
  if (window) AP_DeviceToWorldLength(window, 1, &margin, 6);
  UT_Point low{}, high{};
  bool any = false;
  // Until a first box has been taken the call gets 0, afterwards 1, so that later boxes join the
  // earlier ones. If no object yields a box, any stays false and nothing is repainted.
  auto around = [&](OB_Object* object) {
    if (AP_AccumulateObjectBox(object, any ? 1 : 0, &low, &high, margin, nullptr)) any = true;
  };
  int touched = 0;
  auto each = [&](int (*list)(OB_Group*, const char*, OB_Object***, int*),
                  void (*update)(OB_Object*)) {
    OB_Object** objects = nullptr;
    int count = 0;
    list(group, extensionName, &objects, &count);
    for (int i = 0; i < count; ++i) {
      // The box is taken on both sides of the update because an object may shrink or move; the
      // area it leaves has to be repainted too.
      around(objects[i]);
      update(objects[i]);
      around(objects[i]);
    }
    // Only the array is freed; the objects belong to the sheet.
    std::free(objects);
    touched += count;
  };
  // Texts, callouts and symbols whose text shows the value.
  each(OB_ListObjectsReferencingProperty, [](OB_Object* o) { OB_UpdateObjectExtent(o); });
  // Symbol instances that take their library from the value.
  each(OB_ListGroupSymbolsForProperty, [](OB_Object* o) { AP_RebindSymbolInstance(o); });
  // The sheet's extent depends on the objects' extents, so it is recomputed once, after both
  // passes have updated them.
  if (touched > 0 && group->sheet) OB_RecomputeSheetExtent(group->sheet);
  if (redraw && any && window) AP_RedrawWindow(window, 1, &low, &high, 1);
  return 1;
}

// On success the caller owns the definition and releases it with TA_FreeDefinition. *definition is
// null when the copy was not made.
int AP_FindTemplate(const char* name, TA_Definition** definition) {
  if (definition) *definition = nullptr;
  return definition && AP_CopyTemplate(name, definition) && *definition ? 1 : 0;
}

// Builds one definition, from a template or from the query, checks it against the selected groups
// and the whole sheet, and only then adds it to each group. The groups must not have the extension
// yet.
int AP_AddGroupExtension(OB_Sheet* sheet, AP_ExtensionQuery* query) {
  // The general code for failures that set no better one, such as a null argument.
  UT_LastError = -1;
  if (!sheet || !query) return 0;
  std::vector<OB_Group*> groups;
  TA_Definition* made = nullptr;
  // Releases the definition built so far, so every exit after it is made must go through here.
  // Code 0 keeps the error that the failing call left.
  auto fail = [&](int code) {
    if (code) UT_LastError = code;
    if (made) TA_FreeDefinition(made, TA_MASK_ALL, 1);
    return 0;
  };
  if (query->templateName) {
    // Without a name of its own the extension takes the template's name.
    const char* name = query->extensionName ? query->extensionName : query->templateName;
    if (!Groups(sheet, query, AP_ERR_LISTED_GROUP_MISSING, &groups)) return 0;
    for (OB_Group* g : groups)
      if (Extension(g, name)) return fail(AP_ERR_EXTENSION_PRESENT);
    if (!AP_FindTemplate(query->templateName, &made) || !made)
      return fail(AP_ERR_EXTENSION_MISSING);
    std::strncpy(made->name, name, sizeof made->name - 1);
    // The flag alone is not enough: the query's definition must also hold a value. Otherwise the
    // template's own value stays.
    if (query->valueFlag && query->definition && query->definition->hasValue) {
      TA_Value v;
      TA_InitValue(&v);
      TA_GetValue(query->definition, &v);
      // The value is tested against the template's constraint before it is stored, so a value
      // outside a template's range ends with 12005 and no group is touched.
      const int ok = TA_CheckValue(made, &v) && TA_SetValue(made, &v, 0);
      TA_ClearValue(&v);
      if (!ok) return fail(MapValueError(UT_LastError));
    }
    if (made->kind == TA_KIND_EVENT && !TA_IsEventName(name)) return fail(TA_ERR_EVENT_NAME_USED);
  } else {
    if (!query->definition) return 0;
    made = static_cast<TA_Definition*>(std::calloc(1, sizeof(TA_Definition)));
    if (!made || !TA_CopyDefinition(made, query->definition, TA_MASK_ALL)) return fail(0);
    if (query->extensionName) std::strncpy(made->name, query->extensionName, sizeof made->name - 1);
    if (made->kind == TA_KIND_EVENT && !TA_IsEventName(made->name))
      return fail(TA_ERR_EVENT_NAME_USED);
    if (!Groups(sheet, query, AP_ERR_LISTED_GROUP_MISSING, &groups)) return fail(0);
    for (OB_Group* g : groups)
      if (Extension(g, made->name)) return fail(AP_ERR_EXTENSION_PRESENT);
  }
  // Done after the name is final, since the comparison goes by name. It covers unselected groups
  // as well.
  if (!AP_CheckExtensionKind(sheet, made->name, made->kind)) return fail(0);
  for (OB_Group* g : groups) {
    OB_GroupProperty* added = nullptr;
    if (OB_AddGroupProperty(g, made, &added) != 0) return fail(0);
    AP_RefreshPropertyUsers(g, made->name, 1);
    AP_UpdateActiveGroup(nullptr, g, 1);
  }
  TA_FreeDefinition(made, TA_MASK_ALL, 1);
  AP_SheetChanged(sheet, 4);
  return 1;
}

// Sets or empties the value of an extension that every selected group must already have. Name,
// kind and constraint stay as they are.
int AP_ChangeGroupExtension(OB_Sheet* sheet, AP_ExtensionQuery* query, int redraw) {
  UT_LastError = -1;
  if (!sheet || !query || !query->extensionName) return 0;
  std::vector<OB_Group*> groups;
  if (!Groups(sheet, query, AP_ERR_LISTED_GROUP_MISSING, &groups)) return 0;
  // Every check before the first change.
  for (OB_Group* g : groups) {
    OB_GroupProperty* p = Extension(g, query->extensionName);
    if (!p) {
      UT_LastError = AP_ERR_EXTENSION_MISSING;
      return 0;
    }
    // An unset value skips the check, since emptying has nothing to compare with the constraint.
    if (TA_ValueIsSet(&query->value) && !TA_CheckValue(&p->definition, &query->value)) {
      UT_LastError = MapValueError(UT_LastError);
      return 0;
    }
  }
  for (OB_Group* g : groups) {
    OB_GroupProperty* p = Extension(g, query->extensionName);
    TA_Definition* copy = nullptr;
    // The change is made on a copy and written back with TA_MASK_VALUE, so only the value part
    // reaches the group's property.
    if (OB_GetGroupPropertyDefinition(p, &copy, TA_MASK_ALL) != 0 || !copy) return 0;
    int ok = 1;
    if (TA_ValueIsSet(&query->value)) {
      ok = TA_SetValue(copy, &query->value, 0);
    } else {
      // An empty value clears the extension's value.
      TA_Definition cleared{};
      // The blank definition carries the same name and kind but no value; copying just its value
      // part is what empties the copy.
      std::memcpy(cleared.name, copy->name, sizeof cleared.name);
      cleared.kind = copy->kind;
      TA_CopyDefinition(copy, &cleared, TA_MASK_VALUE);
    }
    if (ok) ok = OB_PutGroupPropertyDefinition(p, copy, TA_MASK_VALUE) == 0;
    TA_FreeDefinition(copy, TA_MASK_ALL, 1);
    if (!ok) return 0;
    // With redraw 0 the extents and symbol bindings are still brought up to date; only the repaint
    // is left out.
    AP_RefreshPropertyUsers(g, query->extensionName, redraw);
    AP_UpdateActiveGroup(nullptr, g, 1);
  }
  AP_SheetChanged(sheet, 32);
  return 1;
}

// Checks that all selected groups have the extension before it removes any, so one group without
// it leaves the sheet unchanged.
int AP_DeleteGroupExtension(OB_Sheet* sheet, AP_ExtensionQuery* query) {
  UT_LastError = -1;
  if (!sheet || !query || !query->extensionName) return 0;
  std::vector<OB_Group*> groups;
  if (!Groups(sheet, query, AP_ERR_LISTED_GROUP_MISSING, &groups)) return 0;
  for (OB_Group* g : groups)
    if (!Extension(g, query->extensionName)) {
      UT_LastError = AP_ERR_EXTENSION_MISSING;
      return 0;
    }
  for (OB_Group* g : groups) {
    // The property must be gone before the next call asks for event extensions, or the deleted one
    // would still be counted. A group with two event extensions that loses one passes 4; when it
    // loses the second, it passes 2.
    OB_FreeGroupProperty(Extension(g, query->extensionName));
    // A group that loses its last event extension leaves the event list.
    AP_UpdateActiveGroup(nullptr, g, OB_GroupHasEventProperty(g) ? 4 : 2);
  }
  AP_SheetChanged(sheet, 8192);
  return 1;
}

// Fills query->values with copies, one node for each extension of each group. With an extension
// name, every selected group must have it. Finding no extensions at all is a success with a count
// of 0.
int AP_QueryGroupExtensions(OB_Sheet* sheet, AP_ExtensionQuery* query) {
  UT_LastError = -1;
  if (!sheet || !query) return 0;
  std::vector<OB_Group*> groups;
  if (!Groups(sheet, query, AP_ERR_LISTED_GROUP_MISSING, &groups)) return 0;
  // Earlier results are dropped only after the groups are found, so a missing group leaves them in
  // place, while a missing extension leaves the query empty.
  FreeNodes(query);
  struct Item {
    const char* group;
    const TA_Definition* definition;
  };
  std::vector<Item> items;
  for (OB_Group* g : groups) {
    if (query->extensionName) {
      OB_GroupProperty* p = Extension(g, query->extensionName);
      if (!p) {
        UT_LastError = AP_ERR_EXTENSION_MISSING;
        return 0;
      }
      // The items borrow names and definitions from the sheet; the copies are made after sorting.
      items.push_back({g->properties.name, &p->definition});
    } else {
      for (OB_ListLink* l = g->propertyList.head; l; l = l->next)
        items.push_back({g->properties.name, &OB_ListRecord<OB_GroupProperty>(l)->definition});
    }
  }
  // Own names first, then the "@ZX_" ones, each in byte order; equal names
  // keep their order of arrival.
  auto zx = [](const char* n) { return std::strncmp(n, "@ZX_", 4) == 0; };
  // For example "b", "@ZX_a", "a" becomes "a", "b", "@ZX_a". Plain byte order would put "@" before
  // the small letters. When two groups share a name, their nodes stay in the order of the groups.
  std::stable_sort(items.begin(), items.end(), [&](const Item& a, const Item& b) {
    const bool za = zx(a.definition->name), zb = zx(b.definition->name);
    if (za != zb) return !za;
    return std::strcmp(a.definition->name, b.definition->name) < 0;
  });
  if (items.empty()) return 1;
  query->values =
      static_cast<AP_ExtensionNode*>(std::calloc(items.size(), sizeof(AP_ExtensionNode)));
  if (!query->values) return 0;
  for (const Item& it : items) {
    AP_ExtensionNode& n = query->values[query->valueCount];
    n.definition = static_cast<TA_Definition*>(std::calloc(1, sizeof(TA_Definition)));
    if (!n.definition || !TA_CopyDefinition(n.definition, it.definition, TA_MASK_ALL)) {
      std::free(n.definition);
      n.definition = nullptr;
      return 0;
    }
    n.groupName = Dup(it.group ? it.group : "");
    // The count rises only once a node is filled, so after a failure FreeNodes visits finished
    // nodes only.
    ++query->valueCount;
  }
  return 1;
}

// Appends one entry per node to *text: kind 1 the names, 2 the kinds, 4 the values, 16 the
// constraints. *text must be null or a malloc'ed text, as it is freed and replaced. Other kinds
// are refused.
int AP_FormatExtensionQuery(int kind, const AP_ExtensionQuery* query, char** text) {
  if (!query || !text || (kind != 1 && kind != 2 && kind != 4 && kind != 16)) return 0;
  // The new part follows the existing text directly; a caller who wants a separator between them
  // puts it there first.
  std::string out = *text ? *text : "";
  const char* separator = AP_GetQuerySeparator();
  const std::string sep = separator ? separator : "\n";
  // One definition's texts, joined with the query separator like every
  // other list-shaped reply.
  auto join = [&](const std::string& first, char** texts, int count) {
    // Takes over the texts and frees them with their array. With ";" as separator, "range" and the
    // texts "1" and "5" give "range;1;5"; with an empty first part the result is "1;5", without a
    // leading separator.
    std::string joined = first;
    for (int j = 0; texts && j < count && texts[j]; ++j) {
      if (j > 0 || !first.empty()) joined += sep;
      joined += texts[j];
    }
    for (int j = 0; texts && j < count && texts[j]; ++j) std::free(texts[j]);
    std::free(texts);
    return joined;
  };
  for (int i = 0; i < query->valueCount; ++i) {
    const TA_Definition* d = query->values[i].definition;
    if (kind == 1) {
      out += d->name;
    } else if (kind == 2) {
      char name[16] = "";
      TA_KindName(d->kind, name, sizeof name);
      out += name;
    } else if (kind == 4) {
      // An extension without a value answers "none".
      char** values = nullptr;
      if (TA_FormatValue(d, &values) && values) {
        int count = 0;
        while (values[count]) ++count;
        out += join("", values, count);
      } else {
        out += "none";
      }
    } else {
      static const char* const kNames[] = {"none", "range", "set", "fixed"};
      int ckind = 0, count = 0;
      char** values = nullptr;
      // If the call fills in nothing, the zeros above give "none" with no texts. The range test
      // below keeps an unknown number from indexing past the names.
      TA_FormatConstraint(d, &ckind, &count, &values);
      out += join(ckind >= 0 && ckind <= 3 ? kNames[ckind] : "none", values, count);
    }
    // The same separator stands between nodes and inside one, so a range from 1 to 5 followed by
    // an unconstrained extension reads "range;1;5;none".
    if (i + 1 < query->valueCount) out += sep;
  }
  char* copy = Dup(out.c_str());
  if (!copy) return 0;
  // The old text goes only after the copy has succeeded, so on failure the caller still has it.
  std::free(*text);
  *text = copy;
  return 1;
}

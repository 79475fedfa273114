/*
 * Keeps a group's named definitions in its property list and works on the objects held in the
 * group's own list. One shared routine makes properties, either copying a definition or taking its
 * value over. A caller reads a definition as a separate copy and changes the stored one by putting
 * a definition back under a mask. Property records come from a pool and return to it, while the
 * arrays and definition copies given to callers come from the C heap. The lookup and list calls
 * clear their outputs before checking arguments, so a failure leaves no stale pointer.
 */
#include "model/ob_group_property.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/ut_pool.h"
#include "model/ob_app.h"
#include "model/ob_extent.h"
#include "model/ob_object.h"

namespace {

bool IsGroup(const void* record) {
  return OB_RecordKind(record) == OB_KIND_GROUP;
}

bool IsProperty(const void* record) {
  return OB_RecordKind(record) == OB_KIND_GROUP_PROPERTY;
}

// Compares names byte for byte, so case matters. Neither argument is tested here; callers check
// both first.
OB_GroupProperty* Find(OB_Group* group, const char* name) {
  for (OB_ListLink* l = group->propertyList.head; l; l = l->next) {
    OB_GroupProperty* p = OB_ListRecord<OB_GroupProperty>(l);
    if (std::strcmp(p->definition.name, name) == 0) return p;
  }
  return nullptr;
}

// A new null-ended array of the records of a list, 0 with null for none.
template <typename T>
int ArrayOf(OB_ListHead* list, T*** out, int* count) {
  std::vector<T*> all;
  for (OB_ListLink* l = list->head; l; l = l->next) all.push_back(OB_ListRecord<T>(l));
  // An empty list leaves the outputs untouched, so callers must have set them to null and 0
  // beforehand.
  if (all.empty()) return 0;
  // The extra slot stays zero from calloc and ends the array: three records give four slots and a
  // count of 3. The caller frees the array, but the records in it still belong to the group.
  T** array = static_cast<T**>(std::calloc(all.size() + 1, sizeof(T*)));
  if (!array) return OB_Fail(OB_ERR_NO_MEMORY);
  std::memcpy(array, all.data(), all.size() * sizeof(T*));
  *out = array;
  *count = static_cast<int>(all.size());
  return 0;
}

// A cleared property record, or null.
OB_GroupProperty* NewProperty() {
  UT_Pool* pool = OB_GroupRecordPool(OB_KIND_GROUP_PROPERTY);
  void* block = nullptr;
  if (!pool || UT_PoolAllocZero(pool, &block) != 0) return nullptr;
  return static_cast<OB_GroupProperty*>(block);
}

// Lists a new property of the group made from the definition: a copy of
// it, or, with `taken` (the definition itself, a plain text one), its value
// handed over and the definition left without one.
int NewGroupProperty(OB_Group* group, const TA_Definition* definition, TA_Definition* taken,
                     OB_GroupProperty** property) {
  OB_SetLastError(OB_ERR_NONE);
  if (property) *property = nullptr;
  if (!definition || !property) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  if (!IsGroup(group)) return OB_Fail(OB_ERR_WRONG_CONTAINER);
  // Checked before anything is allocated, so a duplicate name leaves nothing to undo.
  if (Find(group, definition->name)) return OB_Fail(OB_ERR_PROPERTY_NAME_USED);
  OB_GroupProperty* p = NewProperty();
  if (!p) return OB_Fail(OB_ERR_NO_MEMORY);
  p->kind = OB_KIND_GROUP_PROPERTY;
  TA_Definition& d = p->definition;
  // Only the fields below are set; the constraint texts and their count keep the zeros of the
  // cleared record. All failure returns on this path come earlier, so a failed take leaves the
  // value with the caller.
  if (taken) {
    // The fields a copy of a text definition sets.
    std::memcpy(d.name, taken->name, sizeof d.name);
    d.kind = TA_KIND_TEXT;
    d.hasValue = taken->hasValue;
    d.text.value = taken->text.value;
    d.text.constraintKind = taken->text.constraintKind;
    // Ownership has moved to the new property; keeping the pointer here would leave two
    // definitions owning one string. The flag is cleared with it so that the two still agree.
    taken->text.value = nullptr;
    taken->hasValue = 0;
  } else if (!TA_CopyDefinition(&d, definition, TA_MASK_ALL)) {
    // Releases whatever a partial copy made. The last argument is 0 because the definition is
    // embedded in the pool record, which goes back to its pool separately.
    TA_FreeDefinition(&d, TA_MASK_ALL, 0);
    UT_PoolFree(OB_GroupRecordPool(OB_KIND_GROUP_PROPERTY), p);
    return OB_Fail(OB_ERR_NO_MEMORY);
  }
  // Linking comes last, so the group's list never holds a half-made property.
  p->group = group;
  OB_ListAppend(&group->propertyList, &p->link);
  *property = p;
  return 0;
}

}  // namespace

int OB_AddGroupProperty(OB_Group* group, const TA_Definition* definition,
                        OB_GroupProperty** property) {
  return NewGroupProperty(group, definition, nullptr, property);
}

int OB_TakeGroupProperty(OB_Group* group, TA_Definition* definition,
                         OB_GroupProperty** property) {
  // Constraints, or a value flag that disagrees with the value pointer, send the definition down
  // the copying path, because the handover moves only the value and the constraint kind. A null
  // definition also gives false here and is reported by the shared routine.
  const bool plainText = definition && definition->kind == TA_KIND_TEXT &&
                         !definition->text.constraintTexts && definition->text.constraintCount == 0 &&
                         (definition->hasValue != 0) == (definition->text.value != nullptr);
  return NewGroupProperty(group, definition, plainText ? definition : nullptr, property);
}

// An unknown name is not an error: the call returns 0 with a null property, so callers must test
// the pointer. A property found is the group's own record, not a copy.
int OB_FindGroupProperty(OB_Group* group, const char* name, OB_GroupProperty** property) {
  OB_SetLastError(OB_ERR_NONE);
  if (property) *property = nullptr;
  if (!name || !property) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  if (!IsGroup(group)) return OB_Fail(OB_ERR_WRONG_CONTAINER);
  *property = Find(group, name);
  return 0;
}

int OB_ListGroupProperties(OB_Group* group, OB_GroupProperty*** properties, int* count) {
  OB_SetLastError(OB_ERR_NONE);
  if (properties) *properties = nullptr;
  if (count) *count = 0;
  if (!properties || !count) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  if (!IsGroup(group)) return OB_Fail(OB_ERR_BAD_OBJECT);
  return ArrayOf(&group->propertyList, properties, count);
}

int OB_GetGroupPropertyDefinition(OB_GroupProperty* property, TA_Definition** definition,
                                  unsigned mask) {
  OB_SetLastError(OB_ERR_NONE);
  if (definition) *definition = nullptr;
  if (!property || !definition) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  if (!IsProperty(property)) return OB_Fail(OB_ERR_BAD_OBJECT);
  // This record stands alone on the heap, so the failure path below frees it too, passing 1 where
  // embedded definitions pass 0. The caller owns the result and can release it through
  // OB_FreeAttributeDefinition.
  auto* d = static_cast<TA_Definition*>(std::calloc(1, sizeof(TA_Definition)));
  if (!d) return OB_Fail(OB_ERR_NO_MEMORY);
  // The copy always takes the kind: its values are laid out by it.
  if (!TA_CopyDefinition(d, &property->definition, mask | TA_MASK_KIND)) {
    TA_FreeDefinition(d, TA_MASK_ALL, 1);
    return OB_Fail(OB_ERR_NO_MEMORY);
  }
  *definition = d;
  return 0;
}

int OB_PutGroupPropertyDefinition(OB_GroupProperty* property, const TA_Definition* definition,
                                  unsigned mask) {
  OB_SetLastError(OB_ERR_NONE);
  if (!property || !definition) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  if (!IsProperty(property)) return OB_Fail(OB_ERR_WRONG_CONTAINER);
  // A new name must stay unique within the group.
  if ((mask & TA_MASK_NAME) && IsGroup(property->group)) {
    // Finding the property itself is fine, so a definition can be put back under its unchanged
    // name. A detached property has no group to compare against and skips this check.
    OB_GroupProperty* other = Find(property->group, definition->name);
    if (other && other != property) return OB_Fail(OB_ERR_PROPERTY_NAME_USED);
  }
  if (!TA_CopyDefinition(&property->definition, definition, mask)) return OB_Fail(OB_ERR_NO_MEMORY);
  return 0;
}

int OB_FreeAttributeDefinition(TA_Definition* definition, unsigned mask, int freeRecord) {
  OB_SetLastError(OB_ERR_NONE);
  if (!definition) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  TA_FreeDefinition(definition, mask, freeRecord);
  return 0;
}

// A null or already detached property returns 1 with the last error still clear, unlike the
// failures reported through OB_Fail.
int OB_FreeGroupProperty(OB_GroupProperty* property) {
  OB_SetLastError(OB_ERR_NONE);
  if (!property || !IsGroup(property->group)) return 1;
  // The link lies inside the record, so it must leave the list before the record returns to the
  // pool.
  OB_ListUnlink(&property->group->propertyList, &property->link);
  property->group = nullptr;
  TA_FreeDefinition(&property->definition, TA_MASK_ALL, 0);
  UT_PoolFree(OB_GroupRecordPool(OB_KIND_GROUP_PROPERTY), property);
  return 0;
}

int OB_NewObjectInGroup(OB_Group* group, void* data, int kind, OB_Object** object) {
  OB_SetLastError(OB_ERR_NONE);
  if (object) *object = nullptr;
  if (!IsGroup(group)) return OB_Fail(OB_ERR_BAD_OBJECT);
  OB_Application* app = OB_GetApplication();
  if (!app) return OB_Fail(OB_ERR_NO_MEMORY);
  return OB_CreateObject(object, 0, group, kind, group->objects.tail, 0, data, 1, 0, 0);
}

int OB_CopyObjectToGroup(const OB_GroupObjectCopy* request) {
  OB_SetLastError(OB_ERR_NONE);
  if (!request || !request->object) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  // The copy output is optional; without it the new object is still made and stays in the group.
  if (request->copy) *request->copy = nullptr;
  OB_Group* group = request->group;
  if (!IsGroup(group)) return OB_Fail(OB_ERR_BAD_OBJECT);
  OB_Object* source = request->object;
  void* data = OB_KindRecord(source);
  if (!data) return OB_Fail(OB_ERR_BAD_OBJECT);
  OB_Object* copy = nullptr;
  // The last error is left as the nested call set it.
  if (OB_NewObjectInGroup(group, data, source->kind, &copy) != 0) return 1;
  // A member that named the group copied from names the copy.
  if (group->source && group->source != group && OB_ObjectGroup(copy) == group->source)
    OB_SetObjectGroupRef(copy, group);
  if (request->copy) *request->copy = copy;
  return 0;
}

// Lists the objects the group itself holds, not the sheet objects that refer to it, which
// OB_CollectGroupSheetMembers gathers.
int OB_ListGroupMembers(OB_Group* group, OB_Object*** objects, int* count) {
  OB_SetLastError(OB_ERR_NONE);
  if (objects) *objects = nullptr;
  if (count) *count = 0;
  if (!objects || !count) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  if (!IsGroup(group)) return OB_Fail(OB_ERR_BAD_OBJECT);
  return ArrayOf(&group->objects, objects, count);
}

int OB_GetGroupMemberExtent(OB_Group* group, UT_Point* min, UT_Point* max) {
  OB_SetLastError(OB_ERR_NONE);
  if (!min || !max) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  if (!IsGroup(group)) return OB_Fail(OB_ERR_BAD_OBJECT);
  int result = 1;
  bool any = false;
  UT_Point lo{}, hi{};
  for (OB_ListLink* l = group->objects.head; l; l = l->next) {
    UT_Point a, b;
    result = OB_GetObjectExtent(OB_ObjectOfLink(l), &a, &b);
    if (result != 0) continue;
    // The first box found seeds the union; starting from the zeroed points would pull the origin
    // in. Boxes (5,5)-(8,9) and (2,6)-(7,12) give (2,5)-(8,12).
    if (!any) {
      lo = a;
      hi = b;
      any = true;
    }
    lo = {std::min(lo.x, a.x), std::min(lo.y, a.y)};
    hi = {std::max(hi.x, b.x), std::max(hi.y, b.y)};
  }
  if (any) {
    *min = lo;
    *max = hi;
  }
  return result;
}

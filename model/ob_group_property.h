// Group properties: the named, typed template-attribute definitions a group
// carries (texts, numbers, actions, event bindings), kept in the group's
// property list with names unique within the group; and the operations on a
// group's own objects, made inside the group rather than referring to it.
#pragma once

#include <cstdint>

#include "model/ob_group.h"
#include "model/ob_list.h"
#include "model/ob_template.h"

struct OB_GroupProperty {
  int32_t kind;              // OB_KIND_GROUP_PROPERTY
  OB_Group* group;           // null once detached
  TA_Definition definition;  // its name is the property's name
  OB_ListLink link;          // in the group's property list
};

int OB_AddGroupProperty(OB_Group* group, const TA_Definition* definition,
                        OB_GroupProperty** property);
// OB_AddGroupProperty that takes the definition's value over rather than
// copying it, where the definition is a plain text one (its value, if any,
// and no constraint texts): the definition is left without a value. Others
// are copied as OB_AddGroupProperty copies them.
int OB_TakeGroupProperty(OB_Group* group, TA_Definition* definition, OB_GroupProperty** property);
int OB_FindGroupProperty(OB_Group* group, const char* name, OB_GroupProperty** property);
int OB_ListGroupProperties(OB_Group* group, OB_GroupProperty*** properties, int* count);
int OB_GetGroupPropertyDefinition(OB_GroupProperty* property, TA_Definition** definition,
                                  unsigned mask);
int OB_PutGroupPropertyDefinition(OB_GroupProperty* property, const TA_Definition* definition,
                                  unsigned mask);
int OB_FreeAttributeDefinition(TA_Definition* definition, unsigned mask, int freeRecord);
int OB_FreeGroupProperty(OB_GroupProperty* property);

int OB_NewObjectInGroup(OB_Group* group, void* data, int kind, OB_Object** object);
struct OB_GroupObjectCopy {
  OB_Group* group;
  OB_Object* object;
  OB_Object** copy;  // out
};
int OB_CopyObjectToGroup(const OB_GroupObjectCopy* request);
int OB_ListGroupMembers(OB_Group* group, OB_Object*** objects, int* count);
// The box of the extents of the group's own objects; 1 (outputs unchanged)
// for an empty list.
int OB_GetGroupMemberExtent(OB_Group* group, UT_Point* min, UT_Point* max);

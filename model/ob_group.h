// Groups: named sets of objects of one sheet with the properties that
// interaction and drawing read. A group lies in its sheet's group list and
// holds its own member objects in an object list like a sheet's.
#pragma once

#include <cstdint>

#include "model/ob_list.h"

struct OB_Sheet;

struct OB_GroupProperties {
  char* name;
  char* description;
  char* comment;
  int32_t commentWord;
  int32_t sensitivity;  // 1: the group can react to events
  int32_t visibility;   // 1 visible; 2 blink and 3 flash while drawing
  char* color;          // colour name
  char* flashColor;     // colour name
  char* further;
};

struct OB_Group {
  int32_t kind;  // OB_KIND_GROUP
  OB_Sheet* sheet;
  OB_GroupProperties properties;
  OB_ListLink link;          // in the sheet's group list
  OB_ListHead propertyList;  // the group's OB_GroupProperty records
  OB_ListHead objects;       // objects whose parent is the group
  OB_Group* source;          // the group itself, or the one a copy was made from
};

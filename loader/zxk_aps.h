// The application-structure reader: what BEGIN APPLICATION STRUCTURE, its
// attributes, its body and its end make of groups, group properties, colour
// and viewport tables, sheet properties and user data. Structures switch
// the attribute, body and end callbacks while they are open; the reader
// keeps those and the nesting words in one record.
#pragma once

#include <cstdint>

#include "cgmgen/cgm_records.h"
#include "model/ob_template.h"

struct OB_Group;
struct ZXK_LoadContext;

typedef int (*ZXK_ApsAttributeFn)(ZXK_LoadContext* context, const RTI_ApsAttribute* attribute);
typedef int (*ZXK_ApsEventFn)(ZXK_LoadContext* context);

enum : int { ZXK_MAX_HOTSPOT_LINKS = 99 };

// The hotspot being read; only one is open at a time.
struct ZXK_HotspotState {
  int32_t open;
  int32_t linkOpen;
  int32_t linkCounted;  // the open link's BEGIN raised the depth
  int32_t bodyOpen;     // the hotspot's group is built and current
  int32_t baseDepth;    // depth inside the hotspot's body
  char* name;
  char* description;
  char* title;
  char* color;
  int32_t isActive;
  int32_t linkCount;
  int32_t actionCount;
  char* links[ZXK_MAX_HOTSPOT_LINKS];
  char* actions[ZXK_MAX_HOTSPOT_LINKS];
};

// What a TextBlock structure's attributes give beside its location. The
// text record has no field for the spacing and the surrounder (the drawing
// layer spaces lines by one process-wide factor, and the text's box is
// computed from the text); the justification becomes the text's anchor
// when the block ends.
struct ZXK_TextBlockLayout {
  float interline;  // 1.0 unless given
  float surrounder[4];
  int32_t justification;  // 0..8, -1 unless given
};

struct ZXK_StructureReader {
  int32_t counting;  // BEGIN and END change the depth
  int32_t depth;
  int32_t skipping;  // inside a LineStyle structure
  ZXK_ApsAttributeFn attribute;
  ZXK_ApsEventFn body;  // null: nothing
  ZXK_ApsEventFn end;
  ZXK_HotspotState hotspot;
  ZXK_TextBlockLayout textBlock;  // of the text block being read
};

// What the user-data callback gets beside the last object and the name:
// kind 0 integers (int32_t), 1 doubles, 2 strings (char*); null for the
// end of the structure.
struct ZXK_UserDataValues {
  int32_t kind;
  int32_t count;
  void* values;
};

ZXK_StructureReader* ZXK_GetStructureReader(void);
// Registers the four structure elements on an open file and resets the
// reader (nesting, callbacks, hotspot).
void ZXK_RegisterStructureCallbacks(int fileIndex);
// Nesting and callbacks back to their normal state for a new picture; a
// hotspot left open is dropped.
void ZXK_ResetStructureReader(void);
// attribute := ZXK_StructureAttribute, end := ZXK_EndStructure, no body.
void ZXK_RestoreStructureCallbacks(void);

int ZXK_BeginStructure(ZXK_LoadContext* context, const RTI_BeginAps* element);
int ZXK_StructureAttribute(ZXK_LoadContext* context, const RTI_ApsAttribute* attribute);
int ZXK_EndStructure(ZXK_LoadContext* context);

int ZXK_BeginGroupStructure(ZXK_LoadContext* context, const char* identifier, const char* type);
int ZXK_GroupBodyCallback(ZXK_LoadContext* context);
int ZXK_GroupEndCallback(ZXK_LoadContext* context);
int ZXK_RegisterGroup(ZXK_LoadContext* context);
// NGP: a group-property definition of the group on top, read from the
// structure's attributes and added to the group at its end.
int ZXK_BeginGroupProperty(ZXK_LoadContext* context);
int ZXK_EndGroupProperty(ZXK_LoadContext* context);
// The end callback while a shaping structure (Callout, TextBlock, Polygon,
// Decoration) is open: its own end, or, inside a hotspot, the hotspot's end
// callback, which hands it on.
void ZXK_SetShapeEnd(void);
// After a shaping structure ended: the end callback of the hotspot or group
// structure around it, when there is one.
void ZXK_ResumeEnclosingEnd(ZXK_LoadContext* context);
// Pops the Decoration on top; 0 when nothing is left beneath it.
int ZXK_EndDecoration(ZXK_LoadContext* context);
int ZXK_GroupAttribute(ZXK_LoadContext* context, OB_Group* group,
                       const RTI_ApsAttribute* attribute);
// Reads an attribute into a group-property definition; 1 read, 0 refused.
// Kind 1 (plain integers) has no place in the model and leaves
// `*representable` 0.
int ZXK_ReadGroupPropertyDefinition(TA_Definition* definition, const RTI_ApsAttribute* attribute,
                                    int* representable);
// Passes an attribute through the normal attribute reader: what the hotspot
// and WebCGM readers use to make group properties.
int ZXK_SendAttribute(ZXK_LoadContext* context, const char* name, int memberCount,
                      const CGM_SdrMember* members);

// Builds primitives inside structures that leave the sheet the container
// (the indirect-string and decoration markers); 0 for any other top.
int ZXK_BuildInStructure(ZXK_LoadContext* context, int code, void* element);

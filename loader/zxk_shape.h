// The shaping structures: Callout, TextBlock and Polygon make one object
// each, built on the structure stack from their attributes and the
// primitives of their body, and inserted into the sheet at their end.
#pragma once

#include "cgmrt/rti/rti_records.h"

struct OB_Object;
struct ZXK_LoadContext;
struct ZXK_StructureEntry;

int ZXK_BeginCallout(ZXK_LoadContext* context, const char* identifier);
int ZXK_BeginTextBlock(ZXK_LoadContext* context);
int ZXK_BeginPolygon(ZXK_LoadContext* context);
// 1 when the entry holds an object a shaping structure builds.
int ZXK_IsShapeEntry(const ZXK_StructureEntry* entry);
int ZXK_ShapeAttribute(ZXK_LoadContext* context, OB_Object* object,
                       const RTI_ApsAttribute* attribute);
// Pops the object on top and inserts it, or removes it and fails.
int ZXK_EndShape(ZXK_LoadContext* context);
// A primitive inside a shaping structure (the object on top of the stack).
int ZXK_BuildInShape(ZXK_LoadContext* context, int code, void* element);

// The shaping structures: Callout, TextBlock and Polygon make one object
// each, built on the structure stack from their attributes and the
// primitives of their body, and inserted into the sheet at their end.
#pragma once

#include <string>

#include "cgmgen/cgm_records.h"

struct HV_CalloutObject;
struct HV_PolygonObject;
struct HV_TextObject;
struct OB_Object;
struct ZXK_MetafileState;
struct ZXK_LoadContext;
struct ZXK_StructureEntry;

int ZXK_BeginCallout(ZXK_LoadContext* context, const char* identifier);
int ZXK_BeginTextBlock(ZXK_LoadContext* context);
int ZXK_BeginPolygon(ZXK_LoadContext* context);
// Attributes of each structure; 1 read or passed over, 0 refused.
int ZXK_CalloutAttribute(ZXK_MetafileState* state, HV_CalloutObject* callout,
                         const std::string& name, const RTI_ApsAttribute* attribute);
int ZXK_TextBlockAttribute(ZXK_MetafileState* state, HV_TextObject* text, const std::string& name,
                           const RTI_ApsAttribute* attribute);
int ZXK_PolygonAttribute(ZXK_MetafileState* state, HV_PolygonObject* polygon,
                         const std::string& name, const RTI_ApsAttribute* attribute);
// The end of each structure with its object popped off the stack: the
// object is inserted into the sheet (a text block inside a callout gives
// the callout its text instead), or disposed of with result 0.
int ZXK_EndCallout(ZXK_LoadContext* context, OB_Object* callout);
int ZXK_EndTextBlock(ZXK_LoadContext* context, OB_Object* text);
int ZXK_EndPolygon(ZXK_LoadContext* context, OB_Object* polygon);
// 1 when the entry holds an object a shaping structure builds.
int ZXK_IsShapeEntry(const ZXK_StructureEntry* entry);
int ZXK_ShapeAttribute(ZXK_LoadContext* context, OB_Object* object,
                       const RTI_ApsAttribute* attribute);
// Pops the object on top and inserts it, or removes it and fails.
int ZXK_EndShape(ZXK_LoadContext* context);
// A primitive inside a shaping structure (the object on top of the stack).
int ZXK_BuildInShape(ZXK_LoadContext* context, int code, void* element);

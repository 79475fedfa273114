// Application structures of the export that the element writers need: the
// profile filters, the colour-name and viewport tables of the picture
// begin, and the structures that wrap callouts, text blocks, regular
// polygons, decorations and symbols bound to properties. Version 4 only;
// 0 written (or nothing to write), 1 failure. Group, picture, preference and
// page structures are in loader/cgmx_aps.h.
#pragma once

#include <cstdint>

#include "loader/cgmx_aps.h"

struct CGMX_ExportState;
struct HV_CalloutObject;
struct HV_PolygonObject;
struct HV_SymbolInstanceObject;
struct HV_TextObject;

int OB_IsExportedApsType(const CGMX_ExportState* state, const char* type);
int OB_IsExportedApsAttribute(const CGMX_ExportState* state, const char* type, const char* name);

int CGMX_WriteColorNameTable(void);
int CGMX_WriteViewportTable(void);

// Each begin sets *begun when it wrote a structure, which the end closes.
int CGMX_BeginCalloutStructure(const HV_CalloutObject* callout, int* begun);
int CGMX_BeginTextBlockStructure(const HV_TextObject* text, int* begun);
int CGMX_BeginPolygonStructure(const HV_PolygonObject* polygon, int* begun);
int CGMX_BeginDecorationStructure(int* begun);
int CGMX_BeginSymbolStringStructure(const HV_SymbolInstanceObject* instance, int* begun);
int CGMX_EndObjectStructure(int begun);

// Lookups and accessors of the object model for commands and scripts:
// windows, sheets, views, groups and hotspot links found by name (exact,
// case-sensitive, first match in list order), the names of records, object
// state and centres, and a sheet's metafile settings.
//
// OB_ operations clear the error code first and return 0 for success, 1 for
// failure (2 a record without a centre, 5 wrong kind, 6 missing argument, 1
// memory); a lookup that finds nothing returns 1 without a code.
#pragma once

#include "geom/ut_geom.h"

struct OB_ColorEntry;
struct OB_Group;
struct OB_Hotspot;
struct OB_Link;
struct OB_Point;
struct OB_Sheet;
struct OB_View;
struct OB_Window;

int OB_LookupWindow(const char* name, OB_Window** window);
int OB_FindSheet(OB_Window* window, const char* name, OB_Sheet** sheet);
int OB_FindView(OB_Window* window, const char* name, OB_View** view);
int OB_LookupGroup(OB_Sheet* sheet, const char* name, OB_Group** group);
int OB_FindHotspotLink(OB_Hotspot* hotspot, const char* name, OB_Link** link);

// A new copy of the name of a window, sheet, hotspot, link, graphic object,
// view, group or group property; a graphic object without a name gives null.
int OB_GetObjectName(void* record, char** name);
// Trims blanks and tabs from `name` in place, then gives the record a copy;
// "none" takes a graphic object's name away; a group property keeps at most
// 255 characters.
int OB_SetObjectName(void* record, char* name);
// The name new graphic objects get; "none" empties it. 1 without a default
// sheet, for a null text or one longer than 255 characters.
int OB_SetDefaultObjectName(const char* text);

// The figure part of a graphic object when it is 1 or 2, else 0.
int OB_GetObjectState(void* object, int* state);
int OB_GetObjectCenter(void* record, UT_Point* centre);
// The mean of the points, a last point equal to the first left out; 1 for
// no points, fewer than 2 or no out.
int OB_PointsCentroid(const OB_Point* points, int count, UT_Point* centre);
// Always 1 with scale 1: the drawing layer reports no image scale.
int OB_GetImageScaleAtPoint(OB_Window* window, float x, float y, float* scale);

// The sheet's metafile settings; the sheet must hold a metafile state.
int OB_GetSheetBackgroundColor(OB_Sheet* sheet, OB_ColorEntry** entry);
int OB_GetSheetMetricScale(OB_Sheet* sheet, float* factor, int* flag);
int OB_GetSheetVdcExtent(OB_Sheet* sheet, float* box, int* set);
int OB_PutSheetVdcExtent(OB_Sheet* sheet, const float* box);

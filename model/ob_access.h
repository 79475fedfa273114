// Text and callout accessors (text attributes of a sheet, text or callout,
// text content with the callout re-placement it triggers), callout leader
// and text placement, regular-polygon rotation snapping, hotspot property
// blocks, and the small application-level accessors of the object model
// (target group, metafile colour map, profile sheet, text encoding, scale
// mode, font list).
//
// Results: 0 done, 1 failed with the error code set (1 memory, 2 wrong
// object, 5 another kind, 6 a missing argument, 7 no default sheet), except
// where said otherwise.
#pragma once

#include <cstdint>

#include "geom/ut_geom.h"
#include "model/ob_kinds.h"

struct FONT_Entry;
struct IMG_ColorMap;
struct OB_Group;
struct OB_Hotspot;
struct OB_HotspotProperties;
struct OB_Object;
struct OB_Sheet;

// ---- text attributes and content -------------------------------------------
// A new block with the masked fields of the sheet's default text attributes,
// the callout's or the text's (null: the default sheet's); freed with
// OB_FreeTextAttributes and the full mask.
int OB_GetTextAttributes(void* record, OB_TextAttributes** out, uint32_t mask);
// Copies the masked fields into the sheet's defaults, a text's or a
// callout's attributes (null: the default sheet) and re-places a callout's
// text or leader; colours named by the mask are bound to the sheet's table.
int OB_PutTextAttributes(void* record, const OB_TextAttributes* attributes, uint32_t mask);
// A new copy of the callout's callout attributes (null: the default sheet's).
int OB_GetCalloutAttributes(OB_Object* callout, OB_CalloutAttributes** out);
// Copies the masked content fields into a text or callout; a callout's
// anchor goes back to the left or right half.
int OB_PutText(OB_Object* object, const OB_TextContent* content, unsigned mask);
// 1 when the text is missing or holds only blanks and line feeds.
int OB_IsTextBlank(const HV_TextObject* text);

// ---- callout placement -----------------------------------------------------
// Switches between a text centred on the leader's end (anchor 4) and a text
// placed beside it. 1 when it switched, which moves the leader's end and the
// text and recomputes the extent: the caller marks a listed callout's sheet.
int OB_SetCalloutAnchorMode(HV_CalloutObject* callout, int centred);
// Centred: the leader ends where it meets the text's box; otherwise the
// leader ends at the text location and the text moves beyond it.
void OB_PlaceCalloutLeader(HV_CalloutObject* callout, int centred);
// The text moves 0.3 text heights beyond the leader's end; the anchor stays.
void OB_PlaceCalloutTextAtLeaderEnd(HV_CalloutObject* callout);

// ---- regular polygons ------------------------------------------------------
// The rotation that puts a vertex of an n-sided polygon about `centre` on
// the ray towards `point`. Both points are device pixels (y grows
// downwards), as the interactive tools give them; the rotation is the one
// the polygon takes in sheet coordinates (y upwards). 1 when no rotation
// was found or n is below 1.
int OB_SnapPolygonRotation(const UT_Point* centre, const UT_Point* point, int sides,
                           float* rotation);

// ---- hotspots --------------------------------------------------------------
// A new copy of all properties of the hotspot (null: the default sheet's
// defaults).
int OB_GetHotspotProperties(OB_Hotspot* hotspot, OB_HotspotProperties** out);
int OB_FreeHotspotProperties(OB_HotspotProperties* properties);
// The hotspots of a sheet's list: a new array, or null with count 0.
int OB_ListHotspots(OB_Sheet* sheet, OB_Hotspot*** hotspots, int* count);

// ---- application-level accessors -------------------------------------------
int OB_GetTargetGroup(OB_Sheet* sheet, OB_Group** group);
int OB_GetProfileSheet(OB_Sheet** sheet);
int OB_HasProfileSheet(int* loaded);
const char* OB_GetTextEncodingFont(void);
int OB_GetUnicodeTextMode(void);
// 1 abstract, 0 metric.
void OB_SetScaleMode(int mode);
// Byte-wise comparison of two names, for sorting.
int OB_CompareStrings(const void* a, const void* b);
// The names of all known fonts in a new sorted array.
int OB_ListFontNames(char*** names, int* count);
int OB_FreeStringArray(char** names, int count);
// The font entry of the name (any case), added to the font list when absent.
int OB_GetFont(const char* name, FONT_Entry** entry);

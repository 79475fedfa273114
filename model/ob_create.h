// Creators of the graphic objects, one per kind, and the accessors that hand
// out a kind record or a copy of its geometry without callers knowing the
// object's layout. A creator copies the caller's record (the caller keeps
// its own), appends the new object to the sheet's object list, grows the
// sheet extent and binds the object's colour and pattern references to the
// sheet's tables.
//
// Results: 0 done, 1 failed with the error code set (1 memory, 2 the
// container is not a sheet, 5 another kind or a malformed record, 6 a
// missing argument), except where said otherwise. A refused creation leaves
// the sheet as it was.
#pragma once

#include "model/ob_kinds.h"

struct OB_Object;

// ---- creators --------------------------------------------------------------
int OB_NewCallout(void* container, const HV_CalloutObject* record, OB_Object** out);
// Inserted after `after` when it is in the sheet's list (at the head when it
// is not), at the end without it. The first image object of a sheet without
// one.
int OB_NewCellArray(void* container, OB_Object* after, const HV_CellArrayObject* record,
                    OB_Object** out);
// A missing record returns 1 without an error code.
int OB_NewArc(void* container, const HV_ArcObject* record, OB_Object** out);
int OB_NewPolyline(void* container, const HV_PolylineObject* record, OB_Object** out);
int OB_NewPolymarker(void* container, const HV_PolymarkerObject* record, OB_Object** out);
// A missing out or record returns 1 without an error code.
int OB_NewText(void* container, const HV_TextObject* record, OB_Object** out);
// The first image object of a sheet without one.
int OB_NewTileArray(void* container, const HV_TileArrayObject* record, OB_Object** out);
int OB_NewPolygon(void* container, const HV_PolygonObject* record, OB_Object** out);

// ---- kind records in place (no copy) ----------------------------------------
int OB_GetCellArrayData(OB_Object* object, HV_CellArrayObject** out);
int OB_GetArcData(OB_Object* object, HV_ArcObject** out);
int OB_GetPolylineData(OB_Object* object, HV_PolylineObject** out);
int OB_GetPolymarkerData(OB_Object* object, HV_PolymarkerObject** out);
int OB_GetTileArrayData(OB_Object* object, HV_TileArrayObject** out);
int OB_GetPolygonData(OB_Object* object, HV_PolygonObject** out);

// ---- copies (freed with the record's free routine and full mask) -----------
// Text content of a text or callout; a null object returns 1 without an
// error code.
int OB_GetText(OB_Object* object, OB_TextContent** out);
// A callout record holding only the geometry (leader, content, name).
int OB_GetCalloutLeader(OB_Object* object, HV_CalloutObject** out);
int OB_GetCellArray(OB_Object* object, OB_CellArrayGeometry** out);
int OB_GetArc(OB_Object* object, OB_ArcGeometry** out);
int OB_GetArcInto(OB_Object* object, OB_ArcGeometry* buffer);
int OB_GetPolyline(OB_Object* object, OB_PolylineGeometry** out);
// The vertex list is copied, or computed when the object has none.
int OB_GetPolygon(OB_Object* object, OB_PolygonGeometry** out);

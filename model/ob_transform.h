// Coordinate conversions between sheet, window (world) and device space, and
// the transform of objects by a 2 x 3 matrix: moving, scaling, rotating,
// general matrices and baking a sheet's placement into its objects. Every
// kind keeps its own geometry consistent under a transform: arcs refit their
// axes, texts and symbols re-derive their direction vectors and sizes,
// regular polygons regenerate their vertices, callouts re-place their text.
//
// Object-model convention: 0 for success, 1 for failure with the reason in
// the application's error code.
#pragma once

#include "geom/ut_geom.h"
#include "model/ob_kinds.h"

struct OB_Sheet;

enum OB_TransformMode : int {
  OB_TRANSFORM_MOVE = 0,
  OB_TRANSFORM_SCALE = 1,
  OB_TRANSFORM_ROTATE = 2,
  OB_TRANSFORM_MATRIX = 3,
  OB_TRANSFORM_PLACEMENT = 5,
};

// Sheet placement: window point = sheet point x scale + offset.
int OB_PlaceSheetPoint(UT_Point* out, OB_Sheet* sheet, const UT_Point* point);
// The inverse; error 12 for a sheet of scale 0.
int OB_WindowToSheetPoint(UT_Point* out, OB_Sheet* sheet, const UT_Point* point);
int OB_PlaceSheetLength(float* out, OB_Sheet* sheet, float length);
int OB_UnplaceSheetLength(float* out, OB_Sheet* sheet, float length);
// The same with the sheet of any record.
int OB_SheetToWindowPoint(void* record, UT_Point* out, const UT_Point* point);
int OB_WindowToSheetPointOf(void* record, UT_Point* out, const UT_Point* point);
// Through the view transform of the record's window and its inverse.
int OB_WindowToDevicePoint(void* record, UT_Point* out, const UT_Point* point);
int OB_DeviceToWindowPoint(void* record, UT_Point* out, const UT_Point* point);
int OB_SheetToDevicePoint(OB_Sheet* sheet, UT_Point* out, const UT_Point* point);
int OB_DeviceToSheetPoint(OB_Sheet* sheet, UT_Point* out, const UT_Point* point);
// (a + c) x length with the view transform (or its inverse).
int OB_LengthToDevice(void* record, float* out, float length);
int OB_LengthFromDevice(void* record, float* out, float length);
// length x the scale of the record's sheet; refuses a window (error 5)
// without clearing the error code first.
int OB_SheetLengthToWindow(void* record, float* out, float length);
int OB_SheetLengthToDevice(OB_Sheet* sheet, float* out, float length);
int OB_DeviceLengthToSheet(OB_Sheet* sheet, float* out, float length);

// Applies `matrix` to a window's sheets, a sheet's objects or one object.
// `sx`, `sy` and `angle` are the components the caller built the matrix
// from, for kinds that store sizes and angles. With `onlySelected` only the
// selected points of a partly selected object move.
int OB_TransformObject(void* record, const UT_Transform* matrix, float sx, float sy, float angle,
                       int mode, int onlySelected);

struct OB_MoveRequest {
  void* object;
  float dx;
  float dy;
};
int OB_MoveObject(const OB_MoveRequest* request);
int OB_ScaleObject(void* object, float cx, float cy, float sx, float sy);
int OB_RotateObject(void* object, const UT_Point* centre, float angle);
int OB_ApplyMatrix(void* object, const UT_Transform* matrix);
int OB_BakeSheetPlacement(OB_Sheet* sheet, void* object);

// Maps a direction vector by the matrix's linear part, multiplies `length`
// by its stretch and leaves the vector at unit length.
void OB_TransformDirection(float* vector, float* length, const UT_Transform* matrix);
// Puts both ends of the arc back on its ellipse at their parametric angles.
void OB_UpdateArcEndpoints(HV_ArcObject* arc);
// Refits the arc's radii and rotation to the mapped ellipse (the centre is
// already mapped; `oldCentre` is where it was); with `rotateOnly` only the
// angle is added.
void OB_TransformArcAxes(HV_ArcObject* arc, const OB_Point* oldCentre, float angle, int rotateOnly,
                         const UT_Transform* matrix);
int OB_TransformPolygon(HV_PolygonObject* polygon, const UT_Transform* matrix, float sx,
                        float angle);
void OB_TransformSymbolInstance(HV_SymbolInstanceObject* instance, const UT_Transform* matrix);

// The matrix that projects onto isometric face 1-5 around (x, y) (direction
// 1) or back. 1 done, 0 for another face.
int OB_GetFaceProjection(int face, float x, float y, int direction, UT_Transform* out);

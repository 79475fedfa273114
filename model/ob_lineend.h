// Line-end symbols: the temporary symbol instance records placed at the ends
// of open lines (callouts, arcs, polylines, Beziers) whose line bundle names
// a library sheet, and the placement matrix of symbol instances.
#pragma once

#include "geom/ut_geom.h"
#include "model/ob_kinds.h"

struct OB_Object;

// {sx bx, sx by, sy ux, sy uy, x, y}: a symbol point (X, Y) lands at
// (a X + c Y + e, b X + d Y + f).
void OB_SymbolInstanceMatrix(const HV_SymbolInstanceObject* instance, UT_Transform* matrix);
// |a - b| <= max(0.01 (|a| + |b|), 0.001) in x and in y.
int OB_PointsCoincide(float x1, float y1, float x2, float y2);
// Angle (radians) of the vector from one point to another; 0 when equal.
float OB_DirectionAngle(float fromX, float fromY, float toX, float toY);
// 1 with the library sheet when the object's line bundle names a line-end
// symbol for at least one end (and, for arcs and polylines, the line is not
// closed); 0 otherwise.
int OB_GetLineEndSymbolSheet(OB_Object* object, OB_Sheet** sheet);
// The line-end symbol sheets of the sheet's lines in list order, one entry
// per line that shows them (repeats included); a new array, null with count
// 0 when there is none.
int OB_ListLineEndSymbolSheets(OB_Sheet* sheet, OB_Sheet*** array, int* count);
// New heap records for the begin and end symbols (each null when not made);
// the caller frees them with free(). 0 done, 1 when memory runs out.
int OB_MakeLineEndSymbols(OB_Object* object, HV_SymbolInstanceObject** begin,
                          HV_SymbolInstanceObject** end);

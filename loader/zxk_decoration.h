// Line-end decorations: a SYMBOL inside a Decoration structure places no
// symbol instance; it marks the end of the line it stands on, so that the
// line's own bundle draws the symbol there.
#pragma once

struct OB_LineAttributes;
struct OB_Object;
struct OB_Point;
struct OB_Sheet;
struct ZXK_LoadContext;

// |a - b| <= max(0.001, 0.01 (|a| + |b|)) in x and in y.
int ZXK_PointsNear(float ax, float ay, float bx, float by);
// The first and last points of a line that can carry line ends (callout
// leader, arc start and end, polyline, Bezier anchors) with its line
// bundle; 1 found, 0 for any other kind or a line without points.
int ZXK_GetObjectEnds(OB_Object* object, OB_Point* first, OB_Point* last, OB_LineAttributes** line);
// 1 while the structure on top of the stack is a Decoration.
int ZXK_InDecoration(ZXK_LoadContext* context);
// The symbol of library sheet `library` at (x, y) with x scale `size`
// decorates the end it lies on: of the callout the Decoration stands in, or
// else of the last object made. 1 done (also when the point is on neither
// end), 0 when there is no line to decorate.
int ZXK_Decorate(ZXK_LoadContext* context, OB_Sheet* library, float size, float x, float y);

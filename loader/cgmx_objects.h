// Object writers of the export: one graphic object of the model as CGM
// elements, with its name, figure, attributes and the structures that wrap
// callouts, text blocks, regular polygons, symbols and decorated objects.
// 0 written (or nothing to write), 1 failure.
#pragma once

struct HV_SymbolInstanceObject;
struct HV_TextObject;
struct OB_Object;
struct OB_Sheet;

int CGMX_WriteObject(OB_Sheet* sheet, OB_Object* object, int scaleFlag, double inverseScale);
// Version 4: part 1 opens a figure (closing an open one first), part 0
// closes an open figure; anything else changes nothing.
int CGMX_UpdateFigure(int figurePart);
int CGMX_WriteObjectName(void);
// Which width an object's line bundle goes out as: bit 1 its line width
// (LINE WIDTH), bit 2 its edge width (EDGE WIDTH); 0 for kinds without one.
int CGMX_WidthRoles(const OB_Object* object);
int CGMX_WriteText(OB_Sheet* sheet, OB_Object* object, HV_TextObject* text);
int CGMX_WriteSymbolInstance(OB_Sheet* sheet, const HV_SymbolInstanceObject* instance,
                             const char* name);

// Images: cell arrays and tile arrays (loader/cgmx_images.cpp).
int CGMX_WriteCellArrayObject(OB_Sheet* sheet, OB_Object* object);
int CGMX_WriteTileArrayObject(OB_Sheet* sheet, OB_Object* object);

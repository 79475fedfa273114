// CGM writer element functions: one function per element or per family of
// elements with the same parameters. Each checks its parameters, computes the
// binary parameter length, frames the element and writes its values on the
// current output context. The records are those the reader delivers, so an
// element read can be written back unchanged; the writer never changes them.
//
// All return 0, or 1 with the reason in UT_LastError. A parameter check fails
// before anything of the element is written, except where noted.
#pragma once

#include "cgmgen/cgm_records.h"
#include "cgmgen/cgmw_core.h"
#include "cgmgen/cgmw_tables.h"

// Elements without parameters (ENDMF, BEGPICBODY, ENDPIC, BEGAPSBODY, ENDAPS,
// ENDTILEARRAY ...). After ENDMF the output buffer is flushed.
int CGMW_WriteNoParam(int code);
// BEGMF, BEGPIC, MFDESC.
int CGMW_WriteString(int code, const CGM_Span* text);
// MFVERSION, COLRPREC, COLRINDEXPREC as integer; MAXCOLRINDEX as colour
// index; any other code as index. COLRPREC and COLRINDEXPREC set the colour
// or colour index precision: in binary a bit count of 8, 16, 24 or 32, in
// clear text the largest value (below 256: 8 bits ... above 16777215: 32).
int CGMW_WriteInteger(int code, int value);
// INTEGERPREC, VDCINTEGERPREC: binary writes the first (bits), clear text
// both (smallest and largest value); the precision follows the bits or the
// largest value.
int CGMW_WriteIntegerPrecision(int code, int first, int second);
// INDEXPREC.
int CGMW_WriteIndexPrecision(int first, int second);
// REALPREC, VDCREALPREC: binary (form, first width, second width); clear
// text (smallest real, largest real, significant digits).
int CGMW_WriteRealPrecision(int code, double first, double second, int third);
int CGMW_WriteVdcType(int value);
int CGMW_WriteCharCoding(int value);
// COLRMODE, LINEWIDTHMODE, MARKERSIZEMODE, EDGEWIDTHMODE.
int CGMW_WriteMode(int code, int value);
int CGMW_WriteScaleMode(int mode, double factor);
// TRANSPARENCY, CLIP, EDGEVIS.
int CGMW_WriteOnOff(int code, int value);
int CGMW_WriteInteriorStyle(int value);
int CGMW_WriteTextPrecision(int value);
int CGMW_WriteTextPath(int value);
int CGMW_WriteTextAlignment(const RTI_TextAlignment* alignment);
// LINECOLR, FILLCOLR, EDGECOLR, BACKCOLR (always direct), AUXCOLR,
// MARKERCOLR, TEXTCOLR, SYMBOLCOLR.
int CGMW_WriteColour(int code, const CGM_Colour* colour);
int CGMW_WriteColourValueExtent(const int* minimum, const int* maximum);
int CGMW_WriteColourTable(const RTI_ColourTable* table);
// LINEWIDTH, MARKERSIZE, EDGEWIDTH, by the context's mode for the element.
int CGMW_WriteSize(int code, const RTI_Size* size);
// LINEEDGETYPEDEF: the repeat length follows the declared line width
// specification mode as LINEWIDTH's value does.
int CGMW_WriteLineEdgeTypeDef(const RTI_LineEdgeTypeDef* definition);
// CHAREXPAN, CHARSPACE.
int CGMW_WriteReal(int code, double value);
int CGMW_WriteCharHeight(const CGM_VdcValue* height);
int CGMW_WriteFillRefPoint(const CGM_Point* point);
// VDCEXT, CLIPRECT, CHARORI, PATSIZE, MAXVDCEXT, SYMBOLORI (and RECT):
// two consecutive points.
int CGMW_WritePointPair(int code, const CGM_Point* points);
// LINE, POLYGON, DISJTLINE, MARKER; the incremental forms in clear text only.
int CGMW_WritePoints(int code, const RTI_PointList* list);
// POLYGONSET; INCRPOLYGONSET in clear text only. An edge flag outside 0..3
// fails when its vertex is reached, after the earlier vertices were written.
int CGMW_WritePolygonSet(int code, const RTI_PolygonSet* set);
int CGMW_WritePolybezier(const RTI_Polybezier* curve);
int CGMW_WriteCircle(const RTI_Circle* circle);
int CGMW_WriteArc3Point(const RTI_ThreePoints* arc);
int CGMW_WriteArc3PointClose(const RTI_Arc3PointClose* arc);
int CGMW_WriteArcCentre(const RTI_ArcCentre* arc);
int CGMW_WriteArcCentreClose(const RTI_ArcCentreClose* arc);
int CGMW_WriteEllipse(const RTI_ThreePoints* ellipse);
int CGMW_WriteEllipticalArc(const RTI_EllipticalArc* arc);
int CGMW_WriteEllipticalArcClose(const RTI_EllipticalArcClose* arc);
int CGMW_WriteRestrictedText(const RTI_RestrictedText* text);
// SYMBOL; INCRSYMBOL in clear text only.
int CGMW_WriteSymbol(int code, const RTI_Symbol* symbol);
int CGMW_WriteSymbolSize(const RTI_SymbolSize* size);
int CGMW_WriteTransparentCellColour(const RTI_TransparentCellColour* colour);
// FONTLIST, SYMBOLLIBLIST.
int CGMW_WriteStringList(int code, const RTI_StringList* list);
int CGMW_WriteCharSetList(const RTI_CharSetList* list);
int CGMW_WriteElementList(const RTI_ElementList* list);
// METAFILE DEFAULTS REPLACEMENT: in binary the elements written between the
// two calls become the parameter data of one BEGMFDEFAULTS element.
int CGMW_WriteBeginDefaults();
int CGMW_WriteEndDefaults();
// APPLDATA (and ESCAPE): identifier and data record.
int CGMW_WriteData(int code, const RTI_Escape* data);
int CGMW_WriteBeginAps(const RTI_BeginAps* aps);
int CGMW_WriteApsAttribute(const RTI_ApsAttribute* attribute);
int CGMW_WritePatternTable(const RTI_PatternTable* table);
int CGMW_WriteCellArray(const RTI_CellArray* cells);
int CGMW_WriteBeginTileArray(const RTI_TileArray* array);
// Tile data can be written in binary only: clear text refuses a tile with
// data (3018).
int CGMW_WriteTile(const RTI_Tile* tile);
// Compression types 0 and 1 carry no data: none is written, whatever the
// record's data count says.
int CGMW_WriteBitonalTile(const RTI_BitonalTile* tile);

// Attribute writers of the export: before each primitive they write the
// line, fill and edge, marker and text attribute elements whose values
// differ from the last ones written in the picture (the attribute cache of
// the export state), defining pattern table entries on the way.
//
// Each returns 1 when all its elements were written or none was needed, 0
// on failure (a colour or font without index, a pattern that cannot be
// built, a writer error). Cache entries already updated keep their values.
#pragma once

struct FONT_Entry;
struct HV_TextObject;
struct OB_FillAttributes;
struct OB_LineAttributes;
struct OB_MarkerAttributes;
struct OB_Sheet;
struct OB_TextAttributes;

int CGMX_WriteLineAttributes(OB_Sheet* sheet, const OB_LineAttributes* line, int scaleFlag,
                             double inverseScale);
int CGMX_WriteFillEdgeAttributes(OB_Sheet* sheet, const OB_LineAttributes* edge,
                                 const OB_FillAttributes* fill, int scaleFlag, double inverseScale);
// CGMX_WriteFillEdgeAttributes for a fill area: an outline (interior style
// 0) goes out as an empty interior with its edge visibility.
int CGMX_WriteAreaAttributes(OB_Sheet* sheet, const OB_LineAttributes* edge,
                             const OB_FillAttributes* fill, int scaleFlag, double inverseScale);
int CGMX_WriteTextAttributes(OB_Sheet* sheet, const OB_TextAttributes* text, int scaleFlag,
                             double inverseScale);
int CGMX_WriteMarkerAttributes(OB_Sheet* sheet, const OB_MarkerAttributes* marker, int scaleFlag,
                               double inverseScale);
int CGMX_WriteCharacterSetIndices(HV_TextObject* text, OB_Sheet* sheet);
void CGMX_WriteDefaultAttributes(OB_Sheet* sheet, int scaleFlag, double inverseScale);
// Index of the font entry in the font index table, -1 when absent.
int CGMX_FontIndex(const FONT_Entry* font);

// The element value of a width or size under the width rule: the picture's
// declared mode (0 absolute, 1 scaled) decides the form; a bundle value of
// the other mode is converted through the export's nominal pixel length.
// Sets *real to the scaled factor or *vdc to the absolute VDC length.
void CGMX_WidthValue(double value, int bundleScaled, int declaredScaled, double* real, int* vdc);

// Descriptor elements of the export: the metafile descriptor with its
// precisions, the font, symbol library and character set lists, the picture
// begin of every picture, the exported colour table with its colour index
// table, and the clip rectangle. All write through the CGM writer's current
// output; 0 written, 1 failure.
#pragma once

#include "cgmgen/cgm_records.h"

struct OB_ColorEntry;
struct OB_Sheet;

// Cuts the text at 254 characters and blanks control characters and bytes
// 128 to 159 (in place).
void CGMX_MakePrintable(char* text);

// Builds the exported colour table and colour index table of the sheet
// (indexed pictures only; nothing for direct colour). Must run before the
// metafile descriptor, whose colour index precision carries every index.
int CGMX_BuildColourTable(void);
// BEGIN METAFILE to the precisions (and, for 32-bit VDC, the defaults
// replacement); the file name part of `path` names the metafile.
int CGMX_WriteMetafileDescriptor(const char* path);
// After the VDC scale is known: MAXIMUM VDC EXTENT (version 4), FONT LIST,
// SYMBOL LIBRARY LIST (version 4), CHARACTER SET LIST, CHARACTER CODING
// ANNOUNCER.
int CGMX_WriteDescriptorLists(void);
int CGMX_WriteFontList(void);
int CGMX_WriteSymbolLibraryList(void);
int CGMX_WriteCharacterSetList(void);
// The symbol library table: the library sheets SYMBOL LIBRARY LIST named,
// kept until the next list replaces it. Position + 1 is the index; 0 when
// the sheet is not in it.
int CGMX_SymbolLibraryIndex(const OB_Sheet* library);
int CGMX_SymbolLibraryCount(void);
void CGMX_ClearSymbolLibraries(void);

// BEGIN PICTURE to the picture body's colour table, transparency and
// auxiliary colour; a later picture first ends the one before.
int CGMX_BeginPicture(int first);
// COLOUR TABLE of the exported colours with their names (picture begin);
// the element alone restores the table after cells with a table of their own.
int CGMX_WriteColourTable(void);
int CGMX_WriteColourTableElement(void);
// The index of a colour entry in the colour index table; -1 when absent.
int CGMX_ColourIndex(const OB_ColorEntry* entry);
// The colour as the pictures write it: direct red, green, blue, or its
// index. 0, or 1 for an indexed colour that has no index.
int CGMX_ColourOf(const OB_ColorEntry* entry, CGM_Colour* out);
// CLIP INDICATOR on and CLIP RECTANGLE of the box clamped to the world box.
int CGMX_WriteClipRectangle(const float* clip);
// The world box of the export: the options' extent box or the sheet extent.
void CGMX_WorldBox(float* box);
